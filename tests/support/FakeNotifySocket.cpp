/*
 * Binds a nonblocking Unix datagram socket under a fresh name and collects what arrives, one
 * string per datagram. messages and waitFor first drain every pending datagram into received_.
 * waitFor then polls until a message matches or the time-out passes. A failed bind leaves fd_ at
 * -1, so drain adds nothing.
 */
#include "tests/support/FakeNotifySocket.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QUuid>

#include <cstddef>
#include <cstring>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

FakeNotifySocket::FakeNotifySocket(Kind kind, const QString& folder) {
    // Twelve characters of a fresh UUID keep names apart between sockets while keeping them short.
    const QByteArray unique = QUuid::createUuid().toByteArray(QUuid::Id128).left(12);
    name_ = kind == Kind::Path ? (folder + QStringLiteral("/notify-") + QString::fromLatin1(unique)).toUtf8()
                               : QByteArrayLiteral("@k48213-test-notify-") + unique;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // A name too long for sun_path leaves the socket unbound, and isBound reports false.
    if (name_.size() >= static_cast<qsizetype>(sizeof(address.sun_path))) return;
    std::memcpy(address.sun_path, name_.constData(), static_cast<std::size_t>(name_.size()));
    // A leading NUL selects the abstract namespace; the length passed to bind counts only the
    // name's bytes, so no trailing NUL becomes part of it.
    if (address.sun_path[0] == '@') address.sun_path[0] = '\0';
    const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return;
    const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + name_.size());
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), length) != 0) {
        ::close(fd);
        return;
    }
    fd_ = fd;
}

FakeNotifySocket::~FakeNotifySocket() {
    if (fd_ >= 0) ::close(fd_);
    // Only a path socket leaves a file behind to remove.
    if (name_.startsWith('/')) ::unlink(name_.constData());
}

void FakeNotifySocket::drain() {
    if (fd_ < 0) return;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
        // On the nonblocking socket, recv fails once the queue is empty, which ends the drain.
        if (n < 0) return;
        received_.append(QString::fromUtf8(buffer, static_cast<qsizetype>(n)));
    }
}

QStringList FakeNotifySocket::messages() {
    drain();
    return received_;
}

bool FakeNotifySocket::waitFor(const std::function<bool(const QString&)>& match, int timeoutMs) {
    QElapsedTimer timer;
    timer.start();
    for (;;) {
        for (const QString& m : messages())
            if (match(m)) return true;
        if (timer.elapsed() >= timeoutMs) return false;
        // Events run so that a sender on this thread can act, then poll waits up to 20 ms for the
        // next datagram.
        if (QCoreApplication::instance()) QCoreApplication::processEvents();
        pollfd p{fd_, POLLIN, 0};
        ::poll(&p, 1, 20);
    }
}
