/*
 * Tests the date range presets: the list of preset names and its order, the start and end each
 * preset computes from a fixed moment, the other spellings and letter cases accepted, truncation
 * of a date to a unit, and how a picker value or the server clock is shifted between UTC, the
 * collector's offset and this machine's zone. Dates go in and out as text. `at` parses text to an
 * OLE date, and `shown` prints one to the second, so most checks ignore milliseconds. Ranges are
 * computed in UTC unless a case passes another zone.
 */
#include "CommonFiles/foundation/OleDate.h"
#include "CommonFiles/importchoices/DateRangePresets.h"
#include "tests/support/ZoneScope.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// A bare "YYYY-MM-DD" is 10 characters and gets midnight appended, so both forms parse. A text
// that fails to parse records a failure and returns 0 instead of stopping the test.
double at(const char* text) {
    double d = 0;
    QString t = QString::fromLatin1(text);
    if (t.size() == 10) t += QStringLiteral(" 00:00:00");
    EXPECT_TRUE(OleDate::parse(t, d)) << text;
    return d;
}

// Keeps the first 19 characters of the ISO text, which drops the fraction of a second. Two dates
// that differ only in milliseconds therefore print the same.
std::string shown(double d) {
    return OleDate::toIsoMs(d).left(19).toStdString();
}

// One expected range: the preset name, the moment it is computed at, and the expected start and
// end, all as text for `at`.
struct PresetCase {
    const char* preset;
    const char* now;
    const char* start;
    const char* end;
};

// An unknown preset fails the ASSERT, which returns from this helper only. The calling loop goes
// on to its next case.
void expectRange(const PresetCase& c, const QTimeZone& zone = QTimeZone::utc()) {
    const PresetRange r = ComputePresetRange(QString::fromLatin1(c.preset), at(c.now), zone);
    ASSERT_TRUE(r.found) << c.preset;
    EXPECT_EQ(shown(r.start), shown(at(c.start))) << c.preset << " at " << c.now;
    EXPECT_EQ(shown(r.end), shown(at(c.end))) << c.preset << " at " << c.now;
}

// The list spells the quarter presets "QUATER", and the correct spelling is not listed even though
// it is accepted below. Every listed name must be found at a fixed moment.
TEST(DateRangePresetsTest, ListHoldsTheThirtySixPresetsInTheirOrder) {
    const QStringList& names = PresetRangeNames();
    ASSERT_EQ(names.size(), 36);
    EXPECT_EQ(names.indexOf("YESTERDAY AND TODAY"), 3);
    EXPECT_EQ(names.first(), "LAST HOUR");
    EXPECT_EQ(names.last(), "ALL");
    EXPECT_EQ(names.indexOf("LAST QUATER"), 7);
    EXPECT_EQ(names.indexOf("QUATER TO DATE"), 8);
    EXPECT_FALSE(names.contains("LAST QUARTER"));
    EXPECT_EQ(names.indexOf("30 DAYS 3 DAYS AGO"), 17);
    EXPECT_EQ(names.indexOf("180 DAYS 7 DAYS AGO"), 34);
    for (const QString& n : names)
        EXPECT_TRUE(ComputePresetRange(n, at("2026-02-10 14:37:25")).found) << n.toStdString();
}

// Calendar presets end at today's midnight, while TODAY, YESTERDAY AND TODAY and ALL end at now
// cut to the minute (14:37). LAST HOUR is the whole hour before the current one. Worked example:
// "30 DAYS 3 DAYS AGO" ends at 02-10 minus 3 days, which is 02-07, and starts 30 days earlier, on
// 01-08.
TEST(DateRangePresetsTest, EveryPresetFromTheTenthOfFebruary) {
    const char* now = "2026-02-10 14:37:25";
    const PresetCase cases[] = {
        {"LAST HOUR", now, "2026-02-10 13:00:00", "2026-02-10 14:00:00"},
        {"TODAY", now, "2026-02-10 00:00:00", "2026-02-10 14:37:00"},
        {"YESTERDAY", now, "2026-02-09 00:00:00", "2026-02-10 00:00:00"},
        {"YESTERDAY AND TODAY", now, "2026-02-09 00:00:00", "2026-02-10 14:37:00"},
        {"LAST 7 DAYS", now, "2026-02-03", "2026-02-10"},
        {"LAST MONTH", now, "2026-01-01", "2026-02-01"},
        {"MONTH TO DATE", now, "2026-02-01", "2026-02-10"},
        {"LAST QUATER", now, "2025-10-01", "2026-01-01"},
        {"QUATER TO DATE", now, "2026-01-01", "2026-02-10"},
        {"LAST YEAR", now, "2025-01-01", "2026-01-01"},
        {"YEAR TO DATE", now, "2026-01-01", "2026-02-10"},
        {"LAST 30 DAYS", now, "2026-01-11", "2026-02-10"},
        {"LAST 45 DAYS", now, "2025-12-27", "2026-02-10"},
        {"LAST 60 DAYS", now, "2025-12-12", "2026-02-10"},
        {"LAST 90 DAYS", now, "2025-11-12", "2026-02-10"},
        {"LAST 120 DAYS", now, "2025-10-13", "2026-02-10"},
        {"LAST 180 DAYS", now, "2025-08-14", "2026-02-10"},
        {"30 DAYS 3 DAYS AGO", now, "2026-01-08", "2026-02-07"},
        {"30 DAYS 5 DAYS AGO", now, "2026-01-06", "2026-02-05"},
        {"30 DAYS 7 DAYS AGO", now, "2026-01-04", "2026-02-03"},
        {"45 DAYS 3 DAYS AGO", now, "2025-12-24", "2026-02-07"},
        {"45 DAYS 5 DAYS AGO", now, "2025-12-22", "2026-02-05"},
        {"45 DAYS 7 DAYS AGO", now, "2025-12-20", "2026-02-03"},
        {"60 DAYS 3 DAYS AGO", now, "2025-12-09", "2026-02-07"},
        {"60 DAYS 5 DAYS AGO", now, "2025-12-07", "2026-02-05"},
        {"60 DAYS 7 DAYS AGO", now, "2025-12-05", "2026-02-03"},
        {"90 DAYS 3 DAYS AGO", now, "2025-11-09", "2026-02-07"},
        {"90 DAYS 5 DAYS AGO", now, "2025-11-07", "2026-02-05"},
        {"90 DAYS 7 DAYS AGO", now, "2025-11-05", "2026-02-03"},
        {"120 DAYS 3 DAYS AGO", now, "2025-10-10", "2026-02-07"},
        {"120 DAYS 5 DAYS AGO", now, "2025-10-08", "2026-02-05"},
        {"120 DAYS 7 DAYS AGO", now, "2025-10-06", "2026-02-03"},
        {"180 DAYS 3 DAYS AGO", now, "2025-08-11", "2026-02-07"},
        {"180 DAYS 5 DAYS AGO", now, "2025-08-09", "2026-02-05"},
        {"180 DAYS 7 DAYS AGO", now, "2025-08-07", "2026-02-03"},
        {"ALL", now, "1970-01-01", "2026-02-10 14:37:00"},
    };
    // The table must hold one case per listed name, and case i must name the i-th preset. Together
    // these checks keep the table in the list's order.
    ASSERT_EQ(std::size(cases), std::size_t(PresetRangeNames().size()));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(PresetRangeNames().at(int(i)).toStdString(), cases[i].preset);
        expectRange(cases[i]);
    }
}

// LAST HOUR at 00:20 reaches back into the previous day. LAST MONTH on March 31 gives all of
// February. At the first instant of a quarter that quarter counts as current, so QUATER TO DATE on
// April 1 is an empty range. TODAY at 14:37:59.900 cuts to 14:37:00 rather than rounding up. LAST
// 7 DAYS from 2024-03-01 starts on 02-23 because February 2024 has 29 days.
TEST(DateRangePresetsTest, CalendarEdges) {
    const PresetCase cases[] = {
        {"LAST HOUR", "2026-02-10 00:20:00", "2026-02-09 23:00:00", "2026-02-10 00:00:00"},
        {"LAST MONTH", "2026-03-31 12:00:00", "2026-02-01", "2026-03-01"},
        {"LAST MONTH", "2026-01-15 12:00:00", "2025-12-01", "2026-01-01"},
        {"LAST QUATER", "2026-04-01 00:00:00", "2026-01-01", "2026-04-01"},
        {"LAST QUATER", "2026-05-31 23:59:59", "2026-01-01", "2026-04-01"},
        {"LAST QUATER", "2026-06-30 12:00:00", "2026-01-01", "2026-04-01"},
        {"LAST QUATER", "2026-01-05 08:00:00", "2025-10-01", "2026-01-01"},
        {"QUATER TO DATE", "2026-04-01 09:15:00", "2026-04-01", "2026-04-01"},
        {"QUATER TO DATE", "2026-12-31 23:00:00", "2026-10-01", "2026-12-31"},
        {"LAST YEAR", "2026-01-01 00:00:00", "2025-01-01", "2026-01-01"},
        {"TODAY", "2026-02-10 14:37:59.900", "2026-02-10", "2026-02-10 14:37:00"},
        {"30 DAYS 7 DAYS AGO", "2026-02-10 00:00:00", "2026-01-04", "2026-02-03"},
        {"LAST 7 DAYS", "2024-03-01 06:00:00", "2024-02-23", "2024-03-01"},
    };
    for (const PresetCase& c : cases)
        expectRange(c);
}

// The unknown names below show what matching ignores: letter case and the quarter spelling. It
// does not ignore doubled spaces, leading zeros, or day counts that are not listed.
TEST(DateRangePresetsTest, BothQuarterSpellingsAndAnyLetterCase) {
    const double now = at("2026-08-20 10:00:00");
    const std::pair<const char*, const char*> same[] = {{"LAST QUATER", "LAST QUARTER"},
                                                        {"QUATER TO DATE", "QUARTER TO DATE"},
                                                        {"LAST QUATER", "last quater"},
                                                        {"YESTERDAY AND TODAY", "Yesterday And Today"}};
    for (const auto& [a, b] : same) {
        // Only the second spelling's `found` is asserted. The starts and ends are compared through
        // `toMs` to millisecond precision.
        const PresetRange x = ComputePresetRange(a, now), y = ComputePresetRange(b, now);
        ASSERT_TRUE(y.found) << b;
        EXPECT_EQ(OleDate::toMs(x.start), OleDate::toMs(y.start)) << b;
        EXPECT_EQ(OleDate::toMs(x.end), OleDate::toMs(y.end)) << b;
    }
    expectRange({"LAST QUARTER", "2026-08-20 10:00:00", "2026-04-01", "2026-07-01"});
    expectRange({"QUARTER TO DATE", "2026-08-20 10:00:00", "2026-07-01", "2026-08-20"});
    for (const char* unknown :
         {"", "LAST 8 DAYS", "30 DAYS 4 DAYS AGO", "LAST  HOUR", "NEXT MONTH", "LAST 07 DAYS"})
        EXPECT_FALSE(ComputePresetRange(unknown, now).found) << unknown;
}

// The input carries half a second. The minute case is compared through `toMs` so that the dropped
// 500 ms would show if it were left in.
TEST(DateRangePresetsTest, TruncateDateByUnit) {
    const double d = at("2026-02-10 14:37:25.500");
    EXPECT_EQ(shown(TruncateDate(d, TruncateUnit::Day)), "2026-02-10 00:00:00");
    EXPECT_EQ(shown(TruncateDate(d, TruncateUnit::Hour)), "2026-02-10 14:00:00");
    EXPECT_EQ(OleDate::toMs(TruncateDate(d, TruncateUnit::Minute)), OleDate::toMs(at("2026-02-10 14:37:00")));
    EXPECT_EQ(shown(TruncateDate(d, 0.5)), "2026-02-10 00:00:00"); // any other unit: a day
    // A value a hair below midnight (day-count arithmetic) stays on its own day.
    EXPECT_EQ(shown(TruncateDate(at("2026-02-11") - 1e-12, TruncateUnit::Day)), "2026-02-11 00:00:00");
}

// Days are calendar days on the days the clocks change: a range still runs midnight to midnight,
// and the last hour is an hour of real time.
TEST(DateRangePresetsTest, DaylightSavingDaysInNewYork) {
    // Needs the zone database to know New York. If the zone is missing, the test stops here.
    const QTimeZone ny("America/New_York");
    ASSERT_TRUE(ny.isValid());
    // Each "now" and each expected bound is a wall-clock time in the zone passed to `expectRange`.
    // LAST 30 DAYS from 11-02 starts on 10-03 even though the range holds the 25-hour day.
    const PresetCase cases[] = {
        // Clocks go from 02:00 to 03:00 on 2026-03-08: the hour before 03:00 began at 01:00.
        {"LAST HOUR", "2026-03-08 03:20:00", "2026-03-08 01:00:00", "2026-03-08 03:00:00"},
        {"LAST HOUR", "2026-03-08 04:10:00", "2026-03-08 03:00:00", "2026-03-08 04:00:00"},
        {"YESTERDAY", "2026-03-09 10:00:00", "2026-03-08", "2026-03-09"},
        {"LAST 7 DAYS", "2026-03-09 10:00:00", "2026-03-02", "2026-03-09"},
        {"YESTERDAY AND TODAY", "2026-03-08 05:30:00", "2026-03-07", "2026-03-08 05:30:00"},
        // Clocks go from 02:00 back to 01:00 on 2026-11-01.
        {"LAST HOUR", "2026-11-01 05:00:00", "2026-11-01 04:00:00", "2026-11-01 05:00:00"},
        {"YESTERDAY", "2026-11-02 00:30:00", "2026-11-01", "2026-11-02"},
        {"LAST 30 DAYS", "2026-11-02 08:00:00", "2026-10-03", "2026-11-02"},
        {"LAST MONTH", "2026-11-01 03:00:00", "2026-10-01", "2026-11-01"},
    };
    for (const PresetCase& c : cases)
        expectRange(c, ny);
    // In a zone without daylight saving the same hour is one wall-clock hour.
    expectRange({"LAST HOUR", "2026-03-08 03:20:00", "2026-03-08 02:00:00", "2026-03-08 03:00:00"},
                QTimeZone::utc());
}

TEST(DateRangePresetsTest, UtcLabelOfAPickerValueInEachZone) {
    // `ZoneScope` sets this machine's zone for the test's scope, and the Interface cases depend on
    // it.
    ZoneScope zone("Europe/Berlin");
    struct Case {
        PickerZone zone;
        const char* value;
        const char* utc;
    };
    // The third argument of `PickerValueToUtc` acts as the collector's offset in minutes. With
    // -300, a Collector value of 08:00 becomes 13:00 UTC, and 22:30 on the 14th becomes 03:30 on
    // the 15th.
    const Case cases[] = {
        {PickerZone::Utc, "2026-01-15 08:00:00", "2026-01-15 08:00:00"},
        {PickerZone::Collector, "2026-01-15 08:00:00", "2026-01-15 13:00:00"},
        {PickerZone::Collector, "2026-01-14 22:30:00", "2026-01-15 03:30:00"},
        // This machine in Berlin: one hour in winter, two in summer, whatever today is.
        {PickerZone::Interface, "2026-01-15 08:00:00", "2026-01-15 07:00:00"},
        {PickerZone::Interface, "2026-07-15 08:00:00", "2026-07-15 06:00:00"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(shown(PickerValueToUtc(at(c.value), c.zone, -300)), shown(at(c.utc)))
            << int(c.zone) << " " << c.value;
    // The label's own text form.
    EXPECT_EQ(
        OleDate::toMmDdYyyyHhNnSs(PickerValueToUtc(at("2026-01-15 08:00:00"), PickerZone::Collector, -300)),
        "01/15/2026 13:00:00");
}

// The machine zone is UTC here, but the last argument is the interface offset that the server
// value is read in. The collector offset is then applied to it. With 60 and 120: 12:00 at +120 is
// 10:00 UTC, and 10:00 UTC at +60 is 11:00.
TEST(DateRangePresetsTest, ServerClockReadInEachZone) {
    ZoneScope zone("UTC");
    const double server = at("2026-01-15 12:00:00");
    // Collector 5 hours west of UTC, this machine at UTC.
    EXPECT_EQ(shown(ServerNowInZone(PickerZone::Utc, server, -300, 0)), "2026-01-15 12:00:00");
    EXPECT_EQ(shown(ServerNowInZone(PickerZone::Collector, server, -300, 0)), "2026-01-15 07:00:00");
    EXPECT_EQ(shown(ServerNowInZone(PickerZone::Interface, server, -300, 0)), "2026-01-15 12:00:00");
    EXPECT_EQ(shown(ServerNowInZone(PickerZone::Collector, server, 60, 120)), "2026-01-15 11:00:00");
}

} // namespace
