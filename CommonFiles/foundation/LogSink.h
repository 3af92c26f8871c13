#pragma once

#include <QString>

// Receives every line a QTXLoggerTXT writes, as it writes it: the level it was written at and the
// message as given (its own line breaks kept, no time stamp). Operators' command-line output and
// the tests follow the log this way instead of reading its file back.
class LogSink {
public:
    virtual ~LogSink() = default;
    virtual void logLine(int level, const QString& text) = 0;
};
