#include "CommonFiles/ui/AdvancedSettingsWindows.h"

#include "CommonFiles/ui/AdvancedConfigLaunchers.h"
#include "CommonFiles/ui/CommonConfigAdvanced.h"

bool ShowAdvancedSettingsWindow(const QString& windowClass, QWidget* parent) {
    if (!HasAdvancedSettingsWindow(windowClass)) return false;
    CommonConfigAdvanced window(parent);
    WireAdvancedConfigLaunchers(window);
    window.exec();
    return true;
}

void WireAdvancedConfigLaunchers(CommonConfigAdvanced& window) {
    // Each of the two dialogs defines its own subtree before it loads, so their buttons are
    // enabled although start-up defines neither subtree.
    window.setUnitConfigLauncher([](QWidget* owner) { LaunchUnitConfig(owner); });
    window.setAInfoConfigLauncher([](QWidget* owner) { LaunchAInfoConfig(owner); });
}

bool HasAdvancedSettingsWindow(const QString& windowClass) {
    return windowClass == QLatin1String("CommonConfigAdvanced");
}
