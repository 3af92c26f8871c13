#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>

// Where a journal entry goes: its fields, NAME and value, in order.
class JournalTransport {
public:
    using Fields = QList<QPair<QByteArray, QByteArray>>;
    virtual ~JournalTransport() = default;
    // False when the entry could not be delivered; the caller never waits or retries.
    virtual bool send(const Fields& fields) = 0;
};

// systemd's journal, spoken directly as its own client library does: one datagram per entry to
// journald's socket, each field "NAME=value\n", or, for a value holding a line break,
// "NAME\n" + its length as 64-bit little-endian + the value + "\n". An entry too large for a
// datagram travels in a sealed memory file whose descriptor the datagram carries. A send never
// waits: a journal that has fallen behind loses the entry, never the collector's time.
class SystemdJournal : public JournalTransport {
public:
    explicit SystemdJournal(QByteArray socketPath = QByteArrayLiteral("/run/systemd/journal/socket"));
    bool send(const Fields& fields) override;

    // The entry as the datagram carries it.
    static QByteArray Serialize(const Fields& fields);
    // The process runs under systemd: the manager gave it a journal stream or an invocation id.
    static bool UnderSystemd();

private:
    bool sendDatagram(const QByteArray& payload, int descriptor);
    bool sendInMemoryFile(const QByteArray& payload);

    QByteArray socketPath_;
};
