#pragma once

#include <QString>

class QWidget;

// Shows "Advanced Configuration" (CommonConfigAdvanced) modal over `parent`; false for any other
// window class.
bool ShowAdvancedSettingsWindow(const QString& windowClass, QWidget* parent);
// True for the class names ShowAdvancedSettingsWindow shows.
bool HasAdvancedSettingsWindow(const QString& windowClass);
