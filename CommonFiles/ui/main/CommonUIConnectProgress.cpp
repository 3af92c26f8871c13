#include "CommonFiles/ui/main/CommonUIConnectProgress.h"

#include "CommonFiles/ui/shared/IconManager.h"
#include "ui_CommonUIConnectProgress.h"

#include <QEvent>

CommonUIConnectProgress::CommonUIConnectProgress(QWidget* parent)
    : QDialog(parent), ui_(std::make_unique<Ui::CommonUIConnectProgress>()) {
    ui_->setupUi(this);
    ui_->imgConnect->setPixmap(
        AppIcons().picture(IconManager::ImageIndexOf(QStringLiteral("CONNECT"))).pixmap(32, 32));
    AppIcons().InitForm(this, QStringLiteral("vdraq"));
}

CommonUIConnectProgress::~CommonUIConnectProgress() = default;

bool CommonUIConnectProgress::event(QEvent* e) {
    // Activation as well as showing: a window platform without focus (offscreen, a bare X server)
    // may never activate a window, and the connection must still be attempted.
    if (e->type() == QEvent::WindowActivate || e->type() == QEvent::Show) {
        if (ShowOnActivate && !activated_) {
            activated_ = true;
            // After the window has painted, not inside the show.
            QMetaObject::invokeMethod(
                this, [this] { Form_Activate(); }, Qt::QueuedConnection);
        }
    }
    return QDialog::event(e);
}

void CommonUIConnectProgress::Form_Activate() {
    if (InCnn && opener) {
        AttemptConnect = opener(*InCnn, ResErrorMessage);
    } else {
        AttemptConnect = false;
        ResErrorMessage = QStringLiteral("0 - No connection to open");
    }
    done(AttemptConnect ? QDialog::Accepted : QDialog::Rejected);
}
