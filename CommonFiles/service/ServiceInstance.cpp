/*
 * Builds the service-mode scheduler once and runs it. Start creates the notifier, then the
 * scheduler, whose import runs ImportAll with a progress hook that puts each facility on the
 * notifier's status line, then the monitoring listener. Later calls reuse all three.
 */
#include "CommonFiles/service/ServiceInstance.h"

#include "CommonFiles/foundation/AppInfo.h"
#include "CommonFiles/service/CommonNTSERVICE.h"
#include "CommonFiles/service/MonitoringSetup.h"
#include "CommonFiles/startup/ImportLauncher.h"
#include "platform/service/SystemdNotifier.h"

#include <QString>

ServiceInstance::ServiceInstance(ImportLauncher& imports) : imports_(imports) {}

ServiceInstance::~ServiceInstance() = default;

bool ServiceInstance::Start() {
    if (!scheduler_) {
        notifier_ = std::make_unique<SystemdNotifier>(SystemdNotifier::FromEnvironment());
        SystemdNotifier* notifier = notifier_.get();
        ImportLauncher& imports = imports_;
        // The lambda keeps only the launcher reference and a raw notifier pointer. scheduler_ is
        // declared after notifier_, so it is destroyed first and never outlives the notifier.
        scheduler_ = std::make_unique<CommonNTSERVICE>([&imports, notifier] {
            ImportRequest request;
            request.progress = [notifier](const CommonImport::Progress& p) {
                notifier->status(QStringLiteral("Importing ") + p.facility + QStringLiteral(" ..."));
            };
            imports.ImportAll(request);
        });
        scheduler_->setNotifier(notifier);
        // Listening before the first tick: an import due at once can be watched too.
        monitoring_ = std::make_unique<MonitoringSetup>();
        monitoring_->Start(*scheduler_);
    }
    scheduler_->setCaption(QString::number(AppInfo::ProductNumber));
    scheduler_->RunNTService();
    return !scheduler_->EndRequested();
}
