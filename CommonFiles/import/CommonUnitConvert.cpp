/*
 * Keeps a table of unit conversions read from numbered configuration slots and applies it to
 * values. DefineTree seeds the settings with an on/off switch and SlotCount slots, the first ones
 * filled from the built-in table. Init reloads the table from those settings, keyed first by the
 * normalised target unit and then by the normalised source unit. GetConvertedResult looks up the
 * pair and either multiplies by a non-negative factor or runs the temperature formula that a
 * negative factor selects. Values pass through unchanged while active_ is false, which is how Init
 * leaves it when the switch is off or reading a setting fails.
 */
#include "CommonFiles/import/CommonUnitConvert.h"

#include "CommonFiles/config/AppConfig.h"
#include "CommonFiles/config/ConfigurationKeys.h"
#include "CommonFiles/config/QTXConfiguration.h"
#include "CommonFiles/foundation/AppError.h"
#include "CommonFiles/foundation/AppGlobals.h"
#include "CommonFiles/foundation/QTXLoggerTXT.h"
#include "CommonFiles/foundation/Variant.h"

#include <QStringList>

#include <exception>
#include <iterator>

namespace {

// Settings are compared with this exact text, so "True" or "true" counts as off.
const QString EnabledKey = Keys::UnitConvertEnabled;
const QString TrueText = QStringLiteral("TRUE");

struct DefaultConversion {
    const char* from; // UTF-8: the micro sign is U+00B5
    const char* factor;
    const char* to;
};

// Slots 1 to 28; the rest are defined empty and disabled. Slot 12 repeats slot 11's pair, so it
// never adds anything (the first definition of a pair wins).
const DefaultConversion DefaultTable[] = {
    {"ng/l", "0.000001", "mg/l"},     {"mcg/l", "0.001", "mg/l"},       {"ug/l", "0.001", "mg/l"},
    {"\u00B5g/l", "0.001", "mg/l"},   {"mg/l", "1000", "mcg/l"},        {"mg/l", "1000", "ug/l"},
    {"mg/l", "1000", "\u00B5g/l"},    {"mcg/kg", "0.001", "mg/kg"},     {"ug/kg", "0.001", "mg/kg"},
    {"\u00B5g/kg", "0.001", "mg/kg"}, {"mg/kg", "1000", "mcg/kg"},      {"mg/kg", "1000", "mcg/kg"},
    {"mg/kg", "1000", "ug/kg"},       {"mg/kg", "1000", "\u00B5g/kg"},  {"ppb", "0.001", "ppm"},
    {"ppm", "1000", "ppb"},           {"cfu/1ml", "0.01", "cfu/100ml"}, {"cfu/100ml", "100", "cfu/1ml"},
    {"degf", "-1", "degc"},           {"deg.f", "-1", "degc"},          {"degreesf", "-1", "degc"},
    {"degreef", "-1", "degc"},        {"degreef.", "-1", "degc"},       {"degc", "-2", "degf"},
    {"deg.c", "-2", "degf"},          {"degreesc", "-2", "degf"},       {"degreec", "-2", "degf"},
    {"degreec.", "-2", "degf"},
};

// DefineTree presets slots 1 to DefaultCount from the table and disables every slot after them.
constexpr int DefaultCount = static_cast<int>(std::size(DefaultTable));

// A handful of to-units with a few from-units each: small tables instead of the 2048-slot default.
template <class V> void sizeSmall(KeyedHash<V>& table) {
    table.SetSize(64, 64, 16);
}

void writeLog(const QString& message, int level) {
    AppLog().WriteLog(message, level);
}

} // namespace

// Uses the application's own configuration.
CommonUnitConvert::CommonUnitConvert() : CommonUnitConvert(AppConfig()) {}

CommonUnitConvert::CommonUnitConvert(QTXConfiguration& config) : config_(config) {
    sizeSmall(conversions_);
}

// Builds a slot's setting key from the slot prefix, the number, a backslash and the field; for n =
// 3 and field F it is the prefix followed by 3\F.
QString CommonUnitConvert::SlotKey(int n, const QString& field) {
    return Keys::UnitConvertSlot + QString::number(n) + QLatin1Char('\\') + field;
}

// Preset slots are defined enabled with their table values; later slots are defined disabled with
// empty units and factor 1, so Init skips them until an operator enables and fills them.
void CommonUnitConvert::DefineTree() {
    config_.DefineTree(EnabledKey, TrueText);
    for (int n = 1; n <= SlotCount; ++n) {
        const bool preset = n <= DefaultCount;
        const DefaultConversion* d = preset ? &DefaultTable[n - 1] : nullptr;
        config_.DefineTree(SlotKey(n, Keys::UnitConvertSlotEnabled),
                           preset ? TrueText : QStringLiteral("FALSE"));
        config_.DefineTree(SlotKey(n, Keys::UnitConvertSlotFromUnit),
                           d ? QString::fromUtf8(d->from) : QString());
        config_.DefineTree(SlotKey(n, Keys::UnitConvertSlotFactor),
                           d ? QString::fromUtf8(d->factor) : QStringLiteral("1"));
        config_.DefineTree(SlotKey(n, Keys::UnitConvertSlotToUnit), d ? QString::fromUtf8(d->to) : QString());
    }
}

void CommonUnitConvert::Init() {
    // Loaded afresh, so settings changed since the last Init take effect (the first definition of
    // a pair would otherwise keep the old factor).
    conversions_.RemoveAll();
    active_ = false;
    try {
        // With the switch off the table stays empty and active_ stays false.
        if (config_.item(EnabledKey) != TrueText) return;
        for (int n = 1; n <= SlotCount; ++n) {
            if (config_.item(SlotKey(n, Keys::UnitConvertSlotEnabled)) != TrueText) continue;
            const QString from = config_.item(SlotKey(n, Keys::UnitConvertSlotFromUnit));
            const QString to = config_.item(SlotKey(n, Keys::UnitConvertSlotToUnit));
            double factor = 1.0;
            // A factor that does not parse becomes 1, so the slot still loads but leaves values
            // unchanged.
            if (!Variant::parseNumber(config_.item(SlotKey(n, Keys::UnitConvertSlotFactor)), factor))
                factor = 1.0;
            AddConversion(from, to, factor);
        }
        // Reached only when every slot was read; an AppError from the configuration leaves the
        // converter inactive with an empty table.
        active_ = true;
    } catch (const AppError& e) {
        conversions_.RemoveAll();
        writeLog(e.text(), 0);
    }
}

// Lower-cases the unit and removes all spaces, so "Mg / L" and "mg/l" give the same key.
QString CommonUnitConvert::NormalizeUnit(const QString& unit) {
    return unit.toLower().split(QLatin1Char(' '), Qt::SkipEmptyParts).join(QString());
}

void CommonUnitConvert::AddConversion(const QString& fromUnit, const QString& toUnit, double factor) {
    try {
        const QString from = NormalizeUnit(fromUnit);
        const QString to = NormalizeUnit(toUnit);
        // The target unit is the outer key and the source unit the inner one: one inner table per
        // target collects every source unit that converts to it.
        std::shared_ptr<InnerMap> inner = conversions_.item(to);
        if (!inner) {
            inner = std::make_shared<InnerMap>();
            sizeSmall(*inner);
        }
        // The first definition of a pair wins; a later slot with the same normalised pair is
        // ignored whatever its factor.
        if (inner->Exists(from)) return;
        // A negative factor is a formula code, not a multiplier, and it is kept only when it
        // rounds to one of the two temperature codes; otherwise the slot is dropped.
        if (factor < 0) {
            const double code = Variant::roundHalfEven(factor);
            if (code != FahrenheitToCelsius && code != CelsiusToFahrenheit) return;
        }
        inner->Add(from, Variant(factor));
        // Storing the inner table back is needed when it was just created.
        conversions_.setItem(to, inner);
        writeLog(QStringLiteral("UnitConverter : Added '") + from + QStringLiteral(" -> ") +
                     Variant::numberText(factor) + QStringLiteral(" -> ") + to +
                     QStringLiteral("' as a valid conversion."),
                 6);
    } catch (const AppError&) {
        // An empty unit is no valid key: such a slot is not a conversion.
    }
}

// Code -1 is Fahrenheit to Celsius (212 gives 100) and -2 is Celsius to Fahrenheit (100 gives
// 212); any other code returns false and the caller keeps the value.
bool CommonUnitConvert::ApplyAlgorithm(std::int32_t code, double value, double& result) {
    switch (code) {
    case -1:
        result = (value - 32.0) / 1.8;
        return true;
    case -2:
        result = value * 1.8 + 32.0;
        return true;
    default:
        return false;
    }
}

double CommonUnitConvert::GetConvertedResult(double value, const QString& fromUnit, const QString& toUnit) {
    if (!active_) return value;
    try {
        const QString from = NormalizeUnit(fromUnit);
        const QString to = NormalizeUnit(toUnit);
        // No unit, or the same unit on both sides after normalisation, means there is nothing to
        // convert.
        if (from.isEmpty() || to.isEmpty() || from == to) return value;
        const std::shared_ptr<InnerMap> inner = conversions_.item(to);
        if (!inner || !inner->Exists(from)) return value;
        const double factor = inner->item(from).toDouble();
        double result = value;
        // Example: 5 from "ug/l" to "mg/l" with the preset factor 0.001 gives 0.005.
        if (factor >= 0) {
            result = factor * value;
        } else if (!ApplyAlgorithm(static_cast<std::int32_t>(Variant::roundHalfEven(factor)), value,
                                   result)) {
            return value;
        }
        writeLog(QStringLiteral("UnitConverter: Converted ") + Variant::numberText(value) +
                     QStringLiteral(" [") + from + QStringLiteral("] to ") + Variant::numberText(result) +
                     QStringLiteral(" [") + to + QStringLiteral("]"),
                 5);
        return result;
    } catch (const std::exception&) {
        return value;
    }
}

// Counts source-target pairs across all inner tables, which is what Init actually loaded after
// duplicate pairs and refused codes were dropped.
std::int32_t CommonUnitConvert::ConversionCount() const {
    std::int32_t count = 0;
    for (const std::shared_ptr<InnerMap>& inner : conversions_.Values())
        if (inner) count += inner->Count();
    return count;
}
