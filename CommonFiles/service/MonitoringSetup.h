#pragma once

#include "CommonFiles/monitoring/HealthCheck.h"

#include <memory>

class CommonNTSERVICE;
class LogTail;
class MonitoringListener;
class QTXConfiguration;

// What makes the collector stale, from its settings: the schedule's interval, the monitoring
// group's frozen-after time and the variables' own settings.
HealthThresholds ReadHealthThresholds(const QTXConfiguration& config);

// The service's HTTP listener, when OPTIONS\MONITORING\HTTP_PORT names a port: the scheduler's
// state, the application folder's journal and the log's newest lines behind it. Listening or not,
// it says so in the log; a port that cannot be had never stops the service.
class MonitoringSetup {
public:
    MonitoringSetup();
    ~MonitoringSetup();
    MonitoringSetup(const MonitoringSetup&) = delete;
    MonitoringSetup& operator=(const MonitoringSetup&) = delete;

    // Starts the listener for the scheduler (which must outlive this); false when none listens.
    bool Start(const CommonNTSERVICE& scheduler);
    const MonitoringListener* listener() const { return listener_.get(); }

private:
    std::unique_ptr<LogTail> tail_;
    std::unique_ptr<MonitoringListener> listener_;
};
