#pragma once

#include <QDialog>
#include <QString>

#include <functional>
#include <memory>

namespace ado {
class Connection;
}
namespace Ui {
class CommonUISuperUserLogin;
}

// The target super user's name and password before a protected interactive import, checked
// against the target's "USER" table on Con. A failed check keeps the dialog open; closing the
// window counts as Cancel.
class CommonUISuperUserLogin : public QDialog {
    Q_OBJECT
public:
    explicit CommonUISuperUserLogin(QWidget* parent = nullptr);
    ~CommonUISuperUserLogin() override;

    ado::Connection* Con = nullptr; // an open root connection, set by the caller
    bool CancelPressed() const { return cancelPressed_; }
    QString userName() const;

    // The platform's own warning box for an empty field; tests replace it.
    std::function<void(QWidget* parent, const QString& text)> plainWarning;

    void btnOK_Click();
    void reject() override;

private:
    std::unique_ptr<Ui::CommonUISuperUserLogin> ui_;
    bool cancelPressed_ = false;
};
