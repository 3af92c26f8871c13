#include "CommonFiles/settings/UnitConvertSettings.h"

#include "CommonFiles/config/ConfigurationKeys.h"
#include "CommonFiles/config/QTXConfiguration.h"
#include "CommonFiles/import/CommonUnitConvert.h"

#include <gtest/gtest.h>

#include <ostream>

namespace {

using S = UnitConvertSettings;
using A = UnitConvertSettings::Algorithm;

QString slot(int n, QLatin1String field) {
    return CommonUnitConvert::SlotKey(n, field);
}

// A store with the unit subtree at its defaults, loaded into settings.
struct Store {
    Store() {
        S::DefineTree(config);
        EXPECT_TRUE(settings.Load(config));
    }
    QTXConfiguration config;
    S settings;
};

TEST(UnitConvertSettings, LoadsTheDefaultTableAsAlgorithmsAndFactors) {
    Store s;
    EXPECT_TRUE(s.settings.enabled);
    const S::Row& first = s.settings.rows[0];
    EXPECT_TRUE(first.enabled);
    EXPECT_EQ(first.fromUnit, QStringLiteral("ng/l"));
    EXPECT_EQ(first.algorithm, A::Multiplication);
    EXPECT_EQ(first.factor, QStringLiteral("0.000001"));
    EXPECT_EQ(first.toUnit, QStringLiteral("mg/l"));
    EXPECT_EQ(s.settings.rows[3].fromUnit, QString(QChar(0x00B5)) + QStringLiteral("g/l"));
    EXPECT_EQ(s.settings.rows[18].algorithm, A::FahrenheitToCelsius) << "slot 19, degf";
    EXPECT_EQ(s.settings.rows[18].factor, QStringLiteral("1"));
    EXPECT_EQ(s.settings.rows[23].algorithm, A::CelsiusToFahrenheit) << "slot 24, degc";
    EXPECT_EQ(s.settings.rows[23].factor, QStringLiteral("1"));
    const S::Row& free = s.settings.rows[28];
    EXPECT_FALSE(free.enabled);
    EXPECT_EQ(free.fromUnit, QString());
    EXPECT_EQ(free.factor, QStringLiteral("1"));
    EXPECT_EQ(S::AlgorithmNames(),
              (QStringList{QStringLiteral("Multiplication"), QStringLiteral("Degrees F to C"),
                           QStringLiteral("Degrees C to F")}));
}

TEST(UnitConvertSettings, LoadFailsOnAnUndefinedSubtreeAndApplyStoresNothing) {
    QTXConfiguration config;
    DefineStartupKeys(config);
    S settings;
    EXPECT_FALSE(settings.Load(config));
    QString message;
    EXPECT_FALSE(settings.Apply(config, message));
    EXPECT_EQ(message, QString());
    EXPECT_FALSE(config.ItemExists(Keys::UnitConvertEnabled));
}

TEST(UnitConvertSettings, AKeyTheFileHoldsIsKeptWhenTheDialogDefinesTheSubtreeAgain) {
    Store s;
    s.config.setItem(slot(40, Keys::UnitConvertSlotFromUnit), QStringLiteral("gal"));
    S::DefineTree(s.config);
    EXPECT_EQ(s.config.item(slot(40, Keys::UnitConvertSlotFromUnit)), QStringLiteral("gal"));
}

// One stored FACTOR and what the row shows.
struct LoadCase {
    const char* name;
    QString stored;
    A algorithm;
    QString factor;
};
void PrintTo(const LoadCase& c, std::ostream* os) {
    *os << c.name;
}

class LoadFactor : public ::testing::TestWithParam<LoadCase> {};

TEST_P(LoadFactor, ShowsTheAlgorithmAndTheFactor) {
    const LoadCase& c = GetParam();
    Store s;
    s.config.setItem(slot(30, Keys::UnitConvertSlotFactor), c.stored);
    ASSERT_TRUE(s.settings.Load(s.config));
    EXPECT_EQ(s.settings.rows[29].algorithm, c.algorithm);
    EXPECT_EQ(s.settings.rows[29].factor, c.factor);
}

INSTANTIATE_TEST_SUITE_P(
    Factors, LoadFactor,
    ::testing::Values(
        LoadCase{"minus_one", QStringLiteral("-1"), A::FahrenheitToCelsius, QStringLiteral("1")},
        LoadCase{"minus_two", QStringLiteral("-2"), A::CelsiusToFahrenheit, QStringLiteral("1")},
        LoadCase{"number_trimmed", QStringLiteral(" 3.5 "), A::Multiplication, QStringLiteral("3.5")},
        LoadCase{"empty_stays_empty", QString(), A::Multiplication, QString()},
        // The converter reads a text that is no number as 1; the row says so.
        LoadCase{"text_reads_as_one", QStringLiteral("abc"), A::Multiplication, QStringLiteral("1")},
        // Only the exact codes are formulas: -1.0 is a (refused) negative factor.
        LoadCase{"minus_one_point_zero", QStringLiteral("-1.0"), A::Multiplication, QStringLiteral("-1.0")}),
    [](const auto& row) { return std::string(row.param.name); });

// One edited row and the keys Apply stores for it (slot 30), or the row Validate names.
struct ApplyCase {
    const char* name;
    S::Row row;
    const char* enabled;
    QString fromUnit;
    QString factor;
    QString toUnit;
};
void PrintTo(const ApplyCase& c, std::ostream* os) {
    *os << c.name;
}

const QString LongUnit = QString(600, QLatin1Char('m')) + QStringLiteral("/l");
const QString Quoted = QStringLiteral("it's \"mg\" <l> & ;");
const QString NonAscii = QStringLiteral("\u00B5g/m\u00B3 \u6C34");

class ApplyRow : public ::testing::TestWithParam<ApplyCase> {};

TEST_P(ApplyRow, StoresTheSlot) {
    const ApplyCase& c = GetParam();
    Store s;
    s.settings.rows[29] = c.row;
    QString message;
    ASSERT_TRUE(s.settings.Apply(s.config, message)) << message.toStdString();
    EXPECT_EQ(message, QString());
    EXPECT_EQ(s.config.item(slot(30, Keys::UnitConvertSlotEnabled)), QString::fromLatin1(c.enabled));
    EXPECT_EQ(s.config.item(slot(30, Keys::UnitConvertSlotFromUnit)), c.fromUnit);
    EXPECT_EQ(s.config.item(slot(30, Keys::UnitConvertSlotFactor)), c.factor);
    EXPECT_EQ(s.config.item(slot(30, Keys::UnitConvertSlotToUnit)), c.toUnit);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, ApplyRow,
    ::testing::Values(
        ApplyCase{"celsius_to_fahrenheit_ignores_the_factor",
                  {true, QStringLiteral(" degc "), A::CelsiusToFahrenheit, QStringLiteral("12.5"),
                   QStringLiteral("degf")},
                  "TRUE",
                  QStringLiteral("degc"),
                  QStringLiteral("-2"),
                  QStringLiteral("degf")},
        ApplyCase{
            "celsius_to_fahrenheit_with_text_in_the_factor",
            {false, QStringLiteral("c"), A::CelsiusToFahrenheit, QStringLiteral("abc"), QStringLiteral("f")},
            "FALSE",
            QStringLiteral("c"),
            QStringLiteral("-2"),
            QStringLiteral("f")},
        ApplyCase{"fahrenheit_to_celsius",
                  {true, QStringLiteral("f"), A::FahrenheitToCelsius, QString(), QStringLiteral("c")},
                  "TRUE",
                  QStringLiteral("f"),
                  QStringLiteral("-1"),
                  QStringLiteral("c")},
        ApplyCase{"empty_factor_stays_empty",
                  {true, QStringLiteral("kgal"), A::Multiplication, QString(), QStringLiteral("gal")},
                  "TRUE",
                  QStringLiteral("kgal"),
                  QString(),
                  QStringLiteral("gal")},
        ApplyCase{"zero_factor",
                  {true, QStringLiteral("a"), A::Multiplication, QStringLiteral("0"), QStringLiteral("b")},
                  "TRUE",
                  QStringLiteral("a"),
                  QStringLiteral("0"),
                  QStringLiteral("b")},
        ApplyCase{"long_units_kept_whole",
                  {true, LongUnit, A::Multiplication, QStringLiteral("2"), LongUnit},
                  "TRUE",
                  LongUnit,
                  QStringLiteral("2"),
                  LongUnit},
        ApplyCase{"quotes_kept",
                  {true, Quoted, A::Multiplication, QStringLiteral("1e3"), Quoted},
                  "TRUE",
                  Quoted,
                  QStringLiteral("1e3"),
                  Quoted},
        ApplyCase{"non_ascii_kept",
                  {true, NonAscii, A::Multiplication, QStringLiteral("0.5"), NonAscii},
                  "TRUE",
                  NonAscii,
                  QStringLiteral("0.5"),
                  NonAscii}),
    [](const auto& row) { return std::string(row.param.name); });

// A multiplication factor Apply refuses, and nothing is stored then.
struct RefusedCase {
    const char* name;
    QString factor;
};
void PrintTo(const RefusedCase& c, std::ostream* os) {
    *os << c.name;
}

class RefusedFactor : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(RefusedFactor, NamesTheRowAndStoresNothing) {
    Store s;
    s.settings.enabled = false;
    s.settings.rows[0].fromUnit = QStringLiteral("changed");
    s.settings.rows[41].factor = GetParam().factor;
    QString message;
    EXPECT_FALSE(s.settings.Apply(s.config, message));
    EXPECT_EQ(message,
              QStringLiteral("The factor of a Multiplication must be a number of 0 or more, or empty for "
                             "1.\nROW 42\nCorrect the factor and try Apply again"));
    EXPECT_EQ(s.config.item(Keys::UnitConvertEnabled), QStringLiteral("TRUE"));
    EXPECT_EQ(s.config.item(slot(1, Keys::UnitConvertSlotFromUnit)), QStringLiteral("ng/l"));
    EXPECT_FALSE(s.config.ChangeWasMade());
}

INSTANTIATE_TEST_SUITE_P(Factors, RefusedFactor,
                         ::testing::Values(RefusedCase{"text", QStringLiteral("abc")},
                                           // Stored as -1 it would turn the row into a temperature formula.
                                           RefusedCase{"minus_one", QStringLiteral("-1")},
                                           RefusedCase{"negative", QStringLiteral("-0.5")},
                                           RefusedCase{"number_and_text", QStringLiteral("12 kg")}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(UnitConvertSettings, TheConverterReadsWhatApplyStored) {
    Store s;
    s.settings.rows[29] = {true, QStringLiteral("kgal"), A::Multiplication, QString(), QStringLiteral("gal")};
    s.settings.rows[30] = {true, QStringLiteral("cel"), A::CelsiusToFahrenheit, QStringLiteral("7"),
                           QStringLiteral("fahr")};
    s.settings.rows[31] = {true, QStringLiteral("t"), A::Multiplication, QStringLiteral("1000"),
                           QStringLiteral("kg")};
    s.settings.rows[32] = {false, QStringLiteral("m"), A::Multiplication, QStringLiteral("100"),
                           QStringLiteral("cm")};
    QString message;
    ASSERT_TRUE(s.settings.Apply(s.config, message));
    CommonUnitConvert converter(s.config);
    converter.Init();
    ASSERT_TRUE(converter.Active());
    EXPECT_DOUBLE_EQ(converter.GetConvertedResult(7.5, QStringLiteral("kgal"), QStringLiteral("gal")), 7.5)
        << "an empty factor multiplies by 1";
    EXPECT_DOUBLE_EQ(converter.GetConvertedResult(100, QStringLiteral("cel"), QStringLiteral("fahr")), 212);
    EXPECT_DOUBLE_EQ(converter.GetConvertedResult(2, QStringLiteral("t"), QStringLiteral("kg")), 2000);
    EXPECT_DOUBLE_EQ(converter.GetConvertedResult(2, QStringLiteral("m"), QStringLiteral("cm")), 2)
        << "a disabled row converts nothing";

    s.settings.enabled = false;
    ASSERT_TRUE(s.settings.Apply(s.config, message));
    EXPECT_EQ(s.config.item(Keys::UnitConvertEnabled), QStringLiteral("FALSE"));
    converter.Init();
    EXPECT_FALSE(converter.Active());
}

} // namespace
