#include "CommonFiles/service/StartService.h"

#include "CommonFiles/foundation/AppInfo.h"
#include "CommonFiles/service/CommonNTSERVICE.h"
#include "CommonFiles/startup/ImportLauncher.h"
#include "platform/service/SystemdNotifier.h"

#include <QString>

bool StartService(ImportLauncher& imports) {
    // The scheduler lives as long as the process: the event loop drives its minute timer.
    static CommonNTSERVICE* service = nullptr;
    // systemd (Type=notify): readiness, the status line and the watchdog; silent under no manager.
    static SystemdNotifier notifier = SystemdNotifier::FromEnvironment();
    if (!service) {
        service = new CommonNTSERVICE([&imports] {
            ImportRequest request;
            request.progress = [](const CommonImport::Progress& p) {
                notifier.status(QStringLiteral("Importing ") + p.facility + QStringLiteral(" ..."));
            };
            imports.ImportAll(request);
        });
        service->setNotifier(&notifier);
    }
    service->setCaption(QString::number(AppInfo::ProductNumber));
    service->RunNTService();
    // An end asked for during the first tick leaves nothing to run.
    return !service->EndRequested();
}
