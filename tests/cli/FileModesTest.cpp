// The modes of what the programs make in an application folder, run as processes from shells with
// a permissive umask: the configuration (made anew, and rewritten from a file an older version
// left 0644), the logs and the log-handle file, the journal with its -wal and -shm, the folders.
#include "tests/support/ChildProcess.h"
#include "tests/support/DemoFolder.h"
#include "tests/support/FakeNotifySocket.h"
#include "tests/support/TempDir.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/stat.h>

namespace {

int modeOf(const QString& path) {
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

// A program run by `sh` after `umask mask`, as from an administrator's shell.
QStringList underUmask(const QString& mask, const QString& program, const QStringList& args) {
    return QStringList{QStringLiteral("-c"),
                       QStringLiteral("umask ") + mask + QStringLiteral(" && exec \"$0\" \"$@\""), program} +
           args;
}

ChildProcess::Result RunUnder(const QString& mask, const QString& program, const QStringList& args,
                              const QStringList& environment = {QStringLiteral("K48213_HOME")}) {
    return ChildProcess::run(QStringLiteral("sh"), underUmask(mask, program, args),
                             ChildProcess::Options().withEnvironment(environment));
}

class FileModes : public ::testing::TestWithParam<const char*> {};

TEST_P(FileModes, WhatTheProgramsMakeIsTheFolderAccountsOnly) {
    const QString mask = QString::fromLatin1(GetParam());
    const QString ctl = ChildProcess::builtProgram(QStringLiteral("k48213ctl"));
    TempDir dir;
    const QString home = dir.file(QStringLiteral("demo"));
    const ChildProcess::Result made = DemoFolder::create(home, {"--days", "1", "--end", "2024-03-03"});
    ASSERT_EQ(made.code, 0) << made.out.toStdString();
    // As an older version left it.
    ASSERT_TRUE(QFile::setPermissions(home + "/k48213.xml", QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                                QFileDevice::ReadGroup |
                                                                QFileDevice::ReadOther));

    EXPECT_EQ(RunUnder(mask, ctl, {"--home", home, "config", "set", "OPTIONS\\LOG_VERBOSITY", "2"}).code, 0);
    EXPECT_EQ(RunUnder(mask, ctl,
                       {"--home", home, "import", "--from", "2024-03-02 00:00", "--to", "2024-03-02 06:00"})
                  .code,
              0);
    // Killed inside a variable's write: the journal's -wal and -shm stay behind as they were made.
    const ChildProcess::Result killed = RunUnder(
        mask, ctl, {"--home", home, "import", "--from", "2024-03-02 00:00", "--to", "2024-03-02 12:00"},
        {"K48213_HOME", "LD_PRELOAD=" K48213_KILL_SHIM, "K48213_KILL_POINT=write:30",
         "ASAN_OPTIONS=verify_asan_link_order=0:detect_leaks=0"});
    EXPECT_NE(killed.code, 0) << killed.out.toStdString();
    // Looked at now: the service's start below checkpoints the journal and removes them.
    for (const char* name : {"journal.sqlite-wal", "journal.sqlite-shm"}) {
        const int mode = modeOf(home + "/" + name);
        EXPECT_TRUE(mode == 0640 || mode == 0600) << name << ": " << std::oct << mode;
    }

    // The service: its log-handle file and its log. Stopped once it says it is ready, as a service
    // manager would stop it. Its first run starts minutes ago, not at the demo's readings: a stop
    // waits for the run under way, and years of empty slots outlast the wait under the sanitizers.
    const QString recent =
        QDateTime::currentDateTime().addSecs(-600).toString(QStringLiteral("MM-dd-yyyy HH:mm:00"));
    EXPECT_EQ(
        RunUnder(mask, ctl,
                 {"--home", home, "config", "set", "OPTIONS\\AUTOMATED_IMPORT\\DEFAULT_LAST_RUN", recent})
            .code,
        0);
    FakeNotifySocket manager(FakeNotifySocket::Kind::Abstract, dir.path());
    ASSERT_TRUE(manager.isBound());
    ChildProcess service;
    ASSERT_TRUE(service.start(
        QStringLiteral("sh"),
        underUmask(mask, ChildProcess::builtProgram(QStringLiteral("k48213")), {"NTSERVICE"}),
        ChildProcess::Options().withEnvironment(
            {"K48213_HOME=" + home, "NOTIFY_SOCKET=" + QString::fromUtf8(manager.name()), "WATCHDOG_USEC"})));
    EXPECT_TRUE(manager.waitFor([](const QString& m) { return m == QLatin1String("READY=1"); }, 60000));
    EXPECT_TRUE(QFileInfo::exists(home + "/k48213.log_handle"));
    service.terminate();
    EXPECT_TRUE(service.wait(180000));

    // A folder with nothing in it yet: the configuration and the log folder made from scratch.
    const QString fresh = dir.file(QStringLiteral("fresh"));
    ASSERT_TRUE(QDir().mkpath(fresh));
    EXPECT_EQ(RunUnder(mask, ctl, {"--home", fresh, "config", "set", "K48213\\SITE_ID", "NORTH"}).code, 0);

    QStringList seen;
    for (const QString& root : {home, fresh}) {
        QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            const QString name = path.mid(root.size() + 1);
            // The demo's own databases are the fixture's, not the programs'.
            if (name.startsWith("target") || name.startsWith("source")) continue;
            const int mode = modeOf(path);
            if (QFileInfo(path).isDir())
                EXPECT_TRUE(mode == 0750 || mode == 0700) << name.toStdString() << ": " << std::oct << mode;
            else
                EXPECT_TRUE(mode == 0640 || mode == 0600) << name.toStdString() << ": " << std::oct << mode;
            seen.append(QFileInfo(name).fileName().endsWith(".log") ? QStringLiteral("*.log") : name);
        }
    }
    // Whether the journal's -wal and -shm outlive the service's run is SQLite's affair; their modes
    // were looked at above.
    seen.removeAll(QStringLiteral("journal.sqlite-wal"));
    seen.removeAll(QStringLiteral("journal.sqlite-shm"));
    seen.removeDuplicates();
    seen.sort();
    EXPECT_EQ(seen.join(' ').toStdString(), "*.log journal.sqlite k48213.log_handle k48213.xml log");
}

INSTANTIATE_TEST_SUITE_P(Umasks, FileModes, ::testing::Values("000", "022"),
                         [](const auto& row) { return std::string("umask_") + row.param; });

} // namespace
