#pragma once

#include <QString>

#include <cstdint>

// What the service tells the service manager about itself: that start-up is over, a one-line
// status an administrator sees in `systemctl status`, that it is still alive, and that it is
// ending. The scheduler talks to this interface only, so it runs the same under a manager that
// listens (SystemdNotifier) and under none.
class ServiceNotifier {
public:
    virtual ~ServiceNotifier() = default;

    virtual void ready() = 0;
    virtual void status(const QString& text) = 0;
    virtual void watchdog() = 0;
    virtual void stopping() = 0;

    // How often the manager wants to hear watchdog(): 0 when it watches nothing.
    virtual std::int64_t watchdogPingIntervalMs() const = 0;
};
