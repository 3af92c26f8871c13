// The service's HTTP listener answering real connections on the loopback: every path, refused
// methods, hostile clients, and what promtool and headless Chromium make of its answers.
#include "CommonFiles/foundation/OleDate.h"
#include "CommonFiles/import/RunJournal.h"
#include "CommonFiles/monitoring/LogTail.h"
#include "CommonFiles/monitoring/MonitoringListener.h"
#include "tests/support/FakeClock.h"
#include "tests/support/TempDir.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

namespace {

// The test's event loop runs the listener; clients run on threads of their own, blocking.
void runUntil(const std::function<bool()>& done, int timeoutMs = 60000) {
    // Processes events in slices of up to 10 ms, so the listener, which lives on this thread, can
    // answer while a client thread blocks. When the timeout passes it simply returns, and the
    // caller's own checks decide whether the wait succeeded.
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < timeoutMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// Defaults stand for no answer: a client that never connects, or is cut off before a status line,
// reads as status 0.
struct Reply {
    bool connected = false;
    bool closedWithoutAnswer = false;
    int status = 0;
    QByteArray head;
    QByteArray body;
};

// Sends `raw` on a fresh connection and reads until the server closes it or the answer is whole.
Reply exchange(quint16 port, const QByteArray& raw) {
    // The client thread writes to r and done by reference. The join before returning keeps both
    // alive for as long as the thread uses them.
    Reply r;
    std::atomic<bool> done = false;
    std::thread client([&] {
        QTcpSocket socket;
        socket.connectToHost(QStringLiteral("127.0.0.1"), port);
        r.connected = socket.waitForConnected(5000);
        if (r.connected) {
            socket.write(raw);
            socket.waitForBytesWritten(5000);
            QByteArray all;
            // Reads until the server closes the connection, until no byte arrives for 5 s, or,
            // with a Content-Length, until the body is complete.
            while (socket.state() == QAbstractSocket::ConnectedState && socket.waitForReadyRead(5000)) {
                all += socket.readAll();
                const qsizetype end = all.indexOf("\r\n\r\n");
                // Without the blank line that ends the headers there is no length to check yet, so
                // reading goes on.
                if (end < 0) continue;
                const QByteArray head = all.left(end);
                // Lowercasing the head finds the header whatever its case. The 15 skipped below is
                // the length of "content-length:".
                const qsizetype at = head.toLower().indexOf("content-length:");
                if (at >= 0) {
                    const qsizetype length =
                        head.mid(at + 15, head.indexOf('\r', at) - at - 15).trimmed().toLongLong();
                    // The answer is whole once the headers, the four separator bytes and the body
                    // have all arrived. For example, end 100 and length 5 need 109 bytes.
                    if (all.size() >= end + 4 + length) break;
                }
            }
            // Collects any bytes that arrived after the loop stopped waiting.
            all += socket.readAll();
            r.closedWithoutAnswer = all.isEmpty();
            const qsizetype end = all.indexOf("\r\n\r\n");
            r.head = all.left(end);
            // With no header terminator the body stays empty.
            r.body = end < 0 ? QByteArray() : all.mid(end + 4);
            // Takes bytes 9 to 11 of a line like "HTTP/1.1 503 Service Unavailable", giving 503.
            // Empty or short data converts to 0.
            r.status = all.mid(9, 3).toInt();
        }
        done = true;
    });
    // The listener can only accept and answer while this thread processes events, so the thread
    // waits here instead of joining at once.
    runUntil([&] { return done.load(); });
    client.join();
    return r;
}

Reply get(quint16 port, const QByteArray& path) {
    // Connection: close asks the server to end the connection after answering, which lets the read
    // loop finish on the close.
    return exchange(port, "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
}

// A journal with one service run over two facilities.
void writeJournal(const QString& path, double now,
                  const QString& northName = QStringLiteral("North Water Treatment Plant")) {
    // Writes one succeeded run ending at `now` that covers the 15 minutes before it. Each facility
    // gets one Flow variable with id 1, fifteen readings at now-14 up to now whose value is the
    // minutes before now, and a newest slot 15 minutes back.
    RunJournal journal(path);
    journal.BeginRun({QStringLiteral("real"), QStringLiteral("service"), QStringLiteral("k48213"),
                      OleDate::addMinutes(now, -15), now},
                     40);
    for (const QString& f : {QStringLiteral("NORTHWTP"), QStringLiteral("SOUTHWWTP")}) {
        // Only NORTHWTP's display name can be chosen, so a test can put markup into it and look
        // for it escaped.
        journal.BeginFacility(
            f, f == QLatin1String("NORTHWTP") ? northName : QStringLiteral("South Wastewater Plant"),
            OleDate::addMinutes(now, -15), now, std::nullopt, 0);
        RunJournal::Variable v;
        v.facility = f;
        v.id = v.number = 1;
        v.name = QStringLiteral("Flow");
        v.sourceTag = f + QStringLiteral(":FLOW");
        v.slotMinutes = 15;
        v.written = 1;
        v.newestSlot = OleDate::addMinutes(now, -15);
        v.sourceChecked = true;
        for (int m = 14; m >= 0; --m)
            v.readings.see(OleDate::addMinutes(now, -m), Variant(double(m)));
        journal.RecordVariable(v);
        journal.EndFacility(f, now, QStringLiteral("done"));
    }
    journal.EndRun(QStringLiteral("succeeded"));
}

class MonitoringListenerTest : public ::testing::Test {
public:
    // Sockets and the listener need a QCoreApplication. It is created once for the whole program
    // and never deleted, and argc and argv are static because the application keeps references to
    // them.
    static void SetUpTestSuite() {
        if (!QCoreApplication::instance()) {
            static int argc = 1;
            static char name[] = "test_monitoring";
            static char* argv[] = {name, nullptr};
            new QCoreApplication(argc, argv);
        }
    }

    void SetUp() override {
        journal_ = dir_.file(QStringLiteral("journal.sqlite"));
        // A journal stamped with the real current time counts as fresh when the listener judges it
        // moments later.
        writeJournal(journal_, OleDate::now());
        tail_.logLine(0, QStringLiteral("Import started."));
        tail_.logLine(0, QStringLiteral("Import was successful."));
    }

    // Port 0 lets the system pick a free port, which tests read back through port(). The
    // ServiceState reports the service running with the next import 10 minutes ahead, and the
    // status page turns that into its "waiting for the next import" text.
    std::unique_ptr<MonitoringListener> listen(MonitoringListener::Limits limits = {}) {
        MonitoringListener::Sources sources;
        sources.journalPath = journal_;
        sources.state = [] {
            ServiceState s;
            s.running = true;
            s.nextImport = OleDate::addMinutes(OleDate::now(), 10);
            return s;
        };
        sources.thresholds = [] {
            HealthThresholds t;
            t.intervalMinutes = 15;
            return t;
        };
        // tail_ is a fixture member, so it outlives the listener that each test holds in a local.
        sources.log = &tail_;
        auto listener = std::make_unique<MonitoringListener>(sources, limits);
        QString error;
        EXPECT_TRUE(listener->Listen(QStringLiteral("127.0.0.1"), 0, error)) << qPrintable(error);
        return listener;
    }

    TempDir dir_;
    QString journal_;
    LogTail tail_;
};

} // namespace

// Every path answers GET; writes are refused with 405 and other paths with 404; the status page
// shows the journal's facilities and the log with every markup escaped, and no script.
TEST_F(MonitoringListenerTest, AnswersItsThreePathsAndRefusesEverythingElse) {
    // The journal is removed before it is rewritten, so it holds only the run with the
    // markup-bearing name.
    QFile::remove(journal_);
    writeJournal(journal_, OleDate::now(), QStringLiteral("North <b>plant</b>"));
    tail_.logLine(0, QStringLiteral("<script>alert(1)</script>"));
    auto listener = listen();
    const Reply page = get(listener->port(), "/");
    EXPECT_EQ(page.status, 200) << page.head.constData();
    EXPECT_TRUE(page.head.contains("Content-Type: text/html")) << page.head.constData();
    EXPECT_TRUE(page.body.contains("NORTHWTP") && page.body.contains("SOUTHWWTP"));
    EXPECT_TRUE(page.body.contains("North &lt;b&gt;plant&lt;/b&gt;"));
    EXPECT_TRUE(page.body.contains("Import was successful."));
    EXPECT_FALSE(page.body.contains("<script")) << "the page runs no script, and the log's text is escaped";
    EXPECT_TRUE(page.body.contains("waiting for the next import"));

    const Reply health = get(listener->port(), "/healthz");
    EXPECT_EQ(health.status, 200);
    EXPECT_TRUE(health.body.startsWith("K48213 OK - 2 facilities")) << health.body.constData();

    const Reply metrics = get(listener->port(), "/metrics");
    EXPECT_EQ(metrics.status, 200);
    EXPECT_TRUE(metrics.head.contains("text/plain; version=0.0.4")) << metrics.head.constData();
    EXPECT_TRUE(metrics.body.contains("k48213_facility_stalled{facility=\"NORTHWTP\"} 0"));

    struct Case {
        QByteArray request;
        int status;
    };
    // Writes, a path that climbs out with "..", and names of files near the service must not be
    // served.
    for (const Case& c : {Case{"POST /metrics HTTP/1.1\r\nHost: x\r\nContent-Length: 2\r\n\r\n{}", 405},
                          Case{"PUT / HTTP/1.1\r\nHost: x\r\nContent-Length: 0\r\n\r\n", 405},
                          Case{"DELETE /healthz HTTP/1.1\r\nHost: x\r\n\r\n", 405},
                          Case{"GET /metrics/../../etc/passwd HTTP/1.1\r\nHost: x\r\n\r\n", 404},
                          Case{"GET /config HTTP/1.1\r\nHost: x\r\n\r\n", 404},
                          Case{"GET /journal.sqlite HTTP/1.1\r\nHost: x\r\n\r\n", 404}}) {
        // Labels failures with the request line alone, without headers or body.
        SCOPED_TRACE(c.request.left(c.request.indexOf('\r')).constData());
        const Reply r = exchange(listener->port(), c.request);
        EXPECT_EQ(r.status, c.status) << r.head.constData();
        if (c.status == 405) {
            // A 405 must name the method that is allowed.
            EXPECT_TRUE(r.head.contains("Allow: GET")) << r.head.constData();
        }
    }
}

// A stalled facility turns /healthz into 503: a probe that only reads the status code sees it.
TEST_F(MonitoringListenerTest, HealthzIs503WhenAFacilityIsStalled) {
    QFile::remove(journal_);
    {
        // The run ends 60 minutes before the real time, four 15-minute intervals. The clock's
        // scope closes before the listener judges the journal at the real time.
        FakeClock clock(OleDate::addMinutes(OleDate::now(), -60));
        writeJournal(journal_, clock.now());
    }
    auto listener = listen();
    const Reply r = get(listener->port(), "/healthz");
    EXPECT_EQ(r.status, 503);
    EXPECT_TRUE(r.body.startsWith("K48213 CRITICAL - NORTHWTP (North Water Treatment Plant) stalled"))
        << r.body.constData();
}

// A client that sends a megabyte of headers is cut off without an answer, clients that connect
// and send nothing are cut after the idle time, and a well-behaved client is served meanwhile.
TEST_F(MonitoringListenerTest, HostileClientsAreCutOffAndOthersStillServed) {
    MonitoringListener::Limits limits;
    // The three silent connections below take three of the four allowed connections, which leaves
    // one for each of the requests that follow.
    limits.idleMs = 500;
    limits.maxConnections = 4;
    auto listener = listen(limits);
    // Three half-open connections, which stay silent.
    std::vector<std::unique_ptr<QTcpSocket>> idle;
    for (int i = 0; i < 3; ++i) {
        idle.push_back(std::make_unique<QTcpSocket>());
        idle.back()->connectToHost(QStringLiteral("127.0.0.1"), listener->port());
    }
    // Waits until all three silent sockets are connected, so they occupy their slots before the
    // other requests are made.
    runUntil([&] {
        for (const auto& s : idle)
            if (s->state() != QAbstractSocket::ConnectedState) return false;
        return true;
    });
    const Reply huge =
        exchange(listener->port(),
                 "GET / HTTP/1.1\r\nHost: x\r\nX-Padding: " + QByteArray(1024 * 1024, 'a') + "\r\n\r\n");
    // Status 0 means no status line came back before the connection ended.
    EXPECT_EQ(huge.status, 0) << "a megabyte of headers was answered: " << huge.head.constData();
    EXPECT_EQ(get(listener->port(), "/healthz").status, 200) << "served beside three silent connections";
    // Nothing is sent on these sockets, so they can only drop once the listener closes them after
    // its 500 ms idle time. The wait gives up after runUntil's 60 s.
    runUntil([&] {
        for (const auto& s : idle)
            if (s->state() != QAbstractSocket::UnconnectedState) return false;
        return true;
    });
    for (const auto& s : idle)
        EXPECT_EQ(s->state(), QAbstractSocket::UnconnectedState) << "a silent connection was kept";
}

// It listens only where it is told, and says why when it cannot.
TEST_F(MonitoringListenerTest, ListensOnlyOnTheConfiguredAddress) {
    auto listener = listen();
    QTcpServer probe;
    // Failing to bind the port shows that the listener really holds it on 127.0.0.1.
    EXPECT_FALSE(probe.listen(QHostAddress(QStringLiteral("127.0.0.1")), listener->port()))
        << "the port is not the listener's";
    // The second listener gets only the journal path: no state, no thresholds and no log.
    MonitoringListener second({journal_, {}, {}, nullptr});
    QString error;
    EXPECT_FALSE(second.Listen(QStringLiteral("127.0.0.1"), listener->port(), error));
    EXPECT_FALSE(error.isEmpty());
    // Text that is not an address is refused by name, with its exact message checked below.
    EXPECT_FALSE(second.Listen(QStringLiteral("localhost; rm -rf /"), 0, error));
    EXPECT_EQ(error, "'localhost; rm -rf /' is not an IP address");
    // Not on the other loopback family either.
    QTcpSocket v6;
    v6.connectToHost(QHostAddress::LocalHostIPv6, listener->port());
    EXPECT_FALSE(v6.waitForConnected(1000)) << "bound to 127.0.0.1 but answers on ::1";
}

// promtool accepts a live /metrics answer as the Prometheus text format and its naming rules.
TEST_F(MonitoringListenerTest, PromtoolAcceptsTheMetrics) {
    const QString promtool = QStandardPaths::findExecutable(QStringLiteral("promtool"));
    if (promtool.isEmpty()) GTEST_SKIP() << "promtool (Debian package prometheus) is not installed";
    auto listener = listen();
    const Reply metrics = get(listener->port(), "/metrics");
    ASSERT_EQ(metrics.status, 200);
    QProcess check;
    // "promtool check metrics" reads the exposition text from its standard input.
    check.start(promtool, {QStringLiteral("check"), QStringLiteral("metrics")});
    ASSERT_TRUE(check.waitForStarted());
    check.write(metrics.body);
    // Closing the write channel gives promtool end of input, without which it would never finish.
    check.closeWriteChannel();
    ASSERT_TRUE(check.waitForFinished(30000));
    EXPECT_EQ(check.exitCode(), 0) << check.readAllStandardOutput().constData()
                                   << check.readAllStandardError().constData();
    // promtool prints lint findings even when it exits 0, so any output at all fails the test.
    EXPECT_EQ(check.readAllStandardOutput() + check.readAllStandardError(), "") << "promtool found a lint";
}

// Headless Chromium renders the live status page without a console message; the picture goes to
// $K48213_SCREENSHOT_DIR when set (tools/screenshots).
TEST_F(MonitoringListenerTest, ChromiumRendersTheStatusPageWithoutConsoleErrors) {
    const QString chromium = QStandardPaths::findExecutable(QStringLiteral("chromium"));
    if (chromium.isEmpty()) GTEST_SKIP() << "chromium is not installed";
    auto listener = listen();
    const QString shot =
        qEnvironmentVariableIsSet("K48213_SCREENSHOT_DIR")
            ? QDir(qEnvironmentVariable("K48213_SCREENSHOT_DIR")).filePath(QStringLiteral("status-page.png"))
            : dir_.file(QStringLiteral("status-page.png"));
    QProcess browser;
    // Merging the channels puts Chromium's stderr logging, including any "CONSOLE" lines from the
    // page, into a single readAll.
    browser.setProcessChannelMode(QProcess::MergedChannels);
    browser.start(chromium, {QStringLiteral("--headless"), QStringLiteral("--no-sandbox"),
                             QStringLiteral("--disable-gpu"),
                             QStringLiteral("--user-data-dir=") + dir_.file(QStringLiteral("chromium")),
                             QStringLiteral("--enable-logging=stderr"), QStringLiteral("--v=0"),
                             QStringLiteral("--window-size=1100,900"), QStringLiteral("--screenshot=") + shot,
                             QStringLiteral("http://127.0.0.1:%1/").arg(listener->port())});
    ASSERT_TRUE(browser.waitForStarted());
    // Chromium fetches the page from this thread's listener, so events must be processed while it
    // runs, for up to 120 s.
    runUntil([&] { return browser.state() == QProcess::NotRunning; }, 120000);
    ASSERT_EQ(browser.state(), QProcess::NotRunning) << "chromium did not end";
    const QString output = QString::fromUtf8(browser.readAll());
    EXPECT_FALSE(output.contains(QStringLiteral("CONSOLE"))) << qPrintable(output);
    const QImage picture(shot);
    ASSERT_FALSE(picture.isNull()) << qPrintable(output);
    // The screenshot's width should match the requested 1100-pixel window.
    EXPECT_EQ(picture.width(), 1100);
}
