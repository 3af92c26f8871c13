// What k48213ctl does to its application folder, run as a process of the built program: queries
// leave it as it was, commands that write run only as the folder's account, and the checks an
// administrator runs before the first import find what the import would miss.
#include "tests/support/FakeSystemctl.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/DemoFolder.h"
#include "tests/support/TempDir.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using Result = ChildProcess::Result;

Result Ctl(const QStringList& args, bool apart = false) {
    return ChildProcess::run(ChildProcess::builtProgram(QStringLiteral("k48213ctl")), args,
                             ChildProcess::Options()
                                 .withEnvironment(QStringList{QStringLiteral("K48213_HOME")})
                                 .withOutputApart(apart));
}

// Every file and folder below `root` with what a change would show: size, modification time to
// the nanosecond, mode and owner. A folder's own time is left out: SQLite's -wal and -shm files
// come and go beside a database while it is open, also for reading.
QMap<QString, QString> Snapshot(const QString& root) {
    QMap<QString, QString> files;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        struct stat st {};
        if (::lstat(QFile::encodeName(path).constData(), &st) != 0) continue;
        const bool folder = S_ISDIR(st.st_mode);
        files.insert(path.mid(root.size() + 1), QStringLiteral("%1 bytes, modified %2.%3, mode %4, owner %5")
                                                    .arg(folder ? 0 : qlonglong(st.st_size))
                                                    .arg(folder ? 0 : qlonglong(st.st_mtim.tv_sec))
                                                    .arg(folder ? 0 : qlonglong(st.st_mtim.tv_nsec))
                                                    .arg(st.st_mode, 0, 8)
                                                    .arg(st.st_uid));
    }
    return files;
}

std::string Differences(const QMap<QString, QString>& before, const QMap<QString, QString>& after) {
    QStringList lines;
    for (auto it = after.cbegin(); it != after.cend(); ++it)
        if (!before.contains(it.key()))
            lines << "created " + it.key();
        else if (before[it.key()] != it.value())
            lines << "changed " + it.key() + ": " + before[it.key()] + " -> " + it.value();
    for (auto it = before.cbegin(); it != before.cend(); ++it)
        if (!after.contains(it.key())) lines << "removed " + it.key();
    return lines.join('\n').toStdString();
}

// The queries an administrator runs, every one of which must leave the folder as it was, whether
// it succeeds or fails.
const QList<QStringList>& Queries() {
    static const QList<QStringList> queries{
        {"config", "show"},
        {"config", "get", "K48213\\SITE_ID"},
        {"config", "get", "OPTIONS\\NO_SUCH_KEY"},
        {"config", "check"},
        {"test-target"},
        {"test-source"},
        {"status"},
        {"health"},
        {"health", "--json"},
        {"runs"},
        {"runs", "--json"},
        {"runs", "show", "1"},
        {"lastrun", "show"},
        {"show-written"},
        {"explain", "NORTHWTP~1006", "2024-03-02 01:00"},
        {"explain", "NORTHWTP~99999", "2024-03-02 01:00"},
        {"--help"},
        {"--version"},
    };
    return queries;
}

class CtlFolderTest : public ::testing::Test {
protected:
    void CreateDemo() {
        const Result made = DemoFolder::create(dir_.path(), {"--days", "1", "--end", "2024-03-03"});
        ASSERT_EQ(made.code, 0) << made.out.toStdString();
    }
    TempDir dir_;
};

TEST_F(CtlFolderTest, QueriesCreateAndChangeNoFileInTheApplicationFolder) {
    CreateDemo();
    const QString home = dir_.path();
    // A folder in use: a journal with a run, the log of that run, and a log-handle file.
    const Result imported =
        Ctl({"--home", home, "import", "--from", "2024-03-02 00:00", "--to", "2024-03-02 06:00"});
    ASSERT_EQ(imported.code, 0) << imported.out.toStdString();
    ASSERT_TRUE(QFileInfo::exists(home + "/journal.sqlite"));
    ASSERT_FALSE(QDir(home + "/log").entryList({"*.log"}, QDir::Files).isEmpty());
    FakeSystemctl systemctl;
    systemctl.setUnit("k48213.service", "active");

    TempDir empty;
    for (const QString& folder : {home, empty.path()}) {
        for (const QStringList& query : Queries()) {
            SCOPED_TRACE((folder == home ? "demo folder: " : "empty folder: ") +
                         query.join(' ').toStdString());
            const QMap<QString, QString> before = Snapshot(folder);
            const Result r = Ctl(QStringList{"--home", folder} + query);
            ASSERT_TRUE(r.finished);
            EXPECT_NE(r.code, 2) << r.out.toStdString();
            EXPECT_EQ(Differences(before, Snapshot(folder)), "") << r.out.toStdString();
        }
    }
    // They did their work all the same: the demo folder's queries read what is there, the empty
    // folder's the defaults.
    const Result shown = Ctl({"--home", empty.path(), "config", "show"});
    EXPECT_EQ(shown.code, 0);
    EXPECT_TRUE(shown.out.contains("K48213\\SITE_ID = SITEID")) << shown.out.toStdString();
    const Result runs = Ctl({"--home", home, "runs"});
    EXPECT_TRUE(runs.out.contains("2024-03-02 00:00:00")) << runs.out.toStdString();
    const Result status = Ctl({"--home", home, "status"});
    EXPECT_TRUE(status.out.contains("Service: k48213 (unit k48213.service): Running"))
        << status.out.toStdString();

    // Whereas what imports or changes the configuration keeps its log.
    const QStringList logsBefore = QDir(home + "/log").entryList({"*.log"}, QDir::Files);
    ASSERT_EQ(Ctl({"--home", home, "config", "set", "OPTIONS\\LOG_VERBOSITY", "1"}).code, 0);
    EXPECT_GT(QDir(home + "/log").entryList({"*.log"}, QDir::Files).size(), logsBefore.size());
}

// Root runs the commands an administrator types; the folder belongs to the service's account.
TEST_F(CtlFolderTest, CommandsThatWriteRunOnlyAsTheAccountTheFolderBelongsTo) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root, to give the folder to another account";
    CreateDemo();
    const QString home = dir_.path();
    const uid_t nobody = 65534;
    for (QDirIterator it(home, QDir::AllEntries | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
         it.hasNext();)
        ASSERT_EQ(::lchown(QFile::encodeName(it.next()).constData(), nobody, nobody), 0);
    ASSERT_EQ(::chown(QFile::encodeName(home).constData(), nobody, nobody), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(home).constData(), 0750), 0);

    const QString ctl = ChildProcess::builtProgram(QStringLiteral("k48213ctl"));
    const struct {
        QStringList args;
        const char* quoted; // the arguments as the runuser line gives them
    } refused[] = {
        {{"config", "set", "OPTIONS\\LOG_VERBOSITY", "3"}, "config set 'OPTIONS\\LOG_VERBOSITY' 3"},
        {{"config", "unset", "K48213\\SITE_ID"}, "config unset 'K48213\\SITE_ID'"},
        {{"import", "--test", "--from", "2024-03-02 00:00", "--to", "2024-03-02 01:00"},
         "import --test --from '2024-03-02 00:00' --to '2024-03-02 01:00'"},
        {{"lastrun", "set", "NORTHWTP", "2024-03-02"}, "lastrun set NORTHWTP 2024-03-02"},
    };
    const QMap<QString, QString> before = Snapshot(home);
    for (const auto& c : refused) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        const Result r = Ctl(QStringList{"--home", home} + c.args, true);
        EXPECT_EQ(r.code, 1) << r.out.toStdString() << r.err.toStdString();
        EXPECT_TRUE(
            r.err.startsWith("error: The application folder " + home + " belongs to the account nobody"))
            << r.err.toStdString();
        const QString line = "  runuser -u nobody -- " + ctl + " --home " + home + " " + c.quoted + "\n";
        EXPECT_TRUE(r.err.endsWith(line)) << r.err.toStdString() << "\nwanted:\n" << line.toStdString();
    }
    EXPECT_EQ(Differences(before, Snapshot(home)), "");
    // Queries answer root as they are.
    EXPECT_EQ(Ctl({"--home", home, "config", "get", "K48213\\SITE_ID"}).code, 0);

    // The line it gives works where the account can reach the program, and what it makes belongs
    // to the account.
    if (::access(QFile::encodeName(ctl).constData(), X_OK) != 0) return;
    const Result asOwner = ChildProcess::run(
        "runuser",
        {"-u", "nobody", "--", ctl, "--home", home, "config", "set", "OPTIONS\\LOG_VERBOSITY", "3"},
        ChildProcess::Options().withEnvironment({"K48213_HOME"}));
    if (asOwner.out.contains("Permission denied")) GTEST_SKIP() << "the build folder is closed to nobody";
    ASSERT_EQ(asOwner.code, 0) << asOwner.out.toStdString();
    for (const auto& [path, what] : Snapshot(home).asKeyValueRange())
        EXPECT_TRUE(what.endsWith("owner 65534")) << path.toStdString() << ": " << what.toStdString();
}

// A file another account left in a folder of this account's own (a configuration saved, a log
// or a journal made by root before the folder's check existed) is one this account may be unable
// to replace: a command that writes refuses with the chown that gives it back, and writes nothing.
TEST_F(CtlFolderTest, AFileOfAnotherAccountInTheFolderIsRefusedWithItsChown) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root, to give a file to another account";
    CreateDemo();
    const QString home = dir_.path();
    ASSERT_EQ(Ctl({"--home", home, "import", "--from", "2024-03-02 00:00", "--to", "2024-03-02 01:00"}).code,
              0);
    ASSERT_TRUE(QFileInfo(home + "/log").isDir());
    ASSERT_TRUE(QFileInfo::exists(home + "/journal.sqlite"));
    const uid_t nobody = 65534;
    for (const char* name : {"k48213.xml", "log", "journal.sqlite"}) {
        SCOPED_TRACE(name);
        const QString path = home + "/" + name;
        ASSERT_EQ(::lchown(QFile::encodeName(path).constData(), nobody, nobody), 0);
        const QMap<QString, QString> before = Snapshot(home);
        const Result r = Ctl({"--home", home, "config", "set", "OPTIONS\\LOG_VERBOSITY", "3"}, true);
        EXPECT_EQ(r.code, 1) << r.out.toStdString() << r.err.toStdString();
        EXPECT_TRUE(r.err.startsWith("error: " + path + " belongs to the account nobody"))
            << r.err.toStdString();
        EXPECT_TRUE(r.err.endsWith("  chown -R --reference=" + home + " " + path + "\n"))
            << r.err.toStdString();
        EXPECT_EQ(Differences(before, Snapshot(home)), "");
        // The line it gives is the repair.
        ASSERT_EQ(ChildProcess::run("sh", {"-c", r.err.section('\n', -2, -2)}).code, 0);
    }
    EXPECT_EQ(Ctl({"--home", home, "config", "set", "OPTIONS\\LOG_VERBOSITY", "3"}).code, 0);
}

TEST_F(CtlFolderTest, SourceChecksFailNamingASiteAnImportCouldNotRead) {
    CreateDemo();
    const QString home = dir_.path();
    const Result good = Ctl({"--home", home, "test-source"});
    EXPECT_EQ(good.code, 0) << good.out.toStdString();
    EXPECT_TRUE(good.out.contains("': readings in table ")) << good.out.toStdString();

    const struct {
        const char* name;
        const char* key;
        const char* value;
        const char* said;
    } cases[] = {
        {"a site SYSTEMS does not have", "K48213\\SITE_ID", "NOWHERE",
         "Site 'NOWHERE' (K48213\\SITE_ID) is not in SYSTEMS, and K48213\\DATA_TABLE is empty"},
        {"a readings table that is not there", "K48213\\DATA_TABLE", "NoSuchReadings",
         "The readings table 'NoSuchReadings' of K48213\\DATA_TABLE for site '"},
        {"a readings table that is no plain name", "K48213\\DATA_TABLE", "x; drop table SYSTEMS",
         "is not a plain table name"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(Ctl({"--home", home, "config", "unset", "K48213\\DATA_TABLE"}).code, 0);
        ASSERT_EQ(Ctl({"--home", home, "config", "set", c.key, c.value}).code, 0);
        const Result source = Ctl({"--home", home, "test-source"});
        EXPECT_EQ(source.code, 1) << source.out.toStdString();
        EXPECT_TRUE(source.out.contains(c.said)) << source.out.toStdString();
        const Result check = Ctl({"--home", home, "config", "check"});
        EXPECT_EQ(check.code, 1) << check.out.toStdString();
        EXPECT_TRUE(check.out.contains(c.said)) << check.out.toStdString();
        EXPECT_TRUE(check.out.contains("Configuration check failed.")) << check.out.toStdString();
        EXPECT_TRUE(check.out.contains("Connection to Vesk DRAQ succeeded.")) << check.out.toStdString();
    }
}

// A service run asks for DEFAULT_LAST_RUN to now; what it imports starts at each facility's last
// run. The list shows what was imported, as a run's own page does per facility.
TEST_F(CtlFolderTest, RunsListTheRangeEachRunImported) {
    const Result made = DemoFolder::create(dir_.path(), {"--days", "1"});
    ASSERT_EQ(made.code, 0) << made.out.toStdString();
    const QString home = dir_.path();
    ASSERT_EQ(Ctl({"--home", home, "import"}).code, 0);
    ASSERT_EQ(Ctl({"--home", home, "import"}).code, 0);

    const Result listed = Ctl({"--home", home, "runs", "--json"}, true);
    ASSERT_EQ(listed.code, 0) << listed.err.toStdString();
    const QJsonArray runs = QJsonDocument::fromJson(listed.out.toUtf8()).array();
    ASSERT_EQ(runs.size(), 2) << listed.out.toStdString();
    const QJsonObject second = runs[0].toObject();
    const Result shown = Ctl({"--home", home, "runs", "show", "2", "--json"}, true);
    const QJsonArray facilities =
        QJsonDocument::fromJson(shown.out.toUtf8()).object()["facility_rows"].toArray();
    ASSERT_FALSE(facilities.isEmpty()) << shown.out.toStdString();
    QString earliest = facilities[0].toObject()["from"].toString();
    QString latest = facilities[0].toObject()["to"].toString();
    for (const QJsonValue& f : facilities) {
        earliest = std::min(earliest, f.toObject()["from"].toString());
        latest = std::max(latest, f.toObject()["to"].toString());
    }
    EXPECT_EQ(second["from"].toString(), earliest);
    EXPECT_EQ(second["to"].toString(), latest);
    // The second run went on where the first stopped, not from the default last run it asked for.
    EXPECT_EQ(second["requested_from"].toString(), runs[1].toObject()["requested_from"].toString());
    EXPECT_GT(second["from"].toString(), second["requested_from"].toString());
    EXPECT_GE(second["from"].toString(), runs[1].toObject()["to"].toString().left(16));

    const Result table = Ctl({"--home", home, "runs", "--last", "1"});
    EXPECT_TRUE(table.out.contains(earliest)) << table.out.toStdString();
    EXPECT_FALSE(table.out.contains(second["requested_from"].toString())) << table.out.toStdString();
    const Result text = Ctl({"--home", home, "runs", "show", "2"});
    EXPECT_TRUE(text.out.contains("  Range " + earliest + " to " + latest + " (asked for " +
                                  second["requested_from"].toString()))
        << text.out.toStdString();
}

TEST(ProgramOptionsTest, VersionAndHelpAnswerWithoutADisplay) {
    const QString program = ChildProcess::builtProgram(QStringLiteral("k48213"));
    const QStringList noDisplay{"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "K48213_HOME"};
    TempDir cwd;
    const Result version = ChildProcess::run(
        program, {"--version"},
        ChildProcess::Options().withEnvironment(noDisplay).withOutputApart().inFolder(cwd.path()));
    EXPECT_EQ(version.code, 0) << version.err.toStdString();
    EXPECT_TRUE(version.out.startsWith("Vesk_DRAQ_K48213_Interface version 1.1.0 (Build "))
        << version.out.toStdString();
    EXPECT_EQ(version.err, "");
    for (const char* option : {"--help", "-h"}) {
        const Result help = ChildProcess::run(
            program, {option}, ChildProcess::Options().withEnvironment(noDisplay).withOutputApart());
        EXPECT_EQ(help.code, 0) << help.err.toStdString();
        EXPECT_TRUE(help.out.startsWith("usage: k48213 NTSERVICE\n")) << help.out.toStdString();
        EXPECT_EQ(help.err, "");
    }
}

} // namespace
