#pragma once

#include "CommonFiles/foundation/LogSink.h"

#include <QByteArray>
#include <QString>

class JournalTransport;

// Sends each line the log writes to the systemd journal as well: the line as MESSAGE, a priority
// from its level (and from its words: a warning or an error is one at any level), the identifier,
// and the fields K48213_LEVEL, K48213_RUN, K48213_FACILITY and K48213_VARIABLE of what the import
// was on (LogContext), so that `journalctl -u k48213 K48213_FACILITY=NORTHWTP` finds a
// facility's lines. The text log stays as it is.
class JournalLogSink : public LogSink {
public:
    explicit JournalLogSink(JournalTransport& transport, QByteArray identifier = QByteArrayLiteral("k48213"));
    void logLine(int level, const QString& text) override;

    // syslog's priorities: 3 error, 4 warning, 5 notice, 6 info, 7 debug.
    static int Priority(int level, const QString& text);

private:
    JournalTransport& transport_;
    QByteArray identifier_;
};
