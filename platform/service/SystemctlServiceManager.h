#pragma once

#include "platform/service/ServiceManager.h"

#include <QStringList>

// systemd through its command-line client `systemctl` (found on PATH), one short process per
// request. The controls do not wait for the unit to get there (--no-block), so a window never
// hangs on a slow start or on an import that finishes before the service stops, and never ask
// for a password on a terminal (--no-ask-password): whoever may manage the unit (root, or a user
// polkit allows) does so, anyone else is refused.
class SystemctlServiceManager : public ServiceManager {
public:
    // How long one systemctl call may take before it is ended and counted as failed.
    static constexpr int TimeoutMs = 15000;

    UnitState query(const QString& unit) override;
    bool start(const QString& unit) override;
    bool stop(const QString& unit) override;
    bool freeze(const QString& unit) override;
    bool thaw(const QString& unit) override;

    // The unit a service name stands for: a name that already names a unit ("k48213.service")
    // is used as it is, any other gets ".service" appended ("k48213" -> "k48213.service",
    // "k48213@north" -> "k48213@north.service", the instance of the template k48213@.service).
    // Characters a unit name cannot hold are escaped as systemd-escape does, each byte as \xNN:
    // "North Plant" -> "North\x20Plant.service". Surrounding blanks are dropped first.
    static QString UnitNameOf(const QString& serviceName);

private:
    struct Run {
        bool started = false;
        bool finished = false;
        int exitCode = -1;
        QByteArray out;
        QByteArray err;
    };
    static Run run(const QStringList& arguments);
    static bool control(const char* verb, const QString& unit);
};
