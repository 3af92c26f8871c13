/*
 * Loads and applies the automated-import dialog: the schedule choice, four schedule numbers, the
 * start-date shift, the default last run and two switches. Number fields stay texts. Load shows
 * them as whole numbers with fallbacks. Apply converts each through integerOf, refuses values
 * beyond 16 bits and clamps the rest with the NumberRules table. Apply writes field by field and
 * stops at the first refused number, keeping what it already wrote.
 */
#include "CommonFiles/settings/AutomatedImportSettings.h"

#include "CommonFiles/config/QTXConfiguration.h"
#include "CommonFiles/foundation/OleDate.h"
#include "CommonFiles/foundation/Variant.h"

#include <cmath>
#include <limits>
#include <optional>

namespace {

QString key(const char* k) {
    return QString::fromLatin1(k);
}

// The integer a numeric text stands for, rounded halves to even; nullopt for any other text.
std::optional<double> integerOf(const QString& text) {
    double value = 0;
    if (!Variant::parseNumber(text, value)) return std::nullopt;
    return Variant::roundHalfEven(value);
}

QString loadedNumber(const QString& stored, int otherwise) {
    const std::optional<double> v = integerOf(stored);
    // For example, a stored daily minute of "abc" shows as "1".
    if (!v || std::abs(*v) > std::numeric_limits<int>::max()) return QString::number(otherwise);
    return QString::number(static_cast<long long>(*v));
}

struct NumberRule {
    const char* key;
    int min;
    int max;
};

// The number fields and the ranges Apply clamps them into, in one table.
constexpr NumberRule NumberRules[] = {
    {AutomatedImportSettings::KeyDailyHour, 0, 23},     {AutomatedImportSettings::KeyDailyMinute, 0, 59},
    {AutomatedImportSettings::KeyHourlyMinute, 0, 59},  {AutomatedImportSettings::KeyMinutelyMinute, 0, 1440},
    {AutomatedImportSettings::KeyShift, -14400, 14400},
};

const NumberRule& ruleOf(const char* k) {
    for (const NumberRule& r : NumberRules)
        if (QLatin1String(r.key) == QLatin1String(k)) return r;
    // Every caller in this file passes a key that is in the table.
    return NumberRules[0];
}

enum class Stored { Written, NotANumber, OutOfRange };

// One number field: a text that is no number keeps the stored value (and shows it again);
// a number outside the 16-bit range cannot be converted.
Stored applyNumber(QTXConfiguration& config, const char* k, QString& text, std::optional<int> belowMinimum,
                   QStringList& warnings) {
    const int min = ruleOf(k).min;
    const int max = ruleOf(k).max;
    const std::optional<double> v = integerOf(text);
    if (!v) {
        warnings.append(AutomatedImportSettings::InvalidValueWarning(k));
        text = config.item(key(k));
        return Stored::NotANumber;
    }
    // The qint16 range is -32768..32767. For example, a shift of "40000" is neither written nor
    // changed in the field, and Apply returns false.
    if (*v < std::numeric_limits<qint16>::min() || *v > std::numeric_limits<qint16>::max())
        return Stored::OutOfRange;
    int n = static_cast<int>(*v);
    // Only the minutely field passes 10 here, so "-5" becomes 10 for it, while other fields take
    // their minimum.
    if (n < min) n = belowMinimum.value_or(min);
    if (n > max) n = max;
    config.setItem(key(k), QString::number(n));
    return Stored::Written;
}

} // namespace

bool AutomatedImportSettings::NumberRange(const QString& k, int& min, int& max) {
    for (const NumberRule& r : NumberRules) {
        // The caller's key is compared after QTXConfiguration::normalizedKey, so it may differ
        // from the table key in whatever that normalizes.
        if (QTXConfiguration::normalizedKey(k) != QLatin1String(r.key)) continue;
        min = r.min;
        max = r.max;
        return true;
    }
    return false;
}

QString AutomatedImportSettings::InvalidValueWarning(const char* k) {
    return QStringLiteral("Invalid value provided for '") + key(k) +
           QStringLiteral("'. Will use previous value.");
}

bool AutomatedImportSettings::Load(const QTXConfiguration& config) {
    const auto yes = [&](const char* k) { return config.item(key(k)) == QLatin1String("YES"); };
    // Daily is tested before hourly, and with neither set the choice is minutely.
    if (yes(KeyDaily))
        schedule = Schedule::Daily;
    else if (yes(KeyHourly))
        schedule = Schedule::Hourly;
    else
        schedule = Schedule::Minutely;
    dailyHour = loadedNumber(config.item(key(KeyDailyHour)), 0);
    dailyMinute = loadedNumber(config.item(key(KeyDailyMinute)), 1);
    hourlyMinute = loadedNumber(config.item(key(KeyHourlyMinute)), 1);
    minutelyMinute = loadedNumber(config.item(key(KeyMinutelyMinute)), 10);
    const std::optional<double> every = integerOf(minutelyMinute);
    // For example, "2000" loads as "1440" and "-3" as "10".
    if (every && *every < 0)
        minutelyMinute = QStringLiteral("10");
    else if (every && *every > 1440)
        minutelyMinute = QStringLiteral("1440");
    // The shift is shown as stored, without rounding.
    startDateShift = config.item(key(KeyShift));
    double date = 0;
    // An unparsable last-run date returns false, with the earlier fields already set.
    if (!OleDate::parse(config.item(key(KeyDefaultLastRun)).trimmed(), date)) return false;
    defaultLastRun = date;
    submitCalcRequest = yes(KeyCalcRequest);
    realOperationMode = yes(KeyRealMode);
    return true;
}

bool AutomatedImportSettings::Apply(QTXConfiguration& config, QStringList& warnings) {
    // A refused daily hour returns before the last-run date is written.
    if (applyNumber(config, KeyDailyHour, dailyHour, {}, warnings) == Stored::OutOfRange) return false;
    config.setItem(key(KeyDefaultLastRun), OleDate::toConfigText(defaultLastRun));
    if (applyNumber(config, KeyDailyMinute, dailyMinute, {}, warnings) == Stored::OutOfRange) return false;
    if (applyNumber(config, KeyHourlyMinute, hourlyMinute, {}, warnings) == Stored::OutOfRange) return false;
    // The 10 replaces any value below the minimum of 0 for this field only.
    if (applyNumber(config, KeyMinutelyMinute, minutelyMinute, 10, warnings) == Stored::OutOfRange)
        return false;
    if (applyNumber(config, KeyShift, startDateShift, {}, warnings) == Stored::OutOfRange) return false;
    const auto yesNo = [](bool b) { return b ? QStringLiteral("YES") : QStringLiteral("NO"); };
    config.setItem(key(KeyDaily), yesNo(schedule == Schedule::Daily));
    config.setItem(key(KeyHourly), yesNo(schedule == Schedule::Hourly));
    config.setItem(key(KeyMinutely), yesNo(schedule == Schedule::Minutely));
    config.setItem(key(KeyCalcRequest), yesNo(submitCalcRequest));
    config.setItem(key(KeyRealMode), yesNo(realOperationMode));
    return true;
}
