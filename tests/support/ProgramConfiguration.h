#pragma once

#include <QString>

class QTXConfiguration;

// A configuration store as the program sets it up before it reads its file: every key defined
// with its default (the start-up keys, then the source's), pointed at a file, usually the
// k48213.xml of an application folder. Nothing is read or written yet.
class ProgramConfiguration {
public:
    static void define(QTXConfiguration& config, const QString& file);
    // The file of an application folder.
    static QString fileOf(const QString& folder) { return folder + QStringLiteral("/k48213.xml"); }
};
