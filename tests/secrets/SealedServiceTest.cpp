// A sealed configuration against a PostgreSQL cluster that checks passwords: without its key it
// connects nowhere (the server sees no connection at all), and a password rotated on the server
// and in the configuration while the service runs is used without a restart.
#include "fixtures/DatabaseHost.h"
#include "fixtures/DemoData.h"
#include "tests/secrets/SecretsSupport.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/PgCluster.h"
#include "tests/support/TempDir.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

using secrets::CountLines;
using secrets::Ctl;

QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class SealedOnPostgres : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        PgEnvironment::ensure();
        PgCluster& pg = PgCluster::shared();
        if (!pg.running()) pg.start();
        pg.requirePasswords();
        host_ = fixtures::DatabaseHost::postgres(QStringLiteral("127.0.0.1"), pg.port(), pg.superuser());
        fixtures::DemoOptions options;
        options.days = 1;
        summary_ = fixtures::DemoData::buildDatabases(host_, host_, options);
    }

    static PgCluster& pg() { return PgCluster::shared(); }

    // The target's account (QTXDBA, the SQL Server form) and the source's on the server.
    static void SetServerPasswords(const QString& target, const QString& source) {
        pg().exec(QStringLiteral("postgres"), QStringLiteral("ALTER ROLE qtxdba PASSWORD '%1'").arg(target));
        pg().exec(QStringLiteral("postgres"),
                  QStringLiteral("ALTER ROLE username PASSWORD '%1'").arg(source));
    }

    static int ConnectionsReceived() {
        return CountLines(pg().serverLog().split(QLatin1Char('\n')), QStringLiteral("connection received:"));
    }

    // An application folder for the demo databases with these passwords (the target's in its
    // customizations), sealed with the key file, settings as given.
    static void MakeFolder(const QString& home, const QString& keyFile, const QString& targetPassword,
                           const QString& sourcePassword, const QList<QStringList>& settings = {}) {
        ASSERT_TRUE(QDir().mkpath(home));
        fixtures::DemoData::writeConfiguration(home + QStringLiteral("/k48213.xml"), summary_,
                                               host_.dataSource(), host_.dataSource());
        QList<QStringList> sets{{QStringLiteral("VESKDRAQ\\VESKDRAQ_CONNECTION_CUSTOMIZATIONS"),
                                 QStringLiteral("Password=") + targetPassword},
                                {QStringLiteral("K48213\\SQL_PASSWORD"), sourcePassword},
                                {QStringLiteral("OPTIONS\\LOG_VERBOSITY"), QStringLiteral("1")}};
        sets += settings;
        for (const QStringList& set : sets) {
            const ChildProcess::Result r =
                Ctl(home, keyFile, QStringList{QStringLiteral("config"), QStringLiteral("set")} + set);
            ASSERT_EQ(r.code, 0) << r.out.toStdString() << r.err.toStdString();
        }
        const ChildProcess::Result sealed =
            Ctl(home, keyFile, {QStringLiteral("config"), QStringLiteral("seal")});
        ASSERT_EQ(sealed.code, 0) << sealed.err.toStdString();
        const QByteArray file = readFile(home + QStringLiteral("/k48213.xml"));
        ASSERT_FALSE(file.contains(targetPassword.toUtf8()));
        ASSERT_FALSE(file.contains(sourcePassword.toUtf8()));
    }

    static bool StartService(ChildProcess& service, const QString& home, const QString& keyFile) {
        return service.start(
            ChildProcess::builtProgram(QStringLiteral("k48213")), {QStringLiteral("NTSERVICE")},
            ChildProcess::Options().withEnvironment(secrets::ChildEnvironment(home, keyFile)),
            home + QStringLiteral(".out"));
    }

    static fixtures::DatabaseHost host_;
    static fixtures::DemoSummary summary_;
};
fixtures::DatabaseHost SealedOnPostgres::host_;
fixtures::DemoSummary SealedOnPostgres::summary_;

TEST_F(SealedOnPostgres, WithoutItsKeyConnectsNowhereAndSaysWhichKeyIsMissing) {
    TempDir dir;
    const QString key = secrets::MakeKeyFile(dir.file(QStringLiteral("key")));
    const QString sealedHome = dir.file(QStringLiteral("sealed"));
    SetServerPasswords(QStringLiteral("Target-Own-7"), QStringLiteral("Source-Own-7"));
    MakeFolder(sealedHome, key, QStringLiteral("Target-Own-7"), QStringLiteral("Source-Own-7"));
    const QByteArray sealedFile = readFile(sealedHome + QStringLiteral("/k48213.xml"));
    const QRegularExpressionMatch envelope =
        QRegularExpression(QStringLiteral("k48213-sealed:v1:([0-9a-f]{16}):"))
            .match(QString::fromLatin1(sealedFile));
    ASSERT_TRUE(envelope.hasMatch());
    const QString keyId = envelope.captured(1);

    // With its key the check logs in, and the server counts the connections: the count below
    // would see one.
    int received = ConnectionsReceived();
    const ChildProcess::Result withKey =
        Ctl(sealedHome, key, {QStringLiteral("config"), QStringLiteral("check")});
    EXPECT_EQ(withKey.code, 0) << withKey.out.toStdString() << withKey.err.toStdString();
    EXPECT_GT(ConnectionsReceived(), received);

    const struct {
        const char* name;
        QString keyFile;
        const char* where; // what the message says was found
    } cases[] = {
        {"copied to a host without a key", dir.file(QStringLiteral("none")), "(it does not exist)"},
        {"copied to a host with another key", secrets::MakeKeyFile(dir.file(QStringLiteral("other"))),
         "holds the key "},
    };
    int copies = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString copy = dir.file(QStringLiteral("copy-%1").arg(++copies));
        ASSERT_TRUE(QDir().mkpath(copy));
        ASSERT_TRUE(
            QFile::copy(sealedHome + QStringLiteral("/k48213.xml"), copy + QStringLiteral("/k48213.xml")));
        received = ConnectionsReceived();
        const QString missing = QStringLiteral("sealed with the per-host key ") + keyId +
                                QStringLiteral(", which this host does not hold (");

        const ChildProcess::Result check =
            Ctl(copy, c.keyFile, {QStringLiteral("config"), QStringLiteral("check")});
        const QString checkSaid = check.out + check.err;
        EXPECT_EQ(check.code, 1) << checkSaid.toStdString();
        EXPECT_TRUE(checkSaid.contains(missing)) << checkSaid.toStdString();
        EXPECT_TRUE(checkSaid.contains(QString::fromLatin1(c.where))) << checkSaid.toStdString();
        EXPECT_TRUE(checkSaid.contains(QStringLiteral("No connection to Vesk DRAQ was attempted.")))
            << checkSaid.toStdString();
        EXPECT_TRUE(checkSaid.contains(QStringLiteral("No connection to the source was attempted.")))
            << checkSaid.toStdString();

        const ChildProcess::Result import = Ctl(copy, c.keyFile, {QStringLiteral("import")});
        EXPECT_EQ(import.code, 1) << import.out.toStdString();
        EXPECT_TRUE(import.out.contains(QStringLiteral("No connection to Vesk DRAQ was attempted.")))
            << import.out.toStdString();

        // The service: its first import is due at once, and gives up before any connection.
        ChildProcess service;
        ASSERT_TRUE(StartService(service, copy, c.keyFile));
        EXPECT_TRUE(secrets::WaitForServiceLog(
            copy, service,
            [](const QStringList& lines) {
                return CountLines(lines, QStringLiteral("Going to Sleep mode.")) > 0;
            },
            120000));
        service.terminate();
        EXPECT_TRUE(service.wait(60000));
        const QStringList logged = secrets::ServiceLogLines(copy);
        EXPECT_GT(CountLines(logged, missing), 0) << logged.join('\n').toStdString();
        EXPECT_GT(CountLines(logged, QStringLiteral("No connection to Vesk DRAQ was attempted.")), 0);

        EXPECT_EQ(ConnectionsReceived(), received) << "a connection reached the server";
        EXPECT_EQ(readFile(copy + QStringLiteral("/k48213.xml")), sealedFile) << "the copy was rewritten";
    }
}

// The administrator rotates both passwords while the service runs every minute: the target's
// on the server and in the configuration between two imports, the source's on the server first
// and in the configuration only once the import fails to log in with the old one.
TEST_F(SealedOnPostgres, RotatedPasswordsAreUsedWithoutARestart) {
    TempDir dir;
    const QString key = secrets::MakeKeyFile(dir.file(QStringLiteral("key")));
    const QString home = dir.file(QStringLiteral("home"));
    SetServerPasswords(QStringLiteral("Target-Rot-1"), QStringLiteral("Source-Rot-1"));
    MakeFolder(home, key, QStringLiteral("Target-Rot-1"), QStringLiteral("Source-Rot-1"),
               {{QStringLiteral("OPTIONS\\AUTOMATED_IMPORT\\SCHEDULE\\MINUTELY"), QStringLiteral("YES")},
                {QStringLiteral("OPTIONS\\AUTOMATED_IMPORT\\SCHEDULE\\MINUTELY_MINUTE"), QStringLiteral("1")},
                {QStringLiteral("SOURCE\\RECOVERY\\ATTEMPTS"), QStringLiteral("120")},
                {QStringLiteral("SOURCE\\RECOVERY\\SECONDS"), QStringLiteral("1")}});
    const auto successes = [](const QStringList& lines) {
        return CountLines(lines, QStringLiteral(" : Import was successful."));
    };

    ChildProcess service;
    ASSERT_TRUE(StartService(service, home, key));
    ASSERT_TRUE(secrets::WaitForServiceLog(
        home, service, [&](const QStringList& lines) { return successes(lines) == 1; }, 240000))
        << secrets::ServiceLogLines(home).join('\n').toStdString();

    // The next import reads the day again (not only the minute since this one), so it reads the
    // source whatever the clock says.
    pg().exec(QStringLiteral("qtxroot"), QStringLiteral("DELETE FROM g2_server_run"));
    SetServerPasswords(QStringLiteral("Target-Rot-2"), QStringLiteral("Source-Rot-2"));
    const ChildProcess::Result target = Ctl(home, key,
                                            {QStringLiteral("config"), QStringLiteral("set"),
                                             QStringLiteral("VESKDRAQ\\VESKDRAQ_CONNECTION_CUSTOMIZATIONS"),
                                             QStringLiteral("Password=Target-Rot-2")});
    ASSERT_EQ(target.code, 0) << target.err.toStdString();

    // The source's old password fails, and the import keeps trying.
    const QString retry = QStringLiteral("Connection error occured while communicating with source.");
    ASSERT_TRUE(secrets::WaitForServiceLog(
        home, service, [&](const QStringList& lines) { return CountLines(lines, retry) > 0; }, 150000))
        << secrets::ServiceLogLines(home).join('\n').toStdString();
    const ChildProcess::Result source =
        Ctl(home, key,
            {QStringLiteral("config"), QStringLiteral("set"), QStringLiteral("K48213\\SQL_PASSWORD"),
             QStringLiteral("Source-Rot-2")});
    ASSERT_EQ(source.code, 0) << source.err.toStdString();
    EXPECT_TRUE(secrets::WaitForServiceLog(
        home, service, [&](const QStringList& lines) { return successes(lines) == 2; }, 150000))
        << secrets::ServiceLogLines(home).join('\n').toStdString();
    service.terminate();
    ASSERT_TRUE(service.wait(120000));
    EXPECT_TRUE(service.exited()) << "ended by signal " << service.signal();
    EXPECT_EQ(service.exitCode(), 0);

    const QStringList logged = secrets::ServiceLogLines(home);
    EXPECT_EQ(CountLines(logged, QStringLiteral("Import terminated with error(s).")), 0)
        << logged.join('\n').toStdString();
    EXPECT_GT(
        CountLines(logged,
                   QStringLiteral("Read the changed password setting(s) K48213\\SQL_PASSWORD again from ")),
        0)
        << logged.join('\n').toStdString();
    // On the server: the target never tried an old password, the source tried its old one, and
    // then logged in with the new one.
    const QString server = pg().serverLog();
    EXPECT_FALSE(server.contains(QStringLiteral("password authentication failed for user \"qtxdba\"")));
    const qsizetype lastFailure =
        server.lastIndexOf(QStringLiteral("password authentication failed for user \"username\""));
    ASSERT_GE(lastFailure, 0) << "the rotated source password was never tried";
    EXPECT_GT(server.indexOf(QStringLiteral("connection authorized: user=username"), lastFailure),
              lastFailure);
    // And the configuration holds neither password in clear.
    const QByteArray file = readFile(home + QStringLiteral("/k48213.xml"));
    EXPECT_FALSE(file.contains("Rot-2"));
}

} // namespace
