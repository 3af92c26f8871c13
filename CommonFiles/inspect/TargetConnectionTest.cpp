/*
 * Opens the target root with default feedback and closes it again on success. On failure,
 * managerFailed decides which message appears: the root-connection failure notice or a plain error
 * box with the error text.
 */
#include "CommonFiles/inspect/TargetConnectionTest.h"

#include "CommonFiles/foundation/AppGlobals.h"
#include "CommonFiles/foundation/QTXmsgBoxHandler.h"
#include "CommonFiles/settings/SettingsMessage.h"
#include "CommonFiles/target/TargetConnection.h"
#include "platform/ado/Connection.h"

bool TargetConnectionTest::Run() {
    ado::Connection cn;
    QString errorText;
    bool managerFailed = false;
    if (OpenTargetRoot(cn, errorText, managerFailed)) {
        try {
            cn.Close();
        } catch (...) {
            // The connection was good; a failing close changes nothing the operator asked about.
        }
        return true;
    }
    if (managerFailed)
        ShowRootConnectionFailure(true, errorText);
    else
        AppMsgBox().QtxMsgBox(QStringLiteral("Error :\r\n") + errorText, SettingsBox::Exclamation,
                              QStringLiteral("Failed to connect to Vesk DRAQ"));
    return false;
}
