#include "CommonFiles/ui/SettingsWindows.h"

#include "CommonFiles/ui/CommonConfigCollector.h"
#include "CommonFiles/ui/CommonConfigVeskDRAQ.h"
#include "CommonFiles/ui/CommonTestSource.h"
#include "CommonFiles/ui/CustomConfig.h"

namespace {

template <typename Window> void showModal(QWidget* parent) {
    Window window(parent);
    window.exec();
}

} // namespace

bool ShowSettingsWindow(const QString& windowClass, QWidget* parent) {
    if (windowClass == QLatin1String("CommonConfigVeskDRAQ"))
        showModal<CommonConfigVeskDRAQ>(parent);
    else if (windowClass == QLatin1String("CommonConfigCollector"))
        showModal<CommonConfigCollector>(parent);
    else if (windowClass == QLatin1String("CustomConfig"))
        showModal<CustomConfig>(parent);
    else if (windowClass == QLatin1String("CommonTestSource"))
        showModal<CommonTestSource>(parent);
    else
        return false;
    return true;
}

bool HasSettingsWindow(const QString& windowClass) {
    return windowClass == QLatin1String("CommonConfigVeskDRAQ") ||
           windowClass == QLatin1String("CommonConfigCollector") ||
           windowClass == QLatin1String("CustomConfig") || windowClass == QLatin1String("CommonTestSource");
}
