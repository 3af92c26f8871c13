/*
 * Shared steps for the settings dialogs: message boxes through the application's message handler,
 * saving with a spoken result, help with a fallback notice, and toolbar preparation and key
 * lookup.
 */
#include "CommonFiles/ui/SettingsDialogSupport.h"

#include "CommonFiles/config/AppConfig.h"
#include "CommonFiles/foundation/AppGlobals.h"
#include "CommonFiles/foundation/QTXmsgBoxHandler.h"
#include "CommonFiles/ui/IconManager.h"
#include "platform/help/HelpTopic.h"

#include <QAction>
#include <QToolBar>

void ShowSettingsMessageBox(const SettingsMessage& message) {
    // An empty title uses the overload without a title, so the handler's default caption appears.
    if (message.title.isEmpty())
        AppMsgBox().QtxMsgBox(message.text, message.buttons);
    else
        AppMsgBox().QtxMsgBox(message.text, message.buttons, message.title);
}

ShowSettingsMessage SettingsMessageBoxes() {
    // Wraps the box as a callable for code that takes a ShowSettingsMessage.
    return [](const SettingsMessage& m) { ShowSettingsMessageBox(m); };
}

void SaveSettingsAndSay() {
    // Whatever makes SaveConfigurationIfChanged return false is reported as "Unable to save
    // configuration".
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
    // The notice appears only when ShowHelpTopic reports that it could not show the topic.
    if (!ShowHelpTopic(topic))
        ShowSettingsMessageBox({QStringLiteral("Unable to display help"), SettingsBox::Exclamation, {}});
}

void PrepareSettingsToolbar(QToolBar* toolbar) {
    // Icon text is copied from each action's text before initToolbar, as in the service window.
    for (QAction* a : toolbar->actions())
        a->setIconText(a->text());
    AppIcons().initToolbar(toolbar);
}

QString SettingsToolbarKey(const QAction* action) {
    // Lower-cased so callers compare against lower-case literals such as "close".
    return IconManager::ToolbarKeyOf(action).toLower();
}
