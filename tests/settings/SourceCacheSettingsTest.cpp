#include "CommonFiles/settings/SourceCacheSettings.h"

#include "CommonFiles/config/ConfigurationKeys.h"
#include "CommonFiles/config/QTXConfiguration.h"

#include <gtest/gtest.h>

#include <ostream>

namespace {

using S = SourceCacheSettings;

QString invalid(QLatin1String key) {
    return QStringLiteral("Invalid value provided for '") + key +
           QStringLiteral("'. Will use previous value.");
}

struct SetPointCase {
    const char* name;
    QString S::*field;
    QLatin1String key;
    const char* typed;
    const char* stored; // nullptr: the previous value stays, with a warning
};
void PrintTo(const SetPointCase& c, std::ostream* os) {
    *os << c.name;
}

class SetPoint : public ::testing::TestWithParam<SetPointCase> {};

TEST_P(SetPoint, IsHeldWithinItsBounds) {
    const SetPointCase& c = GetParam();
    QTXConfiguration config;
    DefineStartupKeys(config);
    config.setItem(c.key, QStringLiteral("42"));
    S s;
    ASSERT_TRUE(s.Load(config));
    s.*c.field = QString::fromUtf8(c.typed);
    const S::Result r = s.Apply(config);
    EXPECT_TRUE(r.applied);
    const QString expected = c.stored ? QString::fromLatin1(c.stored) : QStringLiteral("42");
    EXPECT_EQ(config.item(c.key), expected);
    EXPECT_EQ(s.*c.field, expected) << "the field shows what is stored";
    const QList<SettingsMessage> warning{{invalid(c.key), 48, QStringLiteral("Validation failed")}};
    EXPECT_EQ(r.messages, c.stored ? QList<SettingsMessage>() : warning);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SetPoint,
    ::testing::Values(
        SetPointCase{"datapoints_5000000", &S::dataPoints, Keys::CacheDataPointsSetpoint, "5000000",
                     "1296000"},
        SetPointCase{"datapoints_0", &S::dataPoints, Keys::CacheDataPointsSetpoint, "0", "1"},
        SetPointCase{"datapoints_minus_7", &S::dataPoints, Keys::CacheDataPointsSetpoint, "-7", "1"},
        SetPointCase{"datapoints_12_7", &S::dataPoints, Keys::CacheDataPointsSetpoint, "12.7", "13"},
        SetPointCase{"datapoints_12_5_to_even", &S::dataPoints, Keys::CacheDataPointsSetpoint, "12.5", "12"},
        SetPointCase{"datapoints_highest", &S::dataPoints, Keys::CacheDataPointsSetpoint, "1296000",
                     "1296000"},
        SetPointCase{"datapoints_text", &S::dataPoints, Keys::CacheDataPointsSetpoint, "many", nullptr},
        SetPointCase{"datapoints_empty", &S::dataPoints, Keys::CacheDataPointsSetpoint, "", nullptr},
        SetPointCase{"datapoints_quote", &S::dataPoints, Keys::CacheDataPointsSetpoint, "1'--", nullptr},
        SetPointCase{"days_301", &S::days, Keys::CacheDaysSetpoint, "301", "300"},
        SetPointCase{"days_0", &S::days, Keys::CacheDaysSetpoint, "0", "1"},
        SetPointCase{"days_2_5_to_even", &S::days, Keys::CacheDaysSetpoint, "2.5", "2"},
        SetPointCase{"days_negative", &S::days, Keys::CacheDaysSetpoint, "-300", "1"},
        SetPointCase{"days_text", &S::days, Keys::CacheDaysSetpoint, "two weeks", nullptr},
        SetPointCase{"bytes_10368001", &S::bytes, Keys::CacheBytesSetpoint, "10368001", "10368000"},
        SetPointCase{"bytes_fraction", &S::bytes, Keys::CacheBytesSetpoint, " 4096.49 ", "4096"},
        SetPointCase{"bytes_negative", &S::bytes, Keys::CacheBytesSetpoint, "-1", "1"},
        SetPointCase{"bytes_32_bit_limit", &S::bytes, Keys::CacheBytesSetpoint, "2147483647", "10368000"},
        SetPointCase{"bytes_text", &S::bytes, Keys::CacheBytesSetpoint, "1 MB", nullptr}));

// Past 32 bits the conversion fails: the apply ends there, with what came before stored and
// nothing out of range written.
struct OverflowCase {
    const char* name;
    QString S::*field;
    const char* dataPointsAfter;
    const char* bytesAfter;
    const char* daysAfter;
};
void PrintTo(const OverflowCase& c, std::ostream* os) {
    *os << c.name;
}

class Overflow : public ::testing::TestWithParam<OverflowCase> {};

TEST_P(Overflow, EndsTheApplyWhereItHappens) {
    const OverflowCase& c = GetParam();
    QTXConfiguration config;
    DefineStartupKeys(config);
    S s;
    ASSERT_TRUE(s.Load(config));
    s.enabled = false;
    s.dataPoints = QStringLiteral("100");
    s.bytes = QStringLiteral("200");
    s.days = QStringLiteral("3");
    s.*c.field = QStringLiteral("2147483648");
    const S::Result r = s.Apply(config);
    EXPECT_FALSE(r.applied);
    EXPECT_TRUE(r.messages.isEmpty());
    EXPECT_EQ(config.item(Keys::CacheEnabled), QStringLiteral("FALSE")) << "the switches come first";
    EXPECT_EQ(config.item(Keys::CacheDataPointsSetpoint), QString::fromLatin1(c.dataPointsAfter));
    EXPECT_EQ(config.item(Keys::CacheBytesSetpoint), QString::fromLatin1(c.bytesAfter));
    EXPECT_EQ(config.item(Keys::CacheDaysSetpoint), QString::fromLatin1(c.daysAfter));
}

INSTANTIATE_TEST_SUITE_P(Cases, Overflow,
                         ::testing::Values(OverflowCase{"datapoints_first", &S::dataPoints, "60480", "483840",
                                                        "14"},
                                           OverflowCase{"bytes_second", &S::bytes, "100", "483840", "14"},
                                           OverflowCase{"days_last", &S::days, "100", "200", "14"}));

TEST(SourceCacheSettingsTest, WarningsComeInTheOrderDatapointsBytesDays) {
    QTXConfiguration config;
    DefineStartupKeys(config);
    S s;
    ASSERT_TRUE(s.Load(config));
    s.dataPoints = s.bytes = s.days = QStringLiteral("x");
    const S::Result r = s.Apply(config);
    ASSERT_TRUE(r.applied);
    ASSERT_EQ(r.messages.size(), 3);
    EXPECT_EQ(r.messages[0].text, invalid(Keys::CacheDataPointsSetpoint));
    EXPECT_EQ(r.messages[1].text, invalid(Keys::CacheBytesSetpoint));
    EXPECT_EQ(r.messages[2].text, invalid(Keys::CacheDaysSetpoint));
}

struct SwitchCase {
    const char* stored;
    bool loaded;
    const char* rewritten; // after an apply that leaves the switch as loaded
};

TEST(SourceCacheSettingsTest, OnlyAnExactTrueSwitchesOn) {
    const SwitchCase cases[] = {
        {"TRUE", true, "TRUE"},    {"True", false, "FALSE"}, {"true", false, "FALSE"},
        {" TRUE", false, "FALSE"}, {"YES", false, "FALSE"},  {"FALSE", false, "FALSE"},
        {"", false, "FALSE"},
    };
    const QLatin1String switches[] = {Keys::CacheEnabled, Keys::CacheLimitByDataPoints,
                                      Keys::CacheLimitByDays, Keys::CacheLimitByBytes};
    for (const SwitchCase& c : cases) {
        for (QLatin1String key : switches) {
            SCOPED_TRACE(std::string(key.data()) + " = '" + c.stored + "'");
            QTXConfiguration config;
            DefineStartupKeys(config);
            config.setItem(key, QString::fromLatin1(c.stored));
            S s;
            ASSERT_TRUE(s.Load(config));
            const bool loaded = key == Keys::CacheEnabled             ? s.enabled
                                : key == Keys::CacheLimitByDataPoints ? s.limitByDataPoints
                                : key == Keys::CacheLimitByDays       ? s.limitByDays
                                                                      : s.limitByBytes;
            EXPECT_EQ(loaded, c.loaded);
            ASSERT_TRUE(s.Apply(config).applied);
            EXPECT_EQ(config.item(key), QString::fromLatin1(c.rewritten));
        }
    }
}

TEST(SourceCacheSettingsTest, TicksAreStoredAsTrueAndFalse) {
    QTXConfiguration config;
    DefineStartupKeys(config);
    S s;
    ASSERT_TRUE(s.Load(config));
    s.enabled = false;
    s.limitByDataPoints = true;
    s.limitByDays = false;
    s.limitByBytes = true;
    ASSERT_TRUE(s.Apply(config).applied);
    EXPECT_EQ(config.item(Keys::CacheEnabled), QStringLiteral("FALSE"));
    EXPECT_EQ(config.item(Keys::CacheLimitByDataPoints), QStringLiteral("TRUE"));
    EXPECT_EQ(config.item(Keys::CacheLimitByDays), QStringLiteral("FALSE"));
    EXPECT_EQ(config.item(Keys::CacheLimitByBytes), QStringLiteral("TRUE"));
    EXPECT_FALSE(s.enabled);
}

TEST(SourceCacheSettingsTest, AnUndefinedKeyFailsTheLoadAndTheApply) {
    QTXConfiguration empty;
    S s;
    EXPECT_FALSE(s.Load(empty));
    EXPECT_FALSE(s.Apply(empty).applied);
}

} // namespace
