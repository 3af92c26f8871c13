#pragma once

#include <QString>

class CommonConfigAdvanced;
class QWidget;

// Shows "Advanced Configuration" (CommonConfigAdvanced) modal over `parent`; false for any other
// window class.
bool ShowAdvancedSettingsWindow(const QString& windowClass, QWidget* parent);
// Gives the dialog's "Configure Conversion" and "Configure Additional Info" buttons their windows.
void WireAdvancedConfigLaunchers(CommonConfigAdvanced& window);
// True for the class names ShowAdvancedSettingsWindow shows.
bool HasAdvancedSettingsWindow(const QString& windowClass);
