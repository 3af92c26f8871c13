/*
 * Gives windows their web-address opener: the installed one if there is one, otherwise a static
 * opener that forwards to QDesktopServices.
 */
#include "CommonFiles/ui/DesktopOpener.h"

#include <QDesktopServices>

namespace {

class SystemDesktopOpener : public DesktopOpener {
public:
    bool openUrl(const QUrl& url) override { return QDesktopServices::openUrl(url); }
};

// Not owned: an installed opener must stay alive until SetDesktopOpener(nullptr) is called.
DesktopOpener* g_installed = nullptr;

} // namespace

DesktopOpener& CurrentDesktopOpener() {
    static SystemDesktopOpener system;
    return g_installed ? *g_installed : system;
}

void SetDesktopOpener(DesktopOpener* opener) {
    g_installed = opener;
}
