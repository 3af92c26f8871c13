/*
 * Checks CommonTypeArrayStat, which collects one slot's timed readings through AddRecord and turns
 * them into a single statistic on request. A table of cases runs each row through a new object:
 * configure applies the settings after Init, feed adds the readings one minute apart from kBase
 * together with their filter values, and run asks for the numeric or text result. Further tests
 * cover empty slots, settings that cannot be converted and so raise AppError, repeated requests,
 * Init, the forms a time stamp can take, and a large slot. The last fixture points the application
 * log at a temporary directory and compares the trace lines kept at each verbosity.
 */
#include "CommonFiles/stats/CommonTypeArrayStat.h"

#include "CommonFiles/foundation/AppError.h"
#include "CommonFiles/foundation/AppGlobals.h"
#include "CommonFiles/foundation/OleDate.h"
#include "CommonFiles/foundation/QTXLoggerTXT.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempDir.h"

#include <QFile>
#include <QStringList>

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

namespace {

// Every reading's time stamp is counted from this moment, so an expected stamp ending in 05:01:00
// belongs to the second reading.
const double kBase = OleDate::fromParts(2026, 3, 1, 5, 0, 0);

// Stamp of the i-th reading in the table cases, one minute per reading.
double minuteAfterBase(int i) {
    return OleDate::addMinutes(kBase, i);
}

// Wraps each number as a double Variant, so these readings are numbers rather than numeric texts.
std::vector<Variant> nums(std::initializer_list<double> values) {
    std::vector<Variant> out;
    for (double v : values)
        out.emplace_back(v);
    return out;
}

// Gives a value's type label and text for failure messages; the label is picked by the numeric
// value of type(), so the names must follow the order of the type values.
std::string describe(const Variant& v) {
    static const char* const names[] = {"Empty", "Null", "Boolean", "Integer", "Double", "Date", "Text"};
    return std::string(names[static_cast<int>(v.type())]) + " '" + v.toText().toStdString() + "'";
}

// One slot's readings and the variable's settings. The filter values, when given, go with the
// readings position by position; an absent filter value is null.
struct StatCase {
    // Used as the test name by the instantiation below, so each row needs a distinct name that a
    // gtest test name allows.
    const char* name;
    std::vector<Variant> data;
    QString statistic;
    Variant expected;
    // May be shorter than data: feed gives the remaining readings a null filter value.
    std::vector<Variant> filter = {};
    // Without a filter tag the filter operator and value are ignored, as
    // FilterValuesIgnoredWithoutFilterTag shows.
    Variant filterTag = Variant();
    Variant filterOp = Variant();
    Variant filterValue = Variant();
    // Null means no limit; a number or numeric text keeps readings equal to it, and a non-numeric
    // limit raises when the readings are parsed.
    Variant lowRange = Variant::null();
    Variant highRange = Variant::null();
    // Only INVENTORY uses it: a drop counts only when it is larger than the dead band.
    Variant deadBand = Variant::null();
    // Makes run call ReturnStatTextValue instead of ReturnStatNumericValue.
    bool text = false;
};

// Starts from Init, which empties the readings, then writes every setting from the case, including
// the null defaults, so nothing set earlier carries over.
void configure(CommonTypeArrayStat& stat, const StatCase& c) {
    stat.Init();
    stat.setStartdate(kBase);
    stat.setEnddate(OleDate::addMinutes(kBase, 60));
    stat.setSourceTag(QStringLiteral("KQ:12:305"));
    stat.setSourceStatistic(c.statistic);
    stat.setFilterTag(c.filterTag);
    stat.setFilterOp(c.filterOp);
    stat.setFilterValue(c.filterValue);
    stat.setLowRangeFilter(c.lowRange);
    stat.setHighRangeFilter(c.highRange);
    stat.setDeadBand(c.deadBand);
}

// Adds data[i] at minute i; a rejected reading makes ASSERT_TRUE return from feed, so the
// remaining readings are not added.
void feed(CommonTypeArrayStat& stat, const StatCase& c) {
    for (std::size_t i = 0; i < c.data.size(); ++i) {
        // Past the end of c.filter the reading gets a null filter value, which only matters when a
        // filter tag is set.
        const Variant filter = i < c.filter.size() ? c.filter[i] : Variant::null();
        ASSERT_TRUE(stat.AddRecord(minuteAfterBase(static_cast<int>(i)), c.data[i], filter));
    }
}

// A new object per case, so no readings or settings pass from one row to the next.
Variant run(const StatCase& c) {
    CommonTypeArrayStat stat;
    configure(stat, c);
    feed(stat, c);
    // MAXTIME and MINTIME give the stamp of the first reading holding the largest or smallest
    // value, so 2, 7, 7 gives the second reading's stamp, and a non-numeric first reading is never
    // replaced. Text COUNT skips null and empty values but counts both texts and numbers, and a
    // low limit drops only numbers below it.
    return c.text ? stat.ReturnStatTextValue() : stat.ReturnStatNumericValue();
}

// Expected when nothing is left to summarise: every reading outside the limits, an operator that
// accepts nothing, a null comparison value, or an unsupported statistic.
const Variant kNull = Variant::null();
// Any filter tag turns the filter values on. CYCLESTO keeps a reading only where the filter value
// changes to the setting from something else, the first reading counting as a change from zero and
// a null as zero for the next one: with 1 on 0, 1, 1, 0, 1 only 20 and 50 pass, total 70; on 1,
// null, 1 the first and third pass, 10 + 30 = 40. Under = and CYCLESTO a null or non-numeric
// filter value drops its own reading.
const Variant kTag = Variant("KQ:1:2");

// Rows cover the numeric statistics on 5, 3, 3, 8 (AVERAGE 19 / 4 = 4.75, DIFF 8 - 5 = 3, RANGE 8
// - 3 = 5), statistic names in any case, limits, non-numeric readings, filter operators, DIFF
// roll-over and text statistics. COUNT is expected as an integer, the rest as doubles. Limits are
// inclusive: a low limit of 3 keeps both 3s, and the texts "4" and "8" keep 5 and 8. Null, empty
// and non-numeric readings are dropped while " 7.5 " counts, so 5 + 7.5 = 12.5.
const std::vector<StatCase> kCases = {
    // 5, 3, 3, 8 with no limit and no filter.
    {"Average", nums({5, 3, 3, 8}), "AVERAGE", Variant(4.75)},
    {"AverageLowerCaseName", nums({5, 3, 3, 8}), "average", Variant(4.75)},
    {"Total", nums({5, 3, 3, 8}), "TOTAL", Variant(19.0)},
    {"Minimum", nums({5, 3, 3, 8}), "MINIMUM", Variant(3.0)},
    {"Maximum", nums({5, 3, 3, 8}), "MAXIMUM", Variant(8.0)},
    {"First", nums({5, 3, 3, 8}), "FIRST", Variant(5.0)},
    {"Last", nums({5, 3, 3, 8}), "LAST", Variant(8.0)},
    {"Diff", nums({5, 3, 3, 8}), "DIFF", Variant(3.0)},
    {"Range", nums({5, 3, 3, 8}), "RANGE", Variant(5.0)},
    {"CountIsAnInteger", nums({5, 3, 3, 8}), "COUNT", Variant(4)},
    {"InventoryNullDeadBandCountsOnlyTheDrop", nums({5, 3, 3, 8}), "INVENTORY", Variant(3.0)},
    {.name = "InventoryDeadBandTwoIsNotExceeded",
     .data = nums({5, 3, 3, 8}),
     .statistic = "INVENTORY",
     .expected = Variant(0.0),
     .deadBand = Variant(2.0)},
    {.name = "InventoryDeadBandOneIsExceeded",
     .data = nums({5, 3, 3, 8}),
     .statistic = "INVENTORY",
     .expected = Variant(3.0),
     .deadBand = Variant(1.0)},
    {"InventoryAddsEveryDroppedToValue", nums({9, 4, 6, 1}), "INVENTORY", Variant(5.0)},
    {"TimeGtWithArgument", nums({5, 3, 3, 8}), "TIMEGT(4)", Variant(2.0)},
    {"TimeEqWithArgument", nums({5, 3, 3, 8}), "TIMEEQ(3)", Variant(2.0)},
    {"TimeLtWithoutArgumentComparesWithZero", nums({5, 3, 3, 8}), "TIMELT", Variant(0.0)},
    {"TimeLtWithoutArgumentCountsNegatives", nums({-1, 2, -3}), "TIMELT", Variant(2.0)},
    {"TimeGtWithoutArgumentCountsPositives", nums({5, 3, 3, 8}), "TIMEGT", Variant(4.0)},
    {"TimeGtFractionalArgument", nums({7, 7.5, 8}), "TIMEGT(7.5)", Variant(1.0)},
    {"TimeGtNonNumericArgumentIsZero", nums({-1, 2, 3}), "TIMEGT(X)", Variant(2.0)},
    // Range limits.
    {.name = "LowRangeDropsTheThrees",
     .data = nums({5, 3, 3, 8}),
     .statistic = "COUNT",
     .expected = Variant(2),
     .lowRange = Variant(4.0)},
    {.name = "LowRangeAverageOfTheRest",
     .data = nums({5, 3, 3, 8}),
     .statistic = "AVERAGE",
     .expected = Variant(6.5),
     .lowRange = Variant(4.0)},
    {.name = "LowRangeKeepsAValueAtTheLimit",
     .data = nums({5, 3, 3, 8}),
     .statistic = "COUNT",
     .expected = Variant(4),
     .lowRange = Variant(3.0)},
    {.name = "HighRangeDropsTheLargerValues",
     .data = nums({5, 3, 3, 8}),
     .statistic = "TOTAL",
     .expected = Variant(6.0),
     .highRange = Variant(4.0)},
    {.name = "LimitsAsNumericTexts",
     .data = nums({5, 3, 3, 8}),
     .statistic = "COUNT",
     .expected = Variant(2),
     .lowRange = Variant("4"),
     .highRange = Variant("8")},
    {.name = "EveryReadingOutsideTheLimitsIsNull",
     .data = nums({5, 3, 3, 8}),
     .statistic = "COUNT",
     .expected = kNull,
     .lowRange = Variant(10.0)},
    // Values that are not numbers.
    {"NonNumericDataDropped", {Variant(5.0), Variant("abc"), Variant(8.0)}, "COUNT", Variant(2)},
    {.name = "NonNumericDataDroppedWhateverTheLimits",
     .data = {Variant(5.0), Variant("abc"), Variant(8.0)},
     .statistic = "TOTAL",
     .expected = Variant(13.0),
     .lowRange = Variant(0.0),
     .highRange = Variant(100.0)},
    {"NullDataDropped", {Variant(5.0), kNull, Variant(8.0)}, "COUNT", Variant(2)},
    {"NumericTextDataCounts", {Variant("5"), Variant(" 7.5 "), Variant("")}, "TOTAL", Variant(12.5)},
    // Filter signal.
    {.name = "CyclesToAcceptsOnlyTheChangeToTheValue",
     .data = nums({10, 20, 30, 40, 50}),
     .statistic = "TOTAL",
     .expected = Variant(70.0),
     .filter = nums({0, 1, 1, 0, 1}),
     .filterTag = kTag,
     .filterOp = Variant("CYCLESTO"),
     .filterValue = Variant(1.0)},
    {.name = "CyclesToFirstValueCountsAsAChangeFromZero",
     .data = nums({10, 20, 30, 40}),
     .statistic = "TOTAL",
     .expected = Variant(50.0),
     .filter = nums({1, 1, 0, 1}),
     .filterTag = kTag,
     .filterOp = Variant("cyclesto"),
     .filterValue = Variant(1.0)},
    {.name = "CyclesToZeroNeverAcceptsTheFirstReading",
     .data = nums({10, 20, 30, 40}),
     .statistic = "TOTAL",
     .expected = Variant(30.0),
     .filter = nums({0, 1, 0, 0}),
     .filterTag = kTag,
     .filterOp = Variant("CYCLESTO"),
     .filterValue = Variant(0.0)},
    {.name = "CyclesToMissingPreviousCountsAsZero",
     .data = nums({10, 20, 30}),
     .statistic = "TOTAL",
     .expected = Variant(40.0),
     .filter = {Variant(1.0), kNull, Variant(1.0)},
     .filterTag = kTag,
     .filterOp = Variant("CYCLESTO"),
     .filterValue = Variant(1.0)},
    {.name = "MissingFilterValueDropsTheReading",
     .data = nums({10, 20, 30}),
     .statistic = "TOTAL",
     .expected = Variant(40.0),
     .filter = {Variant(1.0), kNull, Variant(1.0)},
     .filterTag = kTag,
     .filterOp = Variant("="),
     .filterValue = Variant(1.0)},
    {.name = "MissingFilterValueIsNotZero",
     .data = nums({10, 20}),
     .statistic = "TOTAL",
     .expected = Variant(10.0),
     .filter = {Variant(0.0), kNull},
     .filterTag = kTag,
     .filterOp = Variant("="),
     .filterValue = Variant(0.0)},
    {.name = "NonNumericFilterValueDropsTheReading",
     .data = nums({10, 20, 30}),
     .statistic = "TOTAL",
     .expected = Variant(10.0),
     .filter = {Variant(1.0), Variant("on"), Variant("")},
     .filterTag = kTag,
     .filterOp = Variant("="),
     .filterValue = Variant(1.0)},
    {.name = "FilterValuesIgnoredWithoutFilterTag",
     .data = nums({10, 20, 30}),
     .statistic = "TOTAL",
     .expected = Variant(60.0),
     .filter = {Variant(0.0), kNull, Variant(5.0)},
     .filterOp = Variant("="),
     .filterValue = Variant(1.0)},
    {.name = "OperatorEqual",
     .data = nums({1, 2, 3, 4}),
     .statistic = "TOTAL",
     .expected = Variant(2.0),
     .filter = nums({1, 2, 3, 4}),
     .filterTag = kTag,
     .filterOp = Variant("="),
     .filterValue = Variant("2")},
    {.name = "OperatorLess",
     .data = nums({1, 2, 3, 4}),
     .statistic = "TOTAL",
     .expected = Variant(1.0),
     .filter = nums({1, 2, 3, 4}),
     .filterTag = kTag,
     .filterOp = Variant("<"),
     .filterValue = Variant(2.0)},
    {.name = "OperatorLessOrEqual",
     .data = nums({1, 2, 3, 4}),
     .statistic = "TOTAL",
     .expected = Variant(3.0),
     .filter = nums({1, 2, 3, 4}),
     .filterTag = kTag,
     .filterOp = Variant("<="),
     .filterValue = Variant(2.0)},
    {.name = "OperatorGreater",
     .data = nums({1, 2, 3, 4}),
     .statistic = "TOTAL",
     .expected = Variant(7.0),
     .filter = nums({1, 2, 3, 4}),
     .filterTag = kTag,
     .filterOp = Variant(">"),
     .filterValue = Variant(2.0)},
    {.name = "OperatorGreaterOrEqual",
     .data = nums({1, 2, 3, 4}),
     .statistic = "TOTAL",
     .expected = Variant(9.0),
     .filter = nums({1, 2, 3, 4}),
     .filterTag = kTag,
     .filterOp = Variant(">="),
     .filterValue = Variant(2.0)},
    {.name = "OperatorNotEqual",
     .data = nums({1, 2, 3, 4}),
     .statistic = "TOTAL",
     .expected = Variant(8.0),
     .filter = nums({1, 2, 3, 4}),
     .filterTag = kTag,
     .filterOp = Variant("<>"),
     .filterValue = Variant(2.0)},
    {.name = "UnknownOperatorAcceptsNothing",
     .data = nums({1, 2, 3, 4}),
     .statistic = "TOTAL",
     .expected = kNull,
     .filter = nums({1, 2, 3, 4}),
     .filterTag = kTag,
     .filterOp = Variant("=="),
     .filterValue = Variant(2.0)},
    {.name = "NullComparisonValueAcceptsNothing",
     .data = nums({1, 2, 3, 4}),
     .statistic = "COUNT",
     .expected = kNull,
     .filter = nums({1, 2, 3, 4}),
     .filterTag = kTag,
     .filterOp = Variant("<>"),
     .filterValue = kNull},
    // Counter roll-over.
    {"DiffRollOverFourDigits", nums({9990, 15}), "DIFF", Variant(25.0)},
    {"DiffRollOverThreeDigits", nums({500, 20}), "DIFF", Variant(520.0)},
    {"DiffRollOverModulusAboveTheFirstValue", nums({200, 50}), "DIFF", Variant(850.0)},
    {"DiffNoRollOverWithNonPositiveFirst", nums({0, 20}), "DIFF", Variant(20.0)},
    {"UnsupportedStatisticIsNull", nums({5, 3}), "MEDIAN", kNull},
    // Text statistics.
    {.name = "TextMaxTimeIsTheFirstMaximum",
     .data = nums({2, 7, 7}),
     .statistic = "MAXTIME",
     .expected = Variant("03/01/2026 05:01:00"),
     .text = true},
    {.name = "TextMinTimeIsTheFirstMinimum",
     .data = nums({7, 2, 2, 9}),
     .statistic = "MINTIME",
     .expected = Variant("03/01/2026 05:01:00"),
     .text = true},
    {.name = "TextMaxTimeOfTheFirstWhenNothingIsLarger",
     .data = nums({9, 2, 7}),
     .statistic = "maxtime",
     .expected = Variant("03/01/2026 05:00:00"),
     .text = true},
    {.name = "TextFirst",
     .data = {Variant("abc"), Variant(2.5), Variant("xyz")},
     .statistic = "FIRST",
     .expected = Variant("abc"),
     .text = true},
    {.name = "TextLast",
     .data = {Variant("abc"), Variant(2.5), Variant("xyz")},
     .statistic = "LAST",
     .expected = Variant("xyz"),
     .text = true},
    {.name = "TextCountSkipsNullAndEmpty",
     .data = {Variant("abc"), kNull, Variant(""), Variant(2.5)},
     .statistic = "COUNT",
     .expected = Variant(2),
     .text = true},
    {.name = "TextMaxTimeStaysOnANonNumericFirstValue",
     .data = {Variant("abc"), Variant(2.0), Variant(7.0)},
     .statistic = "MAXTIME",
     .expected = Variant("03/01/2026 05:00:00"),
     .text = true},
    {.name = "TextFilterApplies",
     .data = {Variant("a"), Variant("b"), Variant("c")},
     .statistic = "LAST",
     .expected = Variant("b"),
     .filter = nums({1, 1, 0}),
     .filterTag = kTag,
     .filterOp = Variant("="),
     .filterValue = Variant(1.0),
     .text = true},
    {.name = "TextLowRangeAppliesToNumbersOnly",
     .data = {Variant(1.0), Variant("abc"), Variant(9.0)},
     .statistic = "COUNT",
     .expected = Variant(2),
     .lowRange = Variant(5.0),
     .text = true},
    {.name = "UnsupportedTextStatisticIsNull",
     .data = nums({2, 7}),
     .statistic = "AVERAGE",
     .expected = kNull,
     .text = true},
};

// Parameterised over kCases; each row becomes one test named after its name field.
class StatisticCase : public testing::TestWithParam<StatCase> {};

// INVENTORY adds the value reached after each drop bigger than the dead band: 9, 4, 6, 1 drops to
// 4 and to 1, giving 5, and on 5, 3, 3, 8 the drop of 2 counts with a null or 1 dead band but not
// with 2. TIMEGT, TIMELT and TIMEEQ count readings against their argument, or against zero when
// there is none or it is not a number: TIMEGT(X) on -1, 2, 3 gives 2.
TEST_P(StatisticCase, GivesTheExpectedValue) {
    const StatCase& c = GetParam();
    const Variant got = run(c);
    // describe prints the type and text of both sides, so a result with the right number but
    // another type, such as COUNT coming back as a double, shows clearly in the message.
    EXPECT_TRUE(got == c.expected) << "expected " << describe(c.expected) << ", got " << describe(got);
}

INSTANTIATE_TEST_SUITE_P(Statistics, StatisticCase, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<StatCase>& row) {
                             // The generator hands gtest each row's name, so the names in kCases
                             // must be distinct.
                             return std::string(row.param.name);
                         });

TEST(CommonTypeArrayStat, NoReadingsGiveNullForEveryStatistic) {
    // Includes TIMEGT and TIMELT without argument, TIMEEQ with one and the unsupported MEDIAN, so
    // each kind of statistic is checked on an empty slot.
    const char* const numeric[] = {"AVERAGE", "TOTAL",     "MINIMUM",   "MAXIMUM", "FIRST",
                                   "LAST",    "DIFF",      "RANGE",     "COUNT",   "TIMEGT",
                                   "TIMELT",  "TIMEEQ(3)", "INVENTORY", "MEDIAN"};
    // The text statistics that the kCases rows show as supported.
    const char* const text[] = {"FIRST", "LAST", "COUNT", "MAXTIME", "MINTIME"};
    for (const char* s : numeric) {
        SCOPED_TRACE(s);
        // The name field doubles as the statistic here; it is not used for a test name in this
        // loop.
        EXPECT_TRUE(run({.name = s, .data = {}, .statistic = s, .expected = kNull}).isNull());
        // A filter and limits change nothing when there is nothing to filter.
        EXPECT_TRUE(run({.name = s,
                         .data = {},
                         .statistic = s,
                         .expected = kNull,
                         .filterTag = kTag,
                         .filterOp = Variant("CYCLESTO"),
                         .filterValue = Variant(1.0),
                         .lowRange = Variant(0.0),
                         .highRange = Variant(10.0)})
                        .isNull());
    }
    for (const char* s : text) {
        SCOPED_TRACE(s);
        EXPECT_TRUE(run({.name = s, .data = {}, .statistic = s, .expected = kNull, .text = true}).isNull());
    }
}

// What cannot be turned into a number inside a pass is raised, so the reader gives the slot no
// value instead of a made-up one.
TEST(CommonTypeArrayStat, UnconvertibleSettingsRaise) {
    // Each row pairs a case with the AppError number it must raise.
    struct RaiseCase {
        const char* name;
        StatCase stat;
        int number;
    };
    // DIFF raises when the second reading is below a first reading of zero or less; with a
    // positive first reading the kCases rows expect a wrap at the power of ten above the first
    // reading: 9990 then 15 gives 10000 - 9990 + 15 = 25, and 200 then 50 gives 1000 - 200 + 50 =
    // 850. The DeadBandTextOnADrop row uses 5, 3 so that a drop happens and the dead band is read.
    const RaiseCase cases[] = {
        {"LowRangeText",
         {.name = "",
          .data = nums({5}),
          .statistic = "AVERAGE",
          .expected = kNull,
          .lowRange = Variant("low")},
         AppError::TypeMismatch},
        {"HighRangeText",
         {.name = "",
          .data = nums({5}),
          .statistic = "AVERAGE",
          .expected = kNull,
          .highRange = Variant("high")},
         AppError::TypeMismatch},
        {"FilterValueText",
         {.name = "",
          .data = nums({5}),
          .statistic = "AVERAGE",
          .expected = kNull,
          .filter = nums({1}),
          .filterTag = kTag,
          .filterOp = Variant(">"),
          .filterValue = Variant("one")},
         AppError::TypeMismatch},
        {"DeadBandTextOnADrop",
         {.name = "",
          .data = nums({5, 3}),
          .statistic = "INVENTORY",
          .expected = kNull,
          .deadBand = Variant("x")},
         AppError::TypeMismatch},
        {"DiffRollOverFromZero",
         {.name = "", .data = nums({0, -5}), .statistic = "DIFF", .expected = kNull},
         AppError::InvalidArgument},
        {"DiffRollOverFromNegative",
         {.name = "", .data = nums({-2, -5}), .statistic = "DIFF", .expected = kNull},
         AppError::InvalidArgument},
    };
    // run must throw; reaching ADD_FAILURE means the readings were parsed and a value came back.
    for (const RaiseCase& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            run(c.stat);
            ADD_FAILURE() << "no error raised";
        } catch (const AppError& e) {
            // The error text is printed on a mismatch to show which conversion raised.
            EXPECT_EQ(e.number(), c.number) << e.text().toStdString();
        }
    }
}

// The filter tag is set between the two AddRecord calls, so whether a reading keeps its filter
// value is decided when it is added, not when the statistic is read.
TEST(CommonTypeArrayStat, FilterValueKeptOnlyWhileAFilterTagIsSet) {
    CommonTypeArrayStat stat;
    // No configure here: the object's own defaults apply, with no filter tag yet.
    stat.setSourceStatistic(QStringLiteral("COUNT"));
    stat.setFilterOp(Variant("="));
    stat.setFilterValue(Variant(1.0));
    ASSERT_TRUE(stat.AddRecord(kBase, Variant(5.0), Variant(1.0)));
    stat.setFilterTag(kTag);
    ASSERT_TRUE(stat.AddRecord(minuteAfterBase(1), Variant(6.0), Variant(1.0)));
    // The first reading was added without a filter tag, so it carries no filter value.
    EXPECT_TRUE(stat.ReturnStatNumericValue() == Variant(1));
}

// Reading a result does not consume or change the readings: two requests agree, and switching the
// statistic afterwards works on the same three readings.
TEST(CommonTypeArrayStat, AskingTwiceGivesTheSameValue) {
    CommonTypeArrayStat stat;
    stat.setSourceStatistic(QStringLiteral("TOTAL"));
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(stat.AddRecord(minuteAfterBase(i), Variant(2.0), Variant::null()));
    EXPECT_TRUE(stat.ReturnStatNumericValue() == Variant(6.0));
    EXPECT_TRUE(stat.ReturnStatNumericValue() == Variant(6.0));
    // COUNT is also a text statistic, and ReturnStatTextValue gives the same integer 3 that the
    // numeric request gives.
    stat.setSourceStatistic(QStringLiteral("COUNT"));
    EXPECT_TRUE(stat.ReturnStatTextValue() == Variant(3));
    EXPECT_TRUE(stat.ReturnStatTextValue() == Variant(3));
    EXPECT_TRUE(stat.ReturnStatNumericValue() == Variant(3));
}

// Init drops the readings but keeps the low limit of 4: first 5 + 6 = 11 with 1 dropped, then null
// straight after Init, then 7 alone since 3 is below the limit.
TEST(CommonTypeArrayStat, InitEmptiesTheReadingsAndKeepsTheSettings) {
    CommonTypeArrayStat stat;
    stat.setSourceStatistic(QStringLiteral("TOTAL"));
    stat.setLowRangeFilter(Variant(4.0));
    // All three readings share kBase; identical stamps are accepted.
    for (double v : {5.0, 6.0, 1.0})
        ASSERT_TRUE(stat.AddRecord(kBase, Variant(v), Variant::null()));
    EXPECT_TRUE(stat.ReturnStatNumericValue() == Variant(11.0));
    stat.Init();
    EXPECT_TRUE(stat.ReturnStatNumericValue().isNull());
    for (double v : {3.0, 7.0})
        ASSERT_TRUE(stat.AddRecord(kBase, Variant(v), Variant::null()));
    EXPECT_TRUE(stat.ReturnStatNumericValue() == Variant(7.0));
}

// AddRecord takes the stamp as a Variant, and MAXTIME with one reading returns that stamp as text,
// so each row shows how a form is read: a date, a day count held as a double, a date text, and
// null or non-date text, which both become the zero date.
TEST(CommonTypeArrayStat, TimeStampsCarriedAsValues) {
    struct StampCase {
        const char* name;
        Variant stamp;
        const char* expected;
    };
    const StampCase cases[] = {
        {"Date", Variant::fromDate(minuteAfterBase(5)), "03/01/2026 05:05:00"},
        {"DayCount", Variant(minuteAfterBase(5)), "03/01/2026 05:05:00"},
        {"DateText", Variant("2026-03-01 05:05:00"), "03/01/2026 05:05:00"},
        {"NullIsTheZeroDate", Variant::null(), "12/30/1899 00:00:00"},
        {"NonDateTextIsTheZeroDate", Variant("soon"), "12/30/1899 00:00:00"},
    };
    for (const StampCase& c : cases) {
        SCOPED_TRACE(c.name);
        CommonTypeArrayStat stat;
        stat.setSourceStatistic(QStringLiteral("MAXTIME"));
        ASSERT_TRUE(stat.AddRecord(c.stamp, Variant(1.0), Variant::null()));
        EXPECT_EQ(stat.ReturnStatTextValue().toText().toStdString(), c.expected);
    }
}

// Two rounds of 20000 readings one second apart; Init between the rounds keeps the count at 20000
// instead of 40000.
TEST(CommonTypeArrayStat, ManyReadingsInOneSlot) {
    CommonTypeArrayStat stat;
    stat.setSourceStatistic(QStringLiteral("COUNT"));
    for (int round = 0; round < 2; ++round) {
        stat.Init();
        for (int i = 0; i < 20000; ++i)
            ASSERT_TRUE(
                stat.AddRecord(OleDate::addSeconds(kBase, i), Variant(double(i % 7)), Variant::null()));
        EXPECT_TRUE(stat.ReturnStatNumericValue() == Variant(20000));
    }
    // TIMEEQ(6) counts the values i % 7 equal to 6, i = 6, 13, ..., 19998, which is 2857 readings,
    // the same as 20000 / 7 in integer division; with readings one second apart instead of one
    // minute the result is still a count of readings.
    stat.setSourceStatistic(QStringLiteral("TIMEEQ(6)"));
    EXPECT_TRUE(stat.ReturnStatNumericValue() == Variant(double(20000 / 7)));
}

// The statistics trace, read back from a real log file.
struct TraceLine {
    int level;
    QString text;
};

// act drives a new object; lines are every message it should log at the highest verbosity, in
// order.
struct TraceScenario {
    const char* name;
    std::function<void(CommonTypeArrayStat&)> act;
    std::vector<TraceLine> lines;
};

// Level 7 gives the parameter summary, the totals, the array dump and the returned value, level 8
// adds each added reading and each value parsed, and level 9 the running totals after each numeric
// reading. The statistic name is logged upper-cased whatever case it was set in.
std::vector<TraceScenario> traceScenarios() {
    // Separates the fields of the array dump lines.
    const QString t = QStringLiteral("\t");
    return {
        {"NumericWithFilter",
         [](CommonTypeArrayStat& s) {
             s.setStartdate(kBase);
             s.setEnddate(OleDate::addMinutes(kBase, 60));
             s.setSourceTag(QStringLiteral("KQ:12:305"));
             s.setSourceStatistic(QStringLiteral("average"));
             s.setFilterTag(kTag);
             s.setFilterOp(Variant("="));
             s.setFilterValue(Variant(1.0));
             s.setHighRangeFilter(Variant(100.0));
             // Both filter values are 1 and pass the = filter with value 1, so the average is (5 +
             // 3) / 2 = 4.
             s.AddRecord(kBase, Variant(5.0), Variant(1.0));
             s.AddRecord(minuteAfterBase(1), Variant(3.0), Variant(1.0));
             s.ReturnStatNumericValue();
         },
         {
             {8, "Adding element to array"},
             {8, "Elements added to array: 03/01/2026 05:00:00, 5, 1"},
             {8, "Data Array now has: 1 element(s)"},
             {8, "Adding element to array"},
             {8, "Elements added to array: 03/01/2026 05:01:00, 3, 1"},
             {8, "Data Array now has: 2 element(s)"},
             {7, "Begin parsing cached array"},
             {8, "Current value from array: 5"},
             {9, "Last known running totals:"},
             {9, "1. -- Sum: 5, Number of Samples: 1"},
             {9, "2. -- First: 5, Last: 5"},
             {9, "3. -- Max: 5, Min: 5"},
             {8, "Current value from array: 3"},
             {9, "Last known running totals:"},
             {9, "1. -- Sum: 8, Number of Samples: 2"},
             {9, "2. -- First: 5, Last: 3"},
             {9, "3. -- Max: 5, Min: 3"},
             {7, "1. VesDRAQ Parameters submitted:"},
             {7, "2. -- Start Date: 03/01/2026 05:00:00, End Date: 03/01/2026 06:00:00"},
             {7, "3. -- Source tag: KQ:12:305, Source statistic: AVERAGE"},
             {7, "4. -- Filter Data tag: KQ:1:2, Filter Operator: =, Filter value: 1"},
             {7, "5. -- Filter High Range: 100, Low Range: , Deadband: "},
             {7, "Last known running totals:"},
             {7, "1. -- Sum: 8, Number of Samples: 2"},
             {7, "2. -- First: 5, Last: 3"},
             {7, "3. -- Max: 5, Min: 3"},
             {7, "Array:"},
             {7, "1" + t + " Date/time: " + t + "03/01/2026 05:00:00" + t + ", Source Value: " + t + "5" + t +
                     ", Filter Value: " + t + "1"},
             {7, "2" + t + " Date/time: " + t + "03/01/2026 05:01:00" + t + ", Source Value: " + t + "3" + t +
                     ", Filter Value: " + t + "1"},
             {7, "3" + t + " Date/time: " + t + "12/30/1899" + t + ", Source Value: " + t + t +
                     ", Filter Value: " + t},
             {8, "Getting value for stat: AVERAGE for 2 number of samples."},
             {8, "Value to return is: 4"},
             {7, "Value to return: 4"},
         }},
        {"NumericWithoutReadings",
         [](CommonTypeArrayStat& s) {
             s.setStartdate(kBase);
             s.setEnddate(OleDate::addMinutes(kBase, 15));
             s.setSourceTag(QStringLiteral("KQ:12:305"));
             s.setSourceStatistic(QStringLiteral("COUNT"));
             s.setDeadBand(Variant(2.5));
             // Even with no readings the totals are printed as zeros, while the returned value is
             // blank.
             s.ReturnStatNumericValue();
         },
         {
             {7, "Begin parsing cached array"},
             {7, "1. VesDRAQ Parameters submitted:"},
             {7, "2. -- Start Date: 03/01/2026 05:00:00, End Date: 03/01/2026 05:15:00"},
             {7, "3. -- Source tag: KQ:12:305, Source statistic: COUNT"},
             {7, "4. -- Filter Data tag: , Filter Operator: , Filter value: "},
             {7, "5. -- Filter High Range: , Low Range: , Deadband: 2.5"},
             {7, "Last known running totals:"},
             {7, "1. -- Sum: 0, Number of Samples: 0"},
             {7, "2. -- First: 0, Last: 0"},
             {7, "3. -- Max: 0, Min: 0"},
             {7, "Array:"},
             {7, "1. No values loaded into array"},
             {8, "Getting value for stat: COUNT for 0 number of samples."},
             {8, "Value to return is: "},
             {7, "Value to return: "},
         }},
        {"UnsupportedNumericStatistic",
         [](CommonTypeArrayStat& s) {
             // Set in lower case and logged as MEDIAN; the not-supported line is at level 1, so it
             // appears from verbosity 1 up.
             s.setSourceStatistic(QStringLiteral("median"));
             s.AddRecord(kBase, Variant(5.0), Variant::null());
             s.ReturnStatNumericValue();
         },
         {
             {8, "Adding element to array"},
             {8, "Elements added to array: 03/01/2026 05:00:00, 5, "},
             {8, "Data Array now has: 1 element(s)"},
             {7, "Begin parsing cached array"},
             {8, "Current value from array: 5"},
             {9, "Last known running totals:"},
             {9, "1. -- Sum: 5, Number of Samples: 1"},
             {9, "2. -- First: 5, Last: 5"},
             {9, "3. -- Max: 5, Min: 5"},
             {7, "1. VesDRAQ Parameters submitted:"},
             {7, "2. -- Start Date: 12/30/1899, End Date: 12/30/1899"},
             {7, "3. -- Source tag: , Source statistic: MEDIAN"},
             {7, "4. -- Filter Data tag: , Filter Operator: , Filter value: "},
             {7, "5. -- Filter High Range: , Low Range: , Deadband: "},
             {7, "Last known running totals:"},
             {7, "1. -- Sum: 5, Number of Samples: 1"},
             {7, "2. -- First: 5, Last: 5"},
             {7, "3. -- Max: 5, Min: 5"},
             {7, "Array:"},
             {7, "1" + t + " Date/time: " + t + "03/01/2026 05:00:00" + t + ", Source Value: " + t + "5"},
             {7, "2" + t + " Date/time: " + t + "12/30/1899" + t + ", Source Value: " + t},
             {8, "Getting value for stat: MEDIAN for 1 number of samples."},
             {1, "Statistic not supported: MEDIAN"},
             {8, "Value to return is: "},
             {7, "Value to return: "},
         }},
        {"TextMaxTime",
         [](CommonTypeArrayStat& s) {
             s.setSourceStatistic(QStringLiteral("MAXTIME"));
             // No filter tag is set, so the filter value 1 is not kept and the added-element line
             // ends blank.
             s.AddRecord(kBase, Variant(2.0), Variant(1.0));
             s.AddRecord(minuteAfterBase(1), Variant(7.0), Variant::null());
             s.ReturnStatTextValue();
         },
         {
             {8, "Adding element to array"},
             {8, "Elements added to array: 03/01/2026 05:00:00, 2, "},
             {8, "Data Array now has: 1 element(s)"},
             {8, "Adding element to array"},
             {8, "Elements added to array: 03/01/2026 05:01:00, 7, "},
             {8, "Data Array now has: 2 element(s)"},
             {7, "Begin parsing cached array"},
             {8, "Current value from array: 2, date: 03/01/2026 05:00:00"},
             {8, "Current value from array: 7, date: 03/01/2026 05:01:00"},
             {8, "Getting value for stat: MAXTIME for 2 number of samples."},
             {8, "WhatTextValue to return is: 03/01/2026 05:01:00"},
             {7, "Value to return: 03/01/2026 05:01:00"},
         }},
        {"UnsupportedTextStatistic",
         [](CommonTypeArrayStat& s) {
             // TOTAL is not a text statistic; that message is at level 0, so it appears at every
             // verbosity tested.
             s.setSourceStatistic(QStringLiteral("total"));
             s.AddRecord(kBase, Variant("abc"), Variant::null());
             s.ReturnStatTextValue();
         },
         {
             {8, "Adding element to array"},
             {8, "Elements added to array: 03/01/2026 05:00:00, abc, "},
             {8, "Data Array now has: 1 element(s)"},
             {7, "Begin parsing cached array"},
             {8, "Current value from array: abc, date: 03/01/2026 05:00:00"},
             {8, "Getting value for stat: TOTAL for 1 number of samples."},
             {0, "Unsupported Text Statistic TOTAL"},
             {8, "WhatTextValue to return is: "},
             {7, "Value to return: "},
         }},
    };
}

// Sends the application log to a temporary directory for each test and reads back what it wrote
// through LogCapture.
class StatisticsTrace : public testing::Test {
protected:
    void SetUp() override {
        QTXLoggerTXT& log = AppLog();
        // Closed before the path, prefix and postfix change, so the settings below apply to the
        // file written next.
        log.closeLog();
        log.setLogPath(dir_.path());
        log.setPrefix(QString());
        log.setPostfix(QStringLiteral("_stats"));
        log.setBufferLength(1);
        log.setEnabled(true);
    }
    void TearDown() override {
        // Closing and disabling the log and putting verbosity back to 0 keeps later tests from
        // writing into this fixture's temporary directory.
        AppLog().closeLog();
        AppLog().setEnabled(false);
        AppLog().setVerbosity(0);
    }

    // The messages written since the last call.
    QStringList messages() {
        // Clearing after each read lets every scenario and verbosity be compared on its own
        // messages.
        const QStringList out = capture_.messages();
        capture_.clear();
        return out;
    }

    TempDir dir_;
    // Declared after dir_, so it is destroyed before the directory is.
    LogCapture capture_{AppLog()};
};

TEST_F(StatisticsTrace, LinesAppearWithTheirTextsUpToTheVerbosity) {
    for (const TraceScenario& scenario : traceScenarios()) {
        // 0 and 1 catch the unsupported-statistic lines, 7 to 9 each add a level of detail, and 6
        // shows only what 1 shows.
        for (int verbosity : {0, 1, 6, 7, 8, 9}) {
            SCOPED_TRACE(std::string(scenario.name) + " at verbosity " + std::to_string(verbosity));
            AppLog().setVerbosity(static_cast<std::int16_t>(verbosity));
            CommonTypeArrayStat stat;
            scenario.act(stat);
            QStringList expected;
            for (const TraceLine& line : scenario.lines)
                if (line.level <= verbosity) expected << line.text;
            const QStringList got = messages();
            EXPECT_EQ(got.join('\n').toStdString(), expected.join('\n').toStdString());
        }
    }
}

} // namespace
