#include "CommonFiles/ui/settings/AdvancedConfigLaunchers.h"

#include "CommonFiles/settings/AInfoTargetFields.h"
#include "CommonFiles/ui/settings/CommonConfigAInfo.h"
#include "CommonFiles/ui/settings/CommonConfigAdvanced.h"
#include "CommonFiles/ui/settings/CommonConfigUnitConvert.h"

bool LaunchUnitConfig(QWidget* parent) {
    CommonConfigUnitConvert dialog(parent);
    return dialog.exec() == QDialog::Accepted;
}

bool LaunchAInfoConfig(QWidget* parent) {
    AInfoTargetFields fields;
    if (!fields.Load(parent)) return false;
    CommonConfigAInfo dialog(&fields.gatherer(), parent);
    dialog.exec();
    return true;
}

void WireAdvancedConfigLaunchers(CommonConfigAdvanced& window) {
    // Each of the two dialogs defines its own subtree before it loads, so their buttons are
    // enabled although start-up defines neither subtree.
    window.setUnitConfigLauncher([](QWidget* owner) { LaunchUnitConfig(owner); });
    window.setAInfoConfigLauncher([](QWidget* owner) { LaunchAInfoConfig(owner); });
}
