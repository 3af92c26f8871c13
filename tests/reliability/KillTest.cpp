// The real k48213ctl killed during imports and during configuration saves, restarted, and checked.
#include "tests/reliability/KillHarness.h"
#include "tests/reliability/ReliabilityReport.h"
#include "tests/support/ChildProcess.h"

#include <QFile>

#include <gtest/gtest.h>

namespace {

// The real k48213ctl is run under the kill shim, with the reliability helper program for the
// configuration-save kills; runKillHarness's KillResult counts are each checked against zero or a
// floor.
TEST(KillHarness, KillsAtChosenPointsAndAtRandomLeaveNothingBroken) {
    reliability::KillOptions options;
    options.ctl = ChildProcess::builtProgram(QStringLiteral("k48213ctl"));
    options.shim = QStringLiteral(K48213_KILL_SHIM);
    options.helper = ChildProcess::builtProgram(QStringLiteral("tests/reliability/k48213_reliability"));
    ASSERT_TRUE(QFile::exists(options.ctl)) << options.ctl.toStdString();
    ASSERT_TRUE(QFile::exists(options.shim)) << K48213_KILL_SHIM;
    // One of each point; tools/reliability adds its own cycles.
    options.cycles = reliability::fullMode() ? 20 : 5;
    options.saveKills = reliability::fullMode() ? 10 : 3;
    // A fixed seed makes every run of this test pick the same random kill points, so a failure can
    // be repeated.
    options.seed = 20240305;
    const reliability::KillResult r = reliability::runKillHarness(options);
    // At least five attempts must really end by SIGKILL, or the remaining checks would pass on a
    // harness that never killed anything.
    EXPECT_GE(r.kills, 5) << r.failures.join("\n").toStdString();
    EXPECT_EQ(r.crashes, 0) << r.failures.join("\n").toStdString();
    EXPECT_EQ(r.failedRuns, 0) << r.failures.join("\n").toStdString();
    EXPECT_EQ(r.violations, 0) << r.failures.join("\n").toStdString();
    // The kill figure is reported against attempts; each other figure here has a total of zero, so
    // any count above zero is reported as a failure.
    reliability::reportFigure(QStringLiteral("kills"), r.kills, r.attempts);
    reliability::reportFigure(QStringLiteral("crashes"), r.crashes, 0);
    reliability::reportFigure(QStringLiteral("invariant_violations"), r.violations, 0);
    reliability::reportFigure(QStringLiteral("rows_lost"), r.rowsLost, 0);
    reliability::reportFigure(QStringLiteral("rows_duplicated"), r.rowsDuplicated, 0);
}

} // namespace
