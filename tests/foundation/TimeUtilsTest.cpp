/*
 * Tests ServerClock and TimeUtils against a FakeClock that fixes the local time, with ZoneScope
 * switching the system time zone for each case. Dates are compared through OleDate::toMs, so the
 * checks are in whole milliseconds.
 */
#include "CommonFiles/foundation/OleDate.h"
#include "CommonFiles/foundation/ServerClock.h"
#include "CommonFiles/foundation/TimeUtils.h"
#include "tests/support/FakeClock.h"
#include "tests/support/ZoneScope.h"

#include <gtest/gtest.h>

namespace {

TEST(TimeUtilsTest, ServerNowIsTheLocalClockPlusTheOffset) {
    FakeClock clock(OleDate::fromParts(2026, 12, 8, 23, 59, 30));
    EXPECT_EQ(ServerClock().offsetSeconds(), 0);
    EXPECT_EQ(ServerClock().now(), clock.now());
    // An offset of +45 s from 23:59:30 crosses midnight to 00:00:15 on 9 December; -3600 goes back
    // one hour on the same day.
    EXPECT_EQ(OleDate::toMs(ServerClock(45).now()), OleDate::toMs(OleDate::fromParts(2026, 12, 9, 0, 0, 15)));
    EXPECT_EQ(OleDate::toMs(ServerClock(-3600).now()),
              OleDate::toMs(OleDate::fromParts(2026, 12, 8, 22, 59, 30)));
}

struct ZoneCase {
    const char* zone;
    double localNow;
    int offsetSeconds;
};

TEST(TimeUtilsTest, UtcOffsetFollowsTheSystemZoneAndDaylightSaving) {
    const ZoneCase cases[] = {
        {"UTC", OleDate::fromParts(2026, 7, 1, 12, 0), 0},
        {"Europe/Berlin", OleDate::fromParts(2026, 1, 15, 12, 0), 3600},
        {"Europe/Berlin", OleDate::fromParts(2026, 7, 1, 12, 0), 7200},
        {"America/New_York", OleDate::fromParts(2026, 1, 15, 12, 0), -18000},
        {"America/New_York", OleDate::fromParts(2026, 7, 1, 12, 0), -14400},
        {"Asia/Kolkata", OleDate::fromParts(2026, 7, 1, 12, 0), 19800},
        {"Australia/Sydney", OleDate::fromParts(2026, 1, 15, 12, 0), 39600},
        {"Australia/Sydney", OleDate::fromParts(2026, 7, 1, 12, 0), 36000},
    };
    for (const auto& c : cases) {
        // ZoneScope holds the zone for one loop iteration only.
        ZoneScope zone(c.zone);
        FakeClock clock(c.localNow);
        // Offsets are seconds east of UTC and include daylight saving: Berlin gives 3600 in
        // January and 7200 in July.
        EXPECT_EQ(TimeUtils::UtcOffsetSeconds(), c.offsetSeconds)
            << c.zone << " " << OleDate::toIsoMs(c.localNow).toStdString();
        EXPECT_EQ(OleDate::toMs(TimeUtils::ToUTC()),
                  OleDate::toMs(OleDate::addSeconds(c.localNow, -c.offsetSeconds)))
            << c.zone;
        // ToUTC(given) subtracts the offset in effect now, not the one at the given date: with a
        // July now in Berlin, 1 March 06:30 loses 7200 s even though March falls in winter time.
        const double given = OleDate::fromParts(2026, 3, 1, 6, 30);
        EXPECT_EQ(OleDate::toMs(TimeUtils::ToUTC(given)),
                  OleDate::toMs(OleDate::addSeconds(given, -c.offsetSeconds)))
            << c.zone << ": a given date uses the offset in effect now";
    }
}

} // namespace
