#pragma once

#include "CommonFiles/foundation/QTXmsgBoxHandler.h"

#include <QList>
#include <QString>

#include <functional>

// A message box a settings rule asks for, as the dialog hands it to AppMsgBox().QtxMsgBox: the
// text, the button and icon code, and the title (empty: the application's).
struct SettingsMessage {
    QString text;
    int buttons = 0;
    QString title;

    bool operator==(const SettingsMessage& other) const {
        return text == other.text && buttons == other.buttons && title == other.title;
    }
};

// Where a rule sends its messages the moment they arise: a dialog shows each at once, so a
// message and a connection window come up in the order the operator expects; a test collects them.
using ShowSettingsMessage = std::function<void(const SettingsMessage&)>;

// The codes the settings dialogs use: the message box's own.
namespace SettingsBox = MsgBox;
