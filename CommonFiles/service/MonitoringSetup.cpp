/*
 * Wires the optional HTTP monitoring listener to the running service. Start reads the monitoring
 * settings and attaches a LogTail sink to the application log. It then gives the listener
 * callbacks that read the scheduler's state and the health thresholds each time they are called.
 * The sink stays attached until the setup is destroyed. A listener that cannot listen is dropped
 * after a warning, so Start returns true only when one is listening.
 */
#include "CommonFiles/service/MonitoringSetup.h"

#include "CommonFiles/config/AppConfig.h"
#include "CommonFiles/config/MonitoringSettings.h"
#include "CommonFiles/config/QTXConfiguration.h"
#include "CommonFiles/config/VariableSettings.h"
#include "CommonFiles/foundation/AppGlobals.h"
#include "CommonFiles/foundation/QTXLoggerTXT.h"
#include "CommonFiles/import/RunJournal.h"
#include "CommonFiles/monitoring/LogTail.h"
#include "CommonFiles/monitoring/MonitoringListener.h"
#include "CommonFiles/service/CommonNTSERVICE.h"
#include "CommonFiles/service/ScheduleSettings.h"

// The three readers each read the configuration afresh and nothing is cached, so each call sees
// the settings as they are at that moment.
HealthThresholds ReadHealthThresholds(const QTXConfiguration& config) {
    HealthThresholds t;
    t.intervalMinutes = ScheduleIntervalMinutes(ReadScheduleSettings(config));
    t.frozenAfterMinutes = ReadMonitoringSettings(config).frozenAfterMinutes;
    t.variables = ReadVariableSettings(config);
    return t;
}

MonitoringSetup::MonitoringSetup() = default;

MonitoringSetup::~MonitoringSetup() {
    // The sink is removed in the destructor body, before the tail_ member is destroyed, so the log
    // holds no pointer to a freed LogTail.
    if (tail_) AppLog().removeSink(tail_.get());
}

bool MonitoringSetup::Start(const CommonNTSERVICE& scheduler) {
    const MonitoringSettings settings = ReadMonitoringSettings(AppConfig());
    // Port 0 turns monitoring off. A call made while a listener already exists also returns false
    // and leaves that listener running.
    if (settings.httpPort == 0 || listener_) return false;
    tail_ = std::make_unique<LogTail>();
    AppLog().addSink(tail_.get());
    MonitoringListener::Sources sources;
    sources.journalPath = RunJournal::DefaultPath();
    // Captures the scheduler by reference, which is why it must outlive this setup. The running
    // flag is set to true unconditionally.
    sources.state = [&scheduler] {
        ServiceState s;
        s.running = true;
        s.importing = scheduler.InWakeUp();
        s.scheduling = scheduler.Scheduling();
        s.nextImport = scheduler.NextWakeUp();
        return s;
    };
    // Read at each answer: the thresholds follow the schedule as the scheduler re-reads it.
    sources.thresholds = [] { return ReadHealthThresholds(AppConfig()); };
    sources.log = tail_.get();
    listener_ = std::make_unique<MonitoringListener>(std::move(sources));
    QString error;
    const QString where = settings.httpAddress + QLatin1Char(':') + QString::number(settings.httpPort);
    if (!listener_->Listen(settings.httpAddress, settings.httpPort, error)) {
        AppLog().WriteLog(QStringLiteral("WARNING : The monitoring listener cannot listen on ") + where +
                              QStringLiteral(" (") + error +
                              QStringLiteral("); the service goes on without it."),
                          0);
        listener_.reset();
        return false;
    }
    AppLog().WriteLog(QStringLiteral("Monitoring listener on http://") + where +
                          QStringLiteral("/ (/metrics, /healthz)"),
                      0);
    return true;
}
