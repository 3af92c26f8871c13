#include "CommonFiles/ui/AdvancedConfigLaunchers.h"

#include "CommonFiles/collector/CommonAInfoFields.h"
#include "CommonFiles/collector/CommonVarGatherer.h"
#include "CommonFiles/config/AppConfig.h"
#include "CommonFiles/config/CollectorSettings.h"
#include "CommonFiles/foundation/AppGlobals.h"
#include "CommonFiles/foundation/QTXmsgBoxHandler.h"
#include "CommonFiles/target/ConnectionManager.h"
#include "CommonFiles/target/TargetConnection.h"
#include "CommonFiles/ui/CommonConfigAInfo.h"
#include "CommonFiles/ui/CommonConfigUnitConvert.h"
#include "platform/ado/Connection.h"

#include <exception>

namespace {
constexpr int vbExclamation = 48;
}

bool LaunchUnitConfig(QWidget* parent) {
    CommonConfigUnitConvert dialog(parent);
    return dialog.exec() == QDialog::Accepted;
}

bool LaunchAInfoConfig(QWidget* parent) {
    ConnectionManager manager;
    if (!InitTargetConnectionManager(manager)) {
        AppMsgBox().QtxMsgBox(QStringLiteral("Unable to init Vesk DRAQ Connection Manager"), vbExclamation);
        return false;
    }
    ado::Connection root;
    manager.ConfigCnn4QTXROOT(root);
    QString error;
    if (!ConnectToTarget(root, error, true, parent)) {
        AppMsgBox().QtxMsgBox(QStringLiteral("Error :\n") + error, vbExclamation,
                              QStringLiteral("Failed to connect to Vesk DRAQ"));
        return false;
    }
    CommonVarGatherer gatherer;
    bool read = false;
    try {
        read =
            gatherer.ReadVeskDRAQ(ReadCollectorSettings(AppConfig()).interfaceId.trimmed().toInt(), root) &&
            CommonAInfoFields::Read(gatherer);
    } catch (const std::exception&) {
        read = false;
    }
    root.Close();
    if (!read)
        AppMsgBox().QtxMsgBox(
            QStringLiteral("Failed to read Vesk DRAQ list of available additional info fields."),
            vbExclamation);
    CommonConfigAInfo dialog(&gatherer, parent);
    dialog.exec();
    return true;
}
