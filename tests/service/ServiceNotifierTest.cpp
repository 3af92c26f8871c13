// The service's notifications to systemd, received by a fake manager socket: the protocol's
// messages, which environment arms what, and what the scheduler tells when.
#include "CommonFiles/service/CommonNTSERVICE.h"
#include "platform/service/SystemdNotifier.h"

#include "tests/service/ServiceTestSupport.h"
#include "tests/support/FakeClock.h"
#include "tests/support/FakeNotifySocket.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

namespace {

struct SocketCase {
    const char* name;
    FakeNotifySocket::Kind kind;
};
void PrintTo(const SocketCase& c, std::ostream* os) {
    *os << c.name;
}

class NotifySocketKinds : public ::testing::TestWithParam<SocketCase> {};

TEST_P(NotifySocketKinds, EveryMessageArrivesAsOneDatagram) {
    TempDir dir;
    FakeNotifySocket manager(GetParam().kind, dir.path());
    ASSERT_TRUE(manager.isBound());
    SystemdNotifier notifier(manager.name(), 4000000);
    ASSERT_TRUE(notifier.isActive());

    notifier.ready();
    notifier.status(QStringLiteral("Next import at 03-10-2026 00:01:00"));
    notifier.status(QStringLiteral("Next import at 03-10-2026 00:01:00")); // the same again: not resent
    notifier.status(QStringLiteral("Importing NORD\nWERK ..."));
    notifier.watchdog();
    notifier.stopping();

    EXPECT_EQ(manager.messages(), (QStringList{"READY=1", "STATUS=Next import at 03-10-2026 00:01:00",
                                               "STATUS=Importing NORD WERK ...", "WATCHDOG=1", "STOPPING=1"}))
        << "a line break in a facility name must not start a second assignment";
    EXPECT_EQ(notifier.watchdogPingIntervalMs(), 2000);
}

// The manager's queue holds a handful of datagrams (net.unix.max_dgram_qlen, often 10). A manager
// that falls behind must cost the service a status line, never its progress: a blocking send
// would hold the import until the manager reads.
TEST_P(NotifySocketKinds, AManagerThatDoesNotReadNeverHoldsTheService) {
    TempDir dir;
    FakeNotifySocket manager(GetParam().kind, dir.path());
    ASSERT_TRUE(manager.isBound());
    SystemdNotifier notifier(manager.name(), 200000);
    auto flood = std::async(std::launch::async, [&] {
        int refused = 0;
        for (int i = 0; i < 2000; ++i)
            if (!notifier.send(QByteArrayLiteral("WATCHDOG=1"))) ++refused;
        return refused;
    });
    const bool returned = flood.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
    if (!returned) {
        while (flood.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready)
            manager.messages(); // let the blocked sender go before failing
    }
    ASSERT_TRUE(returned) << "the sender waited for the manager";
    EXPECT_GT(flood.get(), 0) << "the queue never filled: the case shows nothing";
    EXPECT_FALSE(manager.messages().isEmpty());
    // Once the manager reads again, messages get through.
    notifier.status(QStringLiteral("Next import at 03-10-2026 00:01:00"));
    EXPECT_EQ(manager.messages().last(), "STATUS=Next import at 03-10-2026 00:01:00");
}

INSTANTIATE_TEST_SUITE_P(Sockets, NotifySocketKinds,
                         ::testing::Values(SocketCase{"Path", FakeNotifySocket::Kind::Path},
                                           SocketCase{"AbstractNamespace", FakeNotifySocket::Kind::Abstract}),
                         [](const auto& row) { return std::string(row.param.name); });

// Sets or removes environment variables for one test, restoring them afterwards.
class ScopedEnv {
public:
    void set(const char* name, const std::optional<QByteArray>& value) {
        saved_.push_back(
            {name, qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt});
        if (value)
            qputenv(name, *value);
        else
            qunsetenv(name);
    }
    ~ScopedEnv() {
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
            if (it->second)
                qputenv(it->first, *it->second);
            else
                qunsetenv(it->first);
        }
    }

private:
    std::vector<std::pair<const char*, std::optional<QByteArray>>> saved_;
};

struct EnvCase {
    const char* name;
    bool socketSet;
    std::optional<QByteArray> socketOverride; // instead of the fake manager's name
    std::optional<QByteArray> watchdogUsec;
    enum { Unset, Ours, Other } watchdogPid;
    bool active;
    std::int64_t pingMs;
};
void PrintTo(const EnvCase& c, std::ostream* os) {
    *os << c.name;
}

class NotifierEnvironment : public ::testing::TestWithParam<EnvCase> {};

TEST_P(NotifierEnvironment, ArmsWhatTheManagerAskedFor) {
    const EnvCase& c = GetParam();
    TempDir dir;
    FakeNotifySocket manager(FakeNotifySocket::Kind::Path, dir.path());
    ASSERT_TRUE(manager.isBound());
    ScopedEnv env;
    env.set("NOTIFY_SOCKET", c.socketOverride ? c.socketOverride
                             : c.socketSet    ? std::optional(manager.name())
                                              : std::nullopt);
    env.set("WATCHDOG_USEC", c.watchdogUsec);
    env.set("WATCHDOG_PID", c.watchdogPid == EnvCase::Unset ? std::nullopt
                            : c.watchdogPid == EnvCase::Ours
                                ? std::optional(QByteArray::number(static_cast<qint64>(::getpid())))
                                : std::optional(QByteArray::number(static_cast<qint64>(::getpid()) + 1)));

    SystemdNotifier notifier = SystemdNotifier::FromEnvironment();
    EXPECT_EQ(notifier.isActive(), c.active);
    EXPECT_EQ(notifier.watchdogPingIntervalMs(), c.pingMs);
    notifier.ready();
    notifier.watchdog();
    QStringList expected;
    if (c.socketSet && c.active) expected.append("READY=1");
    if (c.socketSet && c.pingMs > 0) expected.append("WATCHDOG=1");
    EXPECT_EQ(manager.messages(), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NotifierEnvironment,
    ::testing::Values(
        EnvCase{"NoManager", false, std::nullopt, QByteArray("600000000"), EnvCase::Unset, false, 0},
        EnvCase{"NotifyWithoutWatchdog", true, std::nullopt, std::nullopt, EnvCase::Unset, true, 0},
        EnvCase{"WatchdogPingsAtHalfItsTime", true, std::nullopt, QByteArray("900000000"), EnvCase::Unset,
                true, 450000},
        EnvCase{"WatchdogNamingThisProcess", true, std::nullopt, QByteArray("200000"), EnvCase::Ours, true,
                100},
        EnvCase{"WatchdogOfAnotherProcessIsNotFed", true, std::nullopt, QByteArray("200000"), EnvCase::Other,
                true, 0},
        EnvCase{"UnreadableWatchdogTime", true, std::nullopt, QByteArray("soon"), EnvCase::Unset, true, 0},
        EnvCase{"RelativeSocketNameIsNotTheManagers", false, QByteArray("notify"), QByteArray("200000"),
                EnvCase::Unset, false, 0}),
    [](const auto& row) { return std::string(row.param.name); });

// The scheduler as start-up runs it, with a fake manager listening. At 10:00 with the defaults the
// first import is due at once and runs inside RunNTService.
class NotifyingService : public ::testing::Test {
protected:
    void run(std::int64_t watchdogUsec) {
        ASSERT_TRUE(manager.isBound());
        notifier.emplace(manager.name(), watchdogUsec);
        service.emplace([this] { import(); }, folder.config, folder.log);
        service->setNotifier(&*notifier);
        service->RunNTService();
    }

    // An import longer than several watchdog periods that lets events through between its slots, as
    // the real one does between its reads and writes.
    void import() {
        atImportStart = manager.messages();
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < importMs) {
            QCoreApplication::processEvents();
            manager.messages(); // the manager reads as it goes
            QThread::msleep(5);
        }
        duringImport = manager.messages().mid(atImportStart.size());
    }

    FakeClock clock{at(10, 0)};
    TempDir dir;
    FakeNotifySocket manager{FakeNotifySocket::Kind::Abstract, dir.path()};
    ServiceFolder folder;
    std::optional<SystemdNotifier> notifier;
    std::optional<CommonNTSERVICE> service;
    int importMs = 0;
    QStringList atImportStart;
    QStringList duringImport;
};

TEST_F(NotifyingService, ReadyBeforeTheFirstImportThenStatusAndWatchdogWhileItRuns) {
    importMs = 600;
    run(100000); // pings every 50 ms
    const QString nextLine =
        QStringLiteral("STATUS=Next import at ") + OleDate::toMmDdYyyyHhNnSs(at(0, 1, 0, 0, 1));

    ASSERT_FALSE(atImportStart.isEmpty());
    EXPECT_EQ(atImportStart.front(), "READY=1") << "the manager must not wait for the first import";
    EXPECT_TRUE(atImportStart.contains("STATUS=Importing ...")) << atImportStart.join(" | ").toStdString();
    // The minute timer cannot tick while its own tick runs the import; the watchdog must still hear
    // from a healthy import, or every import longer than WatchdogSec would be killed.
    EXPECT_GE(duringImport.count("WATCHDOG=1"), 4) << duringImport.join(" | ").toStdString();
    EXPECT_EQ(manager.messages().last(), nextLine);
    ASSERT_NE(service->WatchdogTimer(), nullptr);
    EXPECT_LE(service->WatchdogTimer()->interval(), 50);

    // Idle between imports the watchdog goes on being fed.
    const qsizetype before = manager.messages().count("WATCHDOG=1");
    EXPECT_TRUE(manager.waitFor(
        [&](const QString&) { return manager.messages().count("WATCHDOG=1") > before + 2; }, 5000));

    service->StopRequested();
    EXPECT_EQ(manager.messages().last(), "STOPPING=1");
    QCoreApplication::processEvents(); // the queued quit of the idle loop
}

TEST_F(NotifyingService, WithoutAWatchdogNoPingIsSentAndNoTimerRuns) {
    run(0);
    EXPECT_EQ(service->WatchdogTimer(), nullptr);
    const QStringList m = manager.messages();
    EXPECT_EQ(m.value(0), "READY=1");
    EXPECT_FALSE(m.contains("WATCHDOG=1"));
    EXPECT_TRUE(m.contains("STATUS=Importing ..."));
    service->StopRequested();
    QCoreApplication::processEvents();
}

TEST_F(NotifyingService, ALongWatchdogIsStillFedEveryMinute) {
    run(3600LL * 1000000); // an hour: half of it would be far beyond the minute the scheduler keeps
    ASSERT_NE(service->WatchdogTimer(), nullptr);
    EXPECT_EQ(service->WatchdogTimer()->interval(), 60000);
    service->StopRequested();
    QCoreApplication::processEvents();
}

} // namespace
