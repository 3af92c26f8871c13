#include "CommonFiles/service/StartService.h"

#include "CommonFiles/foundation/AppInfo.h"
#include "CommonFiles/service/CommonNTSERVICE.h"
#include "CommonFiles/startup/CommonGlobals.h"

#include <QString>

bool StartService() {
    // The scheduler lives as long as the process: the event loop drives its minute timer.
    static CommonNTSERVICE* service = nullptr;
    if (!service) service = new CommonNTSERVICE([] { ImportAll(false); });
    service->setCaption(QString::number(AppInfo::ProductNumber));
    service->RunNTService();
    // An end asked for during the first tick leaves nothing to run.
    return !service->EndRequested();
}
