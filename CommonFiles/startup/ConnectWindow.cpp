/*
 * Adapts an interactive ConnectWindow to the target's ConnectProgressUi and keeps one adapter for
 * the whole process. InstallConnectWindow unregisters the old adapter before destroying it, and
 * registers a new one only after it is built. The target therefore never holds a pointer to a
 * destroyed adapter.
 */
#include "CommonFiles/startup/ConnectWindow.h"

#include "CommonFiles/target/TargetConnection.h"

#include <memory>

namespace {

class WindowProgressUi : public ConnectProgressUi {
public:
    explicit WindowProgressUi(ConnectWindow& window) : window_(window) {}
    bool connectModal(ado::Connection& cn, QString& errorText, QObject* owner) override {
        // The window is always given OpenWithActivityLines as the way to open the connection.
        return window_.connectModal(cn, OpenWithActivityLines, errorText, owner);
    }
    void showNotice(QObject* owner) override { window_.showNotice(owner); }
    void hideNotice() override { window_.hideNotice(); }

private:
    ConnectWindow& window_;
};

std::unique_ptr<WindowProgressUi>& installed() {
    static std::unique_ptr<WindowProgressUi> ui;
    return ui;
}

} // namespace

void InstallConnectWindow(ConnectWindow* window) {
    SetConnectProgressUi(nullptr);
    installed().reset();
    if (!window) return;
    installed() = std::make_unique<WindowProgressUi>(*window);
    SetConnectProgressUi(installed().get());
}
