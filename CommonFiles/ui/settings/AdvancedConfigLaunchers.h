#pragma once

class CommonConfigAdvanced;
class QWidget;

// The two dialogs the advanced options open from their "Configure Conversion" and "Configure
// Additional Info" buttons.

// Shows "Advanced Configuration : Unit Conversion" modally over parent; true when it was applied.
bool LaunchUnitConfig(QWidget* parent);

// Reads the target's additional-information fields (AInfoTargetFields, through the connection
// window) and shows "Advanced Configuration : Additional Info" modally over parent with them. A
// failed connection shows "Failed to connect to Vesk DRAQ" and no dialog; a failed read shows its
// message and then the dialog, whose target picker lists what was read. True when the dialog was
// shown.
bool LaunchAInfoConfig(QWidget* parent);

// Gives the dialog's "Configure Conversion" and "Configure Additional Info" buttons their windows.
void WireAdvancedConfigLaunchers(CommonConfigAdvanced& window);
