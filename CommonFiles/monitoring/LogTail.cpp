/*
 * Keeps the newest log lines in memory, each stamped with the current time, dropping the oldest
 * once past capacity.
 */
#include "CommonFiles/monitoring/LogTail.h"

#include "CommonFiles/foundation/OleDate.h"
#include "CommonFiles/foundation/QTXLoggerTXT.h"

void LogTail::logLine(int, const QString& text) {
    lines_.push_back(QTXLoggerTXT::FileLine(OleDate::now(), text));
    // A capacity of zero or less drops every line at once.
    while (static_cast<int>(lines_.size()) > capacity_)
        lines_.pop_front();
}

QStringList LogTail::lines() const {
    QStringList out;
    for (const QString& line : lines_)
        out.append(line);
    return out;
}
