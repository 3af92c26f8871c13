#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>

// The service manager's end of the notification protocol, for tests: a datagram socket bound to a
// fresh name (a path in a temporary folder, or an abstract name written with '@'), to be handed to
// the process under test as NOTIFY_SOCKET. Every datagram received is one message.
class FakeNotifySocket {
public:
    enum class Kind { Path, Abstract };
    // folder: where a Path socket lives (it is removed with the folder).
    FakeNotifySocket(Kind kind, const QString& folder);
    ~FakeNotifySocket();
    FakeNotifySocket(const FakeNotifySocket&) = delete;
    FakeNotifySocket& operator=(const FakeNotifySocket&) = delete;

    bool isBound() const { return fd_ >= 0; }
    // NOTIFY_SOCKET's value.
    const QByteArray& name() const { return name_; }

    // Every message received so far, oldest first.
    QStringList messages();
    // Waits until a received message satisfies `match`, letting this thread's events run meanwhile
    // (the sender may be the scheduler on this same thread). False after timeoutMs.
    bool waitFor(const std::function<bool(const QString&)>& match, int timeoutMs);

private:
    void drain();

    int fd_ = -1;
    QByteArray name_;
    QStringList received_;
};
