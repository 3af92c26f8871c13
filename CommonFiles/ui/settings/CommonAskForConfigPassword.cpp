/*
 * Asks for the current configuration password and closes only when it matches the stored one. OK
 * runs btnOK_Click, which first shows any refusal that SealedRefusal reports for the configuration
 * and then compares the typed text with the stored password. Either failure shows a box under the
 * ask-refused title and returns with the dialog still open. cancelPressed_ starts true and is
 * cleared only on an accepted OK, so every other way out reads as cancelled.
 */
#include "CommonFiles/ui/settings/CommonAskForConfigPassword.h"

#include "CommonFiles/config/AppConfig.h"
#include "CommonFiles/foundation/AppGlobals.h"
#include "CommonFiles/foundation/QTXmsgBoxHandler.h"
#include "CommonFiles/settings/ConfigPasswordCheck.h"
#include "CommonFiles/ui/settings/SettingsDialogSupport.h"
#include "ui_CommonAskForConfigPassword.h"
#include "platform/help/HelpTopics.h"

#include <QApplication>

CommonAskForConfigPassword::CommonAskForConfigPassword(QWidget* parent)
    : QDialog(parent), ui_(std::make_unique<Ui::CommonAskForConfigPassword>()) {
    ui_->setupUi(this);
    WirePasswordDialogButtons(
        *this, ui_->btnOK, ui_->btnCancel, ui_->btnHelpMe, [this] { btnOK_Click(); },
        QString::fromLatin1(HelpTopics::AskConfigPassword));
}

CommonAskForConfigPassword::~CommonAskForConfigPassword() = default;

void CommonAskForConfigPassword::btnOK_Click() {
    if (const QString sealed = ConfigPasswordCheck::SealedRefusal(AppConfig()); !sealed.isEmpty()) {
        AppMsgBox().QtxMsgBox(sealed, MsgBox::Exclamation,
                              QString::fromLatin1(ConfigPasswordCheck::AskRefusedTitle));
        return;
    }
    if (!ConfigPasswordCheck::CheckCurrent(ConfigPasswordCheck::StoredPassword(AppConfig()),
                                           ui_->pOld->text())) {
        AppMsgBox().QtxMsgBox(QString::fromLatin1(ConfigPasswordCheck::WrongCurrentPassword),
                              MsgBox::Exclamation, QString::fromLatin1(ConfigPasswordCheck::AskRefusedTitle));
        return;
    }
    // Cleared just before accept, so CancelPressed reads false only after both checks have passed.
    cancelPressed_ = false;
    accept();
}

void CommonAskForConfigPassword::reject() {
    // Set before the base reject, which Qt also reaches through Escape and the close button, so
    // each of these dismissals reports cancelled.
    cancelPressed_ = true;
    QDialog::reject();
}

// The result of exec is not used; the answer rests only on the dialog's cancel flag.
bool AskForConfigPasswordCancelled() {
    CommonAskForConfigPassword ask(QApplication::activeWindow());
    ask.exec();
    return ask.CancelPressed();
}
