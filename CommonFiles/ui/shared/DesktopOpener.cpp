/*
 * Sends a web address to the desktop through a replaceable opener. An installed opener takes the
 * place of the one built on QDesktopServices, and OpenWebAddress reports a refusal to the
 * operator.
 */
#include "CommonFiles/ui/shared/DesktopOpener.h"

#include "CommonFiles/foundation/AppGlobals.h"
#include "CommonFiles/foundation/QTXmsgBoxHandler.h"

#include <QDesktopServices>

namespace {

class SystemDesktopOpener : public DesktopOpener {
public:
    bool openUrl(const QUrl& url) override { return QDesktopServices::openUrl(url); }
};

// Not owned: whoever installs an opener keeps it alive until SetDesktopOpener(nullptr).
DesktopOpener* g_installed = nullptr;

} // namespace

DesktopOpener& CurrentDesktopOpener() {
    // The system opener is created on first use and stays in use whenever nothing is installed.
    static SystemDesktopOpener system;
    return g_installed ? *g_installed : system;
}

void SetDesktopOpener(DesktopOpener* opener) {
    g_installed = opener;
}

bool OpenWebAddress(const QUrl& url) {
    if (CurrentDesktopOpener().openUrl(url)) return true;
    // The address follows a blank line, so it stands on its own line in the box for copying.
    AppMsgBox().QtxMsgBox(
        QStringLiteral("No web browser could be started on this computer. Open this address "
                       "in a browser yourself:\r\n\r\n") +
            url.toString(),
        MsgBox::Exclamation, QStringLiteral("No web browser"));
    return false;
}
