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

// systemd's journal through its client library. The library never blocks on a journal that has
// fallen behind: the entry is lost, never the collector's time.
class SystemdJournal : public JournalTransport {
public:
    bool send(const Fields& fields) override;

    // The process runs under systemd: the manager gave it a journal stream or an invocation id.
    static bool UnderSystemd();
};
