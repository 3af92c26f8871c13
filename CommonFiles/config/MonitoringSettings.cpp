/*
 * Defines, checks and reads the keys under OPTIONS\MONITORING. Refusal holds the one rule for what
 * each key may contain, and ReadMonitoringSettings applies it again, so a value that would be
 * refused falls back to its default even when it was written into the file by hand. DefineTree
 * takes its defaults from a default-constructed MonitoringSettings, so the member initialisers are
 * the only place where those defaults are written.
 */
#include "CommonFiles/config/MonitoringSettings.h"

#include "CommonFiles/config/ConfigurationKeys.h"
#include "CommonFiles/config/QTXConfiguration.h"

#include <QHostAddress>

namespace {

// The group may not be defined at all, and item throws for an undefined key; ItemExists avoids
// that.
QString itemOr(const QTXConfiguration& config, QLatin1String key, const QString& fallback) {
    return config.ItemExists(key) ? config.item(key) : fallback;
}

// The text is trimmed and parsed as decimal: " 8080 " passes, while "8080x" and "" fail. `out` is
// written even on failure.
bool wholeNumber(const QString& text, int min, int max, int& out) {
    bool ok = false;
    out = text.trimmed().toInt(&ok);
    return ok && out >= min && out <= max;
}

QString rangeRefusal(const QString& value, int min, int max) {
    return QStringLiteral("'%1' is not a whole number between %2 and %3.").arg(value).arg(min).arg(max);
}

} // namespace

void MonitoringSettings::DefineTree(QTXConfiguration& config) {
    // The default-constructed value supplies the defaults, so they match what
    // ReadMonitoringSettings falls back to.
    const MonitoringSettings d;
    config.DefineTree(Keys::MonitoringHttpPort, QString::number(d.httpPort));
    config.DefineTree(Keys::MonitoringHttpAddress, d.httpAddress);
    config.DefineTree(Keys::MonitoringFrozenAfter, QString::number(d.frozenAfterMinutes));
    // The journal default is written as text, because the enum itself has no text form.
    config.DefineTree(Keys::MonitoringSystemdJournal, QStringLiteral("AUTO"));
}

QString MonitoringSettings::Refusal(const QString& key, const QString& value) {
    // The key is normalised first, so the comparisons below match however the key was spelt.
    const QString k = QTXConfiguration::normalizedKey(key);
    int n = 0;
    if (k == Keys::MonitoringHttpPort)
        return wholeNumber(value, 0, 65535, n) ? QString() : rangeRefusal(value, 0, 65535);
    if (k == Keys::MonitoringFrozenAfter)
        return wholeNumber(value, 1, LongestMinutes, n) ? QString() : rangeRefusal(value, 1, LongestMinutes);
    if (k == Keys::MonitoringHttpAddress)
        return QHostAddress().setAddress(value.trimmed())
                   ? QString()
                   : QStringLiteral("'") + value +
                         QStringLiteral("' is not an IP address (127.0.0.1, ::1, 0.0.0.0).");
    if (k == Keys::MonitoringSystemdJournal) {
        const QString upper = value.trimmed().toUpper();
        return upper == QLatin1String("AUTO") || upper == QLatin1String("YES") || upper == QLatin1String("NO")
                   ? QString()
                   : QStringLiteral("the value must be AUTO, YES or NO.");
    }
    // Keys of other groups are not this function's concern, so it never refuses them.
    return QString();
}

MonitoringSettings ReadMonitoringSettings(const QTXConfiguration& config) {
    MonitoringSettings s;
    // A missing key gives an empty text, which Refusal rejects, so the default stays: "70000" or
    // no key at all both leave httpPort at 0.
    const QString port = itemOr(config, Keys::MonitoringHttpPort, QString());
    if (MonitoringSettings::Refusal(Keys::MonitoringHttpPort, port).isEmpty())
        s.httpPort = static_cast<std::uint16_t>(port.trimmed().toInt());
    const QString address = itemOr(config, Keys::MonitoringHttpAddress, QString());
    if (MonitoringSettings::Refusal(Keys::MonitoringHttpAddress, address).isEmpty())
        s.httpAddress = address.trimmed();
    const QString frozen = itemOr(config, Keys::MonitoringFrozenAfter, QString());
    if (MonitoringSettings::Refusal(Keys::MonitoringFrozenAfter, frozen).isEmpty())
        s.frozenAfterMinutes = frozen.trimmed().toInt();
    // Anything other than YES or NO, AUTO and invalid text included, leaves the default Auto.
    const QString journal = itemOr(config, Keys::MonitoringSystemdJournal, QString()).trimmed().toUpper();
    if (journal == QLatin1String("YES")) s.systemdJournal = MonitoringSettings::Journal::Yes;
    if (journal == QLatin1String("NO")) s.systemdJournal = MonitoringSettings::Journal::No;
    return s;
}
