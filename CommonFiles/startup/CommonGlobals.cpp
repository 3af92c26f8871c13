/*
 * Checks that the collector configured for this program points at the same interface version as
 * the running release. ValidateCollectorVersion opens the root database, reads the version stored
 * for the configured interface id, and hands it to CheckInterfaceVersion. That function compares
 * it with ProgramVersion, logs a mismatch and shows a warning box that links a help topic. The
 * check only warns: a failed connection, a missing row or a read error ends it without stopping
 * anything.
 */
#include "CommonFiles/startup/CommonGlobals.h"

#include "CommonFiles/collector/CollectorQueries.h"
#include "CommonFiles/collector/CommonLastRun.h"
#include "CommonFiles/collector/CommonVarGatherer.h"
#include "CommonFiles/config/AppConfig.h"
#include "CommonFiles/config/CollectorSettings.h"
#include "CommonFiles/config/CommonAINFOnavigator.h"
#include "CommonFiles/config/QTXConfiguration.h"
#include "CommonFiles/foundation/ActivityLog.h"
#include "CommonFiles/foundation/AppError.h"
#include "CommonFiles/foundation/AppGlobals.h"
#include "CommonFiles/foundation/AppInfo.h"
#include "CommonFiles/foundation/OleDate.h"
#include "CommonFiles/foundation/QTXLoggerTXT.h"
#include "CommonFiles/foundation/QTXmsgBoxHandler.h"
#include "CommonFiles/foundation/TimeUtils.h"
#include "CommonFiles/foundation/Variant.h"
#include "CommonFiles/import/CommonImport.h"
#include "CommonFiles/startup/ProgramEntryPoint.h"
#include "CommonFiles/target/TargetConnection.h"
#include "platform/ado/Connection.h"
#include "platform/help/HelpTopics.h"

#include <exception>

namespace {

CollectorSettings settings() {
    return ReadCollectorSettings(AppConfig());
}

void report(const QString& text, int level = 0) {
    LogActivity(text, level);
}

} // namespace

QString ProgramVersion() {
    return QString::number(AppInfo::VersionMajor) + QLatin1Char('.') +
           QString::number(AppInfo::VersionMinor) + QLatin1Char('.') +
           QString::number(AppInfo::VersionRevision);
}

void ValidateCollectorVersion() {
    CollectorQueries::ClosingConnection root;
    // When the root connection cannot open, no check is made and nothing is shown.
    if (!OpenRootConnection(root.connection)) return;
    try {
        const QString idText = settings().interfaceId;
        // An interface id whose numeric value is 0 means no collector to check, so the check ends
        // here.
        if (Variant(idText).toDouble() == 0) return;
        // The id is bound rather than pasted, so a hand-edited setting cannot change the statement.
        ado::Recordset rs = CollectorQueries::OpenBound(
            root.connection, QStringLiteral("select lu_version from g2_server where interface_id=?"),
            {Variant(Variant(idText).toInt32())});
        // When there is no row for the id, or its version is null, the check ends without a
        // warning.
        if (!rs.Eof()) {
            const Variant version = rs.Fields(0);
            if (version.isNull()) return;
            CheckInterfaceVersion(version.toText());
        }
    } catch (const std::exception&) {
        // The check is advisory: an unreadable version never stops an import.
    }
}

void CheckInterfaceVersion(const QString& version) {
    const QString program = ProgramVersion();
    // An empty version counts as a match. Otherwise the texts must be equal, so a stored "3.2"
    // differs from a running "3.2.0" and warns.
    if (version.isEmpty() || version == program) return;
    const QString message =
        QStringLiteral("The collector that you selected links to a different version (") + version +
        QStringLiteral(")  of the interface than the inteface that is current running (") + program +
        QStringLiteral(")");
    // The warning is logged before the modal box opens, so the log holds it however long the box
    // stays up.
    report(QStringLiteral("Warning : ") + message);
    // The help topic's id is held as text and parsed with toInt, which gives 0 for a text that is
    // no number.
    AppMsgBox().QtxMsgBox(
        Variant(QStringLiteral("Warning :\n") + message +
                QStringLiteral("\nYou need to update your g2_server_lu file or link the collector "
                               "to the correct version in Vesk DRAQ client.")),
        MsgBox::OkOnly | MsgBox::Exclamation | MsgBox::HelpButton,
        QStringLiteral("Version Validation Failed"), AppHelpFile(),
        QByteArray(HelpTopics::VersionValidation).toInt());
}
