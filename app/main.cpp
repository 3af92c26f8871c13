#include "CommonFiles/foundation/AppGlobals.h"
#include "CommonFiles/foundation/QTXmsgBoxHandler.h"
#include "CommonFiles/service/ServiceInstance.h"
#include "CommonFiles/service/StartService.h"
#include "CommonFiles/startup/ImportLauncher.h"
#include "CommonFiles/startup/ProgramEntryPoint.h"
#include "CommonFiles/ui/help/CommonHelpWindow.h"
#include "CommonFiles/ui/main/CommonUI.h"
#include "CommonFiles/ui/main/ConnectProgressWindows.h"
#include "CommonFiles/ui/shared/IconManager.h"
#include "CommonFiles/ui/main/MessageBoxPresenter.h"

#include <QApplication>
#include <QCoreApplication>

#include <cstdio>
#include <memory>

int main(int argc, char** argv) {
    AppIcons(); // the first of the singletons; Main creates the others in their order
    // The mode is decided before any application object exists: a service has no display, and a
    // QApplication without one aborts.
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    // Asked for by an administrator on a server without a display, and answered without one.
    if (arguments == QStringList{QStringLiteral("--version")}) {
        std::fputs((VersionLine() + QLatin1Char('\n')).toLocal8Bit().constData(), stdout);
        return 0;
    }
    if (arguments == QStringList{QStringLiteral("--help")} ||
        arguments == QStringList{QStringLiteral("-h")}) {
        std::fputs(ProgramUsageText(), stdout);
        return 0;
    }
    const bool service = IsServiceCommandLine(arguments);

    std::unique_ptr<QCoreApplication> app;
    if (service)
        app = std::make_unique<QCoreApplication>(argc, argv);
    else
        app = std::make_unique<QApplication>(argc, argv);

    MessageBoxPresenter presenter;
    if (!service) {
        AppMsgBox().setPresenter(&presenter);
        InstallHelpWindow(&presenter);
        InstallConnectProgressWindows();
    }

    // The imports of the process: the service's scheduler and the main window start them here.
    ImportLauncher imports;
    ServiceInstance serviceInstance(imports);
    SetModeStarts([&serviceInstance] { return StartService(serviceInstance); },
                  [&imports] { return StartInteractive(imports); });

    int code = 0;
    switch (Main(arguments)) {
    case StartupOutcome::RunEventLoop:
        code = app->exec();
        break;
    case StartupOutcome::Exit:
        code = 0;
        break;
    case StartupOutcome::Failed:
        code = 1;
        break;
    }
    AppMsgBox().setPresenter(nullptr);
    return code;
}
