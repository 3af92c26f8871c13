#pragma once

#include "platform/service/ServiceNotifier.h"

#include <QByteArray>
#include <QString>

#include <cstdint>

// systemd's notification protocol, spoken directly: one datagram per message to the socket named
// by NOTIFY_SOCKET (a path, or '@' for the abstract namespace). Without that variable, as outside a
// Type=notify unit, every call does nothing.
//
// The watchdog is armed only when WATCHDOG_USEC is set (and WATCHDOG_PID, when present, names this
// process); the ping interval asked for is half of it, as the manager expects to hear from the
// service at least twice per WatchdogSec. A send never waits, and a failed one is not retried: it
// never stops the service, whose manager is then gone, not listening or behind.
class SystemdNotifier : public ServiceNotifier {
public:
    // socketName: NOTIFY_SOCKET's value; watchdogUsec: WATCHDOG_USEC's (0: no watchdog).
    SystemdNotifier(QByteArray socketName, std::int64_t watchdogUsec);
    // From NOTIFY_SOCKET, WATCHDOG_USEC and WATCHDOG_PID of this process.
    static SystemdNotifier FromEnvironment();

    bool isActive() const { return !socketName_.isEmpty(); }

    void ready() override;
    // Repeats of the same text are sent once: the import reports its facility after every slot.
    void status(const QString& text) override;
    void watchdog() override;
    void stopping() override;
    std::int64_t watchdogPingIntervalMs() const override;

    // Sends one message as given ("KEY=value\n..."); false when it could not be delivered.
    bool send(const QByteArray& message);

private:
    QByteArray socketName_;
    std::int64_t watchdogUsec_ = 0;
    QString lastStatus_;
};
