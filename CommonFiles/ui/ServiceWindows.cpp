/*
 * Maps a window class name to a service dialog. Each dialog is built on the stack, shown modally
 * over the parent, and destroyed when exec returns. The two functions must list the same four
 * names.
 */
#include "CommonFiles/ui/ServiceWindows.h"

#include "CommonFiles/ui/CommonConfigNTSvc.h"
#include "CommonFiles/ui/CommonLastRunViewer.h"
#include "CommonFiles/ui/CommonNTControl.h"
#include "CommonFiles/ui/CommonRunHistory.h"

// Names must match exactly, with case, as in HasServiceWindow.
bool ShowServiceWindow(const QString& windowClass, QWidget* parent) {
    if (windowClass == QLatin1String("CommonNTControl")) {
        CommonNTControl window(parent);
        window.exec();
    } else if (windowClass == QLatin1String("CommonConfigNTSvc")) {
        CommonConfigNTSvc window(parent);
        window.exec();
    } else if (windowClass == QLatin1String("CommonLastRunViewer")) {
        CommonLastRunViewer window(parent);
        window.exec();
    } else if (windowClass == QLatin1String("CommonRunHistory")) {
        CommonRunHistory window(parent);
        window.exec();
    } else {
        return false;
    }
    return true;
}

bool HasServiceWindow(const QString& windowClass) {
    return windowClass == QLatin1String("CommonNTControl") ||
           windowClass == QLatin1String("CommonConfigNTSvc") ||
           windowClass == QLatin1String("CommonLastRunViewer") ||
           windowClass == QLatin1String("CommonRunHistory");
}
