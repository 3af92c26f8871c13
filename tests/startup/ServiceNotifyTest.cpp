// The real k48213 in service mode on a demo folder, under a fake service manager: what
// `systemctl status` and the watchdog would hear from it over a whole import and its stop.
#include "tests/support/ChildProcess.h"
#include "tests/support/DemoFolder.h"
#include "tests/support/FakeNotifySocket.h"
#include "tests/support/TempDir.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

namespace {

TEST(ServiceUnderNotifyingManager, ReportsReadyStatusWatchdogAndStopping) {
    TempDir dir;
    const QString home = dir.file("demo");
    const ChildProcess::Result made = DemoFolder::create(home, {"--days", "1"}, 120000);
    ASSERT_TRUE(made.finished);
    ASSERT_EQ(made.code, 0) << made.out.toStdString();

    FakeNotifySocket manager(FakeNotifySocket::Kind::Abstract, dir.path());
    ASSERT_TRUE(manager.isBound());
    ChildProcess service;
    ASSERT_TRUE(service.start(ChildProcess::builtProgram("k48213"), {"NTSERVICE"},
                              ChildProcess::Options().withEnvironment(QStringList{
                                  "K48213_HOME=" + home, "NOTIFY_SOCKET=" + QString::fromUtf8(manager.name()),
                                  "WATCHDOG_USEC=1000000", "WATCHDOG_PID"})));

    const auto received = [&](const QRegularExpression& re, int timeoutMs) {
        return manager.waitFor([&](const QString& m) { return re.match(m).hasMatch(); }, timeoutMs);
    };
    const QRegularExpression facilityStatus("^STATUS=Importing (\\S.*) \\.\\.\\.$");
    EXPECT_TRUE(received(QRegularExpression("^READY=1$"), 60000));
    // With the default daily schedule the first import is due at once (in the minute after
    // midnight: at the next tick).
    EXPECT_TRUE(received(facilityStatus, 100000)) << manager.messages().join(" | ").toStdString();
    EXPECT_TRUE(received(QRegularExpression("^STATUS=Next import at \\d\\d/\\d\\d/\\d{4} 00:01:00$"), 120000))
        << manager.messages().join(" | ").toStdString();
    EXPECT_TRUE(
        manager.waitFor([&](const QString&) { return manager.messages().count("WATCHDOG=1") >= 3; }, 10000));

    service.terminate(); // SIGTERM, systemd's stop
    EXPECT_TRUE(service.wait(120000));
    EXPECT_TRUE(service.exited()) << "ended by signal " << service.signal();
    EXPECT_EQ(service.exitCode(), 0) << service.output().toStdString();

    const QStringList m = manager.messages();
    EXPECT_EQ(m.value(0), "READY=1") << m.join(" | ").toStdString();
    EXPECT_EQ(m.last(), "STOPPING=1") << m.join(" | ").toStdString();
    // The facility named is one of the demo target's own.
    QStringList facilities;
    for (const QString& file : QDir(home + "/target").entryList({"*.sqlite"}, QDir::Files))
        facilities.append(QFileInfo(file).completeBaseName().toUpper());
    bool named = false;
    for (const QString& line : m) {
        const QRegularExpressionMatch f = facilityStatus.match(line);
        if (f.hasMatch()) named = named || facilities.contains(f.captured(1).toUpper());
    }
    EXPECT_TRUE(named) << m.join(" | ").toStdString() << " / " << facilities.join(",").toStdString();
}

} // namespace
