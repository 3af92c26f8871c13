/*
 * Checks how AutomatedImportSettings moves the automated-import schedule between a
 * QTXConfiguration store and its editable text fields. Load reads the keys into the fields and
 * normalises the schedule flags and some numbers. The tests expect Load to fail at an unreadable
 * last-run date and stop there. Apply writes the fields back in a fixed order and clamps and
 * rounds numbers. It turns non-numeric text into a warning that restores the stored value, and it
 * stops with false at a number it cannot hold. Every test builds its store with defineStore and
 * loads first, so untouched fields hold stored values, then edits fields and applies.
 */
#include "CommonFiles/settings/AutomatedImportSettings.h"

#include "CommonFiles/config/ConfigurationKeys.h"
#include "CommonFiles/config/QTXConfiguration.h"
#include "CommonFiles/foundation/OleDate.h"

#include <gtest/gtest.h>

#include <ostream>
#include <utility>
#include <vector>

namespace {

using Keys = std::vector<std::pair<const char*, const char*>>;

// A store with every key at its default, then `keys`.
void defineStore(QTXConfiguration& config, const Keys& keys = {}) {
    // Startup keys go first so each test starts from the same defaults. The pairs then overwrite
    // them, so a value set here is what Load and Apply see.
    DefineStartupKeys(config);
    for (const auto& [k, v] : keys)
        config.setItem(QString::fromLatin1(k), QString::fromLatin1(v));
}

// Reads a key back as its stored text, so expectations compare exact strings such as the
// month-first date.
QString item(const QTXConfiguration& config, const char* k) {
    return config.item(QString::fromLatin1(k));
}

using S = AutomatedImportSettings;

// One field typed by the operator, what is stored, and what the field shows afterwards.
struct FieldCase {
    const char* name;
    // A pointer to a QString member, so one parameterised test can write any of the text fields
    // through settings.*field.
    QString S::*field;
    const char* key;
    const char* typed;
    const char* stored;
};
// Gives gtest the case name to print for a failing parameter instead of a byte dump.
void PrintTo(const FieldCase& c, std::ostream* os) {
    *os << c.name;
}

class ApplyField : public ::testing::TestWithParam<FieldCase> {};

TEST_P(ApplyField, StoresTheClampedNumber) {
    const FieldCase& c = GetParam();
    QTXConfiguration config;
    defineStore(config);
    S settings;
    // Loading first fills every field from the defaults, so only the field under test differs from
    // the store when Apply runs.
    ASSERT_TRUE(settings.Load(config));
    settings.*c.field = QString::fromLatin1(c.typed);
    QStringList warnings;
    EXPECT_TRUE(settings.Apply(config, warnings));
    // Out-of-range numbers are clamped silently: there is no warning, and Apply still returns
    // true.
    EXPECT_EQ(warnings, QStringList());
    EXPECT_EQ(item(config, c.key), QString::fromLatin1(c.stored));
}

// Hours clamp to 0..23 and halves round to even, so 7.5 gives 8 but 6.5 gives 6, and blanks around
// a number are ignored. Minute fields clamp to 0..59. The every-N-minutes field keeps 0, turns a
// negative into 10 and caps at 1440. The shift clamps to -14400..14400. Case names become test
// names, so they hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    EdgeCases, ApplyField,
    ::testing::Values(
        FieldCase{"hour_25_is_23", &S::dailyHour, S::KeyDailyHour, "25", "23"},
        FieldCase{"hour_minus_4_is_0", &S::dailyHour, S::KeyDailyHour, "-4", "0"},
        FieldCase{"hour_7_5_rounds_to_8", &S::dailyHour, S::KeyDailyHour, "7.5", "8"},
        FieldCase{"hour_6_5_rounds_to_even_6", &S::dailyHour, S::KeyDailyHour, "6.5", "6"},
        FieldCase{"hour_with_blanks", &S::dailyHour, S::KeyDailyHour, " 12 ", "12"},
        FieldCase{"daily_minute_60_is_59", &S::dailyMinute, S::KeyDailyMinute, "60", "59"},
        FieldCase{"hourly_minute_60_is_59", &S::hourlyMinute, S::KeyHourlyMinute, "60", "59"},
        FieldCase{"hourly_minute_minus_1_is_0", &S::hourlyMinute, S::KeyHourlyMinute, "-1", "0"},
        FieldCase{"every_0_minutes_stays_0", &S::minutelyMinute, S::KeyMinutelyMinute, "0", "0"},
        FieldCase{"every_minus_5_minutes_is_10", &S::minutelyMinute, S::KeyMinutelyMinute, "-5", "10"},
        FieldCase{"every_5000_minutes_is_1440", &S::minutelyMinute, S::KeyMinutelyMinute, "5000", "1440"},
        FieldCase{"shift_minus_90_kept", &S::startDateShift, S::KeyShift, "-90", "-90"},
        FieldCase{"shift_minus_20000_is_minus_14400", &S::startDateShift, S::KeyShift, "-20000", "-14400"},
        FieldCase{"shift_20000_is_14400", &S::startDateShift, S::KeyShift, "20000", "14400"}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(AutomatedImportSettings, ANonNumericHourWarnsShowsTheStoredValueAndTheRestApplies) {
    QTXConfiguration config;
    // The store holds 5 for the hour, so the fallback after the warning is visible; the shift
    // falls back to its default of 0.
    defineStore(config, {{S::KeyDailyHour, "5"}});
    S settings;
    ASSERT_TRUE(settings.Load(config));
    settings.dailyHour = QStringLiteral("noon");
    settings.dailyMinute = QStringLiteral("30");
    settings.startDateShift = QStringLiteral("abc");
    settings.schedule = S::Schedule::Hourly;
    settings.realOperationMode = false;
    QStringList warnings;
    EXPECT_TRUE(settings.Apply(config, warnings));
    // One warning per rejected field, hour before shift, each naming the full configuration key
    // and saying the previous value is kept.
    EXPECT_EQ(
        warnings,
        QStringList(
            {QStringLiteral("Invalid value provided for 'OPTIONS\\AUTOMATED_IMPORT\\SCHEDULE\\DAILY_HOUR'. "
                            "Will use previous value."),
             QStringLiteral("Invalid value provided for 'OPTIONS\\AUTOMATED_IMPORT\\STARTDATE_SHIFT_MINUTE'. "
                            "Will use previous value.")}));
    // A rejected field is reset to the value already stored, so the field shows what is really
    // saved.
    EXPECT_EQ(settings.dailyHour, QStringLiteral("5"));
    EXPECT_EQ(settings.startDateShift, QStringLiteral("0"));
    EXPECT_EQ(item(config, S::KeyDailyHour), QStringLiteral("5"));
    EXPECT_EQ(item(config, S::KeyDailyMinute), QStringLiteral("30"));
    // Choosing Hourly writes YES to that flag and NO to the daily one, while the valid minute of
    // 30 is still applied.
    EXPECT_EQ(item(config, S::KeyHourly), QStringLiteral("YES"));
    EXPECT_EQ(item(config, S::KeyDaily), QStringLiteral("NO"));
    EXPECT_EQ(item(config, S::KeyRealMode), QStringLiteral("NO"));
}

TEST(AutomatedImportSettings, ANumberBeyondSixteenBitsEndsTheApplyKeepingWhatWasWritten) {
    QTXConfiguration config;
    // Seeding 7, 8 and 3 makes untouched keys distinguishable from written ones.
    defineStore(config, {{S::KeyDailyMinute, "7"}, {S::KeyHourlyMinute, "8"}, {S::KeyShift, "3"}});
    S settings;
    ASSERT_TRUE(settings.Load(config));
    settings.dailyHour = QStringLiteral("9");
    settings.defaultLastRun = OleDate::fromParts(2026, 2, 1, 6, 30, 0, 0);
    settings.dailyMinute = QStringLiteral("15");
    // 40000 is the value that makes Apply fail, so the fields written before it must already be in
    // the store.
    settings.hourlyMinute = QStringLiteral("40000");
    settings.startDateShift = QStringLiteral("100");
    settings.schedule = S::Schedule::Minutely;
    QStringList warnings;
    // Apply returns false and keeps what it already wrote; nothing is rolled back.
    EXPECT_FALSE(settings.Apply(config, warnings));
    EXPECT_EQ(item(config, S::KeyDailyHour), QStringLiteral("9"));
    // The date is written month first: fromParts(2026, 2, 1, 6, 30, ...) is stored as 02-01-2026
    // 06:30:00.
    EXPECT_EQ(item(config, S::KeyDefaultLastRun), QStringLiteral("02-01-2026 06:30:00"));
    EXPECT_EQ(item(config, S::KeyDailyMinute), QStringLiteral("15"));
    EXPECT_EQ(item(config, S::KeyHourlyMinute), QStringLiteral("8")) << "the failing field keeps its value";
    EXPECT_EQ(item(config, S::KeyShift), QStringLiteral("3")) << "fields after it are not applied";
    // The schedule was set to Minutely, yet its flag is still NO, so the schedule flags are
    // written after the hourly minute.
    EXPECT_EQ(item(config, S::KeyMinutely), QStringLiteral("NO"));
}

struct LoadCase {
    const char* name;
    Keys keys;
    S::Schedule schedule;
    const char* hour;
    const char* everyN;
    const char* shift;
};
void PrintTo(const LoadCase& c, std::ostream* os) {
    *os << c.name;
}

class LoadFromStore : public ::testing::TestWithParam<LoadCase> {};

TEST_P(LoadFromStore, FillsTheFields) {
    const LoadCase& c = GetParam();
    QTXConfiguration config;
    defineStore(config, c.keys);
    S settings;
    // Each case checks only the schedule, hour, every-N value and shift that Load produced from
    // the seeded keys.
    ASSERT_TRUE(settings.Load(config));
    EXPECT_EQ(settings.schedule, c.schedule);
    EXPECT_EQ(settings.dailyHour, QString::fromLatin1(c.hour));
    EXPECT_EQ(settings.minutelyMinute, QString::fromLatin1(c.everyN));
    EXPECT_EQ(settings.startDateShift, QString::fromLatin1(c.shift));
}

// The hourly case picks Hourly although MINUTELY is also YES. Only exact upper-case YES counts, so
// when neither the daily nor the hourly flag reads YES the result is Minutely, even with the
// minutely key left as the case found it. Load rounds the hour (6.5 to 6) and turns an unreadable
// hour into 0. It turns an unreadable or negative every-N value into 10, caps that value at 1440,
// and leaves the shift text exactly as stored.
INSTANTIATE_TEST_SUITE_P(
    Stores, LoadFromStore,
    ::testing::Values(
        LoadCase{"defaults", {}, S::Schedule::Daily, "0", "10", "0"},
        LoadCase{"hourly_wins_over_minutely",
                 {{S::KeyDaily, "NO"}, {S::KeyHourly, "YES"}, {S::KeyMinutely, "YES"}},
                 S::Schedule::Hourly,
                 "0",
                 "10",
                 "0"},
        LoadCase{"yes_is_case_sensitive",
                 {{S::KeyDaily, "yes"}, {S::KeyHourly, "Yes"}},
                 S::Schedule::Minutely,
                 "0",
                 "10",
                 "0"},
        LoadCase{"hour_not_a_number_is_0", {{S::KeyDailyHour, "x"}}, S::Schedule::Daily, "0", "10", "0"},
        LoadCase{"hour_rounded", {{S::KeyDailyHour, "6.5"}}, S::Schedule::Daily, "6", "10", "0"},
        LoadCase{
            "every_n_negative_is_10", {{S::KeyMinutelyMinute, "-3"}}, S::Schedule::Daily, "0", "10", "0"},
        LoadCase{
            "every_n_above_1440", {{S::KeyMinutelyMinute, "2000"}}, S::Schedule::Daily, "0", "1440", "0"},
        LoadCase{"every_n_not_a_number_is_10",
                 {{S::KeyMinutelyMinute, "often"}},
                 S::Schedule::Daily,
                 "0",
                 "10",
                 "0"},
        LoadCase{"shift_text_unchanged", {{S::KeyShift, " 12.5x"}}, S::Schedule::Daily, "0", "10", " 12.5x"}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(AutomatedImportSettings, LoadReadsTheDateAndFailsOnAnUnreadableOne) {
    QTXConfiguration config;
    defineStore(
        config,
        {{S::KeyDefaultLastRun, "03-04-2026 05:06:07"}, {S::KeyCalcRequest, "NO"}, {S::KeyRealMode, "YES"}});
    S settings;
    ASSERT_TRUE(settings.Load(config));
    // The date reads back through toConfigText in the same month-first form it was stored in.
    EXPECT_EQ(OleDate::toConfigText(settings.defaultLastRun), QStringLiteral("03-04-2026 05:06:07"));
    EXPECT_FALSE(settings.submitCalcRequest);
    EXPECT_TRUE(settings.realOperationMode);

    // An unreadable date makes Load return false and stop, so later fields keep whatever they held
    // before.
    config.setItem(QString::fromLatin1(S::KeyDefaultLastRun), QStringLiteral("yesterday"));
    S other;
    // Set opposite to the stored NO, so a field Load skipped can be told from one it loaded.
    other.submitCalcRequest = true;
    EXPECT_FALSE(other.Load(config));
    EXPECT_TRUE(other.submitCalcRequest) << "fields after the date are not loaded";
}

TEST(AutomatedImportSettings, ApplyWritesEveryKeyAndTheDateInTheStoredForm) {
    QTXConfiguration config;
    defineStore(config);
    S settings;
    ASSERT_TRUE(settings.Load(config));
    settings.schedule = S::Schedule::Minutely;
    settings.dailyHour = QStringLiteral("2");
    settings.dailyMinute = QStringLiteral("3");
    settings.hourlyMinute = QStringLiteral("4");
    settings.minutelyMinute = QStringLiteral("15");
    settings.startDateShift = QStringLiteral("-60");
    settings.defaultLastRun = OleDate::fromParts(2025, 12, 31, 23, 59, 58, 0);
    settings.submitCalcRequest = false;
    settings.realOperationMode = false;
    QStringList warnings;
    ASSERT_TRUE(settings.Apply(config, warnings));
    // Expected text per key: booleans as YES or NO, numbers as typed, the date as month-day-year
    // with seconds.
    const Keys expected = {{S::KeyDaily, "NO"},
                           {S::KeyHourly, "NO"},
                           {S::KeyMinutely, "YES"},
                           {S::KeyDailyHour, "2"},
                           {S::KeyDailyMinute, "3"},
                           {S::KeyHourlyMinute, "4"},
                           {S::KeyMinutelyMinute, "15"},
                           {S::KeyShift, "-60"},
                           {S::KeyCalcRequest, "NO"},
                           {S::KeyRealMode, "NO"},
                           {S::KeyDefaultLastRun, "12-31-2025 23:59:58"}};
    for (const auto& [k, v] : expected)
        EXPECT_EQ(item(config, k), QString::fromLatin1(v)) << k;
}

} // namespace
