#pragma once

#include <QUrl>

// The desktop's "open" action for a web address (default browser, shown normally). Windows open
// addresses only through CurrentDesktopOpener(), so tests install a recording one.
class DesktopOpener {
public:
    virtual ~DesktopOpener() = default;
    // True when the desktop took the address; a failure is not reported to the operator.
    virtual bool openUrl(const QUrl& url) = 0;
};

// The opener in use: the one installed, else the desktop's own.
DesktopOpener& CurrentDesktopOpener();
// nullptr restores the desktop's own.
void SetDesktopOpener(DesktopOpener* opener);
