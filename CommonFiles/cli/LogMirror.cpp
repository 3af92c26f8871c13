#include "CommonFiles/cli/LogMirror.h"

#include "CommonFiles/foundation/OleDate.h"
#include "CommonFiles/foundation/QTXLoggerTXT.h"

#include <cstdio>

void LogMirror::logLine(int, const QString& text) {
    QString line = QTXLoggerTXT::FileLine(OleDate::now(), text);
    line.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    if (holding_)
        held_.append(line);
    else
        print(line);
}

void LogMirror::flush() {
    std::fflush(stdout);
}

void LogMirror::release(bool show) {
    holding_ = false;
    if (show)
        for (const QString& line : held_)
            print(line);
    held_.clear();
    flush();
}

void LogMirror::print(const QString& line) {
    std::fputs(line.toLocal8Bit().constData(), stdout);
    std::fputc('\n', stdout);
}
