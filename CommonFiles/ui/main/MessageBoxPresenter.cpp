/*
 * Maps QTXmsgBoxHandler's numeric buttons code onto a QMessageBox. The ButtonSetMask bits pick the
 * buttons, the IconMask bits the icon, and the default-button flags an index into that button set.
 * The Help flag adds a button wired to the help handler. show runs the box modally and turns the
 * clicked standard button back into the handler's answer code. buildBox stays separate so a box
 * can be examined without being shown.
 */
#include "CommonFiles/ui/main/MessageBoxPresenter.h"

#include "CommonFiles/foundation/AppInfo.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

#include <array>
#include <vector>

namespace {

std::vector<QMessageBox::StandardButton> buttonSet(int buttons) {
    // Only the ButtonSetMask bits count; an unrecognised set falls back to a lone OK.
    switch (buttons & MsgBox::ButtonSetMask) {
    case MsgBox::OkCancel:
        return {QMessageBox::Ok, QMessageBox::Cancel};
    case MsgBox::AbortRetryIgnore:
        return {QMessageBox::Abort, QMessageBox::Retry, QMessageBox::Ignore};
    case MsgBox::YesNoCancel:
        return {QMessageBox::Yes, QMessageBox::No, QMessageBox::Cancel};
    case MsgBox::YesNo:
        return {QMessageBox::Yes, QMessageBox::No};
    case MsgBox::RetryCancel:
        return {QMessageBox::Retry, QMessageBox::Cancel};
    default:
        return {QMessageBox::Ok};
    }
}

QMessageBox::Icon iconOf(int buttons) {
    // An unrecognised or absent icon value shows no icon.
    switch (buttons & MsgBox::IconMask) {
    case MsgBox::Critical:
        return QMessageBox::Critical;
    case MsgBox::Question:
        return QMessageBox::Question;
    case MsgBox::Exclamation:
        return QMessageBox::Warning;
    case MsgBox::Information:
        return QMessageBox::Information;
    default:
        return QMessageBox::NoIcon;
    }
}

} // namespace

int MessageBoxPresenter::AnswerOf(int standardButton) {
    switch (standardButton) {
    case QMessageBox::Ok:
        return QTXmsgBoxHandler::vbOK;
    case QMessageBox::Cancel:
        return QTXmsgBoxHandler::vbCancel;
    case QMessageBox::Abort:
        return QTXmsgBoxHandler::vbAbort;
    case QMessageBox::Retry:
        return QTXmsgBoxHandler::vbRetry;
    case QMessageBox::Ignore:
        return QTXmsgBoxHandler::vbIgnore;
    case QMessageBox::Yes:
        return QTXmsgBoxHandler::vbYes;
    case QMessageBox::No:
        return QTXmsgBoxHandler::vbNo;
    default:
        return QTXmsgBoxHandler::NoAnswer;
    }
}

std::unique_ptr<QMessageBox> MessageBoxPresenter::buildBox(const QString& prompt, int buttons,
                                                           const std::optional<QString>& title,
                                                           const std::optional<QString>& helpFile,
                                                           const std::optional<int>& context) const {
    // Parented to whatever window is active at the call, which may be none.
    auto box = std::make_unique<QMessageBox>(QApplication::activeWindow());
    box->setObjectName(QStringLiteral("QtxMsgBox"));
    box->setWindowTitle(title ? *title : QString::fromLatin1(AppInfo::Title));
    box->setText(prompt);
    box->setIcon(iconOf(buttons));

    const std::vector<QMessageBox::StandardButton> set = buttonSet(buttons);
    for (QMessageBox::StandardButton b : set)
        box->addButton(b);
    // DefaultButton2 is tested before DefaultButton3, so with both bits set the second button
    // becomes the default.
    std::size_t defaultIndex = (buttons & MsgBox::DefaultButton2)   ? 1
                               : (buttons & MsgBox::DefaultButton3) ? 2
                                                                    : 0;
    // A default beyond the set falls back to the first button; for example, YesNo with
    // DefaultButton3 gives index 2, which is not below size 2, so Yes becomes the default.
    if (defaultIndex >= set.size()) defaultIndex = 0;
    box->setDefaultButton(set[defaultIndex]);

    if (buttons & MsgBox::HelpButton) {
        QPushButton* help = box->addButton(QMessageBox::Help);
        // QMessageBox closes on any button; a Help button must leave the question open.
        QObject::disconnect(help, &QAbstractButton::clicked, nullptr, nullptr);
        const QString file = helpFile.value_or(QString());
        const int topic = context.value_or(0);
        // The handler is copied when the box is built, so a later setHelpHandler leaves an already
        // built box unchanged.
        HelpHandler handler = help_;
        QObject::connect(help, &QAbstractButton::clicked, box.get(), [handler, file, topic] {
            if (handler) handler(file, topic);
        });
    }
    return box;
}

int MessageBoxPresenter::show(const QString& prompt, int buttons, const std::optional<QString>& title,
                              const std::optional<QString>& helpFile, const std::optional<int>& context) {
    std::unique_ptr<QMessageBox> box = buildBox(prompt, buttons, title, helpFile, context);
    box->exec();
    QAbstractButton* clicked = box->clickedButton();
    // When exec ends without a clicked button, the answer is NoAnswer.
    if (!clicked) return QTXmsgBoxHandler::NoAnswer;
    return AnswerOf(box->standardButton(clicked));
}
