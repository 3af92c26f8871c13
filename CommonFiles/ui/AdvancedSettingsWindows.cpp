#include "CommonFiles/ui/AdvancedSettingsWindows.h"

#include "CommonFiles/ui/CommonConfigAdvanced.h"

bool ShowAdvancedSettingsWindow(const QString& windowClass, QWidget* parent) {
    if (!HasAdvancedSettingsWindow(windowClass)) return false;
    CommonConfigAdvanced window(parent);
    // The unit-conversion and additional-information dialogs are wired here through
    // setUnitConfigLauncher and setAInfoConfigLauncher; until then their buttons stay disabled.
    window.exec();
    return true;
}

bool HasAdvancedSettingsWindow(const QString& windowClass) {
    return windowClass == QLatin1String("CommonConfigAdvanced");
}
