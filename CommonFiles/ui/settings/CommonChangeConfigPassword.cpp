/*
 * Takes the current password and a new one typed twice, and accepts only when ConfigPasswordCheck
 * finds nothing to refuse. btnOK_Click first shows any refusal from SealedRefusal. It then passes
 * the stored password and all three entries to CheckChange, whose refusal text is shown under the
 * change-refused title while the dialog stays open. cancelPressed_ is cleared only on that
 * accepted path, and the caller reads newPassword only after such a close.
 */
#include "CommonFiles/ui/settings/CommonChangeConfigPassword.h"

#include "CommonFiles/config/AppConfig.h"
#include "CommonFiles/foundation/AppGlobals.h"
#include "CommonFiles/foundation/QTXmsgBoxHandler.h"
#include "CommonFiles/settings/ConfigPasswordCheck.h"
#include "CommonFiles/ui/settings/SettingsDialogSupport.h"
#include "ui_CommonChangeConfigPassword.h"
#include "platform/help/HelpTopics.h"

CommonChangeConfigPassword::CommonChangeConfigPassword(QWidget* parent)
    : QDialog(parent), ui_(std::make_unique<Ui::CommonChangeConfigPassword>()) {
    ui_->setupUi(this);
    WirePasswordDialogButtons(
        *this, ui_->btnOK, ui_->btnCancel, ui_->btnHelpMe, [this] { btnOK_Click(); },
        QString::fromLatin1(HelpTopics::ChangeConfigPassword));
}

CommonChangeConfigPassword::~CommonChangeConfigPassword() = default;

// Reads the first new-password box directly; the second box only takes part in CheckChange.
QString CommonChangeConfigPassword::newPassword() const {
    return ui_->pNew1->text();
}

void CommonChangeConfigPassword::btnOK_Click() {
    if (const QString sealed = ConfigPasswordCheck::SealedRefusal(AppConfig()); !sealed.isEmpty()) {
        AppMsgBox().QtxMsgBox(sealed, MsgBox::Exclamation,
                              QString::fromLatin1(ConfigPasswordCheck::ChangeRefusedTitle));
        return;
    }
    const std::optional<QString> refusal =
        ConfigPasswordCheck::CheckChange(ConfigPasswordCheck::StoredPassword(AppConfig()), ui_->pOld->text(),
                                         ui_->pNew1->text(), ui_->pnew2->text());
    // Any refusal text keeps the dialog open, so an accepted close means CheckChange returned
    // nothing.
    if (refusal) {
        AppMsgBox().QtxMsgBox(*refusal, MsgBox::Exclamation,
                              QString::fromLatin1(ConfigPasswordCheck::ChangeRefusedTitle));
        return;
    }
    // Cleared only after every check has passed, so CancelPressed is false only after a confirmed
    // change.
    cancelPressed_ = false;
    accept();
}

// Qt routes Escape and the close button through reject, so these also count as cancelled.
void CommonChangeConfigPassword::reject() {
    cancelPressed_ = true;
    QDialog::reject();
}
