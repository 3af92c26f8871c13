#pragma once

#include "CommonFiles/settings/SettingsMessage.h"

#include <QObject>
#include <QString>
#include <QToolBar>

#include <functional>

class QAction;
class QDialog;
class QPushButton;

// What the settings dialogs share: their messages through AppMsgBox, the save and help buttons'
// outcome boxes, and their toolbars' pictures and key dispatch.

// Shows a settings rule's message box.
void ShowSettingsMessageBox(const SettingsMessage& message);
// The ShowSettingsMessage that shows each message at once.
ShowSettingsMessage SettingsMessageBoxes();

// The save button after a successful apply: saves the configuration when it changed and says
// "Saved successfully" or "Unable to save configuration".
void SaveSettingsAndSay();
// "Unable to apply settings".
void SayUnableToApply();
// Opens a help topic, or says "Unable to display help".
void ShowSettingsHelp(const QString& topic);

// The buttons most settings dialogs share: check applies (or says "Unable to apply settings"),
// save applies and then saves, help opens `helpTopic`, close hides the dialog. False for any other
// key, which the dialog handles itself.
bool SettingsToolbarClick(const QString& key, QDialog& dialog, const std::function<bool()>& apply,
                          const QString& helpTopic);

// The OK, Cancel and Help buttons of the two configuration-password dialogs: their pictures and the
// lock picture of the form, OK calls `ok`, Cancel rejects, Help opens `helpTopic`.
void WirePasswordDialogButtons(QDialog& dialog, QPushButton* ok, QPushButton* cancel, QPushButton* help,
                               const std::function<void()>& onOk, const QString& helpTopic);

// Pictures for a form's toolbar, with the captions under them kept whole.
void PrepareSettingsToolbar(QToolBar* toolbar);
// A toolbar button's key, lower-cased.
QString SettingsToolbarKey(const QAction* action);

// The toolbar prepared, and each click handed to dialog->toolbarClick with the button's key.
template <typename Dialog> void WireSettingsToolbar(QToolBar* toolbar, Dialog* dialog) {
    PrepareSettingsToolbar(toolbar);
    QObject::connect(toolbar, &QToolBar::actionTriggered, dialog,
                     [dialog](QAction* a) { dialog->toolbarClick(SettingsToolbarKey(a)); });
}
