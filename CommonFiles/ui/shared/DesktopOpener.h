#pragma once

#include <QUrl>

// The desktop's "open" action for a web address (default browser, shown normally). Windows open
// addresses only through CurrentDesktopOpener(), so tests install a recording one.
class DesktopOpener {
public:
    virtual ~DesktopOpener() = default;
    // True when the desktop took the address (OpenWebAddress tells the operator when it did not).
    virtual bool openUrl(const QUrl& url) = 0;
};

// The opener in use: the one installed, else the desktop's own.
DesktopOpener& CurrentDesktopOpener();
// nullptr restores the desktop's own.
void SetDesktopOpener(DesktopOpener* opener);

// Opens a web address in the desktop's browser; when none could be started (a server without a
// desktop), a box says so and shows the address to copy. False then.
bool OpenWebAddress(const QUrl& url);
