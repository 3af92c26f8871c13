/*
 * Formats each log line as the log file holds it, then either holds it or prints it to the current
 * stream, which is stdout unless redirected.
 */
#include "CommonFiles/cli/LogMirror.h"

#include "CommonFiles/foundation/OleDate.h"
#include "CommonFiles/foundation/QTXLoggerTXT.h"

#include <cstdio>

void LogMirror::logLine(int, const QString& text) {
    QString line = QTXLoggerTXT::FileLine(OleDate::now(), text);
    // Windows line ends inside a line become plain newlines before it is printed.
    line.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    if (holding_)
        held_.append(line);
    else
        print(line);
}

void LogMirror::flush() {
    for (const QString& line : held_)
        print(line);
    held_.clear();
    std::fflush(stream_);
}

void LogMirror::release(bool show) {
    // Not showing drops the held start-up lines but keeps holding, so later lines wait for
    // flush().
    if (!show) {
        held_.clear();
        return;
    }
    holding_ = false;
    flush();
}

void LogMirror::print(const QString& line) {
    std::fputs(line.toLocal8Bit().constData(), stream_);
    std::fputc('\n', stream_);
}
