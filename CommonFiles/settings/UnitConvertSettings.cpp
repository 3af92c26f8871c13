/*
 * Maps the unit conversion slots in the store to the dialog's grid rows and back. The factor key
 * has two meanings: the codes -1 and -2 choose a temperature algorithm, and any other text is a
 * multiplication factor. Load decodes this and Validate checks the multiplication factors. Apply
 * validates, confirms every key exists and only then writes, so a rejected apply leaves the store
 * untouched.
 */
#include "CommonFiles/settings/UnitConvertSettings.h"

#include "CommonFiles/config/ConfigurationKeys.h"
#include "CommonFiles/config/QTXConfiguration.h"
#include "CommonFiles/foundation/AppError.h"
#include "CommonFiles/foundation/Variant.h"
#include "CommonFiles/import/CommonUnitConvert.h"

namespace {

const QString TrueText = QStringLiteral("TRUE");
const QString FalseText = QStringLiteral("FALSE");
const QString FahrenheitToCelsiusCode = QStringLiteral("-1");
const QString CelsiusToFahrenheitCode = QStringLiteral("-2");

QString slotKey(int n, QLatin1String field) {
    return CommonUnitConvert::SlotKey(n, field);
}

// The factor as the grid shows it: a number as stored (trimmed), empty as empty, and a text that
// is no number as the 1 the converter reads it as.
QString shownFactor(const QString& stored) {
    // Example: " 2.5 " is shown as "2.5", "" stays empty, and "abc" is shown as 1.
    QString text = stored.trimmed();
    double value = 0;
    if (text.isEmpty() || Variant::parseNumber(text, value)) return text;
    return QStringLiteral("1");
}

} // namespace

QStringList UnitConvertSettings::AlgorithmNames() {
    return {QStringLiteral("Multiplication"), QStringLiteral("Degrees F to C"),
            QStringLiteral("Degrees C to F")};
}

void UnitConvertSettings::DefineTree(QTXConfiguration& config) {
    CommonUnitConvert(config).DefineTree();
}

bool UnitConvertSettings::Load(const QTXConfiguration& config) {
    try {
        enabled = config.item(Keys::UnitConvertEnabled) == TrueText;
        // Slots are numbered from 1 in the store, and rows from 0 in the array.
        for (int n = 1; n <= RowCount; ++n) {
            Row& row = rows[static_cast<size_t>(n - 1)];
            row.enabled = config.item(slotKey(n, Keys::UnitConvertSlotEnabled)) == TrueText;
            row.fromUnit = config.item(slotKey(n, Keys::UnitConvertSlotFromUnit));
            const QString factor = config.item(slotKey(n, Keys::UnitConvertSlotFactor));
            // The codes are compared exactly and untrimmed. " -1" is therefore no code: it becomes
            // a multiplication factor shown as "-1", which Validate then rejects.
            if (factor == FahrenheitToCelsiusCode) {
                row.algorithm = Algorithm::FahrenheitToCelsius;
                // A temperature row shows a factor of 1. Apply writes the code in its place, so
                // this 1 is never stored.
                row.factor = QStringLiteral("1");
            } else if (factor == CelsiusToFahrenheitCode) {
                row.algorithm = Algorithm::CelsiusToFahrenheit;
                row.factor = QStringLiteral("1");
            } else {
                row.algorithm = Algorithm::Multiplication;
                row.factor = shownFactor(factor);
            }
            row.toUnit = config.item(slotKey(n, Keys::UnitConvertSlotToUnit));
        }
    } catch (const AppError&) {
        return false;
    }
    return true;
}

QString UnitConvertSettings::Validate() const {
    for (int n = 1; n <= RowCount; ++n) {
        const Row& row = rows[static_cast<size_t>(n - 1)];
        // Temperature rows are not checked, because Apply ignores their factor.
        if (row.algorithm != Algorithm::Multiplication) continue;
        const QString factor = row.factor.trimmed();
        double value = 0;
        // An empty factor (the converter's 1) and 0 both pass. A value such as "-0.5" or "x" stops
        // the check here, and only this first failing row is reported, by its 1-based number.
        if (factor.isEmpty() || (Variant::parseNumber(factor, value) && value >= 0)) continue;
        return QStringLiteral(
                   "The factor of a Multiplication must be a number of 0 or more, or empty for 1.\n") +
               QStringLiteral("ROW ") + QString::number(n) + QStringLiteral("\n") +
               QStringLiteral("Correct the factor and try Apply again");
    }
    return {};
}

bool UnitConvertSettings::Apply(QTXConfiguration& config, QString& message) const {
    message = Validate();
    if (!message.isEmpty()) return false;
    const auto trueFalse = [](bool b) { return b ? TrueText : FalseText; };
    // Every key is checked first, so an undefined one leaves the store as it was.
    QStringList keys{Keys::UnitConvertEnabled};
    // Four keys per slot plus the master switch are checked before any write.
    for (int n = 1; n <= RowCount; ++n)
        for (QLatin1String field : {Keys::UnitConvertSlotEnabled, Keys::UnitConvertSlotFromUnit,
                                    Keys::UnitConvertSlotFactor, Keys::UnitConvertSlotToUnit})
            keys << slotKey(n, field);
    for (const QString& k : keys)
        if (!config.ItemExists(k)) return false;

    config.setItem(Keys::UnitConvertEnabled, trueFalse(enabled));
    for (int n = 1; n <= RowCount; ++n) {
        const Row& row = rows[static_cast<size_t>(n - 1)];
        config.setItem(slotKey(n, Keys::UnitConvertSlotEnabled), trueFalse(row.enabled));
        config.setItem(slotKey(n, Keys::UnitConvertSlotFromUnit), row.fromUnit.trimmed());
        QString factor;
        switch (row.algorithm) {
        case Algorithm::FahrenheitToCelsius:
            factor = FahrenheitToCelsiusCode;
            break;
        case Algorithm::CelsiusToFahrenheit:
            factor = CelsiusToFahrenheitCode;
            break;
        case Algorithm::Multiplication:
            // A multiplication factor is stored trimmed, so an empty one stays empty.
            factor = row.factor.trimmed();
            break;
        }
        config.setItem(slotKey(n, Keys::UnitConvertSlotFactor), factor);
        // The to unit is written as typed, without trimming.
        config.setItem(slotKey(n, Keys::UnitConvertSlotToUnit), row.toUnit);
    }
    return true;
}
