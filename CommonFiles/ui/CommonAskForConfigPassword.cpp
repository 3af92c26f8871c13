/*
 * Asks the operator for the current configuration password before a protected step goes ahead. OK
 * checks the typed text against the stored password through ConfigPasswordCheck; on a mismatch it
 * shows a warning and keeps the dialog open, and on a match it clears the cancel flag and accepts.
 * Every other way out goes through the reject override, which sets the flag.
 * AskForConfigPasswordCancelled runs the dialog modally over the active window and returns that
 * flag, so callers go ahead only when it returns false.
 */
#include "CommonFiles/ui/CommonAskForConfigPassword.h"

#include "CommonFiles/config/AppConfig.h"
#include "CommonFiles/foundation/AppGlobals.h"
#include "CommonFiles/foundation/QTXmsgBoxHandler.h"
#include "CommonFiles/settings/ConfigPasswordCheck.h"
#include "CommonFiles/ui/IconManager.h"
#include "platform/help/HelpTopic.h"
#include "ui_CommonAskForConfigPassword.h"

#include <QApplication>

namespace {
// Passed as the buttons-and-icon argument of the wrong-password box.
constexpr int OkExclamation = 48;
}

CommonAskForConfigPassword::CommonAskForConfigPassword(QWidget* parent)
    : QDialog(parent), ui_(std::make_unique<Ui::CommonAskForConfigPassword>()) {
    ui_->setupUi(this);
    AppIcons().initCtlUniButtonImageXP(ui_->btnOK, QStringLiteral("ok"));
    AppIcons().initCtlUniButtonImageXP(ui_->btnCancel, QStringLiteral("cancel"));
    AppIcons().initCtlUniButtonImageXP(ui_->btnHelpMe, QStringLiteral("help"));
    AppIcons().InitForm(this, QStringLiteral("lock"));
    connect(ui_->btnOK, &QPushButton::clicked, this, [this] { btnOK_Click(); });
    connect(ui_->btnCancel, &QPushButton::clicked, this, [this] { reject(); });
    connect(ui_->btnHelpMe, &QPushButton::clicked, this, [] { ShowHelpTopic(QStringLiteral("12056")); });
}

CommonAskForConfigPassword::~CommonAskForConfigPassword() = default;

void CommonAskForConfigPassword::btnOK_Click() {
    // A wrong password returns without accepting, so the dialog stays up for another try.
    if (!ConfigPasswordCheck::CheckCurrent(ConfigPasswordCheck::StoredPassword(AppConfig()),
                                           ui_->pOld->text())) {
        AppMsgBox().QtxMsgBox(QString::fromLatin1(ConfigPasswordCheck::WrongCurrentPassword), OkExclamation,
                              QString::fromLatin1(ConfigPasswordCheck::AskRefusedTitle));
        return;
    }
    // Cleared just before accept so that exec returns with the flag saying the password was
    // confirmed.
    cancelPressed_ = false;
    accept();
}

// The Cancel button, Escape and the window's close button all end here, so every exit except a
// correct OK leaves the flag set.
void CommonAskForConfigPassword::reject() {
    cancelPressed_ = true;
    QDialog::reject();
}

bool AskForConfigPasswordCancelled() {
    // The dialog lives on the stack: exec blocks until it closes, and the flag is read before it
    // is destroyed.
    CommonAskForConfigPassword ask(QApplication::activeWindow());
    ask.exec();
    return ask.CancelPressed();
}
