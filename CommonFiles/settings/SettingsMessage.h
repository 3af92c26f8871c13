#pragma once

#include <QString>

// A message box a settings dialog owes the operator after an apply: the text, the title (empty:
// the program's own) and the box's buttons-and-icon code (0 OK, 48 OK with exclamation, ...).
struct SettingsMessage {
    QString text;
    QString title;
    int buttons = 0;

    bool operator==(const SettingsMessage& other) const = default;
};
