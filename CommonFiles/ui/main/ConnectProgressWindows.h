#pragma once

#include "CommonFiles/startup/ConnectWindow.h"

#include <memory>

class CommonUIConnectProgress;

// The interactive program's connection windows, as ConnectToTarget asks for them: a new
// CommonUIConnectProgress per attempt, modal over the owner, or modeless as the notice.
class ConnectProgressWindows : public ConnectWindow {
public:
    ConnectProgressWindows();
    ~ConnectProgressWindows() override;

    bool connectModal(ado::Connection& cn, const Opener& open, QString& errorText, QObject* owner) override;
    void showNotice(QObject* owner) override;
    void hideNotice() override;

    // The notice while it is up.
    CommonUIConnectProgress* notice() const { return notice_.get(); }

private:
    std::unique_ptr<CommonUIConnectProgress> notice_;
};

// Registers the windows with ConnectToTarget for the rest of the process (interactive mode).
void InstallConnectProgressWindows();
