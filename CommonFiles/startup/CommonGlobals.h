/*
 * Declarations for the collector version check and the release's version text.
 */
#pragma once

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

class CommonVarGatherer;

void ValidateCollectorVersion();
void CheckInterfaceVersion(const QString& version);

// "major.minor.revision" of this release.
QString ProgramVersion();
