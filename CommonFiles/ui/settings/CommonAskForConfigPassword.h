#pragma once

#include <QDialog>

#include <memory>

namespace Ui {
class CommonAskForConfigPassword;
}

// "Configuration is password protected": the current configuration password before a protected
// configuration is saved or its protection turned off. A wrong password keeps the dialog open;
// Cancel, Escape and the window's close button set CancelPressed.
class CommonAskForConfigPassword : public QDialog {
    Q_OBJECT
public:
    explicit CommonAskForConfigPassword(QWidget* parent = nullptr);
    ~CommonAskForConfigPassword() override;

    bool CancelPressed() const { return cancelPressed_; }

    void btnOK_Click();
    void reject() override;

private:
    std::unique_ptr<Ui::CommonAskForConfigPassword> ui_;
    bool cancelPressed_ = true;
};

// Shows the dialog modally over the active window; true when the operator cancelled. This is the
// prompt the interactive mode registers for SaveConfigurationIfChanged.
bool AskForConfigPasswordCancelled();
