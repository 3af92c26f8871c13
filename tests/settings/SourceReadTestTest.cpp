// The source read test: what each input gives, read through a reader of its own from real sources
// (SQLite, PostgreSQL) and from an address where no server listens.
#include "CommonFiles/inspect/SourceReadTest.h"

#include "tests/settings/SettingsTestSupport.h"
#include "tests/support/SourceSite.h"
#include "tests/support/TargetSite.h"
#include "tests/support/RunMode.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using R = SourceReadTest;

struct ReadCase {
    const char* name;
    std::function<void(R&)> edit;
    R::Read kind;
    SettingsMessage shown;
};
void PrintTo(const ReadCase& c, std::ostream* os) {
    *os << c.name;
}

const SettingsMessage invalidInput{QStringLiteral("Input Validation Failed. Try different input."), 48, {}};
SettingsMessage notANumber(const char* caption) {
    return {QStringLiteral("Input Validation Failed. '") + QString::fromLatin1(caption) +
                QStringLiteral("' must be a number or left empty."),
            48,
            {}};
}
SettingsMessage result(const char* value) {
    return {QString::fromLatin1(value), 0, QStringLiteral("Double Result")};
}
void flowTag(R& r) {
    r.sourceTag = QStringLiteral("KQ:1:101");
}

std::vector<ReadCase> readCases() {
    return {
        {"default_tag_fails_validation", [](R&) {}, R::Read::Double, invalidInput},
        {"average_of_the_day", flowTag, R::Read::Double, result("20")},
        {"statistic_in_lower_case",
         [](R& r) {
             flowTag(r);
             r.statistic = QStringLiteral("maximum");
         },
         R::Read::Double, result("30")},
        {"unknown_statistic",
         [](R& r) {
             flowTag(r);
             r.statistic = QStringLiteral("MEDIAN");
         },
         R::Read::Double, invalidInput},
        {"invalid_filter_tag",
         [](R& r) {
             flowTag(r);
             r.filterTag = QStringLiteral("KQ:x:1");
         },
         R::Read::Double, invalidInput},
        {"high_range_drops_the_30",
         [](R& r) {
             flowTag(r);
             r.highRange = QStringLiteral("25");
         },
         R::Read::Double, result("15")},
        {"fractional_low_range",
         [](R& r) {
             flowTag(r);
             r.lowRange = QStringLiteral("10.5");
         },
         R::Read::Double, result("25")},
        {"negative_low_range_keeps_all",
         [](R& r) {
             flowTag(r);
             r.lowRange = QStringLiteral("-7");
         },
         R::Read::Double, result("20")},
        {"range_past_32_bits",
         [](R& r) {
             flowTag(r);
             r.highRange = QStringLiteral("99999999999");
         },
         R::Read::Double, result("20")},
        {"blank_range_is_no_limit",
         [](R& r) {
             flowTag(r);
             r.highRange = QStringLiteral("   ");
         },
         R::Read::Double, result("20")},
        {"text_in_high_range",
         [](R& r) {
             flowTag(r);
             r.highRange = QStringLiteral("abc");
         },
         R::Read::Double, notANumber("High Range Filter")},
        {"text_in_low_range",
         [](R& r) {
             flowTag(r);
             r.lowRange = QStringLiteral("1,5");
         },
         R::Read::Double, notANumber("Low Range Filter")},
        {"text_in_dead_band",
         [](R& r) {
             flowTag(r);
             r.deadBand = QStringLiteral("5%");
         },
         R::Read::Text, notANumber("Dead Band")},
        {"no_readings_in_the_range_is_null",
         [](R& r) {
             flowTag(r);
             r.startDate = OleDate::fromParts(2003, 1, 1);
             r.endDate = OleDate::fromParts(2003, 1, 2);
         },
         R::Read::Double, result("[NULL]")},
        {"text_read", flowTag, R::Read::Text, {QStringLiteral("NA"), 0, QStringLiteral("Text Result")}},
    };
}

class SourceReadTestRead : public ::testing::TestWithParam<std::tuple<fixtures::Engine, ReadCase>> {};

TEST_P(SourceReadTestRead, ShowsTheValueOrWhyThereIsNone) {
    const auto& [engine, c] = GetParam();
    RunMode interactive(false);
    SourceSite site(engine);
    R read;
    c.edit(read);
    EXPECT_EQ(read.Run(c.kind), c.shown);
}

INSTANTIATE_TEST_SUITE_P(Cases, SourceReadTestRead,
                         ::testing::Combine(kEngines, ::testing::ValuesIn(readCases())), [](const auto& row) {
                             return EngineText(std::get<0>(row.param)) + "_" + std::get<1>(row.param).name;
                         });

TEST(SourceReadTest, StartsOnTheDefaultsOfTheDialog) {
    R read;
    EXPECT_EQ(read.sourceTag, QStringLiteral("BIO_FIT_6001_1"));
    EXPECT_EQ(read.statistic, QStringLiteral("AVERAGE"));
    EXPECT_EQ(read.startDate, OleDate::fromParts(2002, 1, 14));
    EXPECT_EQ(read.endDate, OleDate::fromParts(2002, 1, 15));
}

TEST(SourceReadTest, ASourceThatCannotBeReachedSaysSo) {
    RunMode interactive(false);
    SourceSite site(fixtures::Engine::SQLite);
    AppConfig().setItem(SourceKeys::SqlUrl, QStringLiteral("postgresql://127.0.0.1:1"));
    for (R::Read kind : {R::Read::Double, R::Read::Text}) {
        R read;
        read.sourceTag = QStringLiteral("KQ:1:101");
        EXPECT_EQ(read.Run(kind), (SettingsMessage{QStringLiteral("Unable to Connect To Source"), 48, {}}));
    }
}

} // namespace
