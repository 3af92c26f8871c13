/*
 * Tests the minute-driven import scheduler of CommonNTSERVICE against a fake clock and a real
 * configuration and log folder. RunningService builds the service with an injected import that
 * records the clock and logs its own lines, and tick() moves the clock and calls the minute
 * timer's callback directly. Each test calls RunNTService first, which runs the first tick itself
 * and only then enables the timer, and then feeds ticks. Results are checked as the list of import
 * times, the logged wake-up lines and the order of import and sleep lines in the log. Table-driven
 * suites cover schedules, timer jitter, Stop, escaping errors and log verbosity.
 */
#include "CommonFiles/service/CommonNTSERVICE.h"

#include "CommonFiles/foundation/AppError.h"
#include "CommonFiles/foundation/QTXTimer.h"
#include "tests/service/ServiceTestSupport.h"
#include "tests/support/FakeClock.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <gtest/gtest.h>

#include <ostream>

#include <cstdlib>
#include <deque>
#include <functional>
#include <string>
#include <stdexcept>
#include <vector>

namespace {

// Configuration keys are paths with backslash separators, and the same text appears in logged
// warnings such as the non-numeric HOURLY_MINUTE case.
const char* kHourly = "OPTIONS\\AUTOMATED_IMPORT\\SCHEDULE\\HOURLY";
const char* kHourlyMinute = "OPTIONS\\AUTOMATED_IMPORT\\SCHEDULE\\HOURLY_MINUTE";
const char* kMinutely = "OPTIONS\\AUTOMATED_IMPORT\\SCHEDULE\\MINUTELY";
const char* kMinutelyMinute = "OPTIONS\\AUTOMATED_IMPORT\\SCHEDULE\\MINUTELY_MINUTE";
const char* kDaily = "OPTIONS\\AUTOMATED_IMPORT\\SCHEDULE\\DAILY";
const char* kDailyHour = "OPTIONS\\AUTOMATED_IMPORT\\SCHEDULE\\DAILY_HOUR";
const char* kDailyMinute = "OPTIONS\\AUTOMATED_IMPORT\\SCHEDULE\\DAILY_MINUTE";
const char* kVerbosity = "OPTIONS\\LOG_VERBOSITY";

// Both the injected import and importAndSleepLines match on this exact text, so changing it
// changes what counts as an import line.
const QString kImportLine = QStringLiteral("Import started.");

// Ticks one minute apart, as the minute timer delivers them, starting one minute after `from`.
std::vector<double> everyMinute(double from, int count) {
    std::vector<double> out;
    for (int i = 1; i <= count; ++i)
        out.push_back(OleDate::addMinutes(from, i));
    return out;
}

// `a` is taken by value so the result can be built on it and returned without touching the
// caller's vector.
std::vector<double> concat(std::vector<double> a, const std::vector<double>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The service as start-up runs it, over a real folder; the injected import records the clock and
// logs a line, so the log shows where each import ran relative to the sleep lines.
class RunningService {
public:
    // Members are built in declaration order, so the clock, the folder and `during` all exist
    // before `service`, whose constructor receives folder.config and folder.log and may call
    // import().
    RunningService(double start, const Settings& settings)
        : clock(start), folder(settings), service([this] { import(); }, folder.config, folder.log) {}

    void tick(double when) {
        // A failed ASSERT returns from tick() before the clock moves, so no tick is delivered
        // through a disabled timer.
        ASSERT_TRUE(service.MyMinuteTimer()->Enabled()) << "a disabled timer delivers no tick";
        clock.set(when);
        TimerCallback(*service.MyMinuteTimer());
    }

    void import() {
        // The time is taken before the log line, so each entry is the clock at the moment the
        // import began.
        imports.push_back(clock.now());
        folder.log.WriteLog(kImportLine, 0);
        // imports.size() after the push is this import's 1-based number; `during` may throw or
        // process events, and a throw skips the success line below.
        if (during) during(imports.size());
        folder.log.WriteLog(QStringLiteral("Import was successful."), 0);
    }

    // Import and sleep lines only, in log order.
    QStringList importAndSleepLines() const {
        QStringList out;
        for (const QString& m : folder.messages())
            if (m == kImportLine || m.startsWith(kSleepLine))
                out.append(m == kImportLine ? m : QStringLiteral("sleep"));
        return out;
    }

    FakeClock clock;
    ServiceFolder folder;
    std::vector<double> imports;
    // Empty by default, in which case the import only logs its two lines.
    std::function<void(std::size_t)> during; // runs inside the import, with its 1-based number
    // Declared last so it is built after, and destroyed before, the folder and clock it uses.
    CommonNTSERVICE service;
};

struct ScheduleCase {
    const char* name;
    Settings settings;
    double start;
    std::vector<double> ticks;
    // imports are tick times at which an import must run; wakeUps are the times the sleep lines
    // must name, in log order.
    std::vector<double> imports;
    std::vector<double> wakeUps;
    QString warning; // a line the log must hold, when not empty
};
// Lets gtest print a case by its name instead of dumping the struct's bytes.
void PrintTo(const ScheduleCase& c, std::ostream* os) {
    *os << c.name;
}

class Schedule : public ::testing::TestWithParam<ScheduleCase> {};

TEST_P(Schedule, ImportsRunWhenDueAndTheLogNamesTheNextWakeUp) {
    const ScheduleCase& c = GetParam();
    RunningService run(c.start, c.settings);
    // RunNTService runs the first tick directly; the ticks of the case come after it.
    run.service.RunNTService();
    for (double t : c.ticks)
        run.tick(t);

    EXPECT_EQ(formatted(run.imports), formatted(c.imports));
    EXPECT_EQ(run.folder.wakeUpLines(), formatted(c.wakeUps));
    QStringList expectedOrder;
    // Every import is expected to be followed by its own sleep line before the next import starts.
    for (std::size_t i = 0; i < c.imports.size(); ++i)
        expectedOrder << kImportLine << QStringLiteral("sleep");
    EXPECT_EQ(run.importAndSleepLines(), expectedOrder) << "each sleep line follows its import";
    if (!c.warning.isEmpty()) {
        EXPECT_TRUE(run.folder.messages().contains(c.warning)) << c.warning.toStdString();
    }
    // No wake-up may be left marked as in progress once the ticks are done.
    EXPECT_FALSE(run.service.InWakeUp());
}

// Each row gives name, settings, start time, ticks fed after start-up, expected import times,
// expected wake-up lines and an optional warning; the last lambda makes the row's name the test's
// name, so names must be unique identifiers.
INSTANTIATE_TEST_SUITE_P(
    Cases, Schedule,
    ::testing::Values(
        ScheduleCase{"DefaultsStartedAtTenRunAtOnceAndNextAtOneMinutePastMidnight",
                     {},
                     at(10, 0),
                     everyMinute(at(10, 0), 5),
                     {at(10, 0)},
                     {at(0, 1, 0, 0, 1)},
                     {}},
        ScheduleCase{"DefaultsStartedJustAfterMidnightWaitForOneMinutePast",
                     {},
                     at(0, 0, 30),
                     {at(0, 0, 45), at(0, 0, 58, 999), at(0, 1), at(0, 2), at(0, 3)},
                     {at(0, 1)},
                     {at(0, 1, 0, 0, 1)},
                     {}},
        // The minute timer's tick may come a little before its minute; within a second it is the
        // tick the run was due for, and the next wake-up is computed from the due time.
        ScheduleCase{"ATickJustBeforeItsTimeRunsOnce",
                     {},
                     at(0, 0, 30),
                     {at(0, 0, 59, 995), at(0, 1, 0, 5), at(0, 2)},
                     {at(0, 0, 59, 995)},
                     {at(0, 1, 0, 0, 1)},
                     {}},
        ScheduleCase{"DailyAtMidnightTickedJustBeforeItRunsOnceForThatDay",
                     {{kDailyHour, "0"}, {kDailyMinute, "0"}},
                     at(23, 58, 0, 0, -1),
                     {at(23, 59, 0, 0, -1), at(23, 59, 59, 100, -1), at(0, 0, 59, 100), at(0, 1, 59, 100)},
                     {at(23, 58, 0, 0, -1), at(23, 59, 59, 100, -1)},
                     {at(0, 0), at(0, 0, 0, 0, 1)},
                     {}},
        ScheduleCase{"HourlyTickedJustBeforeTheHourRunsOnceForThatHour",
                     {{kHourly, "YES"}, {kHourlyMinute, "0"}},
                     at(10, 5),
                     {at(10, 59, 59, 500), at(11, 0, 59, 500), at(11, 59, 59, 500)},
                     {at(10, 5), at(10, 59, 59, 500), at(11, 59, 59, 500)},
                     {at(11, 0), at(12, 0), at(13, 0)},
                     {}},
        ScheduleCase{"HourlyAtHalfPastStartedAtFiveAfter",
                     {{kHourly, "YES"}, {kHourlyMinute, "30"}},
                     at(10, 5),
                     everyMinute(at(10, 5), 90),
                     {at(10, 30), at(11, 30)},
                     {at(11, 30), at(12, 30)},
                     {}},
        ScheduleCase{"HourlyAndMinutelyBothYesIsHourly",
                     {{kHourly, "YES"}, {kHourlyMinute, "30"}, {kMinutely, "YES"}, {kMinutelyMinute, "10"}},
                     at(10, 5),
                     everyMinute(at(10, 5), 30),
                     {at(10, 30)},
                     {at(11, 30)},
                     {}},
        ScheduleCase{
            "AllNoIncludingDailyIsStillDaily",
            {{kHourly, "NO"}, {kMinutely, "NO"}, {kDaily, "NO"}, {kDailyHour, "6"}, {kDailyMinute, "15"}},
            at(5, 0),
            everyMinute(at(5, 0), 90),
            {at(6, 15)},
            {at(6, 15, 0, 0, 1)},
            {}},
        ScheduleCase{"EveryTenMinutesFromTheTickThatRan",
                     {{kMinutely, "YES"}, {kMinutelyMinute, "10"}},
                     at(10, 0, 20),
                     everyMinute(at(10, 0, 20), 25),
                     {at(10, 0, 20), at(10, 10, 20), at(10, 20, 20)},
                     {at(10, 10, 20), at(10, 20, 20), at(10, 30, 20)},
                     {}},
        ScheduleCase{"EveryZeroMinutesRunsAtEveryTick",
                     {{kMinutely, "YES"}, {kMinutelyMinute, "0"}},
                     at(10, 0),
                     everyMinute(at(10, 0), 3),
                     {at(10, 0), at(10, 1), at(10, 2), at(10, 3)},
                     {at(10, 0), at(10, 1), at(10, 2), at(10, 3)},
                     {}},
        ScheduleCase{"LateTickRunsAndMovesOnFromItsOwnHour",
                     {{kHourly, "YES"}, {kHourlyMinute, "30"}},
                     at(10, 5),
                     concat(everyMinute(at(10, 5), 25), {at(12, 11), at(12, 30), at(13, 29), at(13, 30)}),
                     {at(10, 30), at(12, 11), at(13, 30)},
                     {at(11, 30), at(13, 30), at(14, 30)},
                     {}},
        // 25 h 75 min is 26 h 15 min past midnight: 02:15 tomorrow. The run at 02:15 on the 11th
        // then computes from the 11th's midnight, plus the day added after a run: the 13th.
        ScheduleCase{"OutOfRangeHourAndMinuteAddUp",
                     {{kDailyHour, "25"}, {kDailyMinute, "75"}},
                     at(10, 0),
                     concat(everyMinute(at(10, 0), 3), {at(2, 14, 0, 0, 1), at(2, 15, 0, 0, 1)}),
                     {at(2, 15, 0, 0, 1)},
                     {at(2, 15, 0, 0, 3)},
                     {}},
        ScheduleCase{
            "NonNumericHourlyMinuteIsZeroAndLogged",
            {{kHourly, "YES"}, {kHourlyMinute, "half past"}},
            at(10, 5),
            everyMinute(at(10, 5), 60),
            {at(10, 5), at(11, 0)},
            {at(11, 0), at(12, 0)},
            "Schedule setting OPTIONS\\AUTOMATED_IMPORT\\SCHEDULE\\HOURLY_MINUTE = \"half past\" is not a "
            "usable number; 0 is used."}),
    [](const auto& row) { return std::string(row.param.name); });

struct JitterCase {
    const char* name;
    int everyMinutes;
    // Only its absolute value sets the size of the offset; its sign chooses the side only when
    // `alternate` is false.
    int jitterMs;   // how far each tick is off its whole minute
    bool alternate; // every other tick early, the others late; else all on the side of the sign
};
void PrintTo(const JitterCase& c, std::ostream* os) {
    *os << c.name;
}

class EveryNMinutesUnderJitter : public ::testing::TestWithParam<JitterCase> {};

// The minute timer's ticks come a little before or after each whole minute. Every run of the
// schedule must still happen at the tick of its minute, once, and the wake-ups must stay on the
// grid of the first run instead of creeping by the jitter.
TEST_P(EveryNMinutesUnderJitter, EveryRunHappensOnceAndTheWakeUpsStayOnTheirGrid) {
    const JitterCase& c = GetParam();
    const double start = at(10, 0, 20);
    const QByteArray n = QByteArray::number(c.everyMinutes);
    RunningService run(start, {{kMinutely, "YES"}, {kMinutelyMinute, n.constData()}});
    run.service.RunNTService();

    // A daily interval gets 3 runs, anything shorter 20, so the ticks number 3 × 1440 = 4320 for
    // daily and 20 × 10 = 200 for every ten minutes.
    const int runs = c.everyMinutes >= 1440 ? 3 : 20;
    const int ticks = c.everyMinutes * runs;
    std::vector<double> expectedImports{start};
    std::vector<qint64> wakeUps{OleDate::toMs(run.service.NextWakeUp())};
    for (int k = 1; k <= ticks; ++k) {
        // With alternation, odd ticks come early and even ticks late; otherwise every tick takes
        // the sign of jitterMs.
        const int sign = c.alternate ? (k % 2 ? -1 : 1) : (c.jitterMs < 0 ? -1 : 1);
        const double tick =
            OleDate::addSeconds(OleDate::addMinutes(start, k), sign * std::abs(c.jitterMs) / 1000.0);
        run.tick(tick);
        // Every everyMinutes-th tick is due, and the import must run at that jittered tick itself.
        if (k % c.everyMinutes == 0) {
            expectedImports.push_back(tick);
            // The wake-up is read right after the due tick's run, giving one entry per run after
            // the start.
            wakeUps.push_back(OleDate::toMs(run.service.NextWakeUp()));
        }
    }
    EXPECT_EQ(formatted(run.imports), formatted(expectedImports));
    EXPECT_EQ(run.imports.size(), expectedImports.size()) << "no run missed, none twice";
    for (std::size_t i = 0; i < wakeUps.size(); ++i)
        EXPECT_EQ(wakeUps[i], OleDate::toMs(OleDate::addMinutes(start, c.everyMinutes * double(i + 1))))
            << "wake-up " << i << " off its grid";
}

std::vector<JitterCase> jitterCases() {
    // push_back on a deque keeps earlier elements in place, so each stored c_str() stays valid,
    // and the static keeps them alive after the function returns.
    static std::deque<std::string> names; // stable addresses for the cases' names
    std::vector<JitterCase> out;
    for (int every : {1, 10, 1440})
        for (int ms : {1, 5, 900})
            for (const char* how : {"Early", "Late", "Alternating"}) {
                names.push_back("Every" + std::to_string(every) + how + std::to_string(ms) + "ms");
                // "Early" gives a negative jitter; "Late" and "Alternating" keep it positive, and
                // only "Alternating" sets `alternate`: 3 × 3 × 3 = 27 cases, named like
                // Every10Early5ms.
                const bool early = how[0] == 'E';
                out.push_back({names.back().c_str(), every, early ? -ms : ms, how[0] == 'A'});
            }
    return out;
}

INSTANTIATE_TEST_SUITE_P(Cases, EveryNMinutesUnderJitter, ::testing::ValuesIn(jitterCases()),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(CommonNTSERVICE, RunNTServiceSetsUpTheMinuteTimerAfterTheFirstTick) {
    RunningService run(at(10, 0), {});
    EXPECT_EQ(run.service.caption(), QStringLiteral("NTSERVICE MODE"));
    // Before RunNTService there is no timer, yet the next wake-up is already set by construction.
    EXPECT_EQ(run.service.MyMinuteTimer(), nullptr);
    EXPECT_EQ(OleDate::toMmDdYyyyHhNnSs(run.service.NextWakeUp()), OleDate::toMmDdYyyyHhNnSs(at(0, 1)));

    bool enabledDuringFirstTick = true;
    // Runs inside the first import, which RunNTService starts before creating or enabling the
    // timer's ticks.
    run.during = [&](std::size_t) { enabledDuringFirstTick = run.service.MyMinuteTimer()->Enabled(); };
    run.service.RunNTService();

    QTXTimer* timer = run.service.MyMinuteTimer();
    ASSERT_NE(timer, nullptr);
    EXPECT_EQ(timer->id(), QStringLiteral("NTService_Scheduler"));
    // 60000 ms is one tick per minute.
    EXPECT_EQ(timer->Interval(), 60000);
    EXPECT_EQ(timer->hWnd(), &run.service);
    EXPECT_TRUE(timer->Enabled());
    EXPECT_FALSE(enabledDuringFirstTick) << "the timer is enabled only after the first, direct tick";
    EXPECT_EQ(run.imports.size(), 1u);
}

TEST(CommonNTSERVICE, TicksDuringAnImportDoNothingAndAreNotRemembered) {
    RunningService run(at(10, 0), {{kMinutely, "YES"}, {kMinutelyMinute, "0"}});
    std::vector<bool> inWakeUpSeen;
    // Only the first import injects ticks; later imports run plain.
    run.during = [&](std::size_t n) {
        if (n != 1) return;
        // The import lets events through; the minute timer fires twice while it runs.
        for (int i = 0; i < 2; ++i) {
            inWakeUpSeen.push_back(run.service.InWakeUp());
            run.clock.advanceMinutes(1);
            // The callback is called directly, as the timer would while the import processes
            // events.
            TimerCallback(*run.service.MyMinuteTimer());
        }
    };
    run.service.RunNTService();
    EXPECT_EQ(run.imports.size(), 1u);
    // Both nested ticks see a wake-up in progress and neither starts an import nor is replayed
    // afterwards.
    EXPECT_EQ(inWakeUpSeen, (std::vector<bool>{true, true}));
    EXPECT_FALSE(run.service.InWakeUp());
    EXPECT_EQ(run.folder.wakeUpLines(), formatted({at(10, 0)})) << "computed before the import started";

    run.tick(at(10, 3));
    EXPECT_EQ(formatted(run.imports), formatted({at(10, 0), at(10, 3)}));
    EXPECT_EQ(run.importAndSleepLines(), (QStringList{kImportLine, "sleep", kImportLine, "sleep"}));
}

struct StopCase {
    const char* name;
    bool duringFirstTick; // the import that RunNTService runs itself, or one started by a later tick
};
void PrintTo(const StopCase& c, std::ostream* os) {
    *os << c.name;
}

class StopDuringImport : public ::testing::TestWithParam<StopCase> {};

TEST_P(StopDuringImport, TheImportFinishesLogsItsSleepLineAndNoFurtherTickComes) {
    const StopCase& c = GetParam();
    // The first start is one the defaults run at once; the other waits and is brought to its run
    // by one later tick.
    RunningService run(c.duringFirstTick ? at(10, 0) : at(0, 0, 30), {});
    const std::size_t stoppingImport = 1;
    run.during = [&](std::size_t n) {
        if (n != stoppingImport) return;
        // The operator's click arrives as an event while the import lets events through.
        QMetaObject::invokeMethod(&run.service, &CommonNTSERVICE::Command1_Click, Qt::QueuedConnection);
        QCoreApplication::processEvents();
        run.folder.log.WriteLog(QStringLiteral("import goes on after Stop"), 0);
    };
    run.service.RunNTService();
    if (!c.duringFirstTick) {
        for (double t : everyMinute(at(0, 0, 30), 1))
            run.tick(t);
    }

    ASSERT_EQ(run.imports.size(), 1u);
    // After Stop the timer is disabled, yet the service has not been asked to end.
    EXPECT_FALSE(run.service.MyMinuteTimer()->Enabled());
    EXPECT_FALSE(run.service.EndRequested());
    const QStringList m = run.folder.messages();
    const qsizetype goesOn = m.indexOf(QStringLiteral("import goes on after Stop"));
    const qsizetype done = m.indexOf(QStringLiteral("Import was successful."));
    // Both cases expect the sleep line for the same wake-up, and it must come after the import's
    // success line.
    const qsizetype sleep = m.indexOf(kSleepLine + OleDate::toMmDdYyyyHhNnSs(at(0, 1, 0, 0, 1)));
    EXPECT_GE(goesOn, 0);
    EXPECT_GT(done, goesOn);
    EXPECT_GT(sleep, done);
}

INSTANTIATE_TEST_SUITE_P(Cases, StopDuringImport,
                         ::testing::Values(StopCase{"InTheFirstTickOfRunNTService", true},
                                           StopCase{"InALaterTick", false}),
                         [](const auto& row) { return std::string(row.param.name); });

struct ErrorCase {
    const char* name;
    std::function<void()> raise;
    // The exact log line the service must write for that error.
    QString line;
};
void PrintTo(const ErrorCase& c, std::ostream* os) {
    *os << c.name;
}

class ErrorEscapingTheImport : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(ErrorEscapingTheImport, IsLoggedAndTheServiceGoesOn) {
    const ErrorCase& c = GetParam();
    RunningService run(at(10, 0), {{kMinutely, "YES"}, {kMinutelyMinute, "0"}});
    run.during = [&](std::size_t n) {
        // Only the first import throws; it never reaches its success line.
        if (n == 1) c.raise();
    };
    run.service.RunNTService();
    EXPECT_FALSE(run.service.InWakeUp());
    run.tick(at(10, 1));

    EXPECT_EQ(formatted(run.imports), formatted({at(10, 0), at(10, 1)}));
    const QStringList m = run.folder.messages();
    const qsizetype error = m.indexOf(c.line);
    ASSERT_GE(error, 0) << c.line.toStdString();
    // The line right after the error is the sleep line, so the failed wake-up still logs its next
    // time.
    EXPECT_EQ(m.mid(error + 1, 1), QStringList{kSleepLine + OleDate::toMmDdYyyyHhNnSs(at(10, 0))});
    // The failed first import wrote no success line, so one is left.
    EXPECT_EQ(m.count(QStringLiteral("Import was successful.")), 1) << "only the second import completed";
    EXPECT_EQ(run.folder.wakeUpLines(), formatted({at(10, 0), at(10, 1)}));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ErrorEscapingTheImport,
    ::testing::Values(ErrorCase{"NumberedError", [] { throw AppError(13, QStringLiteral("Type mismatch")); },
                                "13 - Type mismatch"},
                      ErrorCase{"StandardException", [] { throw std::runtime_error("lost the connection"); },
                                "51 - lost the connection"},
                      ErrorCase{"AnythingElse", [] { throw 42; }, "51 - Internal error"}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(CommonNTSERVICE, AnUnreadableConfigurationSkipsThatWakeUpOnly) {
    RunningService run(at(0, 0, 30), {{kMinutely, "YES"}, {kMinutelyMinute, "10"}});
    run.service.RunNTService(); // minutely: due at once
    ASSERT_EQ(run.imports.size(), 1u);

    // From here the configuration file cannot be read, while ticks keep coming.
    run.folder.corruptFile();
    for (double t : everyMinute(at(0, 0, 30), 10))
        run.tick(t); // due at 00:10:30, but unreadable
    EXPECT_EQ(run.imports.size(), 1u);
    // The wake-up that could not read its settings still moves the schedule on by ten minutes.
    EXPECT_EQ(OleDate::toMmDdYyyyHhNnSs(run.service.NextWakeUp()), OleDate::toMmDdYyyyHhNnSs(at(0, 20, 30)))
        << "the schedule has advanced all the same";
    EXPECT_TRUE(
        run.folder.messages().contains(QStringLiteral("LoadXML() failed in QTXConfiguration.ReadConfig().")));

    // The repaired file holds the same schedule, so the grid is unchanged.
    run.folder.editFile({{kMinutely, "YES"}, {kMinutelyMinute, "10"}}); // a file that reads again
    for (double t : everyMinute(at(0, 10, 30), 10))
        run.tick(t);
    EXPECT_EQ(formatted(run.imports), formatted({at(0, 0, 30), at(0, 20, 30)}));
    EXPECT_EQ(run.folder.wakeUpLines(), formatted({at(0, 10, 30), at(0, 30, 30)}))
        << "no sleep line for the skipped wake-up";
}

TEST(CommonNTSERVICE, AScheduleEditTakesEffectFromTheWakeUpAfterNext) {
    RunningService run(at(10, 5), {{kHourly, "YES"}, {kHourlyMinute, "30"}});
    run.service.RunNTService();
    // The edit comes after start-up has read the file.
    run.folder.editFile({{kHourly, "YES"}, {kHourlyMinute, "45"}});
    for (double t : everyMinute(at(10, 5), 160))
        run.tick(t);
    // The two runs after the edit keep minute 30; only the third uses 45, and its wake-up line is
    // the second one on the new minute.
    EXPECT_EQ(formatted(run.imports), formatted({at(10, 30), at(11, 30), at(12, 45)}));
    EXPECT_EQ(run.folder.wakeUpLines(), formatted({at(11, 30), at(12, 45), at(13, 45)}));
}

struct VerbosityCase {
    const char* name;
    const char* text;
    int before;
    int after;
    bool warned;
};
void PrintTo(const VerbosityCase& c, std::ostream* os) {
    *os << c.name;
}

class VerbosityAtWakeUp : public ::testing::TestWithParam<VerbosityCase> {};

TEST_P(VerbosityAtWakeUp, IsReadFromTheFileAndAsserted) {
    const VerbosityCase& c = GetParam();
    RunningService run(at(0, 0, 30), {});
    run.folder.log.setVerbosity(static_cast<std::int16_t>(c.before));
    // Not due at start, so the file is not read and the verbosity set above still holds.
    run.service.RunNTService(); // not due: nothing re-read yet
    EXPECT_EQ(run.folder.log.Verbosity(), c.before);

    run.folder.editFile({{kVerbosity, c.text}});
    run.tick(at(0, 1));
    ASSERT_EQ(run.imports.size(), 1u);
    // The value from the file is applied at the due wake-up, with 40000 brought down to 9 and text
    // leaving the previous value.
    EXPECT_EQ(run.folder.log.Verbosity(), c.after);
    const QStringList m = run.folder.messages();
    const QString asserted = QStringLiteral("[Log Verbosity is set to ") + QString::number(c.after) +
                             QStringLiteral(", Log Date is 03/10/2026]");
    const qsizetype assertedAt = m.indexOf(asserted);
    EXPECT_GE(assertedAt, 0) << asserted.toStdString();
    EXPECT_LT(assertedAt, m.indexOf(kImportLine)) << "applied before the import runs";
    // This warning must be logged only when the text is not a number, naming the value kept.
    const QString warning = QStringLiteral("OPTIONS\\LOG_VERBOSITY = \"") + c.text +
                            QStringLiteral("\" is not a number; the log verbosity stays ") +
                            QString::number(c.before) + ".";
    EXPECT_EQ(m.contains(warning), c.warned);
}

// Each row: name, text written to the file, verbosity before, expected verbosity after, and
// whether the warning is expected.
INSTANTIATE_TEST_SUITE_P(Cases, VerbosityAtWakeUp,
                         ::testing::Values(VerbosityCase{"Raised", "3", 0, 3, false},
                                           VerbosityCase{"Lowered", "0", 5, 0, false},
                                           VerbosityCase{"AboveNine", "40000", 0, 9, false},
                                           VerbosityCase{"TextKeepsThePrevious", "loud", 2, 2, true}),
                         [](const auto& row) { return std::string(row.param.name); });

} // namespace
