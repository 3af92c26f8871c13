#pragma once

#include <QString>

// A unit's state as the system's service manager reports it, before the collector maps it onto
// the states its windows show.
struct UnitState {
    enum class Outcome {
        Ok,         // the fields below hold the unit's state
        NotFound,   // the manager knows no such unit
        NoManager,  // the manager could not be reached (no systemd, no bus, no systemctl)
        QueryFailed // the manager answered, but not with the unit's state
    };
    Outcome outcome = Outcome::QueryFailed;
    QString activeState;  // active, reloading, inactive, failed, activating, deactivating, ...
    QString subState;     // running, dead, start, stop-sigterm, ...
    QString freezerState; // running, freezing, frozen, thawing (empty on managers without it)
};

// The service manager the collector talks to: query a unit and send it the four controls. The
// controls only ask; whether the manager obeyed shows in the next query.
class ServiceManager {
public:
    virtual ~ServiceManager() = default;
    virtual UnitState query(const QString& unit) = 0;
    virtual bool start(const QString& unit) = 0;
    virtual bool stop(const QString& unit) = 0;
    virtual bool freeze(const QString& unit) = 0;
    virtual bool thaw(const QString& unit) = 0;
};

// The manager in use: the one installed, else the system's (systemctl).
ServiceManager& CurrentServiceManager();
// nullptr restores the system's.
void SetServiceManager(ServiceManager* manager);
