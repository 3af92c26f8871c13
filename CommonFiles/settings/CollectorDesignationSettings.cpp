/*
 * Lists this product's collectors from the target's root database and keeps the index of the one
 * that the store's interface id names. Apply then writes the selected entry's id back. Each Load
 * rebuilds the list starting from the placeholder. selectConfigured runs after every read attempt,
 * so the selection only ever names a row that was actually appended.
 */
#include "CommonFiles/settings/CollectorDesignationSettings.h"

#include "CommonFiles/collector/CollectorQueries.h"
#include "CommonFiles/config/ConfigurationKeys.h"
#include "CommonFiles/config/QTXConfiguration.h"
#include "CommonFiles/foundation/ActivityLog.h"
#include "CommonFiles/foundation/AppError.h"
#include "CommonFiles/foundation/AppInfo.h"
#include "CommonFiles/foundation/Variant.h"
#include "CommonFiles/startup/CommonGlobals.h"
#include "CommonFiles/target/TargetConnection.h"

#include <cmath>
#include <exception>
#include <limits>

bool CollectorDesignationSettings::Load(const QTXConfiguration& config, const ShowSettingsMessage& show) {
    // Resetting first means a failed connection leaves only the placeholder, and it is the one
    // selected.
    entries = {{QString::fromLatin1(NotYetAssigned), 0, QString()}};
    selected = 0;
    CollectorQueries::ClosingConnection root;
    QString error;
    bool managerFailed = false;
    // managerFailed chooses the connection manager's own text over the plain error. The store is
    // not consulted on this path.
    if (!OpenTargetRoot(root.connection, error, managerFailed)) {
        if (managerFailed)
            show({ConnectionManagerFailureText(), SettingsBox::Exclamation, {}});
        else
            show({QStringLiteral("Error :\n") + error, SettingsBox::Exclamation,
                  QStringLiteral("Failed to connect to Vesk DRAQ")});
        return false;
    }
    try {
        // The product number is bound, as every value that reaches the target is.
        ado::Recordset rows = CollectorQueries::OpenBound(
            root.connection,
            QStringLiteral(
                "select interface_id, name, lu_version from g2_server where lu_id=? order by lower(name)"),
            {Variant(std::int32_t(AppInfo::ProductNumber))});
        // Each row keeps its lu_version with it for the version check in Apply.
        for (; !rows.Eof(); rows.MoveNext())
            entries.append({rows.Fields(QStringLiteral("name")).toText(),
                            rows.Fields(QStringLiteral("interface_id")).toInt32(),
                            rows.Fields(QStringLiteral("lu_version")).toText()});
    } catch (const AppError& e) {
        // Rows appended before the error are kept and can still be selected.
        show({QStringLiteral("Error :\n") + e.text(), SettingsBox::Exclamation,
              QStringLiteral("Failed to read the collectors from Vesk DRAQ")});
        selectConfigured(config);
        return false;
    } catch (const std::exception& e) {
        show({QStringLiteral("Error :\n") + QString::fromLocal8Bit(e.what()), SettingsBox::Exclamation,
              QStringLiteral("Failed to read the collectors from Vesk DRAQ")});
        selectConfigured(config);
        return false;
    }
    selectConfigured(config);
    return true;
}

// Example: a stored "12.5" rounds half to even to 12 and selects the entry with id 12. Text that
// is no number, or an id outside the 32-bit range, leaves the selection as it was.
void CollectorDesignationSettings::selectConfigured(const QTXConfiguration& config) {
    double id = 0;
    if (!Variant::parseNumber(config.item(Keys::InterfaceId), id)) return;
    id = Variant::roundHalfEven(id);
    if (std::abs(id) > std::numeric_limits<std::int32_t>::max()) return;
    for (int i = 0; i < entries.size(); ++i) {
        if (entries[i].id != static_cast<std::int32_t>(id)) continue;
        selected = i;
        return;
    }
}

void CollectorDesignationSettings::Apply(QTXConfiguration& config) {
    // An out-of-range index falls back to the placeholder, so 0 is stored.
    if (selected < 0 || selected >= entries.size()) selected = 0;
    const Entry& entry = entries[selected];
    config.setItem(Keys::InterfaceId, QString::number(entry.id));
    if (selected > 0) CheckInterfaceVersion(entry.version);
    AppendActivityLine(QString::fromLatin1(DesignatedLine) + entry.name);
}
