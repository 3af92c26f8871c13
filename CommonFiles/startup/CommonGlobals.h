#pragma once

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

class CommonVarGatherer;
namespace ado {
class Connection;
}

// Opens the target's root database as the import does, showing a box (answered silently in
// service mode) when it cannot.
bool OpenRootConnection(ado::Connection& connection);

void ValidateCollectorVersion();
void CheckInterfaceVersion(const QString& version);

// "major.minor.revision" of this release.
QString ProgramVersion();
