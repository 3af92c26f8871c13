#pragma once

#include <QString>

class QWidget;

// Shows one of the settings dialogs by its class name (CommonConfigVeskDRAQ,
// CommonConfigCollector, CustomConfig, CommonTestSource), modal over `parent`; false for any
// other name.
bool ShowSettingsWindow(const QString& windowClass, QWidget* parent);
// True for the class names ShowSettingsWindow shows.
bool HasSettingsWindow(const QString& windowClass);
