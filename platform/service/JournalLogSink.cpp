/*
 * Forwards each log line to the journal through a JournalTransport as named fields. These are the
 * text, a syslog priority worked out from the level and the wording, the identifier, the level,
 * and whichever LogContext fields are set.
 */
#include "platform/service/JournalLogSink.h"

#include "CommonFiles/foundation/LogContext.h"
#include "platform/service/SystemdJournal.h"

#include <QRegularExpression>

JournalLogSink::JournalLogSink(JournalTransport& transport, QByteArray identifier)
    : transport_(transport), identifier_(std::move(identifier)) {}

int JournalLogSink::Priority(int level, const QString& text) {
    static const QRegularExpression failure(
        QStringLiteral("^(Unable to|Failed|Cannot|Error)|terminated with error|\\berror\\b"),
        QRegularExpression::CaseInsensitiveOption);
    const QString t = text.trimmed();
    // Wording outranks level, and the WARNING test comes first, so "WARNING: error" gives 4.
    // Failure words are matched in any case. Example: "Failed to read" at level 2 gives 3, while
    // "done" at level 2 gives 7.
    if (t.startsWith(QLatin1String("WARNING"))) return 4;
    if (failure.match(t).hasMatch()) return 3;
    if (level <= 0) return 5;
    return level == 1 ? 6 : 7;
}

void JournalLogSink::logLine(int level, const QString& text) {
    const LogContext::Fields& context = LogContext::current();
    JournalTransport::Fields fields{
        {"MESSAGE", text.toUtf8()},
        {"PRIORITY", QByteArray::number(Priority(level, text))},
        {"SYSLOG_IDENTIFIER", identifier_},
        {"K48213_LEVEL", QByteArray::number(level)},
    };
    // A run of zero or less and an empty facility or variable are left out rather than sent blank.
    if (context.run > 0) fields.append({"K48213_RUN", QByteArray::number(context.run)});
    if (!context.facility.isEmpty()) fields.append({"K48213_FACILITY", context.facility.toUtf8()});
    if (!context.variable.isEmpty()) fields.append({"K48213_VARIABLE", context.variable.toUtf8()});
    transport_.send(fields);
}
