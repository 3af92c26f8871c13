/*
 * Serves the read-only monitoring endpoints over HTTP. GuardedTcpServer accepts each TCP
 * connection, applies the connection, idle and size limits, and hands the socket to Server, which
 * is bound to it in Listen. Server turns each request into a method and path and calls Respond.
 * Respond refreshes the cached journal snapshot, evaluates health for the current instant, and
 * picks the body and status. Respond can also be called without Listen, which is how tests drive
 * it.
 */
#include "CommonFiles/monitoring/MonitoringListener.h"

#include "CommonFiles/foundation/OleDate.h"
#include "CommonFiles/monitoring/LogTail.h"
#include "CommonFiles/monitoring/MetricsText.h"
#include "CommonFiles/monitoring/StatusPage.h"

#include <QAbstractHttpServer>
#include <QHostAddress>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

// Hands QHttpServer its connections with a guard on each: cut after idleMs without an answer, or
// once it has sent more than a request may hold; none beyond maxConnections.
class MonitoringListener::GuardedTcpServer : public QTcpServer {
public:
    GuardedTcpServer(const Limits& limits, QObject* parent) : QTcpServer(parent), limits_(limits) {}

protected:
    void incomingConnection(qintptr descriptor) override {
        auto* socket = new QTcpSocket(this);
        // A connection past the limit is still taken from the queue and aborted at once, so the
        // client sees it closed instead of waiting. open_ is counted only for sockets that are
        // kept.
        if (!socket->setSocketDescriptor(descriptor) || open_ >= limits_.maxConnections) {
            socket->abort();
            socket->deleteLater();
            return;
        }
        ++open_;
        // The socket is destroyed via deleteLater after it disconnects; this is what frees its
        // place in the count.
        connect(socket, &QObject::destroyed, this, [this] { --open_; });
        guard(socket);
        addPendingConnection(socket);
    }

private:
    void guard(QTcpSocket* socket) {
        // The timer is parented to the socket, so it dies with it. Its first expiry cuts a client
        // that never finishes a first request within idleMs.
        auto* deadline = new QTimer(socket);
        deadline->setSingleShot(true);
        deadline->start(limits_.idleMs);
        QPointer<QTcpSocket> weak(socket);
        connect(deadline, &QTimer::timeout, socket, [weak] {
            if (weak) weak->abort();
        });
        // Counted before the server reads them: what arrived since the last answer.
        auto received = std::make_shared<qint64>(0);
        connect(socket, &QTcpSocket::readyRead, socket, [weak, received, this] {
            if (!weak) return;
            *received += weak->bytesAvailable();
            if (*received > limits_.maxRequestBytes) weak->abort();
        });
        // Each answer sent opens a new window: the byte allowance starts over and the idle
        // deadline restarts. A kept-alive connection therefore lives idleMs past its last answer.
        connect(socket, &QTcpSocket::bytesWritten, socket, [deadline, received, this](qint64) {
            *received = 0;
            deadline->start(limits_.idleMs);
        });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }

    const Limits& limits_;
    int open_ = 0;
};

class MonitoringListener::Server : public QAbstractHttpServer {
public:
    explicit Server(MonitoringListener& owner) : owner_(owner) {}

protected:
    bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override {
        const bool get = request.method() == QHttpServerRequest::Method::Get;
        // Every non-GET method is passed on as OTHER, so Respond answers it with 405 on a known
        // path.
        const Answer a =
            owner_.Respond(get ? QStringLiteral("GET") : QStringLiteral("OTHER"), request.url().path());
        QHttpServerResponder responder = makeResponder(request, socket);
        const auto status = static_cast<QHttpServerResponder::StatusCode>(a.status);
        // A 405 carries Allow: GET. Other answers forbid content sniffing and, through the CSP,
        // every resource except inline styles, which the status page's embedded style needs.
        if (a.status == 405)
            responder.write(
                a.body, {{"Content-Type", a.contentType}, {"Allow", "GET"}, {"Cache-Control", "no-store"}},
                status);
        else
            responder.write(a.body,
                            {{"Content-Type", a.contentType},
                             {"Cache-Control", "no-store"},
                             {"X-Content-Type-Options", "nosniff"},
                             {"Content-Security-Policy", "default-src 'none'; style-src 'unsafe-inline'"}},
                            status);
        return true;
    }
    void missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) override {
        makeResponder(request, socket).write(QHttpServerResponder::StatusCode::NotFound);
    }

private:
    MonitoringListener& owner_;
};

MonitoringListener::MonitoringListener(Sources sources, QObject* parent)
    : MonitoringListener(std::move(sources), Limits(), parent) {}

MonitoringListener::MonitoringListener(Sources sources, Limits limits, QObject* parent)
    : QObject(parent), sources_(std::move(sources)), limits_(limits) {}

MonitoringListener::~MonitoringListener() = default;

bool MonitoringListener::Listen(const QString& address, quint16 port, QString& error) {
    QHostAddress host;
    // Only literal IP addresses are accepted; host names fail here.
    if (!host.setAddress(address)) {
        error = QStringLiteral("'") + address + QStringLiteral("' is not an IP address");
        return false;
    }
    server_ = std::make_unique<Server>(*this);
    // The TCP server is parented to server_, so server_.reset() on failure deletes it too.
    auto* tcp = new GuardedTcpServer(limits_, server_.get());
    if (!tcp->listen(host, port)) {
        error = tcp->errorString();
        server_.reset();
        return false;
    }
    // Reading the port back gives the port actually bound, for example the system's choice when 0
    // was asked for.
    port_ = tcp->serverPort();
    server_->bind(tcp);
    return true;
}

void MonitoringListener::refresh() {
    const ServiceState state = sources_.state ? sources_.state() : ServiceState();
    // During an import the journal is being written: the last snapshot serves, and the next one is
    // taken once the import is over.
    if (state.importing && snapshotAge_.isValid()) {
        wasImporting_ = true;
        return;
    }
    // Without an import, the snapshot is reused for snapshotMs. With 2000 ms and requests at 0,
    // 1500 and 2500 ms, it loads at 0, reuses at 1500, and loads again at 2500. The first snapshot
    // after an import loads regardless of age.
    if (snapshotAge_.isValid() && !wasImporting_ && snapshotAge_.elapsed() < limits_.snapshotMs) return;
    snapshot_ = FreshnessSnapshot::Load(sources_.journalPath, 50, 10);
    snapshotAge_.start();
    wasImporting_ = false;
}

MonitoringListener::Answer MonitoringListener::Respond(const QString& method, const QString& path) {
    const bool known =
        path == QLatin1String("/") || path == QLatin1String("/metrics") || path == QLatin1String("/healthz");
    // The path is checked before the method, so POST /other gets 404, not 405.
    if (!known)
        return {404, "text/plain; charset=utf-8", "Not found. The paths are /, /metrics and /healthz.\n"};
    if (method != QLatin1String("GET"))
        return {405, "text/plain; charset=utf-8", "Only GET: this listener changes nothing.\n"};
    // Only known GET paths touch the journal.
    refresh();
    const ServiceState state = sources_.state ? sources_.state() : ServiceState();
    // Thresholds are fetched on each request, falling back to the defaults when no callback is
    // set.
    const HealthCheck health = HealthCheck::Evaluate(
        snapshot_, sources_.thresholds ? sources_.thresholds() : HealthThresholds(), OleDate::now());
    if (path == QLatin1String("/metrics"))
        return {200, MetricsText::ContentType(), MetricsText::Render(snapshot_, health, state)};
    if (path == QLatin1String("/healthz")) {
        // WARNING still counts as serving; CRITICAL and UNKNOWN give 503.
        const bool serving = health.state() == HealthState::Ok || health.state() == HealthState::Warning;
        return {serving ? 200 : 503, "text/plain; charset=utf-8",
                health.Lines().join(QLatin1Char('\n')).toUtf8() + '\n'};
    }
    return {
        200, "text/html; charset=utf-8",
        StatusPage::Render(snapshot_, health, state, sources_.log ? sources_.log->lines() : QStringList())};
}
