#pragma once

#include "CommonFiles/ui/shared/DesktopOpener.h"

#include <QList>
#include <QUrl>

// Records the addresses a window hands to the desktop, and installs itself while it lives.
class RecordingDesktopOpener : public DesktopOpener {
public:
    RecordingDesktopOpener() { SetDesktopOpener(this); }
    ~RecordingDesktopOpener() override { SetDesktopOpener(nullptr); }
    bool openUrl(const QUrl& url) override {
        opened.append(url);
        return result;
    }
    QList<QUrl> opened;
    bool result = true; // false: as a desktop where no program could be started
};
