#include "platform/service/SystemdNotifier.h"

#include <QtGlobal>

#include <algorithm>
#include <utility>

#include <cerrno>
#include <cstddef>
#include <cstring>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// The status line is one line: a facility name holding a line break would otherwise end it and
// start a second assignment of the manager's protocol.
QByteArray oneLine(const QString& text) {
    QByteArray out = text.toUtf8();
    for (char& c : out)
        if (c == '\n' || c == '\r') c = ' ';
    return out;
}

} // namespace

SystemdNotifier::SystemdNotifier(QByteArray socketName, std::int64_t watchdogUsec)
    : socketName_(std::move(socketName)), watchdogUsec_(watchdogUsec > 0 ? watchdogUsec : 0) {
    // Only absolute paths and abstract names are the manager's; anything else is not ours to use.
    if (!socketName_.startsWith('/') && !socketName_.startsWith('@')) socketName_.clear();
    if (socketName_.size() >= static_cast<qsizetype>(sizeof(sockaddr_un::sun_path))) socketName_.clear();
}

SystemdNotifier SystemdNotifier::FromEnvironment() {
    const QByteArray socketName = qgetenv("NOTIFY_SOCKET");
    bool ok = false;
    std::int64_t usec = qEnvironmentVariable("WATCHDOG_USEC").toLongLong(&ok);
    if (!ok) usec = 0;
    // A watchdog meant for another process (the manager hands it on to a main process it names)
    // must not be fed from here.
    const QString pid = qEnvironmentVariable("WATCHDOG_PID");
    if (!pid.isEmpty() && pid.toLongLong() != static_cast<long long>(::getpid())) usec = 0;
    return SystemdNotifier(socketName, usec);
}

bool SystemdNotifier::send(const QByteArray& message) {
    if (socketName_.isEmpty()) return false;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, socketName_.constData(), static_cast<std::size_t>(socketName_.size()));
    if (address.sun_path[0] == '@') address.sun_path[0] = '\0';
    const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + socketName_.size());

    const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    // Never waits: a manager that has fallen behind (its queue holds only a few datagrams) would
    // otherwise stop the collector in the middle of an import until it reads again. A status line
    // dropped then is replaced by the next; a dropped ping is one of several per watchdog period.
    ssize_t sent = -1;
    do {
        sent = ::sendto(fd, message.constData(), static_cast<std::size_t>(message.size()),
                        MSG_NOSIGNAL | MSG_DONTWAIT, reinterpret_cast<const sockaddr*>(&address), length);
    } while (sent < 0 && errno == EINTR);
    ::close(fd);
    return sent == message.size();
}

void SystemdNotifier::ready() {
    send(QByteArrayLiteral("READY=1"));
}

void SystemdNotifier::status(const QString& text) {
    if (!isActive() || text == lastStatus_) return;
    if (send(QByteArrayLiteral("STATUS=") + oneLine(text))) lastStatus_ = text;
}

void SystemdNotifier::watchdog() {
    if (watchdogUsec_ > 0) send(QByteArrayLiteral("WATCHDOG=1"));
}

void SystemdNotifier::stopping() {
    send(QByteArrayLiteral("STOPPING=1"));
}

std::int64_t SystemdNotifier::watchdogPingIntervalMs() const {
    if (!isActive() || watchdogUsec_ == 0) return 0;
    return std::max<std::int64_t>(1, watchdogUsec_ / 2000);
}
