#include "CommonFiles/inspect/TargetConnectionTest.h"

#include "CommonFiles/target/TargetConnection.h"
#include "platform/ado/Connection.h"

std::optional<SettingsMessage> TargetConnectionTest::Run() {
    ado::Connection cn;
    QString errorText;
    bool managerFailed = false;
    if (OpenTargetRoot(cn, errorText, managerFailed)) {
        try {
            cn.Close();
        } catch (...) {
            // The connection was good; a failing close changes nothing the operator asked about.
        }
        return std::nullopt;
    }
    if (managerFailed)
        return SettingsMessage{QStringLiteral("Unable to init Vesk DRAQ Connection Manager"),
                               SettingsBox::Exclamation, QString()};
    return SettingsMessage{QStringLiteral("Error :\r\n") + errorText, SettingsBox::Exclamation,
                           QStringLiteral("Failed to connect to Vesk DRAQ")};
}
