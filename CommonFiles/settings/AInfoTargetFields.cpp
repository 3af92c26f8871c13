/*
 * Opens the target's root connection, reads into gatherer_ the facilities of the collector whose
 * interface id the configuration holds and then their additional-info fields, and closes the
 * connection whether or not the read succeeded.
 */
#include "CommonFiles/settings/AInfoTargetFields.h"

#include "CommonFiles/collector/CommonAInfoFields.h"
#include "CommonFiles/config/AppConfig.h"
#include "CommonFiles/config/CollectorSettings.h"
#include "CommonFiles/foundation/AppGlobals.h"
#include "CommonFiles/foundation/QTXmsgBoxHandler.h"
#include "CommonFiles/settings/SettingsMessage.h"
#include "CommonFiles/target/TargetConnection.h"
#include "platform/ado/Connection.h"

#include <exception>

bool AInfoTargetFields::Load(QObject* owner) {
    ado::Connection root;
    QString error;
    bool managerFailed = false;
    if (!OpenTargetRoot(root, error, managerFailed, {TargetFeedback::Dialog, owner})) {
        ShowRootConnectionFailure(managerFailed, error);
        return false;
    }
    bool read = false;
    try {
        // QString::toInt gives 0 for a non-numeric id. The && skips the field read when the
        // facility read fails.
        read =
            gatherer_.ReadVeskDRAQ(ReadCollectorSettings(AppConfig()).interfaceId.trimmed().toInt(), root) &&
            CommonAInfoFields::Read(gatherer_);
    } catch (const std::exception&) {
        read = false;
    }
    root.Close();
    if (!read)
        AppMsgBox().QtxMsgBox(
            QStringLiteral("Failed to read Vesk DRAQ list of available additional info fields."),
            SettingsBox::Exclamation);
    // True even after a failed read, so the dialog still opens with whatever was gathered.
    return true;
}
