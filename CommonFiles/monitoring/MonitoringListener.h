#pragma once

#include "CommonFiles/monitoring/FreshnessSnapshot.h"
#include "CommonFiles/monitoring/HealthCheck.h"
#include "CommonFiles/monitoring/ServiceState.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class LogTail;
class QHttpServerRequest;
class QTcpSocket;

// The service's read-only HTTP listener: GET /metrics (the Prometheus text format),
// /healthz (the health verdict as the status code: 200 OK or WARNING, 503 CRITICAL or UNKNOWN) and
// / (the status page). Any other method is refused with 405, any other path with 404; nothing in
// an answer is a setting.
//
// It runs on the service's own thread and event loop, so a request is answered between an
// import's reads and writes, where the import lets events through. Answers come from a snapshot of
// the run journal taken at most every few seconds and never during an import, so an answer costs
// the import no database work; the verdict itself is computed for the moment of the request.
// Clients that hold a connection without finishing a request, send too much, or come in numbers
// are cut off: a connection lives for a few seconds after its last answer, a request may hold at
// most 64 KiB, and at most 16 connections are open at once.
class MonitoringListener : public QObject {
    Q_OBJECT
public:
    struct Sources {
        QString journalPath;
        std::function<ServiceState()> state;
        std::function<HealthThresholds()> thresholds;
        const LogTail* log = nullptr;
    };
    struct Limits {
        int maxConnections = 16;
        int idleMs = 5000;                  // a connection without a request (or a new one) is cut
        qint64 maxRequestBytes = 64 * 1024; // bytes a connection may send before its answer
        int snapshotMs = 2000;              // the journal is read again after this
    };

    explicit MonitoringListener(Sources sources, QObject* parent = nullptr);
    MonitoringListener(Sources sources, Limits limits, QObject* parent = nullptr);
    ~MonitoringListener() override;

    // Starts listening; false with the reason in `error` (an address that is not an IP address, a
    // port in use).
    bool Listen(const QString& address, quint16 port, QString& error);
    quint16 port() const { return port_; }

    // The answer to one request: status code, content type, body (tests and the HTTP server).
    struct Answer {
        int status = 200;
        QByteArray contentType;
        QByteArray body;
    };
    Answer Respond(const QString& method, const QString& path);

private:
    class Server;
    class GuardedTcpServer;
    void refresh();

    Sources sources_;
    Limits limits_;
    std::unique_ptr<Server> server_;
    quint16 port_ = 0;
    FreshnessSnapshot snapshot_;
    QElapsedTimer snapshotAge_;
    bool wasImporting_ = false;
};
