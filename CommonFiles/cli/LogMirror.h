#pragma once

#include "CommonFiles/foundation/LogSink.h"

#include <QString>
#include <QStringList>

// Mirrors the program's log on stdout: every line the run writes to its log is printed as the
// file holds it, so an operator sees exactly what the service would have logged. Until start-up
// is over the lines are held: a command other than an import prints the start-up block only when
// start-up failed.
class LogMirror : public LogSink {
public:
    void logLine(int level, const QString& text) override;
    void flush();
    // Ends the start-up: what was held is printed (show) or dropped.
    void release(bool show);

private:
    static void print(const QString& line);

    bool holding_ = true;
    QStringList held_;
};
