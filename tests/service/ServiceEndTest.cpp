/*
 * Tests how the service ends when SIGTERM, SIGINT or the end button arrives while idle, during the
 * import run inside RunNTService, or during an import started later by the minute timer. Each case
 * must leave the event loop with code 0, finish any import under way, write its sleep line and
 * stop the minute timer. Only stops by signal write the stop-request line. ServiceStopSignals
 * turns signals into queued stopRequested emissions. Only one instance at a time installs
 * handlers, and the handlers it replaced are restored when it goes.
 */
#include "CommonFiles/service/CommonNTSERVICE.h"
#include "CommonFiles/service/ServiceStopSignals.h"

#include "CommonFiles/foundation/QTXTimer.h"
#include "tests/service/ServiceTestSupport.h"
#include "tests/support/FakeClock.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QTimer>

#include <gtest/gtest.h>

#include <csignal>
#include <ostream>
#include <vector>

namespace {

enum class Trigger { Sigterm, Sigint, EndButton };

struct EndCase {
    const char* name;
    Trigger trigger;
    // Idle: no import runs before the trigger. FirstImport: the one RunNTService starts.
    // LaterImport: one started by a minute-timer tick.
    enum { Idle, FirstImport, LaterImport } when;
};
void PrintTo(const EndCase& c, std::ostream* os) {
    *os << c.name;
}

// Logged for a signal stop only; the end-button cases expect it never.
const QString kStopLine = QStringLiteral("Service stop requested.");

class EndOfService : public ::testing::TestWithParam<EndCase> {};

// The process ends by leaving the event loop; an import under way is never cut off: it finishes
// and logs its sleep line first.
TEST_P(EndOfService, LeavesTheEventLoopAfterTheTickUnderWay) {
    const EndCase& c = GetParam();
    // 10:00 with the defaults is due at once (the first import runs inside RunNTService);
    // 00:00:30 is not, until 00:01.
    FakeClock clock(c.when == EndCase::FirstImport ? at(10, 0) : at(0, 0, 30));
    ServiceFolder folder;
    // Set after the service is built, because the import lambda is passed to the constructor. The
    // lambda reads it only while an import runs.
    CommonNTSERVICE* self = nullptr;
    int imports = 0;

    auto fire = [&] {
        switch (c.trigger) {
        case Trigger::Sigterm:
            std::raise(SIGTERM);
            break;
        case Trigger::Sigint:
            std::raise(SIGINT);
            break;
        case Trigger::EndButton:
            // Queued, so Command2_Click runs from the event loop and not inside the import
            // callback.
            QMetaObject::invokeMethod(self, &CommonNTSERVICE::Command2_Click, Qt::QueuedConnection);
            break;
        }
    };
    CommonNTSERVICE service(
        [&] {
            ++imports;
            folder.log.WriteLog(QStringLiteral("Import started."), 0);
            if (c.when != EndCase::Idle) {
                fire();
                // The request arrives while the import lets events through.
                for (int i = 0; i < 1000 && !self->EndRequested(); ++i)
                    QCoreApplication::processEvents();
                EXPECT_TRUE(self->EndRequested());
                // The import is still under way while the end request is already recorded.
                EXPECT_TRUE(self->InWakeUp());
            }
            folder.log.WriteLog(QStringLiteral("Import was successful."), 0);
        },
        folder.config, folder.log);
    self = &service;
    // Returns before the event loop starts; at 10:00 the first import has already run inside this
    // call.
    service.RunNTService();

    if (c.when == EndCase::Idle) {
        // Fires only once exec is running, so the idle stop goes through the event loop.
        QTimer::singleShot(0, fire);
    } else if (c.when == EndCase::LaterImport) {
        clock.set(at(0, 1, 30));
        // After moving the clock past 00:01, the minute timer's callback is called directly to
        // start the later import.
        QTimer::singleShot(0, [&] { TimerCallback(*service.MyMinuteTimer()); });
    }
    bool watchdogFired = false;
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, [&] {
        watchdogFired = true;
        // Ends a stuck loop with code 1, which the checks below report as "not left".
        QCoreApplication::exit(1);
    });
    watchdog.start(30000);
    const int code = QCoreApplication::exec();
    watchdog.stop();

    ASSERT_FALSE(watchdogFired) << "the event loop was not left";
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(service.EndRequested());
    EXPECT_FALSE(service.InWakeUp());
    EXPECT_FALSE(service.MyMinuteTimer()->Enabled());
    // Idle cases never import, because 00:00:30 is before the 00:01 wake-up.
    EXPECT_EQ(imports, c.when == EndCase::Idle ? 0 : 1);

    const QStringList m = folder.messages();
    const bool bySignal = c.trigger != Trigger::EndButton;
    EXPECT_EQ(m.count(kStopLine), bySignal ? 1 : 0);
    if (c.when != EndCase::Idle) {
        const qsizetype done = m.indexOf(QStringLiteral("Import was successful."));
        // The wake-up written after the import is tomorrow's 00:01 even though the service is
        // ending.
        const qsizetype sleep = m.indexOf(kSleepLine + OleDate::toMmDdYyyyHhNnSs(at(0, 1, 0, 0, 1)));
        EXPECT_GE(done, 0);
        EXPECT_GT(sleep, done) << "the sleep line is still written";
        if (bySignal) {
            EXPECT_GT(m.indexOf(kStopLine), m.indexOf(QStringLiteral("Import started.")));
            // The stop line falls between the import's start and its success, because the signal
            // arrived mid-import.
            EXPECT_LT(m.indexOf(kStopLine), done);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EndOfService,
    ::testing::Values(EndCase{"SigtermWhileIdle", Trigger::Sigterm, EndCase::Idle},
                      EndCase{"SigintWhileIdle", Trigger::Sigint, EndCase::Idle},
                      EndCase{"EndButtonWhileIdle", Trigger::EndButton, EndCase::Idle},
                      EndCase{"SigtermDuringTheFirstImport", Trigger::Sigterm, EndCase::FirstImport},
                      EndCase{"SigtermDuringALaterImport", Trigger::Sigterm, EndCase::LaterImport},
                      EndCase{"EndButtonDuringTheFirstImport", Trigger::EndButton, EndCase::FirstImport},
                      EndCase{"EndButtonDuringALaterImport", Trigger::EndButton, EndCase::LaterImport}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(ServiceStopSignals, DeliversEachSignalThroughTheEventLoop) {
    ServiceStopSignals stops;
    ASSERT_TRUE(stops.isActive());
    std::vector<int> received;
    QObject::connect(&stops, &ServiceStopSignals::stopRequested, [&](int n) { received.push_back(n); });
    std::raise(SIGINT);
    std::raise(SIGTERM);
    // The handler only records the signal. Subscribers run later, in raise order, when events are
    // processed.
    EXPECT_TRUE(received.empty()) << "nothing runs inside the signal handler";
    for (int i = 0; i < 1000 && received.size() < 2; ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(received, (std::vector<int>{SIGINT, SIGTERM}));
}

TEST(ServiceStopSignals, OneInstanceAtATimeAndTheOldHandlersComeBack) {
    struct sigaction before {};
    struct sigaction beforeInt {};
    sigaction(SIGTERM, nullptr, &before);
    sigaction(SIGINT, nullptr, &beforeInt);
    {
        ServiceStopSignals first;
        struct sigaction during {};
        sigaction(SIGTERM, nullptr, &during);
        EXPECT_TRUE(first.isActive());
        EXPECT_NE(during.sa_handler, before.sa_handler);
        {
            ServiceStopSignals second;
            // A second instance while the first is alive installs nothing and reports inactive.
            EXPECT_FALSE(second.isActive());
        }
        struct sigaction afterSecond {};
        sigaction(SIGTERM, nullptr, &afterSecond);
        EXPECT_EQ(afterSecond.sa_handler, during.sa_handler) << "the inert instance leaves the handler alone";

        std::vector<int> received;
        QObject::connect(&first, &ServiceStopSignals::stopRequested, [&](int n) { received.push_back(n); });
        std::raise(SIGTERM);
        for (int i = 0; i < 1000 && received.empty(); ++i)
            QCoreApplication::processEvents();
        EXPECT_EQ(received, std::vector<int>{SIGTERM});
    }
    struct sigaction after {};
    sigaction(SIGTERM, nullptr, &after);
    // Destroying the active instance puts back both earlier handlers.
    EXPECT_EQ(after.sa_handler, before.sa_handler);
    sigaction(SIGINT, nullptr, &after);
    EXPECT_EQ(after.sa_handler, beforeInt.sa_handler);
}

} // namespace
