/*
 * Renders one SlotExplanation in two forms that follow the same sections in the same order:
 * header, settings, slot, readings, statistic, value and target, and then what an import would do
 * now. When the explanation carries an error, both forms stop after the facility~variable label
 * and the error text, and every later field is left out. Times go through when() and numbers
 * through num(), so the text and the JSON show the same figures.
 */
#include "CommonFiles/explain/ExplainFormat.h"

#include "CommonFiles/foundation/OleDate.h"
#include "CommonFiles/foundation/Variant.h"

#include <QJsonArray>

#include <algorithm>

namespace {

QString num(double d) {
    return Variant::numberText(d);
}

// Keeps the first 19 characters of OleDate::toIsoMs's text, so every time in both outputs has the
// same form and width.
QString when(double d) {
    return OleDate::toIsoMs(d).left(19);
}

QString errorName(SlotExplanation::Error e) {
    switch (e) {
    case SlotExplanation::Error::None:
        return {};
    case SlotExplanation::Error::BadVariable:
        return QStringLiteral("bad variable");
    case SlotExplanation::Error::UnknownFacility:
        return QStringLiteral("unknown facility");
    case SlotExplanation::Error::UnknownVariable:
        return QStringLiteral("unknown variable");
    case SlotExplanation::Error::NoSlot:
        return QStringLiteral("no slot");
    case SlotExplanation::Error::TargetUnreachable:
        return QStringLiteral("target unreachable");
    case SlotExplanation::Error::SourceUnreachable:
        return QStringLiteral("source unreachable");
    }
    // This is reached only for a value outside the listed enumerators, which then gets an empty
    // name, as None does.
    return {};
}

} // namespace

QString ExplainFormat::toText(const SlotExplanation& x) {
    QStringList out;
    const QString label = x.facility + QLatin1Char('~') + QString::number(x.varId);
    // An error explanation is a single line: the label, then the message.
    if (x.error != SlotExplanation::Error::None) return label + QStringLiteral(": ") + x.errorText;

    out << label + QStringLiteral("  ") + x.name + QStringLiteral(" (#") + QString::number(x.variableNumber) +
               QStringLiteral(")  facility ") + x.facilityName;
    out << QString();
    out << QStringLiteral("Settings (as the import reads them):");
    // Every setting name is padded to the longest name plus the colon and one space, so the values
    // line up in one column. For example, names of 4 and 10 characters give width 10, and each
    // padded label is 12 characters.
    qsizetype width = 0;
    for (const auto& s : x.settings)
        width = std::max(width, s.first.size());
    for (const auto& s : x.settings)
        out << QStringLiteral("  ") + (s.first + QLatin1Char(':')).leftJustified(width + 2) + s.second;
    out << QString();
    out << QStringLiteral("Slot:");
    out << QStringLiteral("  Asked for:       ") + when(x.requested);
    out << QStringLiteral("  Readings from:   ") + when(x.windowStart) + QStringLiteral(" (included)");
    out << QStringLiteral("  Readings before: ") + when(x.windowEnd);
    out << QStringLiteral("  Stamp:           ") + when(x.stamp) + QStringLiteral(" -> ") + x.table +
               QStringLiteral(" row of ") + when(x.storedStamp);
    out << QStringLiteral("  Lock date:       ") + when(x.lockDate);
    out << QString();
    // Counts the readings the statistic used, set against all readings in the window, for the
    // summary line.
    std::int32_t used = 0;
    for (const auto& r : x.readings)
        used += r.used ? 1 : 0;
    out << QStringLiteral("Readings: ") + QString::number(x.readings.size()) +
               QStringLiteral(" in the window, ") + QString::number(used) + QStringLiteral(" used");
    for (const auto& r : x.readings) {
        QString line =
            QStringLiteral("  ") + when(r.time) + QStringLiteral("  ") + r.value.rightJustified(14);
        // The filter column appears only for a filtered variable. A reading with no filter value
        // shows '-' so that the columns stay aligned.
        if (x.filtered)
            line += QStringLiteral("  filter ") +
                    (r.filterValue.isEmpty() ? QStringLiteral("-") : r.filterValue).rightJustified(8);
        out << line + QStringLiteral("  ") + r.fate;
    }
    out << QString();
    out << QStringLiteral("Statistic: ") + x.statistic;
    if (!x.statisticFailure.isEmpty()) out << QStringLiteral("  ") + x.statisticFailure;
    for (const auto& in : x.inputs)
        out << QStringLiteral("  ") + (in.first + QLatin1Char(':')).leftJustified(11) + num(in.second);
    // A text variable shows the statistic's text. A numeric one shows the value before scaling,
    // with the scaling and rounding on the lines below it.
    out << QStringLiteral("  Result:    ") + (x.hasValue
                                                  ? (x.textVariable ? x.statisticResult : num(x.unscaled))
                                                  : QStringLiteral("(null)"));
    if (x.hasValue && !x.textVariable) {
        out << QStringLiteral("  Scaled:    ") + num(x.unscaled) + QStringLiteral(" x ") +
                   num(x.scaleFactor) + QStringLiteral(" = ") +
                   (x.storable ? num(x.scaled) : QStringLiteral("(beyond the number range)"));
        // Rounding is shown only for a storable value. A decimalPlaces of 9999 is the setting that
        // means no rounding, and the settings list labels it the same way.
        if (x.storable)
            out << QStringLiteral("  Rounded:   ") + x.valueText +
                       (x.decimalPlaces == 9999 ? QStringLiteral(" (not rounded)")
                                                : QStringLiteral(" (") + QString::number(x.decimalPlaces) +
                                                      QStringLiteral(" decimal places)"));
    }
    out << QString();
    out << QStringLiteral("Target:");
    // Holds describes the row the target has at the slot's stored stamp, or says that there is
    // none.
    if (x.stored)
        out << QStringLiteral("  Holds:     ") + (x.textVariable ? x.storedText : num(x.storedValue)) +
                   QStringLiteral(" ") + x.units + QStringLiteral(", status ") +
                   QString::number(x.storedStatus) + QStringLiteral(", written by ") + x.storedAuditUser +
                   QStringLiteral(" at ") + when(x.storedAuditTime);
    else
        out << QStringLiteral("  Holds:     nothing for this slot");
    out << QStringLiteral("  Approval level of the variable: ") + QString::number(x.approvalLevel);
    out << QString();
    out << QStringLiteral("An import now: ") + x.outcomeText;
    return out.join(QLatin1Char('\n'));
}

QJsonObject ExplainFormat::toJson(const SlotExplanation& x) {
    // The facility and variable are present in every object, error or not, so a caller can match
    // each answer to its request.
    QJsonObject o{{"facility", x.facility}, {"variable", x.varId}};
    if (x.error != SlotExplanation::Error::None) {
        o.insert("error", errorName(x.error));
        o.insert("message", x.errorText);
        return o;
    }
    o.insert("facility_name", x.facilityName);
    o.insert("number", x.variableNumber);
    o.insert("name", x.name);
    o.insert("units", x.units);
    o.insert("var_type", x.varType);
    QJsonArray settings;
    for (const auto& s : x.settings)
        settings.append(QJsonObject{{"setting", s.first}, {"value", s.second}});
    o.insert("settings", settings);
    o.insert("slot", QJsonObject{{"requested", when(x.requested)},
                                 {"window_start", when(x.windowStart)},
                                 {"window_end", when(x.windowEnd)},
                                 {"stamp", when(x.stamp)},
                                 {"table", x.table},
                                 {"stored_stamp", when(x.storedStamp)},
                                 {"lock_date", when(x.lockDate)}});
    QJsonArray readings;
    for (const auto& r : x.readings) {
        QJsonObject reading{{"time", when(r.time)}, {"value", r.value}, {"used", r.used}, {"fate", r.fate}};
        // filter_value appears only for filtered variables, matching the text's filter column.
        if (x.filtered) reading.insert("filter_value", r.filterValue);
        readings.append(reading);
    }
    o.insert("readings", readings);
    QJsonObject inputs;
    // The inputs become one object keyed by input name.
    for (const auto& in : x.inputs)
        inputs.insert(in.first, in.second);
    QJsonObject statistic{{"name", x.statistic}, {"inputs", inputs}, {"used", x.usedCount}};
    // result is a JSON null when there is no value, where the text output shows "(null)".
    statistic.insert("result", x.hasValue
                                   ? (x.textVariable ? QJsonValue(x.statisticResult) : QJsonValue(x.unscaled))
                                   : QJsonValue());
    if (!x.statisticFailure.isEmpty()) statistic.insert("failure", x.statisticFailure);
    o.insert("statistic", statistic);
    // scale_factor and decimal_places are always given. scaled, number and text are added only
    // when a value exists and is storable.
    QJsonObject value{{"scale_factor", x.scaleFactor}, {"decimal_places", x.decimalPlaces}};
    if (x.hasValue && x.storable) {
        value.insert("scaled", x.scaled);
        value.insert("number", x.valueNumber);
        value.insert("text", x.valueText);
    }
    o.insert("value", value);
    // found is always present. The stored row's fields follow only when the target holds a row,
    // while approval_level is given either way.
    QJsonObject stored{{"found", x.stored}};
    if (x.stored) {
        stored.insert("value", x.textVariable ? QJsonValue(x.storedText) : QJsonValue(x.storedValue));
        stored.insert("status", x.storedStatus);
        stored.insert("audit_user", x.storedAuditUser);
        stored.insert("audit_time", when(x.storedAuditTime));
    }
    stored.insert("approval_level", x.approvalLevel);
    o.insert("target", stored);
    // outcome is OutcomeName's short name, and detail is the same sentence the text output ends
    // with.
    o.insert("import_now", QJsonObject{{"outcome", x.OutcomeName()}, {"detail", x.outcomeText}});
    return o;
}
