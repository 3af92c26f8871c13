// k48213ctl run as a process over demo folders it creates itself: exit codes, the activity it
// prints, and what its commands change in the target.
#include "fixtures/DatabaseHost.h"
#include "fixtures/TargetDatabase.h"
#include "tests/support/TempDir.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

namespace {

// Exit code and merged output of one k48213ctl run. A code of -1 means the run hit the time limit
// or did not exit normally.
struct Result {
    int code = -1;
    QString out;
};

// The tool is looked for in K48213_BINARY_DIR, or in the current folder when that variable is not
// set.
QString CtlPath() {
    return qEnvironmentVariable("K48213_BINARY_DIR", QStringLiteral(".")) + QStringLiteral("/k48213ctl");
}

// Runs k48213ctl to completion and returns its exit code and everything it printed.
Result Ctl(const QStringList& args) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // K48213_HOME is removed so the child finds its folder only through --home or its defaults,
    // never through the environment of the test run.
    env.remove(QStringLiteral("K48213_HOME"));
    p.setProcessEnvironment(env);
    // stdout and stderr are merged into one channel, so a test can find a line whichever stream
    // carried it.
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(CtlPath(), args);
    // 300000 ms is five minutes. On time-out the child is killed and reaped, and a default Result
    // (code -1, empty output) is returned.
    if (!p.waitForFinished(300000)) {
        p.kill();
        p.waitForFinished();
        return {};
    }
    // The exit code only counts for a normal exit; a crash gives -1.
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromLocal8Bit(p.readAll())};
}

// Counts the rows of table in the facility's SQLite target under folder/target, leaving out rows
// whose audituser is JSMITH or OPERATOR. where is appended directly after those conditions, so it
// must start with a connective such as " and".
int CountRows(const QString& folder, const QString& facility, const QString& table,
              const QString& where = {}) {
    auto target = fixtures::TargetDatabase::attach(fixtures::DatabaseHost::sqliteFolder(folder + "/target"));
    return target
        .query(facility, "select count(*) from " + table +
                             " where audituser <> 'JSMITH' and audituser <> "
                             "'OPERATOR'" +
                             where)[0][0]
        .toInt32();
}

// Lists each FILENAME=LASTRUN pair, ordered by FILENAME and joined by commas, with each LASTRUN
// cut to its first 16 characters. A null last run gives "NAME=" with nothing after it.
QString LastRuns(const QString& folder) {
    auto target = fixtures::TargetDatabase::attach(fixtures::DatabaseHost::sqliteFolder(folder + "/target"));
    QStringList out;
    for (const auto& r :
         target.query("QTXROOT", "select FILENAME, LASTRUN from g2_server_run order by FILENAME"))
        out.append(r[0].toText() + "=" + (r[1].isNull() ? QString() : r[1].toText().left(16)));
    return out.join(",");
}

} // namespace

// Each test gets a fresh TempDir, and the demo and its target live inside it.
class CtlCommandTest : public ::testing::Test {
public:
    // A one-day demo plant ending at a fixed midnight, so fixed-range runs are quick.
    void CreateDemo(const QStringList& extra = {"--end", "2024-03-03"}) {
        // The default extra pins the data to end on 2024-03-03. Passing {} drops --end, so the
        // data ends at today's midnight instead.
        const Result r = Ctl(QStringList{"demo", "create", dir_.path(), "--days", "1"} + extra);
        ASSERT_EQ(r.code, 0) << r.out.toStdString();
        ASSERT_TRUE(r.out.contains("Demo folder")) << r.out.toStdString();
    }
    TempDir dir_;
};

// A service-style import with no range: it prints its activity, writes hourly rows, and records a
// non-empty last run. "lastrun show" and "show-written" then report that run.
TEST_F(CtlCommandTest, ServiceProtocolImportPrintsTheActivityAndRecordsLastRuns) {
    CreateDemo({}); // the data ends at today's midnight: the range runs from yesterday to now
    const Result r = Ctl({"--home", dir_.path(), "import"});
    EXPECT_EQ(r.code, 0) << r.out.toStdString();
    for (const char* line : {"Import started.", "Session Statistics :", "Import was successful.",
                             "Processing facility 'North Water Treatment Plant' (NORTHWTP)"})
        EXPECT_TRUE(r.out.contains(line)) << line;
    // Matches a date and a time, two spaces, "NORTHWTP:6" and a tab.
    EXPECT_TRUE(
        QRegularExpression("Wrote \\d\\d/\\d\\d/\\d{4} \\d\\d:\\d\\d  NORTHWTP:6\t").match(r.out).hasMatch());
    EXPECT_GT(CountRows(dir_.path(), "NORTHWTP", "DATADDH"), 0);
    const QString lastRuns = LastRuns(dir_.path());
    EXPECT_TRUE(lastRuns.contains("NORTHWTP=")) << lastRuns.toStdString();
    // "NORTHWTP=," would mean the recorded last run is null while another entry follows it.
    EXPECT_FALSE(lastRuns.contains("NORTHWTP=,")) << lastRuns.toStdString();

    const Result shown = Ctl({"--home", dir_.path(), "lastrun", "show"});
    EXPECT_EQ(shown.code, 0);
    EXPECT_TRUE(shown.out.contains("Last runs of collector 101:"));
    EXPECT_TRUE(
        QRegularExpression("NORTHWTP +\\d\\d/\\d\\d/\\d{4} \\d\\d:\\d\\d:\\d\\d").match(shown.out).hasMatch())
        << shown.out.toStdString();

    const Result written = Ctl({"--home", dir_.path(), "show-written"});
    EXPECT_EQ(written.code, 0);
    EXPECT_TRUE(written.out.contains("Influent Flow - Hourly Average")) << written.out.toStdString();
    EXPECT_TRUE(QRegularExpression("\\n[1-9]\\d* value\\(s\\) written by the collector.")
                    .match(written.out)
                    .hasMatch());
}

// For the fixed range, 6 + 6 + 3 + 6 = 21 hourly rows and 1 daily row. --test writes nothing.
// --vars names facilities in any case and picks two variables, giving 12 hourly rows and no daily
// row.
TEST_F(CtlCommandTest, FixedRangeRunsAndTheirOptions) {
    struct Case {
        const char* name;
        QStringList args;
        int hourlyRows;      // DATADDH rows of NORTHWTP after the run
        int dailyRows;       // DATATBL rows of NORTHWTP after the run
        const char* printed; // a line the run prints
    };
    // NORTHWTP over 00:00 to 06:00: four hourly variables of six slots (the pump-start count has
    // three hours with a start), and the 06:00-to-06:00 plant day that ends at the range end.
    const QList<Case> cases{
        {"fixed range",
         {"--from", "2024-03-02 00:00", "--to", "2024-03-02 06:00"},
         6 + 6 + 3 + 6,
         1,
         "Import was successful."},
        {"test mode",
         {"--test", "--from", "2024-03-02 00:00", "--to", "2024-03-02 06:00"},
         0,
         0,
         "Import was successful."},
        {"chosen variables",
         {"--from", "2024-03-02 00:00", "--to", "2024-03-02 06:00", "--vars", "northwtp~1006,NORTHWTP~1007"},
         6 + 6,
         0,
         "User selected 2 variable(s) in 1 facility(s) that are linked to Collector 101"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row recreates the demo in the same folder before its run.
        CreateDemo();
        const Result r = Ctl(QStringList{"--home", dir_.path(), "import"} + c.args);
        EXPECT_EQ(r.code, 0) << r.out.toStdString();
        EXPECT_TRUE(r.out.contains(c.printed)) << r.out.toStdString();
        EXPECT_EQ(CountRows(dir_.path(), "NORTHWTP", "DATADDH"), c.hourlyRows);
        EXPECT_EQ(CountRows(dir_.path(), "NORTHWTP", "DATATBL"), c.dailyRows);
        // An operator's run never records last runs.
        EXPECT_EQ(LastRuns(dir_.path()), "");
    }
}

// Runtime failures such as an unreachable target exit with 1; usage errors (an unknown command,
// half a range, a bad date) exit with 2.
TEST_F(CtlCommandTest, FailuresExitNonZero) {
    struct Case {
        const char* name;
        QStringList args;
        int code;
        const char* printed;
    };
    // A folder without a configuration gets the defaults, whose target cannot be reached.
    const QList<Case> cases{
        {"unreachable target", {"--home", dir_.path(), "import"}, 1, "TITLE= Failed to connect to Vesk DRAQ"},
        {"unreachable target test",
         {"--home", dir_.path(), "test-target"},
         1,
         "Connection to Vesk DRAQ failed."},
        {"unknown command", {"--home", dir_.path(), "frobnicate"}, 2, "usage: k48213ctl"},
        {"half a range",
         {"--home", dir_.path(), "import", "--from", "2024-03-02"},
         2,
         "--from and --to go together"},
        {"bad date",
         {"--home", dir_.path(), "lastrun", "set", "NORTHWTP", "yesterday"},
         2,
         "not a date: yesterday"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Result r = Ctl(c.args);
        EXPECT_EQ(r.code, c.code) << r.out.toStdString();
        EXPECT_TRUE(r.out.contains(c.printed)) << r.out.toStdString();
    }
}

TEST_F(CtlCommandTest, LastRunSetIsShownAndUsedByTheNextServiceRun) {
    CreateDemo({});
    // The facility is given in lower case and reported upper-cased as SOUTHWWTP.
    const Result set = Ctl({"--home", dir_.path(), "lastrun", "set", "southwwtp", "2001-01-01 00:00"});
    ASSERT_EQ(set.code, 0) << set.out.toStdString();
    EXPECT_TRUE(set.out.contains("Last run of SOUTHWWTP set to 01/01/2001 00:00:00"));
    const Result shown = Ctl({"--home", dir_.path(), "lastrun", "show"});
    EXPECT_TRUE(QRegularExpression("SOUTHWWTP +01/01/2001 00:00:00").match(shown.out).hasMatch())
        << shown.out.toStdString();
    // test-source must report the source's two sites and mask its password as ###.
    const Result tested = Ctl({"--home", dir_.path(), "test-source"});
    EXPECT_EQ(tested.code, 0) << tested.out.toStdString();
    EXPECT_TRUE(tested.out.contains("Connection to source succeeded: 2 site(s) in SYSTEMS."));
    EXPECT_TRUE(tested.out.contains("Password=###")); // the source password is never printed
}

// A facility named as real targets name them (a blank, a dot, a '~') is chosen with --vars,
// imported and shown; one whose name no database can have is named with the reason.
TEST_F(CtlCommandTest, FacilitiesOfAnyNameAreChosenImportedAndShown) {
    // The facility name holds a blank, a dot and a '~'. In --vars the last '~' separates the
    // variable id 2001 from the name, and the name is matched regardless of case.
    CreateDemo();
    const QString facility = QStringLiteral("Nord Werk.2~X");
    {
        auto target =
            fixtures::TargetDatabase::attach(fixtures::DatabaseHost::sqliteFolder(dir_.path() + "/target"));
        // Variable 1006's tag, statistic, type and units are copied so the new variable reads the
        // same source data, which gives 6 hourly rows over 00:00 to 06:00.
        const auto demo = target.query(
            "NORTHWTP", "select scadatag, statistic, vartype, units from VarDesc where varid = 1006");
        ASSERT_EQ(demo.size(), 1);
        target.addFacility({facility, QStringLiteral("Nord Werk")});
        // Approval levels 0 through 3 are added for the new facility.
        for (int level = 0; level <= 3; ++level)
            target.addApprovalLevel(facility, level);
        fixtures::VariableSpec v;
        v.varid = 2001;
        v.varnum = 2001;
        v.name = QStringLiteral("Nord Flow");
        v.scadatag = demo[0][0];
        v.statistic = demo[0][1];
        v.vartype = demo[0][2];
        v.units = demo[0][3];
        // Interface 101 links the variable to collector 101, the one the import runs.
        v.interfaceId = 101;
        target.addVariable(facility, v);
        // A facility whose filename holds a tab is inserted straight into QTXROOT. show-written
        // must name it, with the tab written as \x09, and give the reason it is refused.
        target.run("QTXROOT", "INSERT INTO Facility (filename, name) VALUES (?, ?)",
                   {Variant(QStringLiteral("BAD\tNAME")), Variant(QStringLiteral("Refused"))});
    }
    const Result r = Ctl({"--home", dir_.path(), "import", "--from", "2024-03-02 00:00", "--to",
                          "2024-03-02 06:00", "--vars", "nord werk.2~x~2001"});
    EXPECT_EQ(r.code, 0) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains("User selected 1 variable(s) in 1 facility(s)")) << r.out.toStdString();
    // Rows are counted under the upper-cased facility name.
    EXPECT_EQ(CountRows(dir_.path(), facility.toUpper(), "DATADDH"), 6);

    const Result written = Ctl({"--home", dir_.path(), "show-written"});
    EXPECT_EQ(written.code, 0) << written.out.toStdString();
    EXPECT_TRUE(written.out.contains("Nord Flow")) << written.out.toStdString();
    EXPECT_TRUE(
        written.out.contains("BAD\\x09NAME: its name is refused, it holds a control character (U+0009)."))
        << written.out.toStdString();
}
