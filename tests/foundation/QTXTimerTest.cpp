/*
 * Tests for QTXTimer and QTXguid, run under a QCoreApplication that the fixture creates when none
 * exists. Each timer test drives a real event loop and uses a second 1 ms reference timer as a
 * clock: waiting for a number of its ticks gives the timer under test time to fire, or to show
 * that it stays quiet. The tests cover the enabled flag, zero and negative intervals, restarting
 * on an interval change, the log lines TimerCallback writes around the Timer signal, and the GUID
 * ids that timers carry from construction.
 */
#include "CommonFiles/foundation/AppGlobals.h"
#include "CommonFiles/foundation/OleDate.h"
#include "CommonFiles/foundation/QTXLoggerTXT.h"
#include "CommonFiles/foundation/QTXTimer.h"
#include "CommonFiles/foundation/QTXguid.h"
#include "tests/support/LogCapture.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/TempDir.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Timers need an event loop; the test executable has no main() of its own to create one.
class QTXTimerTest : public ::testing::Test {
protected:
    // The application is created only when none exists; app_ owns it, so it is destroyed when the
    // fixture is torn down and the next test makes a fresh one.
    void SetUp() override {
        if (!QCoreApplication::instance()) app_ = std::make_unique<QCoreApplication>(argc_, argv_);
    }
    // Runs the event loop until `reference` has fired `ticks` times.
    static void runUntil(QTXTimer& reference, int ticks) {
        // Passing &loop as the connection's context removes the connection when loop goes out of
        // scope, so the lambda cannot run later against the destroyed locals loop and seen.
        QEventLoop loop;
        int seen = 0;
        QObject::connect(&reference, &QTXTimer::Timer, &loop, [&] {
            if (++seen == ticks) loop.quit();
        });
        loop.exec();
    }

private:
    // QCoreApplication keeps references to argc and argv, so they live in the fixture as long as
    // app_ does; name_ is a writable array because argv holds char*.
    int argc_ = 1;
    char name_[16] = "test_foundation";
    char* argv_[2] = {name_, nullptr};
    std::unique_ptr<QCoreApplication> app_;
};

TEST_F(QTXTimerTest, IntervalZeroNeverFires) {
    QTXTimer idle;
    int idleTicks = 0;
    idle.setCallback([&] { ++idleTicks; });
    // Enabling both before and after setting the interval to 0 checks that neither order makes a
    // zero-interval timer tick, while Enabled still reports true.
    idle.setEnabled(true);
    idle.setInterval(0);
    idle.setEnabled(true);
    EXPECT_TRUE(idle.Enabled());

    QTXTimer reference;
    reference.setInterval(1);
    reference.setEnabled(true);
    // Twenty 1 ms reference ticks give the idle timer ample time to fire if it were running.
    runUntil(reference, 20);
    EXPECT_EQ(idleTicks, 0);
}

TEST_F(QTXTimerTest, FiresWhileEnabledAndStopsWhenDisabled) {
    QTXTimer timer;
    QEventLoop loop;
    int ticks = 0;
    QObject::connect(&timer, &QTXTimer::Timer, [&] {
        if (++ticks == 3) {
            // Disabling inside the handler on the third tick must stop further signals; the
            // reference loop below checks that the count stays at 3.
            timer.setEnabled(false);
            loop.quit();
        }
    });
    timer.setInterval(1);
    EXPECT_FALSE(timer.Enabled()); // an interval alone does not start it
    timer.setEnabled(true);
    loop.exec();
    EXPECT_EQ(ticks, 3);
    EXPECT_FALSE(timer.Enabled());

    QTXTimer reference; // let plenty of further ticks pass: the disabled timer stays quiet
    reference.setInterval(1);
    reference.setEnabled(true);
    runUntil(reference, 20);
    EXPECT_EQ(ticks, 3);
}

TEST_F(QTXTimerTest, ChangingTheIntervalRestartsAnEnabledTimer) {
    QTXTimer timer;
    int ticks = 0;
    QObject::connect(&timer, &QTXTimer::Timer, [&] { ++ticks; });
    // An hour-long interval cannot elapse during five reference ticks, so ticks stays 0 until the
    // interval is shortened.
    timer.setInterval(3600000);
    timer.setEnabled(true);
    QTXTimer reference;
    reference.setInterval(1);
    reference.setEnabled(true);
    runUntil(reference, 5);
    EXPECT_EQ(ticks, 0);
    // Shortening the interval of an enabled timer must restart it with the new period without
    // clearing Enabled; the loop then waits for its first tick.
    timer.setInterval(1);
    EXPECT_TRUE(timer.Enabled());
    QEventLoop loop;
    QObject::connect(&timer, &QTXTimer::Timer, &loop, &QEventLoop::quit);
    loop.exec();
    EXPECT_GE(ticks, 1);
}

TEST_F(QTXTimerTest, NegativeIntervalIsIgnored) {
    QTXTimer timer;
    timer.setInterval(60000);
    // A negative interval leaves the previous value in place rather than being clamped.
    timer.setInterval(-5);
    EXPECT_EQ(timer.Interval(), 60000);
}

TEST_F(QTXTimerTest, CallbackLogsEntryAndExitAroundTheEvent) {
    TempDir dir;
    // AppLog is shared by all tests, so it is pointed at a temporary directory here and set back
    // to disabled with verbosity 0 before the checks, so no later test inherits this
    // configuration.
    QTXLoggerTXT& log = AppLog();
    log.setLogPath(dir.file("log"));
    log.setLogHandleFile(dir.file("handle"));
    log.setBufferLength(1);
    log.setVerbosity(2);
    log.setEnabled(true);

    LogCapture capture(log);
    QTXTimer timer;
    timer.setId(QStringLiteral("NTService_Scheduler"));
    QObject::connect(&timer, &QTXTimer::Timer, [&] {
        AppLog().WriteLog(QStringLiteral("tick handled"), 0);
        timer.setId(QStringLiteral("renamed")); // the exit line still names the timer that fired
    });
    // TimerCallback is called directly rather than from the event loop; it writes the entry line,
    // emits Timer, whose handler writes its own line, and then writes the exit line.
    TimerCallback(timer);
    log.closeLog();
    log.setEnabled(false);
    log.setVerbosity(0);
    EXPECT_EQ(capture.messages(), (QStringList{"NTService_Scheduler callback entered.", "tick handled",
                                               "NTService_Scheduler callback exited."}));
}

TEST_F(QTXTimerTest, NewTimersCarryAGuidAsTheirId) {
    QTXTimer a, b;
    // Ids are upper-case hex GUIDs in 8-4-4-4-12 groups with no braces, and two fresh timers get
    // different ones.
    const QRegularExpression guid("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$");
    EXPECT_TRUE(guid.match(a.id()).hasMatch()) << a.id().toStdString();
    EXPECT_NE(a.id(), b.id());
}

TEST(QTXguidTest, GuidsAreThirtySixCharactersWithoutBracesAndUnique) {
    const QRegularExpression guid("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$");
    QSet<QString> seen;
    // A thousand draws must all have the GUID shape and, counted in the set, be pairwise distinct.
    for (int i = 0; i < 1000; ++i) {
        const QString g = QTXguid::GetNewGUID();
        ASSERT_EQ(g.size(), 36);
        ASSERT_TRUE(guid.match(g).hasMatch()) << g.toStdString();
        seen.insert(g);
    }
    EXPECT_EQ(seen.size(), 1000);
}

} // namespace
