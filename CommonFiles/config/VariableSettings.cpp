/*
 * Maps the numbered TARGET\VARIABLES entries to per-variable settings. EntryKey builds an entry's
 * key, DefineTree registers defaults for all EntryCount entries, Refusal checks a value before it
 * is stored, and ReadVariableSettings walks the entries in order, using ParseName and Refusal, to
 * build a lookup keyed by NameOf. NameOf and ParseName agree on the upper-case FACILITY~ID form,
 * so a name read back matches the key it is stored under.
 */
#include "CommonFiles/config/VariableSettings.h"

#include "CommonFiles/config/ConfigurationKeys.h"
#include "CommonFiles/config/QTXConfiguration.h"

#include <QRegularExpression>

namespace {

// TARGET\VARIABLES\VARIABLE<n>\<field>, n without leading zeros.
const QRegularExpression& entryPattern() {
    // The static local is compiled once, on first use. The doubled backslashes in the C++ literal
    // reach the regex as escaped backslashes, so the key separators match literally.
    static const QRegularExpression pattern(
        QStringLiteral("^TARGET\\\\VARIABLES\\\\VARIABLE([1-9][0-9]*)\\\\(.+)$"));
    return pattern;
}

} // namespace

QString VariableSettings::EntryKey(int n, const QString& field) {
    return Keys::VariableEntry + QString::number(n) + QLatin1Char('\\') + field;
}

QString VariableSettings::NameOf(const QString& facility, std::int32_t id) {
    return facility.toUpper() + QLatin1Char('~') + QString::number(id);
}

void VariableSettings::DefineTree(QTXConfiguration& config) {
    for (int n = 1; n <= EntryCount; ++n) {
        config.DefineTree(EntryKey(n, Keys::VariableName), QString());
        config.DefineTree(EntryKey(n, Keys::VariableUnchangedMinutes), QStringLiteral("0"));
    }
}

bool VariableSettings::ParseName(const QString& text, QString& facility, std::int32_t& id) {
    const QString item = text.trimmed();
    const qsizetype tilde = item.lastIndexOf(QLatin1Char('~'));
    // tilde <= 0 rejects a text with no '~' (-1) and one that starts with it, which would leave an
    // empty facility. Because lastIndexOf is used, a facility may itself hold '~': "a~b~7" gives
    // facility "A~B" and id 7.
    if (tilde <= 0) return false;
    bool ok = false;
    id = item.mid(tilde + 1).trimmed().toInt(&ok);
    facility = item.left(tilde).trimmed().toUpper();
    return ok && id >= 0 && !facility.isEmpty();
}

QString VariableSettings::Refusal(const QString& key, const QString& value) {
    const QRegularExpressionMatch m = entryPattern().match(QTXConfiguration::normalizedKey(key));
    if (!m.hasMatch()) return QString();
    // An entry numbered above EntryCount is none of the defined entries, so this check refuses
    // nothing for it.
    if (m.captured(1).toInt() > EntryCount) return QString();
    const QString field = m.captured(2);
    if (field == Keys::VariableName) {
        QString facility;
        std::int32_t id = 0;
        return value.trimmed().isEmpty() || ParseName(value, facility, id)
                   ? QString()
                   : QStringLiteral("'") + value + QStringLiteral("' names no variable: write FACILITY~ID.");
    }
    if (field == Keys::VariableUnchangedMinutes) {
        bool ok = false;
        const int n = value.trimmed().toInt(&ok);
        return ok && n >= 0 && n <= LongestMinutes
                   ? QString()
                   : QStringLiteral("'%1' is not a whole number of minutes between 0 (off) and %2.")
                         .arg(value)
                         .arg(LongestMinutes);
    }
    return QString();
}

QHash<QString, VariableSettings> ReadVariableSettings(const QTXConfiguration& config) {
    QHash<QString, VariableSettings> out;
    for (int n = 1; n <= VariableSettings::EntryCount; ++n) {
        const QString nameKey = VariableSettings::EntryKey(n, Keys::VariableName);
        const QString minutesKey = VariableSettings::EntryKey(n, Keys::VariableUnchangedMinutes);
        // Reading stops at the first entry whose name key is missing, so entries after a gap are
        // never read. A name that does not parse only skips its own entry.
        if (!config.ItemExists(nameKey)) break;
        VariableSettings v;
        if (!VariableSettings::ParseName(config.item(nameKey), v.facility, v.id)) continue;
        const QString minutes = config.ItemExists(minutesKey) ? config.item(minutesKey) : QString();
        // The minutes go through Refusal so that reading keeps the same 0..LongestMinutes bound as
        // storing does. An absent or refused value leaves the default 0.
        if (VariableSettings::Refusal(minutesKey, minutes).isEmpty())
            v.unchangedMinutes = minutes.trimmed().toInt();
        const QString name = VariableSettings::NameOf(v.facility, v.id);
        if (!out.contains(name)) out.insert(name, v);
    }
    return out;
}
