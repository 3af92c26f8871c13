#pragma once

#include <memory>

class CommonNTSERVICE;
class ImportLauncher;
class MonitoringSetup;
class SystemdNotifier;

// What the service mode keeps while the process lives: the scheduler, with the launcher's
// ImportAll (a real run) as its import, and the service manager's notifier (systemd, Type=notify:
// readiness, the status line and the watchdog; silent under no manager). The executable owns one
// and hands it to StartService.
class ServiceInstance {
public:
    explicit ServiceInstance(ImportLauncher& imports);
    ~ServiceInstance();
    ServiceInstance(const ServiceInstance&) = delete;
    ServiceInstance& operator=(const ServiceInstance&) = delete;

    // Creates the scheduler on the first call (start-up has defined and read the configuration by
    // then), sets its caption to the product number and runs it. True when it left the scheduler
    // running; an end asked for during the first tick leaves nothing to run.
    bool Start();

private:
    ImportLauncher& imports_;
    std::unique_ptr<SystemdNotifier> notifier_;
    std::unique_ptr<CommonNTSERVICE> scheduler_;
    std::unique_ptr<MonitoringSetup> monitoring_; // the HTTP listener, when configured
};
