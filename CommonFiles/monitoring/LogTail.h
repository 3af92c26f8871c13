#pragma once

#include "CommonFiles/foundation/LogSink.h"

#include <QString>
#include <QStringList>

#include <deque>

// The newest lines the log wrote, kept in memory for the status page: no file is read back, and
// the page shows what the service's own log holds (lines that never hold a password).
class LogTail : public LogSink {
public:
    explicit LogTail(int lines = 40) : capacity_(lines) {}
    void logLine(int level, const QString& text) override;
    QStringList lines() const; // oldest first

private:
    int capacity_;
    std::deque<QString> lines_;
};
