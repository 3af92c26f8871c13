/*
 * Gives ConnectToTarget its connection windows as CommonUIConnectProgress dialogs. connectModal
 * builds a fresh stack dialog for each attempt and reads its outcome after exec returns. The
 * notice is one modeless dialog held in notice_ from showNotice until hideNotice.
 */
#include "CommonFiles/ui/main/ConnectProgressWindows.h"

#include "CommonFiles/ui/main/CommonUIConnectProgress.h"

#include <QCoreApplication>
#include <QWidget>

namespace {

QWidget* ownerWidget(QObject* owner) {
    if (auto* w = qobject_cast<QWidget*>(owner)) return w->window();
    return nullptr;
}

} // namespace

ConnectProgressWindows::ConnectProgressWindows() = default;
ConnectProgressWindows::~ConnectProgressWindows() = default;

bool ConnectProgressWindows::connectModal(ado::Connection& cn, const Opener& open, QString& errorText,
                                          QObject* owner) {
    CommonUIConnectProgress window(ownerWidget(owner));
    window.InCnn = &cn;
    window.opener = open;
    // Without ShowOnActivate the dialog never calls the opener and exec would not return by
    // itself.
    window.ShowOnActivate = true;
    window.setModal(true);
    window.exec();
    errorText = window.ResErrorMessage;
    return window.AttemptConnect;
}

void ConnectProgressWindows::showNotice(QObject* owner) {
    notice_ = std::make_unique<CommonUIConnectProgress>(ownerWidget(owner));
    notice_->setModal(false);
    notice_->show();
    // One pass of events lets the notice paint before the caller's blocking work starts.
    QCoreApplication::processEvents();
}

void ConnectProgressWindows::hideNotice() {
    if (!notice_) return;
    notice_->hide();
    notice_.reset();
}

void InstallConnectProgressWindows() {
    // Static, so the pointer given to InstallConnectWindow stays valid for the whole process.
    static ConnectProgressWindows windows;
    InstallConnectWindow(&windows);
}
