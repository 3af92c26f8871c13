#pragma once

#include <QString>

class ServiceManager;
struct UnitState;

// The service manager as the collector's windows and k48213ctl see it: the installed service's
// state as a number and a text, and the four controls. It keeps no state; each call asks the
// system's service manager (systemd) afresh. The service name is mapped onto a unit as
// SystemctlServiceManager::UnitNameOf says.
class QTXntSvcCM {
public:
    enum State : int {
        Other = 0,
        Stopped = 1,
        StartPending = 2,
        StopPending = 3,
        Running = 4,
        ContinuePending = 5,
        PausePending = 6,
        Paused = 7,
    };
    static constexpr const char* StatusQueryFailed = "ERROR: Unable to get status!";
    static constexpr const char* ServiceNotFound = "ERROR: Service not found!";
    static constexpr const char* NoServiceManager = "ERROR: Unable to connect to service manager!";

    // nullptr: the manager in use (CurrentServiceManager()).
    explicit QTXntSvcCM(ServiceManager* manager = nullptr);

    // "Running", "Stopped", ... (StateText), or one of the three error texts. `Computer` names the
    // machine: empty (or "." or "localhost") for this one; systemd here manages only its own
    // machine, so any other name gives NoServiceManager.
    QString ServiceStatus(const QString& Computer, const QString& Service);

    // Each asks; the request's result shows in the next status. True when the manager took the
    // request (a window says so when it did not).
    bool vbPauseService(const QString& Computer, const QString& Service);
    bool vbContinueService(const QString& Computer, const QString& Service);
    bool vbStartService(const QString& Computer, const QString& Service);
    bool vbStopService(const QString& Computer, const QString& Service);

    // Whether this process may start and stop services without asking anyone (it runs as root).
    static bool RunsAsAdministrator();

    // The state a unit's systemd state stands for: frozen is paused, being frozen or thawed is a
    // pending pause or continue, active (or reloading) is running, activating and deactivating
    // are the pending start and stop, inactive and failed are stopped; anything else is Other.
    static State StateOf(const UnitState& unit);
    // "Stopped", "Start Pending", ...; empty for Other.
    static QString StateText(int state);

private:
    static bool isThisMachine(const QString& computer);
    ServiceManager& manager() const;

    ServiceManager* manager_;
};
