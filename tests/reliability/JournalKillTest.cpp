// The run journal of a k48213ctl import killed with SIGKILL: the run stays open ("unfinished"),
// the file stays whole, and the next import is journaled beside it.
#include "CommonFiles/foundation/OleDate.h"
#include "CommonFiles/import/RunJournalReader.h"
#include "tests/reliability/ImportScenario.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TempDir.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <csignal>

namespace {

using reliability::ImportScenario;

// Returns the first row of SQLite's integrity_check, "ok" for a sound file, or the error text. It
// returns "cannot open" when the file cannot be opened read-only. Finalizing or closing a null
// handle does nothing in SQLite.
QString Integrity(const QString& path) {
    sqlite3* db = nullptr;
    QString answer = QStringLiteral("cannot open");
    if (sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(db, "pragma integrity_check", -1, &stmt, nullptr) == SQLITE_OK &&
            sqlite3_step(stmt) == SQLITE_ROW)
            answer = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)));
        else
            answer = QString::fromUtf8(sqlite3_errmsg(db));
        sqlite3_finalize(stmt);
    }
    sqlite3_close_v2(db);
    return answer;
}

// The kill shim (path compiled in as K48213_KILL_SHIM) is preloaded only when a kill point is
// given, so an empty point gives an ordinary run.
QStringList Environment(const QString& home, const QString& killPoint) {
    QStringList env{QStringLiteral("K48213_HOME=") + home, QStringLiteral("QT_QPA_PLATFORM=offscreen"),
                    QStringLiteral("ASAN_OPTIONS=verify_asan_link_order=0:detect_leaks=0")};
    if (!killPoint.isEmpty())
        env << QStringLiteral("LD_PRELOAD=") + QStringLiteral(K48213_KILL_SHIM)
            << QStringLiteral("K48213_KILL_POINT=") + killPoint;
    return env;
}

// Kills at a data-table write (the journal between two variables) and inside the journal's own
// transaction (after a variable's row was inserted, before its commit).
TEST(JournalKillTest, AKilledImportLeavesItsRunUnfinishedAndTheFileWhole) {
    struct Case {
        const char* point;
        int variablesRecorded; // variable rows the killed run keeps; -1: as many as came before it
    };
    // For "write:5" the kept variable count depends on where the fifth write falls, so -1 skips
    // that check. "journal:2" dies inside the second variable's transaction and keeps exactly one.
    for (const Case& c : {Case{"write:5", -1}, Case{"journal:2", 1}}) {
        SCOPED_TRACE(c.point);
        TempDir work;
        const QString home = work.file(QStringLiteral("home"));
        const QString data = work.file(QStringLiteral("data"));
        QDir().mkpath(data);
        // The child runs on the real clock, so the scenario's range is the four hours up to the
        // real now.
        const double now = OleDate::now();
        ImportScenario scenario(fixtures::DatabaseHost::sqliteFolder(data),
                                ImportScenario::datesFor(OleDate::addMinutes(now, -240), now));
        scenario.writeApplicationFolder(home);
        const QString journal = home + QStringLiteral("/journal.sqlite");

        const auto runCtl = [&](const QString& point, const QString& output) {
            ChildProcess child;
            child.start(ChildProcess::builtProgram(QStringLiteral("k48213ctl")),
                        {QStringLiteral("--home"), home, QStringLiteral("import")},
                        ChildProcess::Options().withEnvironment(Environment(home, point)), work.file(output));
            // Allows five minutes per run; a hung child fails the expectation instead of blocking
            // the test.
            EXPECT_TRUE(child.wait(300000));
            return std::pair{child.signal(), child.exitCode()};
        };

        const auto killed = runCtl(QString::fromLatin1(c.point), QStringLiteral("killed.txt"));
        // Anything other than SIGKILL means the run ended before reaching the kill point, and
        // nothing below would test a killed run.
        ASSERT_EQ(killed.first, SIGKILL);
        EXPECT_EQ(Integrity(journal), "ok");
        {
            RunJournalReader reader(journal);
            ASSERT_EQ(reader.error(), "");
            const QList<RunJournalReader::Run> runs = reader.runs();
            ASSERT_EQ(runs.size(), 1);
            EXPECT_EQ(runs[0].status(), "unfinished");
            EXPECT_EQ(runs[0].origin, "command line");
            EXPECT_EQ(runs[0].ended, "");
            const QList<RunJournalReader::Facility> facilities = reader.facilities(runs[0].id);
            ASSERT_FALSE(facilities.isEmpty());
            // The last facility has no outcome because the kill struck before it finished.
            EXPECT_EQ(facilities.last().outcome, ""); // the facility the kill came in
            if (c.variablesRecorded >= 0) {
                EXPECT_EQ(reader.variables(runs[0].id).size(), c.variablesRecorded);
            }
        }

        // The unkilled rerun must exit normally with code 0 and leave the journal intact.
        const auto again = runCtl(QString(), QStringLiteral("again.txt"));
        EXPECT_EQ(again.first, 0);
        EXPECT_EQ(again.second, 0);
        EXPECT_EQ(Integrity(journal), "ok");
        RunJournalReader reader(journal);
        const QList<RunJournalReader::Run> runs = reader.runs();
        ASSERT_EQ(runs.size(), 2);
        // These expectations require the reader to list the newest run first: the new run
        // succeeded and the killed one stays unfinished.
        EXPECT_EQ(runs[0].status(), "succeeded");
        EXPECT_EQ(runs[1].status(), "unfinished");
        EXPECT_GT(reader.variables(runs[0].id).size(), 0);
    }
}

} // namespace
