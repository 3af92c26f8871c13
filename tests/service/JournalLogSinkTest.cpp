// The log's lines as the systemd journal gets them: a fake transport stands in for journald.
#include "CommonFiles/foundation/LogContext.h"
#include "platform/service/JournalLogSink.h"
#include "platform/service/SystemdJournal.h"

#include <QMap>

#include <gtest/gtest.h>

namespace {

class RecordingTransport : public JournalTransport {
public:
    bool send(const Fields& fields) override {
        QMap<QByteArray, QByteArray> entry;
        for (const auto& [name, value] : fields) {
            EXPECT_FALSE(entry.contains(name)) << "field sent twice: " << name.constData();
            entry.insert(name, value);
        }
        entries.append(entry);
        return true;
    }
    QList<QMap<QByteArray, QByteArray>> entries;
};

} // namespace

// Each line carries its priority and what the import was on, so journalctl can pick a
// facility's, a variable's or a run's lines; outside an import the fields are absent, not empty.
TEST(JournalLogSink, LinesCarryPriorityAndTheImportsContext) {
    RecordingTransport transport;
    JournalLogSink sink(transport);
    LogContext::clear();
    sink.logLine(0, QStringLiteral("Import started."));
    LogContext::setRun(42);
    LogContext::setFacility(QStringLiteral("NORTHWTP"));
    sink.logLine(1, QStringLiteral("Processing facility 'North' (NORTHWTP)"));
    LogContext::setVariable(QStringLiteral("NORTHWTP~6"));
    sink.logLine(0, QStringLiteral("WARNING : no data\nin the source"));
    LogContext::setFacility(QStringLiteral("SOUTHWWTP"));
    sink.logLine(9, QStringLiteral("Unable to connect to the source"));
    LogContext::clear();

    ASSERT_EQ(transport.entries.size(), 4);
    struct Expected {
        const char* message;
        const char* priority;
        const char* run;
        const char* facility;
        const char* variable;
    };
    const Expected expected[] = {
        {"Import started.", "5", nullptr, nullptr, nullptr},
        {"Processing facility 'North' (NORTHWTP)", "6", "42", "NORTHWTP", nullptr},
        {"WARNING : no data\nin the source", "4", "42", "NORTHWTP", "NORTHWTP~6"},
        // A new facility drops the last one's variable.
        {"Unable to connect to the source", "3", "42", "SOUTHWWTP", nullptr},
    };
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(expected[i].message);
        const auto& e = transport.entries[i];
        EXPECT_EQ(e.value("MESSAGE"), expected[i].message);
        EXPECT_EQ(e.value("PRIORITY"), expected[i].priority);
        EXPECT_EQ(e.value("SYSLOG_IDENTIFIER"), "k48213");
        for (const auto& [field, value] :
             {std::pair{"K48213_RUN", expected[i].run}, std::pair{"K48213_FACILITY", expected[i].facility},
              std::pair{"K48213_VARIABLE", expected[i].variable}}) {
            EXPECT_EQ(e.contains(field), value != nullptr) << field;
            if (value) {
                EXPECT_EQ(e.value(field), value) << field;
            }
        }
    }
}
