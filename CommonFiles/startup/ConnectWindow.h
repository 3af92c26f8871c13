#pragma once

#include <QString>

#include <functional>

class QObject;

namespace ado {
class Connection;
}

// The interactive program's connection window as the window sees its part: it is shown, and
// handed what to run while it is up, without knowing how a target connection opens. ConnectToTarget
// reaches it through the target's ConnectProgressUi, which InstallConnectWindow provides.
class ConnectWindow {
public:
    // Opens the connection, with the activity lines on the way; true when it opened, else
    // errorText = "number - description".
    using Opener = std::function<bool(ado::Connection& cn, QString& errorText)>;

    virtual ~ConnectWindow() = default;
    // Shows the window modally over owner with `cn` to open; once it is up the window opens it with
    // `open` and closes with the outcome.
    virtual bool connectModal(ado::Connection& cn, const Opener& open, QString& errorText,
                              QObject* owner) = 0;
    // The modeless notice shown while ConnectToTarget opens the connection itself.
    virtual void showNotice(QObject* owner) = 0;
    virtual void hideNotice() = 0;
};

// Makes `window` ConnectToTarget's connection window for the rest of the process (interactive
// mode); nullptr removes it.
void InstallConnectWindow(ConnectWindow* window);
