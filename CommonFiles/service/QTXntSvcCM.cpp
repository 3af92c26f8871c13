/*
 * Turns the collector's service-control calls into queries and requests on a ServiceManager: the
 * one passed in, or CurrentServiceManager() when none is. Each call first checks that the named
 * computer is this machine, then maps the service name to a unit with
 * SystemctlServiceManager::UnitNameOf, then asks the manager. StateOf reduces a status answer to a
 * State, and StateText turns that State into text.
 */
#include "CommonFiles/service/QTXntSvcCM.h"

#include "platform/service/ServiceManager.h"
#include "platform/service/SystemctlServiceManager.h"

#include <QSysInfo>

#include <unistd.h>

QTXntSvcCM::QTXntSvcCM(ServiceManager* manager) : manager_(manager) {}

ServiceManager& QTXntSvcCM::manager() const {
    return manager_ ? *manager_ : CurrentServiceManager();
}

// Trims the name, then accepts blank, ".", "localhost" or this host's name, ignoring case, so "
// LOCALHOST " counts as this machine.
bool QTXntSvcCM::isThisMachine(const QString& computer) {
    const QString c = computer.trimmed();
    return c.isEmpty() || c == QLatin1String(".") ||
           c.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0 ||
           c.compare(QSysInfo::machineHostName(), Qt::CaseInsensitive) == 0;
}

QTXntSvcCM::State QTXntSvcCM::StateOf(const UnitState& unit) {
    const QString& active = unit.activeState;
    const QString& freezer = unit.freezerState;
    // Freezer states count only when the unit is neither inactive nor failed, so a frozen unit
    // that is inactive reports Stopped.
    const bool hasProcesses = active != QLatin1String("inactive") && active != QLatin1String("failed");
    if (hasProcesses) {
        if (freezer == QLatin1String("frozen")) return Paused;
        if (freezer == QLatin1String("freezing")) return PausePending;
        if (freezer == QLatin1String("thawing")) return ContinuePending;
    }
    if (active == QLatin1String("active") || active == QLatin1String("reloading") ||
        active == QLatin1String("refreshing"))
        return Running;
    if (active == QLatin1String("activating")) return StartPending;
    if (active == QLatin1String("deactivating")) return StopPending;
    if (!hasProcesses) return Stopped;
    // Reached only for an active state that none of the checks above names, with no freezer
    // transition under way.
    return Other;
}

QString QTXntSvcCM::StateText(int state) {
    switch (state) {
    case Stopped:
        return QStringLiteral("Stopped");
    case StartPending:
        return QStringLiteral("Start Pending");
    case StopPending:
        return QStringLiteral("Stop Pending");
    case Running:
        return QStringLiteral("Running");
    case ContinuePending:
        return QStringLiteral("Continue Pending");
    case PausePending:
        return QStringLiteral("Pause Pending");
    case Paused:
        return QStringLiteral("Paused");
    default:
        // Other, and any number outside the enum, give an empty text.
        return QString();
    }
}

QString QTXntSvcCM::ServiceStatus(const QString& Computer, const QString& Service) {
    if (!isThisMachine(Computer)) return QLatin1String(NoServiceManager);
    const UnitState unit = manager().query(SystemctlServiceManager::UnitNameOf(Service));
    // Only an Ok answer is turned into a state; each of the other outcomes returns its fixed error
    // text.
    switch (unit.outcome) {
    case UnitState::Outcome::NoManager:
        return QLatin1String(NoServiceManager);
    case UnitState::Outcome::NotFound:
        return QLatin1String(ServiceNotFound);
    case UnitState::Outcome::QueryFailed:
        return QLatin1String(StatusQueryFailed);
    case UnitState::Outcome::Ok:
        break;
    }
    return StateText(StateOf(unit));
}

bool QTXntSvcCM::vbPauseService(const QString& Computer, const QString& Service) {
    return isThisMachine(Computer) && manager().freeze(SystemctlServiceManager::UnitNameOf(Service));
}

bool QTXntSvcCM::vbContinueService(const QString& Computer, const QString& Service) {
    return isThisMachine(Computer) && manager().thaw(SystemctlServiceManager::UnitNameOf(Service));
}

bool QTXntSvcCM::vbStartService(const QString& Computer, const QString& Service) {
    return isThisMachine(Computer) && manager().start(SystemctlServiceManager::UnitNameOf(Service));
}

bool QTXntSvcCM::vbStopService(const QString& Computer, const QString& Service) {
    return isThisMachine(Computer) && manager().stop(SystemctlServiceManager::UnitNameOf(Service));
}

bool QTXntSvcCM::RunsAsAdministrator() {
    // Tests the effective user id, not the real one.
    return ::geteuid() == 0;
}
