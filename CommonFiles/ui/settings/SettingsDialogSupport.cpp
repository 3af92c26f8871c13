/*
 * Helpers shared by the settings dialogs. Message boxes go through AppMsgBox. SettingsToolbarClick
 * maps the common toolbar keys onto a dialog's own apply function, saving only after an apply
 * succeeds. The remaining helpers set up pictures and wiring for toolbars and for the password
 * dialogs' buttons.
 */
#include "CommonFiles/ui/settings/SettingsDialogSupport.h"

#include "CommonFiles/config/AppConfig.h"
#include "CommonFiles/foundation/AppGlobals.h"
#include "CommonFiles/foundation/QTXmsgBoxHandler.h"
#include "CommonFiles/ui/help/CommonHelpWindow.h"
#include "CommonFiles/ui/shared/IconManager.h"
#include "platform/help/HelpTopic.h"

#include <QAction>
#include <QDialog>
#include <QKeySequence>
#include <QPushButton>
#include <QToolBar>

void ShowSettingsMessageBox(const SettingsMessage& message) {
    // An empty title selects the AppMsgBox overload without a title argument, so that box keeps
    // its default caption.
    if (message.title.isEmpty())
        AppMsgBox().QtxMsgBox(message.text, message.buttons);
    else
        AppMsgBox().QtxMsgBox(message.text, message.buttons, message.title);
}

ShowSettingsMessage SettingsMessageBoxes() {
    // The lambda captures nothing, so the returned function can be stored and called later.
    return [](const SettingsMessage& m) { ShowSettingsMessageBox(m); };
}

void SaveSettingsAndSay() {
    // The configuration is saved only when it changed; a false result gives the failure box.
    if (SaveConfigurationIfChanged())
        ShowSettingsMessageBox({QStringLiteral("Saved successfully"), SettingsBox::Information, {}});
    else
        ShowSettingsMessageBox(
            {QStringLiteral("Unable to save configuration"), SettingsBox::Exclamation, {}});
}

void SayUnableToApply() {
    ShowSettingsMessageBox({QStringLiteral("Unable to apply settings"), SettingsBox::Exclamation, {}});
}

void ShowSettingsHelp(const QString& topic) {
    DisplayHelpTopic(topic);
}

bool SettingsToolbarClick(const QString& key, QDialog& dialog, const std::function<bool()>& apply,
                          const QString& helpTopic) {
    const QString k = key.toLower();
    if (k == QLatin1String("check")) {
        // check keeps the dialog open whichever way the apply goes.
        if (!apply()) SayUnableToApply();
    } else if (k == QLatin1String("save")) {
        // save never writes the configuration after a failed apply.
        if (apply())
            SaveSettingsAndSay();
        else
            SayUnableToApply();
    } else if (k == QLatin1String("help")) {
        ShowSettingsHelp(helpTopic);
    } else if (k == QLatin1String("close")) {
        dialog.hide();
        dialog.reject();
    } else {
        // Returning false lets a caller handle a key of its own, such as "connect".
        return false;
    }
    return true;
}

void WirePasswordDialogButtons(QDialog& dialog, QPushButton* ok, QPushButton* cancel, QPushButton* help,
                               const std::function<void()>& onOk, const QString& helpTopic) {
    AppIcons().initCtlUniButtonImageXP(ok, QStringLiteral("ok"));
    AppIcons().initCtlUniButtonImageXP(cancel, QStringLiteral("cancel"));
    AppIcons().initCtlUniButtonImageXP(help, QStringLiteral("help"));
    AppIcons().InitForm(&dialog, QStringLiteral("lock"));
    // Each connection uses the dialog as its context, so it is dropped when the dialog is
    // destroyed.
    QObject::connect(ok, &QPushButton::clicked, &dialog, onOk);
    QObject::connect(cancel, &QPushButton::clicked, &dialog, [&dialog] { dialog.reject(); });
    QObject::connect(help, &QPushButton::clicked, &dialog, [helpTopic] { ShowSettingsHelp(helpTopic); });
    // F1 reaches help from the keyboard as well as by clicking.
    help->setShortcut(QKeySequence(Qt::Key_F1));
}

void PrepareSettingsToolbar(QToolBar* toolbar) {
    for (QAction* a : toolbar->actions())
        a->setIconText(a->text());
    // Pictures are assigned after the icon texts are set, once per action present at this point.
    AppIcons().initToolbar(toolbar);
}

QString SettingsToolbarKey(const QAction* action) {
    // The lower-case key matches the literals that SettingsToolbarClick compares against.
    return IconManager::ToolbarKeyOf(action).toLower();
}
