// The service with its HTTP listener on, in a demo folder whose configuration holds passwords of its
// own: no answer carries one, and clients that hold connections open or send a megabyte of headers
// while the import runs leave it writing the same rows as an import without the listener.
#include "fixtures/DatabaseHost.h"
#include "fixtures/TargetDatabase.h"
#include "tests/secrets/SecretsSupport.h"
#include "tests/support/DemoFolder.h"

#include <QCoreApplication>
#include <QFile>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace {

using secrets::CountLines;

// Three distinct passwords: [0] becomes the source SQL password, [1] goes into the target
// connection customizations, [2] becomes the configuration password; the test fails if any answer
// contains one of them.
const QStringList& Passwords() {
    static const QStringList passwords{QStringLiteral("Src3-Otter-Lantern"),
                                       QStringLiteral("Tgt8-Finch-Cobalt"),
                                       QStringLiteral("Cfg5-Badger-Sonnet")};
    return passwords;
}

// Listening on port 0 lets the system choose a free port; the probe closes when it goes out of
// scope, and 0 is returned when listening failed, which the test rejects.
quint16 FreePort() {
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0)) return 0;
    return probe.serverPort();
}

// The whole answer to a GET, head and body, as the listener sends it before closing.
QByteArray Get(quint16 port, const QByteArray& path) {
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), port);
    // An empty answer when no connection is made within five seconds.
    if (!socket.waitForConnected(5000)) return {};
    // Connection: close asks the listener to end the connection after the answer, which is what
    // ends the read loop below.
    socket.write("GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
    socket.waitForBytesWritten(5000);
    QByteArray all;
    // Reads until the listener closes, or until ten seconds pass with no new data.
    while (socket.state() == QAbstractSocket::ConnectedState && socket.waitForReadyRead(10000))
        all += socket.readAll();
    return all + socket.readAll();
}

// Every value the import wrote, per facility, in a fixed order (audit columns aside: their times
// differ from run to run).
QStringList WrittenRows(const QString& home) {
    // The plain and listening folders each keep their target database under their own "target"
    // folder.
    auto target = fixtures::TargetDatabase::attach(fixtures::DatabaseHost::sqliteFolder(home + "/target"));
    QStringList rows;
    // Each facility is named by a FILENAME in QTXROOT's g2_server_run, and the rows of each
    // facility come from that facility's own database.
    for (const auto& facility :
         target.query(QStringLiteral("QTXROOT"), "select FILENAME from g2_server_run order by FILENAME")) {
        const QString name = facility[0].toText();
        // Rows whose audit user is JSMITH or OPERATOR are left out, and ordering by variable and
        // slot time lets two imports' lists be compared with ==.
        for (const auto& r :
             target.query(name, "select varid, slotstarttime, curvalue, textvalue from DATADDH "
                                "where audituser <> 'JSMITH' and audituser <> 'OPERATOR' "
                                "order by varid, slotstarttime"))
            rows.append(name + QLatin1Char(' ') + r[0].toText() + QLatin1Char(' ') + r[1].toText() +
                        QLatin1Char(' ') + r[2].toText() + QLatin1Char(' ') + r[3].toText());
    }
    return rows;
}

TEST(ListenerService, AnswersCarryNoSecretAndHostileClientsDoNotHoldTheImport) {
    // Qt sockets need a QCoreApplication; argc and argv are static because the application keeps
    // referring to them for its whole life.
    if (!QCoreApplication::instance()) {
        static int argc = 1;
        static char name[] = "test_secrets";
        static char* argv[] = {name, nullptr};
        new QCoreApplication(argc, argv);
    }
    TempDir dir;
    const QString noKey = dir.file(QStringLiteral("no-key"));
    const QString home = dir.file(QStringLiteral("listening"));
    const QString plain = dir.file(QStringLiteral("plain"));
    // Two demo folders built the same way, with one day of data, so the two imports can be
    // compared.
    for (const QString& folder : {home, plain}) {
        const ChildProcess::Result made =
            DemoFolder::create(folder, {QStringLiteral("--days"), QStringLiteral("1")});
        ASSERT_EQ(made.code, 0) << made.out.toStdString();
    }
    // The same import without any listener: the rows to match.
    ASSERT_EQ(secrets::Ctl(plain, noKey, {QStringLiteral("import")}).code, 0);
    const QStringList expected = WrittenRows(plain);
    ASSERT_FALSE(expected.isEmpty());

    const QString passwordFile = dir.file(QStringLiteral("password"));
    {
        QFile f(passwordFile);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The configuration password is written to a file followed by a newline, for
        // --new-password-file.
        f.write(Passwords()[2].toUtf8() + '\n');
    }
    const quint16 port = FreePort();
    ASSERT_NE(port, 0);
    const QStringList set{QStringLiteral("config"), QStringLiteral("set")};
    // Sets the listener port, puts the source and target passwords into the configuration, then
    // turns on the configuration password; each call must exit 0.
    for (const QStringList& args :
         {set + QStringList{QStringLiteral("OPTIONS\\MONITORING\\HTTP_PORT"), QString::number(port)},
          set + QStringList{QStringLiteral("K48213\\SQL_PASSWORD"), Passwords()[0]},
          set + QStringList{QStringLiteral("VESKDRAQ\\VESKDRAQ_CONNECTION_CUSTOMIZATIONS"),
                            QStringLiteral("Password=") + Passwords()[1]},
          QStringList{QStringLiteral("config"), QStringLiteral("password"), QStringLiteral("on"),
                      QStringLiteral("--new-password-file"), passwordFile}}) {
        const ChildProcess::Result r = secrets::Ctl(home, noKey, args);
        ASSERT_EQ(r.code, 0) << args.join(' ').toStdString() << ": " << (r.out + r.err).toStdString();
    }
    QByteArray config;
    {
        QFile f(home + QStringLiteral("/k48213.xml"));
        if (f.open(QIODevice::ReadOnly)) config = f.readAll();
    }
    // The source's password stands in the file in clear: the listener's process holds it.
    ASSERT_TRUE(config.contains(Passwords()[0].toUtf8()));
    // The hash runs from "$argon2id$" up to the next '<'; with no marker it stays empty, and the
    // assertion further down fails.
    const qsizetype hashAt = config.indexOf("$argon2id$");
    const QByteArray hash =
        hashAt < 0 ? QByteArray() : config.mid(hashAt, config.indexOf('<', hashAt) - hashAt);

    ChildProcess service;
    ASSERT_TRUE(
        service.start(ChildProcess::builtProgram(QStringLiteral("k48213")), {QStringLiteral("NTSERVICE")},
                      ChildProcess::Options().withEnvironment(secrets::ChildEnvironment(home, noKey))));
    // Waits up to a minute for the service log to show the listener up before any client connects.
    ASSERT_TRUE(secrets::WaitForServiceLog(
        home, service,
        [](const QStringList& lines) {
            return CountLines(lines, QStringLiteral("Monitoring listener on")) > 0;
        },
        60000))
        << secrets::ServiceLogLines(home).join('\n').toStdString();

    // Until the import ends: connections that never finish a request, re-opened as the listener
    // cuts them, and a client pushing a megabyte of headers, over and over.
    std::atomic<bool> importDone = false;
    std::atomic<int> hostileConnections = 0;
    // Each round opens 20 connections that send half a request line and stay open until the round
    // ends and the vector drops them, then one client sends a header over a megabyte long with no
    // closing blank line.
    std::thread hostile([&] {
        const QByteArray megabyte =
            "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Padding: " + QByteArray(1 << 20, 'a');
        while (!importDone) {
            std::vector<std::unique_ptr<QTcpSocket>> idle;
            for (int i = 0; i < 20; ++i) {
                auto s = std::make_unique<QTcpSocket>();
                s->connectToHost(QStringLiteral("127.0.0.1"), port);
                if (s->waitForConnected(2000)) {
                    s->write("GET /metrics HTTP/1.1\r\nHost: 1");
                    s->waitForBytesWritten(1000);
                    ++hostileConnections;
                }
                idle.push_back(std::move(s));
            }
            QTcpSocket big;
            big.connectToHost(QStringLiteral("127.0.0.1"), port);
            if (big.waitForConnected(2000)) {
                big.write(megabyte);
                big.waitForBytesWritten(3000);
                ++hostileConnections;
            }
            // Waits up to three seconds, in 100 ms steps, for the listener's response to the big
            // request, stopping early once the import is done.
            for (int i = 0; i < 30 && !importDone; ++i)
                big.waitForReadyRead(100);
        }
    });
    QList<QByteArray> answers;
    // answers[0] is taken while the hostile clients run; it is checked only for secrets.
    answers.append(Get(port, "/metrics"));
    // Up to four minutes for the import to log success, with the hostile thread still running.
    const bool finished = secrets::WaitForServiceLog(
        home, service,
        [](const QStringList& lines) {
            return CountLines(lines, QStringLiteral("Import was successful.")) > 0;
        },
        240000);
    // The hostile thread is stopped and joined before the quiet requests, so those answers come
    // back without that load.
    importDone = true;
    hostile.join();
    // answers[1] to [3] are /metrics, /healthz and /, in that order, which the checks below rely
    // on.
    for (const QByteArray& path :
         {QByteArrayLiteral("/metrics"), QByteArrayLiteral("/healthz"), QByteArrayLiteral("/")})
        answers.append(Get(port, path));
    const ChildProcess::Result health =
        secrets::Ctl(home, noKey, {QStringLiteral("health"), QStringLiteral("--json")});
    const ChildProcess::Result healthText = secrets::Ctl(home, noKey, {QStringLiteral("health")});
    // The service is stopped before the result of the wait is asserted, so a failed import does
    // not leave the child running.
    service.terminate();
    EXPECT_TRUE(service.wait(120000));
    ASSERT_TRUE(finished) << secrets::ServiceLogLines(home).join('\n').toStdString();
    // More than 20 means the thread made more connections than the 20 half-open ones alone.
    EXPECT_GT(hostileConnections.load(), 20);

    // The listener and its clients must not change what the import writes: the same rows as the
    // import in the plain folder.
    EXPECT_EQ(WrittenRows(home), expected);

    // answers[4] and [5] are the JSON and text health output, searched for secrets like the HTTP
    // answers.
    answers.append((health.out + health.err).toUtf8());
    answers.append((healthText.out + healthText.err).toUtf8());
    ASSERT_TRUE(answers[1].startsWith("HTTP/1.1 200")) << answers[1].left(200).toStdString();
    EXPECT_TRUE(answers[1].contains("k48213_slots_written_total")) << answers[1].toStdString();
    EXPECT_TRUE(answers[2].startsWith("HTTP/1.1 ")) << answers[2].toStdString();
    EXPECT_TRUE(answers[3].contains("<html")) << answers[3].left(400).toStdString();
    EXPECT_TRUE(health.out.contains(QStringLiteral("\"state\""))) << health.out.toStdString();
    QList<QByteArray> secretsToFind;
    for (const QString& password : Passwords())
        secretsToFind.append(password.toUtf8());
    ASSERT_FALSE(hash.isEmpty()) << "the configuration password is kept as its hash";
    secretsToFind.append(hash);
    // The bare marker is searched for as well, so even part of a hash counts as a leak.
    secretsToFind.append("$argon2id$");
    for (int i = 0; i < answers.size(); ++i)
        for (const QByteArray& secret : secretsToFind)
            EXPECT_FALSE(answers[i].contains(secret)) << "answer " << i << " holds " << secret.toStdString();
}

} // namespace
