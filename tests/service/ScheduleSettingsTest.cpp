/*
 * Tests the import schedule rules. ComputeNextWakeUp picks the next wake-up from the settings,
 * IsDue decides whether a tick has reached it, ReadScheduleSettings reads the schedule keys with
 * warnings, and WakeUpVerbosity parses the log verbosity. Times are OLE dates held as doubles in
 * days. They are built with at(hour, minute, second, millisecond, day offset), so at(0, 1, 0, 0,
 * 1) is tomorrow at 00:01. Hourly outranks minutely, and daily holds when neither is switched on.
 */
#include "CommonFiles/service/ScheduleSettings.h"

#include "tests/service/ServiceTestSupport.h"

#include <gtest/gtest.h>

#include <ostream>

namespace {

// Each helper sets only the fields of its own schedule and leaves the rest at ScheduleSettings'
// defaults.
ScheduleSettings daily(double hour, double minute) {
    ScheduleSettings s;
    s.dailyHour = hour;
    s.dailyMinute = minute;
    return s;
}
ScheduleSettings hourly(double minute) {
    ScheduleSettings s;
    s.hourly = true;
    s.hourlyMinute = minute;
    return s;
}
ScheduleSettings minutely(double minutes) {
    ScheduleSettings s;
    s.minutely = true;
    s.minutelyMinute = minutes;
    return s;
}

struct NextWakeUpCase {
    const char* name;
    ScheduleSettings settings;
    double now;
    // True when the service has just loaded, false for the wake-up computed after a run.
    bool initial;
    double expected;
};
void PrintTo(const NextWakeUpCase& c, std::ostream* os) {
    *os << c.name;
}

class NextWakeUp : public ::testing::TestWithParam<NextWakeUpCase> {};

TEST_P(NextWakeUp, FollowsTheScheduleInForce) {
    const NextWakeUpCase& c = GetParam();
    // Compared once as text to the second and once in milliseconds, so a result a millisecond off
    // fails even when the text matches.
    EXPECT_EQ(OleDate::toMmDdYyyyHhNnSs(ComputeNextWakeUp(c.settings, c.now, c.initial)),
              OleDate::toMmDdYyyyHhNnSs(c.expected));
    EXPECT_EQ(OleDate::toMs(ComputeNextWakeUp(c.settings, c.now, c.initial)), OleDate::toMs(c.expected));
}

// Hourly at :30 and minutely every 10 minutes at once; the BothYesMeansHourly case shows hourly
// wins.
ScheduleSettings both() {
    ScheduleSettings s = hourly(30);
    s.minutely = true;
    s.minutelyMinute = 10;
    return s;
}

// At load, daily returns today's time even when it is past, so the first import runs at once.
// After a run it moves to tomorrow. A late hourly tick at 12:11 goes to 13:30, skipping 12:30.
// Out-of-range values roll over: daily(25, 75) is 26:15, that is 02:15 tomorrow, and hourly(75)
// from 10:05 is 10:00 + 75 min = 11:15. Minutely 1.5 adds 90 s to the tick and keeps the tick's
// milliseconds.
INSTANTIATE_TEST_SUITE_P(
    Schedules, NextWakeUp,
    ::testing::Values(
        NextWakeUpCase{"DailyDefaultsAtLoadIsTodayInThePast", daily(0, 1), at(10, 0), true, at(0, 1)},
        NextWakeUpCase{"DailyDefaultsAfterARunIsTomorrow", daily(0, 1), at(10, 0), false, at(0, 1, 0, 0, 1)},
        NextWakeUpCase{"DailyJustAfterMidnightIsStillAhead", daily(0, 1), at(0, 0, 30), true, at(0, 1)},
        NextWakeUpCase{"HourlyAtLoadIsThisHour", hourly(30), at(10, 5), true, at(10, 30)},
        NextWakeUpCase{"HourlyAfterARunIsNextHour", hourly(30), at(10, 30), false, at(11, 30)},
        NextWakeUpCase{"HourlyLateTickSkipsTheMissedHour", hourly(30), at(12, 11), false, at(13, 30)},
        NextWakeUpCase{"HourlyLastHourCrossesMidnight", hourly(30), at(23, 40), false, at(0, 30, 0, 0, 1)},
        NextWakeUpCase{"BothYesMeansHourly", both(), at(10, 5), true, at(10, 30)},
        NextWakeUpCase{"MinutelyAtLoadIsNow", minutely(10), at(10, 0, 20), true, at(10, 0, 20)},
        NextWakeUpCase{"MinutelyAfterARunAddsTheMinutes", minutely(10), at(10, 0, 20), false, at(10, 10, 20)},
        NextWakeUpCase{"MinutelyZeroIsTheTickItself", minutely(0), at(10, 7, 20), false, at(10, 7, 20)},
        NextWakeUpCase{"DailyHourAndMinuteAreNotRangeChecked", daily(25, 75), at(10, 0), true,
                       at(2, 15, 0, 0, 1)},
        NextWakeUpCase{"HourlyMinuteBeyondTheHourIsNotRangeChecked", hourly(75), at(10, 5), true, at(11, 15)},
        NextWakeUpCase{"FractionalMinutesKeepTheirSeconds", minutely(1.5), at(10, 0), false, at(10, 1, 30)},
        NextWakeUpCase{"MillisecondsOfTheTickAreKept", minutely(10), at(10, 0, 0, 999), false,
                       at(10, 10, 0, 999)}),
    [](const auto& row) { return std::string(row.param.name); });

struct DueCase {
    const char* name;
    double next;
    double now;
    bool due;
};
void PrintTo(const DueCase& c, std::ostream* os) {
    *os << c.name;
}

class Due : public ::testing::TestWithParam<DueCase> {};

// A tick counts as due from less than one second before the wake-up onward. 999 ms and 900 ms
// early are due, but a full second early is not.
TEST_P(Due, IsReachedWithinASecondOfTheWakeUpOrAfter) {
    EXPECT_EQ(IsDue(GetParam().next, GetParam().now), GetParam().due);
}

INSTANTIATE_TEST_SUITE_P(
    Boundaries, Due,
    ::testing::Values(DueCase{"OneSecondEarly", at(0, 1), at(0, 0, 59), false},
                      // A tick of the minute timer a little before its minute is the tick it was due for.
                      DueCase{"OneMillisecondEarly", at(0, 1), at(0, 0, 59, 999), true},
                      DueCase{"NineHundredMillisecondsEarly", at(0, 1), at(0, 0, 59, 100), true},
                      DueCase{"ExactlyAtTheWakeUp", at(0, 1), at(0, 1), true},
                      // The same instant reached by a double sum must not be a millisecond short.
                      DueCase{"ExactlyAtTheWakeUpReachedBySums", at(0, 1), at(0, 0) + 1.0 / 1440.0, true},
                      DueCase{"Later", at(0, 1), at(12, 0), true},
                      DueCase{"YesterdaysWakeUp", at(0, 1, 0, 0, -1), at(0, 0, 30), true},
                      DueCase{"TomorrowsWakeUp", at(0, 1, 0, 0, 1), at(23, 59, 59), false}),
    [](const auto& row) { return std::string(row.param.name); });

struct ReadCase {
    const char* name;
    Settings settings;
    bool hourly;
    bool minutely;
    double hourlyMinute;
    double minutelyMinute;
    double dailyHour;
    double dailyMinute;
    QStringList warnings;
};
void PrintTo(const ReadCase& c, std::ostream* os) {
    *os << c.name;
}

class ReadSettings : public ::testing::TestWithParam<ReadCase> {};

TEST_P(ReadSettings, TakesTheKeysOfTheScheduleInForce) {
    const ReadCase& c = GetParam();
    // Builds a service folder whose config holds just the given keys.
    ServiceFolder folder(c.settings);
    QStringList warnings;
    const ScheduleSettings s = ReadScheduleSettings(folder.config, &warnings);
    EXPECT_EQ(s.hourly, c.hourly);
    EXPECT_EQ(s.minutely, c.minutely);
    EXPECT_DOUBLE_EQ(s.hourlyMinute, c.hourlyMinute);
    EXPECT_DOUBLE_EQ(s.minutelyMinute, c.minutelyMinute);
    EXPECT_DOUBLE_EQ(s.dailyHour, c.dailyHour);
    EXPECT_DOUBLE_EQ(s.dailyMinute, c.dailyMinute);
    EXPECT_EQ(warnings, c.warnings);
}

// Keys are backslash-separated paths under OPTIONS.
const char* kHourly = "OPTIONS\\AUTOMATED_IMPORT\\SCHEDULE\\HOURLY";
const char* kHourlyMinute = "OPTIONS\\AUTOMATED_IMPORT\\SCHEDULE\\HOURLY_MINUTE";
const char* kMinutely = "OPTIONS\\AUTOMATED_IMPORT\\SCHEDULE\\MINUTELY";
const char* kMinutelyMinute = "OPTIONS\\AUTOMATED_IMPORT\\SCHEDULE\\MINUTELY_MINUTE";
const char* kDaily = "OPTIONS\\AUTOMATED_IMPORT\\SCHEDULE\\DAILY";
const char* kDailyHour = "OPTIONS\\AUTOMATED_IMPORT\\SCHEDULE\\DAILY_HOUR";
const char* kDailyMinute = "OPTIONS\\AUTOMATED_IMPORT\\SCHEDULE\\DAILY_MINUTE";

// Defaults are hourly minute 1, minutely every 10 and daily at 0:01. DAILY = NO is ignored, and
// only an exact "YES" switches on hourly or minutely. Values are trimmed and may be decimal. A
// text, empty or too large value (1e300) becomes 0 with one warning, but only for keys the
// schedule in force uses.
INSTANTIATE_TEST_SUITE_P(
    Keys, ReadSettings,
    ::testing::Values(
        ReadCase{"DefaultsAreDailyAtOneMinutePastMidnight", {}, false, false, 1, 10, 0, 1, {}},
        ReadCase{"DailyNoStillMeansDaily",
                 {{kDaily, "NO"}, {kDailyHour, "6"}, {kDailyMinute, "15"}},
                 false,
                 false,
                 1,
                 10,
                 6,
                 15,
                 {}},
        ReadCase{"HourlyYes", {{kHourly, "YES"}, {kHourlyMinute, "30"}}, true, false, 30, 10, 0, 1, {}},
        ReadCase{"YesIsCaseSensitive", {{kHourly, "yes"}, {kMinutely, "Yes"}}, false, false, 1, 10, 0, 1, {}},
        ReadCase{"BothYes",
                 {{kHourly, "YES"}, {kMinutely, "YES"}, {kMinutelyMinute, "5"}},
                 true,
                 true,
                 1,
                 10,
                 0,
                 1,
                 {}},
        ReadCase{
            "MinutelyYes", {{kMinutely, "YES"}, {kMinutelyMinute, " 15 "}}, false, true, 1, 15, 0, 1, {}},
        ReadCase{
            "DecimalNumbers", {{kMinutely, "YES"}, {kMinutelyMinute, "2.5"}}, false, true, 1, 2.5, 0, 1, {}},
        ReadCase{
            "TextInTheKeyInForceIsZeroWithAWarning",
            {{kHourly, "YES"}, {kHourlyMinute, "half past"}},
            true,
            false,
            0,
            10,
            0,
            1,
            {"Schedule setting OPTIONS\\AUTOMATED_IMPORT\\SCHEDULE\\HOURLY_MINUTE = \"half past\" is not a "
             "usable number; 0 is used."}},
        ReadCase{
            "EmptyAndHugeDailyNumbersAreZeroWithWarnings",
            {{kDailyHour, ""}, {kDailyMinute, "1e300"}},
            false,
            false,
            1,
            10,
            0,
            0,
            {"Schedule setting OPTIONS\\AUTOMATED_IMPORT\\SCHEDULE\\DAILY_HOUR = \"\" is not a usable "
             "number; 0 "
             "is used.",
             "Schedule setting OPTIONS\\AUTOMATED_IMPORT\\SCHEDULE\\DAILY_MINUTE = \"1e300\" is not a usable "
             "number; 0 is used."}},
        ReadCase{"TextInAnUnusedKeyIsNotReported",
                 {{kHourlyMinute, "soon"}, {kMinutelyMinute, "often"}},
                 false,
                 false,
                 1,
                 10,
                 0,
                 1,
                 {}}),
    [](const auto& row) { return std::string(row.param.name); });

struct VerbosityCase {
    const char* name;
    const char* text;
    int current;
    int expected;
    bool warned;
};
void PrintTo(const VerbosityCase& c, std::ostream* os) {
    *os << c.name;
}

class Verbosity : public ::testing::TestWithParam<VerbosityCase> {};

// Rounding is half to even, so 2.5 gives 2. Results are clamped to 0..9, and a text or empty value
// keeps the current level and adds exactly one warning.
TEST_P(Verbosity, IsTheNumberWithinZeroToNineOrStaysAsItWas) {
    const VerbosityCase& c = GetParam();
    QStringList warnings;
    EXPECT_EQ(WakeUpVerbosity(QString::fromUtf8(c.text), c.current, &warnings), c.expected);
    EXPECT_EQ(warnings.size(), c.warned ? 1 : 0);
    if (c.warned) {
        // The warning quotes the raw text and names the level that stays.
        EXPECT_EQ(warnings.front(), QStringLiteral("OPTIONS\\LOG_VERBOSITY = \"") + c.text +
                                        QStringLiteral("\" is not a number; the log verbosity stays ") +
                                        QString::number(c.current) + ".");
    }
}

INSTANTIATE_TEST_SUITE_P(Texts, Verbosity,
                         ::testing::Values(VerbosityCase{"Number", "3", 0, 3, false},
                                           VerbosityCase{"Zero", "0", 5, 0, false},
                                           VerbosityCase{"HalfRoundsToEven", "2.5", 0, 2, false},
                                           VerbosityCase{"AboveNineIsNine", "12", 1, 9, false},
                                           VerbosityCase{"NegativeIsZero", "-4", 3, 0, false},
                                           VerbosityCase{"TextKeepsTheCurrent", "loud", 4, 4, true},
                                           VerbosityCase{"EmptyKeepsTheCurrent", "", 2, 2, true}),
                         [](const auto& row) { return std::string(row.param.name); });

} // namespace
