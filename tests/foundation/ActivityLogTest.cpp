/*
 * Checks how activity lines are routed between the main window's list, held by registered
 * ActivitySink objects, and the global text log AppLog. The fixture points AppLog at a temporary
 * folder at verbosity 1, fixes the clock and subscribes a LogCapture, so each test can compare the
 * list with what the log received. TearDown puts the shared settings back before the next test.
 * The tests cover the verbosity filter, service mode, duplicate and removed subscribers, clearing,
 * and the size limit the list is kept under.
 */
#include "CommonFiles/foundation/ActivityLog.h"
#include "CommonFiles/foundation/AppGlobals.h"
#include "CommonFiles/foundation/OleDate.h"
#include "CommonFiles/foundation/QTXLoggerTXT.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/FakeClock.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

namespace {

// The activity list as the main window keeps it: lines, the last one selected.
class ListSink : public ActivitySink {
public:
    // The logging side reads the list's length through lineCount, which is how the limit test can
    // preset a long list by filling lines directly.
    int lineCount() const override { return static_cast<int>(lines.size()); }
    void appendLine(const QString& line) override { lines.append(line); }
    void clearLines() override {
        lines.clear();
        // clears counts each emptying, so the limit test can tell a cleared list from one that
        // simply stayed short.
        ++clears;
    }
    QStringList lines;
    int clears = 0;
};

// AppLog writing into a temporary folder for the test, restored afterwards.
class ActivityLogTest : public ::testing::Test {
protected:
    void SetUp() override {
        QTXLoggerTXT& log = AppLog();
        log.setLogPath(dir_.file("log"));
        log.setLogHandleFile(dir_.file("handle"));
        // A buffer of one line sends each message to the file at once.
        log.setBufferLength(1);
        // Verbosity 1 lets levels 0 and 1 through and stops level 2, which the first test relies
        // on.
        log.setVerbosity(1);
        log.setEnabled(true);
        AddActivitySink(&sink);
    }
    // AppLog and the sink registry are process-wide, so every setting made in SetUp or by a test
    // is undone here.
    void TearDown() override {
        RemoveActivitySink(&sink);
        SetRunAsNTService(false);
        AppLog().closeLog();
        AppLog().setEnabled(false);
        AppLog().setVerbosity(0);
    }
    QStringList logged() const { return capture_.messages(); }

    // A fixed clock for the whole test, so log timestamps do not depend on when the test runs.
    FakeClock clock_{OleDate::fromParts(2026, 12, 8, 10, 0, 0)};
    TempDir dir_;
    ListSink sink;
    LogCapture capture_{AppLog()};
};

TEST_F(ActivityLogTest, InteractiveLinesGoToTheListAndTheLogWithinTheVerbosity) {
    LogActivity(QStringLiteral("Import started"), 0);
    LogActivity(QStringLiteral("variable detail"), 1);
    LogActivity(QStringLiteral("too fine"), 2);
    EXPECT_EQ(sink.lines, (QStringList{"Import started", "variable detail"}));
    EXPECT_EQ(logged(), (QStringList{"Import started", "variable detail"}));
}

// With the file log disabled nothing reaches the capture, yet the list still drops level 2 against
// verbosity 1.
TEST_F(ActivityLogTest, TheListFollowsTheVerbosityWhileTheTextLogIsOff) {
    AppLog().setEnabled(false);
    LogActivity(QStringLiteral("shown"), 1);
    LogActivity(QStringLiteral("too fine"), 2);
    EXPECT_EQ(sink.lines, QStringList{"shown"});
    EXPECT_TRUE(logged().isEmpty());
}

TEST_F(ActivityLogTest, EverySubscriberGetsEachLineOnceUntilRemoved) {
    ListSink second;
    AddActivitySink(&second);
    // Registering the same sink again must not make it receive each line twice.
    AddActivitySink(&sink); // already there: still one line per call
    LogActivity(QStringLiteral("both"), 0);
    AppendActivityLine(QStringLiteral("list only"));
    RemoveActivitySink(&second);
    LogActivity(QStringLiteral("first only"), 0);
    EXPECT_EQ(sink.lines, (QStringList{"both", "list only", "first only"}));
    EXPECT_EQ(second.lines, (QStringList{"both", "list only"}));
    EXPECT_EQ(logged(), (QStringList{"both", "first only"})); // the list-only line skips the log
}

TEST_F(ActivityLogTest, ServiceModeWritesOnlyTheLog) {
    // In service mode the list is not fed at all, while the log still applies its verbosity and
    // drops level 4.
    SetRunAsNTService(true);
    LogActivity(QStringLiteral("scheduled"), 0);
    LogActivity(QStringLiteral("too fine"), 4);
    EXPECT_TRUE(sink.lines.isEmpty());
    EXPECT_EQ(logged(), QStringList{"scheduled"});
}

TEST_F(ActivityLogTest, ListIsEmptiedBeforeItGrowsPastItsLimits) {
    // Each row gives the list's length before one LogActivity call, its length after and how many
    // times it was emptied. For example, 19999 lines plus the new one makes 20000 with no clear,
    // while 20000 already present triggers one.
    const struct {
        int before;
        int after;
        int clears;
    } cases[] = {
        {0, 1, 0},     {19998, 19999, 0}, {19999, 20000, 0}, {20000, 0, 1},
        {25000, 0, 1}, {32000, 0, 1},     {32001, 1, 1},
    };
    for (const auto& c : cases) {
        sink.lines.clear();
        sink.clears = 0;
        for (int i = 0; i < c.before; ++i)
            sink.lines.append(QStringLiteral("old"));
        LogActivity(QStringLiteral("new"), 0);
        EXPECT_EQ(sink.lineCount(), c.after) << "with " << c.before << " lines";
        EXPECT_EQ(sink.clears, c.clears) << "with " << c.before << " lines";
        EXPECT_LE(sink.lineCount(), 20000);
    }
    EXPECT_EQ(logged().size(), 7); // every line reached the log
}

TEST_F(ActivityLogTest, ClearActivityLogEmptiesTheList) {
    LogActivity(QStringLiteral("one"), 0);
    ClearActivityLog();
    EXPECT_TRUE(sink.lines.isEmpty());
    RemoveActivitySink(&sink);
    ClearActivityLog(); // no window: nothing to clear, nothing fails
    LogActivity(QStringLiteral("no window"), 0);
    EXPECT_EQ(logged(), (QStringList{"one", "no window"}));
}

// An empty name falls back to the default account; any other value, surrounding spaces included,
// is returned as given.
TEST(WriteAsUserTest, DefaultsToTheProductAccount) {
    EXPECT_EQ(GetWriteAsUser(QStringLiteral("OPERATOR")), "OPERATOR");
    EXPECT_EQ(GetWriteAsUser(QStringLiteral(" OPERATOR ")), " OPERATOR ");
    EXPECT_EQ(GetWriteAsUser(QString()), "VIA_K48213");
}

} // namespace
