#pragma once

#include <QDialog>
#include <QString>

#include <memory>

namespace Ui {
class CommonChangeConfigPassword;
}

// "Change Configuration Protection Password": the current password and a new one typed twice.
// A refused entry keeps the dialog open; Cancel, Escape and the window's close button set
// CancelPressed. The caller reads the new password after a confirmed close.
class CommonChangeConfigPassword : public QDialog {
    Q_OBJECT
public:
    explicit CommonChangeConfigPassword(QWidget* parent = nullptr);
    ~CommonChangeConfigPassword() override;

    bool CancelPressed() const { return cancelPressed_; }
    QString newPassword() const;

    void btnOK_Click();
    void reject() override;

private:
    std::unique_ptr<Ui::CommonChangeConfigPassword> ui_;
    bool cancelPressed_ = true;
};
