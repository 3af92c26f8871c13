#pragma once

#include "CommonFiles/foundation/LogSink.h"

#include <QString>
#include <QStringList>

#include <cstdio>

// Mirrors the program's log on stdout: the lines the run writes to its log are printed as the
// file holds them, so an operator sees exactly what the service would have logged. Lines are held
// until the command asks for them: an import shows everything as it comes, another command the
// start-up block only when start-up failed and the later lines only where it flushes (or fails).
class LogMirror : public LogSink {
public:
    void logLine(int level, const QString& text) override;
    // Prints what is held and flushes stdout.
    void flush();
    // Ends the start-up. show: what was held is printed, and every later line as it comes; else
    // the start-up's lines are dropped and later lines are held for flush().
    void release(bool show);
    // The lines go to stderr from now on, leaving stdout to a command's own output (JSON).
    void toStandardError() { stream_ = stderr; }

private:
    void print(const QString& line);

    bool holding_ = true;
    QStringList held_;
    std::FILE* stream_ = stdout;
};
