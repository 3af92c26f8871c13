#include "CommonFiles/service/StartService.h"

#include "CommonFiles/foundation/AppInfo.h"
#include "CommonFiles/service/CommonNTSERVICE.h"
#include "CommonFiles/startup/ImportLauncher.h"

#include <QString>

bool StartService(ImportLauncher& imports) {
    // The scheduler lives as long as the process: the event loop drives its minute timer.
    static CommonNTSERVICE* service = nullptr;
    if (!service) service = new CommonNTSERVICE([&imports] { imports.ImportAll({}); });
    service->setCaption(QString::number(AppInfo::ProductNumber));
    service->RunNTService();
    // An end asked for during the first tick leaves nothing to run.
    return !service->EndRequested();
}
