/*
 * Asks for the target super user's credentials and checks them with SuperUserCheck on Con when OK
 * is pressed. Only a passed check accepts the dialog and clears the cancel flag. An empty field, a
 * refusal or a failure each keep the dialog open for another try. Every other way out, Escape and
 * the close button included, goes through reject and sets the flag.
 */
#include "CommonFiles/ui/import/CommonUISuperUserLogin.h"

#include "CommonFiles/foundation/AppGlobals.h"
#include "CommonFiles/foundation/QTXmsgBoxHandler.h"
#include "CommonFiles/foundation/Variant.h"
#include "CommonFiles/importchoices/SuperUserCheck.h"
#include "CommonFiles/ui/shared/IconManager.h"
#include "CommonFiles/ui/help/CommonHelpWindow.h"
#include "platform/help/HelpTopic.h"
#include "platform/help/HelpTopics.h"
#include "ui_CommonUISuperUserLogin.h"

#include <QKeySequence>
#include <QMessageBox>

CommonUISuperUserLogin::CommonUISuperUserLogin(QWidget* parent)
    : QDialog(parent), ui_(std::make_unique<Ui::CommonUISuperUserLogin>()) {
    ui_->setupUi(this);
    AppIcons().initCtlUniButtonImageXP(ui_->btnOK, QStringLiteral("ok"));
    AppIcons().initCtlUniButtonImageXP(ui_->btnCancel, QStringLiteral("cancel"));
    AppIcons().initCtlUniButtonImageXP(ui_->btnHelpMe, QStringLiteral("help"));
    AppIcons().InitForm(this, QStringLiteral("lock"));
    // Default warning: a plain warning box with an empty title, over the dialog.
    plainWarning = [](QWidget* owner, const QString& text) { QMessageBox::warning(owner, QString(), text); };
    connect(ui_->btnOK, &QPushButton::clicked, this, [this] { btnOK_Click(); });
    connect(ui_->btnCancel, &QPushButton::clicked, this, [this] { reject(); });
    connect(ui_->btnHelpMe, &QPushButton::clicked, this,
            [] { DisplayHelpTopic(QString::fromLatin1(HelpTopics::SuperUserLogin)); });
    // F1 presses Help.
    ui_->btnHelpMe->setShortcut(QKeySequence(Qt::Key_F1));
}

CommonUISuperUserLogin::~CommonUISuperUserLogin() = default;

QString CommonUISuperUserLogin::userName() const {
    return ui_->txtUserName->text();
}

void CommonUISuperUserLogin::btnOK_Click() {
    // With no connection set, OK does nothing and the dialog stays open.
    if (!Con) return;
    const SuperUserCheck::Result r =
        SuperUserCheck::Check(*Con, ui_->txtUserName->text(), ui_->txtPassword->text());
    switch (r.outcome) {
    case SuperUserCheck::Outcome::Passed:
        cancelPressed_ = false;
        accept();
        return;
    case SuperUserCheck::Outcome::EmptyField:
        if (plainWarning) plainWarning(this, r.message);
        return;
    case SuperUserCheck::Outcome::Refused:
        // A refusal goes to the application's message box, not to plainWarning, so replacing
        // plainWarning does not catch it.
        AppMsgBox().QtxMsgBox(Variant(r.message), MsgBox::Exclamation);
        return;
    // Nothing is shown here; the dialog simply stays open.
    case SuperUserCheck::Outcome::Failed:
        return;
    }
}

void CommonUISuperUserLogin::reject() {
    // Cancel, Escape and the window's close button: no credentials.
    cancelPressed_ = true;
    QDialog::reject();
}
