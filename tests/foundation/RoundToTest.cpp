/*
 * Table-driven test of RoundTo: each named case gives a value, a count of decimals that may be
 * negative, and the expected result. The cases pin down half-away-from-zero rounding judged on the
 * value as written to 15 significant digits, so 1.4999999999999998 counts as 1.5 and becomes 2,
 * and 2.675 becomes 2.68. They also cover rounding to tens and hundreds, values whose scaled form
 * does not fit and which come back unchanged, and infinity and NaN.
 */
#include "CommonFiles/foundation/RoundTo.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <ostream>
#include <string>

namespace {

struct RoundCase {
    const char* name;
    double value;
    int decimals;
    double expected;
};

// Lets gtest print the case name for a failing parameter instead of the struct's raw bytes.
void PrintTo(const RoundCase& c, std::ostream* os) {
    *os << c.name;
}

class RoundToTable : public ::testing::TestWithParam<RoundCase> {};

TEST_P(RoundToTable, RoundsHalfAwayFromZeroOnTheDecimal) {
    const RoundCase& c = GetParam();
    const double r = RoundTo(c.value, std::int16_t(c.decimals));
    // NaN never equals itself, so a NaN row is checked with isnan instead.
    if (std::isnan(c.expected)) {
        EXPECT_TRUE(std::isnan(r));
    } else {
        // EXPECT_EQ treats -0.0 and 0.0 as equal, so the sign bit is checked separately; this is
        // what requires -0.004 at 2 decimals to come back as plain 0.0.
        EXPECT_EQ(r, c.expected);
        EXPECT_EQ(std::signbit(r), std::signbit(c.expected));
    }
}

// LargeButFits keeps 15 significant digits, so 123456789012345678.9 at 2 decimals gives
// 123456789012346000, while asking for 12 decimals on the same value leaves it unchanged. Negative
// decimals round left of the point: 125 at -1 gives 130. The final lambda turns each row's name
// into the test name.
INSTANTIATE_TEST_SUITE_P(
    RoundTo, RoundToTable,
    ::testing::Values(
        RoundCase{"TwoPointSixSevenFive", 2.675, 2, 2.68}, RoundCase{"OnePointZeroZeroFive", 1.005, 2, 1.01},
        RoundCase{"NegativeOnePointZeroZeroFive", -1.005, 2, -1.01},
        RoundCase{"MinusTwoAndAHalf", -2.5, 0, -3.0}, RoundCase{"AHalf", 0.5, 0, 1.0},
        RoundCase{"TwoAndAHalfAwayNotEven", 2.5, 0, 3.0}, RoundCase{"PointTwoEightFive", 0.285, 2, 0.29},
        // The double nearest the rounded decimal, not 716 x 0.1 = 71.60000000000001.
        RoundCase{"SeventyOnePointSixStaysItself", 71.6, 1, 71.6},
        RoundCase{"SeventyOnePointSixFromMore", 71.64, 1, 71.6},
        RoundCase{"OnePointTwoNotItsNeighbour", 1.15, 1, 1.2},
        RoundCase{"FifteenDigitsDecide", 1.4999999999999998, 0, 2.0},
        RoundCase{"BelowTheHalf", 1.0049, 2, 1.0}, RoundCase{"Plain", 1234.5678, 2, 1234.57},
        RoundCase{"NoDecimalsLeft", 7.0, 3, 7.0}, RoundCase{"Zero", 0.0, 2, 0.0},
        RoundCase{"SmallNegativeIsPlainZero", -0.004, 2, 0.0}, RoundCase{"ToTens", 125.0, -1, 130.0},
        RoundCase{"ToHundreds", -1249.9, -2, -1200.0},
        RoundCase{"LargeButFits", 123456789012345678.9, 2, 123456789012346000.0},
        RoundCase{"TooLargeUnchanged", 123456789012345678.9, 12, 123456789012345678.9},
        RoundCase{"FarTooLargeUnchanged", 1e300, 0, 1e300},
        // 15 digits times 10^26 overflows 128 bits: the value stays, it does not wrap.
        RoundCase{"TooLargeForThe128BitProductUnchanged", 1.6632176453885095e+28, 12, 1.6632176453885095e+28},
        RoundCase{"ManyDecimalsOnAWholeNumberUnchanged", 6682044052939344.0, 23, 6682044052939344.0},
        RoundCase{"TooManyDecimalsUnchanged", 0.1234567890123456789, 29, 0.1234567890123456789},
        RoundCase{"TinyRoundsToZero", 1e-20, 2, 0.0},
        RoundCase{"Infinity", std::numeric_limits<double>::infinity(), 2,
                  std::numeric_limits<double>::infinity()},
        RoundCase{"NotANumber", std::numeric_limits<double>::quiet_NaN(), 2,
                  std::numeric_limits<double>::quiet_NaN()}),
    [](const auto& row) { return std::string(row.param.name); });

} // namespace
