// k48213ctl run as a process over demo folders it creates itself: exit codes, the activity it
// prints, and what its commands change in the target.
#include "CommonFiles/config/QTXConfiguration.h"
#include "CommonFiles/foundation/OleDate.h"
#include "fixtures/DatabaseHost.h"
#include "fixtures/DemoData.h"
#include "fixtures/RawDatabase.h"
#include "fixtures/TargetDatabase.h"
#include "tests/support/FakeSystemctl.h"
#include "tests/cli/DatabaseDump.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/DemoFolder.h"
#include "tests/support/PgCluster.h"
#include "tests/support/ProgramConfiguration.h"
#include "tests/support/TempDir.h"
#include "tests/support/LogCapture.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QThread>
#include <QXmlStreamReader>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <csignal>

namespace {

using Result = ChildProcess::Result;

// stdout and stderr in one text, in the order they were written, unless apart is set.
Result Ctl(const QStringList& args, bool apart = false) {
    // Runs the built k48213ctl as a child process over the given arguments and passes K48213_HOME
    // in its environment. With apart false, stderr is merged into out. Tests that parse JSON or
    // check stderr pass true, so that log lines written to stderr cannot break the parse.
    return ChildProcess::run(ChildProcess::builtProgram(QStringLiteral("k48213ctl")), args,
                             ChildProcess::Options()
                                 .withEnvironment(QStringList{QStringLiteral("K48213_HOME")})
                                 .withOutputApart(apart));
}

// Opens the SQLite target under folder/target and returns a single count. Rows stamped with either
// of the two audit users named in the query are left out. The where argument is appended verbatim
// after those two conditions, so a caller must begin it with " and ".
int CountRows(const QString& folder, const QString& facility, const QString& table,
              const QString& where = {}) {
    auto target = fixtures::TargetDatabase::attach(fixtures::DatabaseHost::sqliteFolder(folder + "/target"));
    // The query yields one row with one column, so [0][0] is the count. For example,
    // CountRows(dir, "NORTHWTP", "DATADDH") reads "select count(*) from DATADDH where audituser <>
    // ... and audituser <> ..." in the NORTHWTP database.
    return target
        .query(facility, "select count(*) from " + table +
                             " where audituser <> 'JSMITH' and audituser <> "
                             "'OPERATOR'" +
                             where)[0][0]
        .toInt32();
}

// Lists every row of g2_server_run in QTXROOT as FILENAME=LASTRUN, ordered by file name and joined
// by commas. It returns an empty string when the table has no rows, which is how tests tell that
// no last run was recorded.
QString LastRuns(const QString& folder) {
    auto target = fixtures::TargetDatabase::attach(fixtures::DatabaseHost::sqliteFolder(folder + "/target"));
    QStringList out;
    for (const auto& r :
         target.query("QTXROOT", "select FILENAME, LASTRUN from g2_server_run order by FILENAME"))
        out.append(r[0].toText() + "=" + (r[1].isNull() ? QString() : r[1].toText().left(16)));
    return out.join(",");
}

} // namespace

// Each test gets its own TempDir, so demo folders, logs and configuration files never leak from
// one test into the next.
class CtlCommandTest : public ::testing::Test {
public:
    // A one-day demo plant ending at a fixed midnight, so fixed-range runs are quick.
    void CreateDemo(const QStringList& extra = {"--end", "2024-03-03"}) {
        // Builds a one-day demo folder in dir_ through the demo-data program. Any extra arguments
        // are appended after "--days 1".
        const ChildProcess::Result made = DemoFolder::create(dir_.path(), QStringList{"--days", "1"} + extra);
        // finished is false when the demo program did not end on its own. In that case code and
        // out say nothing useful.
        ASSERT_TRUE(made.finished);
        const QString& out = made.out;
        // These ASSERTs sit in a void helper, so a failure returns from CreateDemo only. The
        // calling test carries on, and its own checks then fail against the missing demo.
        ASSERT_EQ(made.code, 0) << out.toStdString();
        ASSERT_TRUE(out.contains("Demo folder")) << out.toStdString();
    }
    TempDir dir_;
};

TEST_F(CtlCommandTest, ServiceProtocolImportPrintsTheActivityAndRecordsLastRuns) {
    // Passing an empty list drops the default "--end 2024-03-03". The service-protocol range then
    // reaches up to the current time, and the demo data ends at today's midnight.
    CreateDemo({}); // the data ends at today's midnight: the range runs from yesterday to now
    // Without --from and --to, the import takes its range from the recorded last runs. That is the
    // service protocol, and it is the path that updates g2_server_run.
    const Result r = Ctl({"--home", dir_.path(), "import"});
    EXPECT_EQ(r.code, 0) << r.out.toStdString();
    for (const char* line : {"Import started.", "Session Statistics :", "Import was successful.",
                             "Processing facility 'North Water Treatment Plant' (NORTHWTP)"})
        EXPECT_TRUE(r.out.contains(line)) << line;
    // Each written slot is logged as a time to the minute, two blanks, then FACILITY:varid and a
    // tab. Variable 6 of NORTHWTP must be among them.
    EXPECT_TRUE(
        QRegularExpression("Wrote \\d\\d/\\d\\d/\\d{4} \\d\\d:\\d\\d  NORTHWTP:6\t").match(r.out).hasMatch());
    EXPECT_GT(CountRows(dir_.path(), "NORTHWTP", "DATADDH"), 0);
    const QString lastRuns = LastRuns(dir_.path());
    EXPECT_TRUE(lastRuns.contains("NORTHWTP=")) << lastRuns.toStdString();
    // A present but null last run would show as "NORTHWTP=" followed by the next facility's entry.
    // This check rejects that case.
    EXPECT_FALSE(lastRuns.contains("NORTHWTP=,")) << lastRuns.toStdString();

    const Result shown = Ctl({"--home", dir_.path(), "lastrun", "show"});
    EXPECT_EQ(shown.code, 0);
    // The heading names collector 101, the interface id the demo links its variables to. The regex
    // then requires a full time, down to the seconds, for NORTHWTP.
    EXPECT_TRUE(shown.out.contains("Last runs of collector 101:"));
    EXPECT_TRUE(
        QRegularExpression("NORTHWTP +\\d\\d/\\d\\d/\\d{4} \\d\\d:\\d\\d:\\d\\d").match(shown.out).hasMatch())
        << shown.out.toStdString();

    // show-written reports what the collector has written to the target. The test requires that a
    // variable name appears in its table.
    const Result written = Ctl({"--home", dir_.path(), "show-written"});
    EXPECT_EQ(written.code, 0);
    EXPECT_TRUE(written.out.contains("Influent Flow - Hourly Average")) << written.out.toStdString();
    // Its table only: the activity of opening the connections stays in the log.
    EXPECT_TRUE(written.out.startsWith("Facility     Variable")) << written.out.toStdString();
    EXPECT_FALSE(shown.out.contains("Connecting to Vesk DRAQ")) << shown.out.toStdString();
    // The total line must report a non-zero count, because the pattern requires a first digit from
    // 1 to 9.
    EXPECT_TRUE(QRegularExpression("\\n[1-9]\\d* value\\(s\\) written by the collector.")
                    .match(written.out)
                    .hasMatch());
}

TEST_F(CtlCommandTest, FixedRangeRunsAndTheirOptions) {
    struct Case {
        const char* name;
        QStringList args;
        // Each expected count is the row total after that case's single run on a freshly built
        // demo.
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
    // Cases run in order in the same dir_. Each one first calls CreateDemo again, so its counts
    // are taken against a rebuilt demo. Without that, the test-mode case would see the 21 rows
    // written by the case before it.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CreateDemo();
        // The case's own arguments follow "import", so the fixed range, --test and --vars all
        // reach the same sub-command.
        const Result r = Ctl(QStringList{"--home", dir_.path(), "import"} + c.args);
        EXPECT_EQ(r.code, 0) << r.out.toStdString();
        EXPECT_TRUE(r.out.contains(c.printed)) << r.out.toStdString();
        EXPECT_EQ(CountRows(dir_.path(), "NORTHWTP", "DATADDH"), c.hourlyRows);
        EXPECT_EQ(CountRows(dir_.path(), "NORTHWTP", "DATATBL"), c.dailyRows);
        // An operator's run never records last runs.
        EXPECT_EQ(LastRuns(dir_.path()), "");
    }
}

// The journal an operator reads after two imports: the list, its JSON, and one run in full.
TEST_F(CtlCommandTest, RunsListsTheJournalAndShowsOneRun) {
    CreateDemo();
    // Before any import, the journal listing ends with the journal file name and "(none)".
    const Result empty = Ctl({"--home", dir_.path(), "runs"});
    EXPECT_EQ(empty.code, 0) << empty.out.toStdString();
    EXPECT_TRUE(empty.out.endsWith("journal.sqlite:\n  (none)\n")) << empty.out.toStdString();

    // The test import becomes run 1 and the real import becomes run 2. The checks below rely on
    // both that numbering and that order.
    ASSERT_EQ(Ctl({"--home", dir_.path(), "import", "--test", "--from", "2024-03-02 00:00", "--to",
                   "2024-03-02 06:00"})
                  .code,
              0);
    ASSERT_EQ(
        Ctl({"--home", dir_.path(), "import", "--from", "2024-03-02 00:00", "--to", "2024-03-02 06:00"}).code,
        0);

    // --last 1 keeps only the newest run, so the listing has the journal line, the column titles
    // and a single row.
    const Result list = Ctl({"--home", dir_.path(), "runs", "--last", "1"});
    EXPECT_EQ(list.code, 0);
    // SkipEmptyParts drops the empty piece after the trailing newline, so the line count is
    // exactly three.
    const QStringList lines = list.out.split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 3) << list.out.toStdString(); // the journal, the titles, one run
    EXPECT_TRUE(lines[1].trimmed().startsWith("Run  Started")) << lines[1].toStdString();
    EXPECT_TRUE(
        QRegularExpression("^  2 +\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d +\\d{4}.* real +command line .*"
                           "2024-03-02 00:00:00 +2024-03-02 06:00:00 +succeeded +")
            .match(lines[2])
            .hasMatch())
        << lines[2].toStdString();

    // Output is kept apart so that stdout holds only the JSON array and parses whole.
    const Result json = Ctl({"--home", dir_.path(), "runs", "--json"}, true);
    EXPECT_EQ(json.code, 0);
    const QJsonArray runs = QJsonDocument::fromJson(json.out.toUtf8()).array();
    ASSERT_EQ(runs.size(), 2) << json.out.toStdString();
    // The expectations require the newest run first: index 0 is the real run 2, and index 1 is the
    // test run 1.
    EXPECT_EQ(runs[0].toObject()["mode"].toString(), "real");
    EXPECT_EQ(runs[1].toObject()["mode"].toString(), "test");
    EXPECT_EQ(runs[1].toObject()["status"].toString(), "succeeded");
    // The test run counted what a real run writes.
    EXPECT_EQ(runs[0].toObject()["written"].toInt(), runs[1].toObject()["written"].toInt());
    // The run's written total covers every facility and table. It can therefore only be at least
    // the NORTHWTP DATADDH rows that CountRows sees.
    EXPECT_GE(runs[0].toObject()["written"].toInt(), CountRows(dir_.path(), "NORTHWTP", "DATADDH"));

    const Result shown = Ctl({"--home", dir_.path(), "runs", "show", "2", "--json"}, true);
    EXPECT_EQ(shown.code, 0);
    const QJsonObject run = QJsonDocument::fromJson(shown.out.toUtf8()).object();
    EXPECT_EQ(run["facility_rows"].toArray().first().toObject()["facility"].toString(), "NORTHWTP");
    int written = 0;
    // The per-variable written counts must add up to the run's total, so the breakdown and the
    // summary cannot drift apart.
    for (const QJsonValue& v : run["variable_rows"].toArray())
        written += v.toObject()["written"].toInt();
    EXPECT_EQ(written, run["written"].toInt());
    // The stored log lines keep their " : " separator. The last one is the success line of that
    // run.
    EXPECT_TRUE(run["lines"].toArray().last().toString().endsWith(" : Import was successful."));

    const Result text = Ctl({"--home", dir_.path(), "runs", "show", "1"});
    EXPECT_EQ(text.code, 0);
    for (const char* part : {"Run 1: succeeded (test, command line, ",
                             "Facilities:", "Variables:", "Log lines:", "NORTHWTP", "Import was successful."})
        EXPECT_TRUE(text.out.contains(part)) << part << "\n" << text.out.toStdString();

    // An id that is not in the journal is a runtime failure with exit 1, unlike the argument
    // mistakes that exit 2 elsewhere.
    const Result missing = Ctl({"--home", dir_.path(), "runs", "show", "99"});
    EXPECT_EQ(missing.code, 1);
    EXPECT_TRUE(missing.out.contains("Unable to show run 99: no run 99 in the journal"))
        << missing.out.toStdString();
}

TEST_F(CtlCommandTest, ExplainTellsTheStoryOfASlotAndSaysWhyItCannot) {
    CreateDemo();
    ASSERT_EQ(
        Ctl({"--home", dir_.path(), "import", "--from", "2024-03-02 00:00", "--to", "2024-03-02 06:00"}).code,
        0);

    // The hourly average of the influent flow, as the import wrote it.
    const Result text = Ctl({"--home", dir_.path(), "explain", "northwtp~1006", "2024-03-02 01:20"});
    // 01:20 falls in the hourly slot that starts at 01:00. Hence the "Readings from" and "Readings
    // before" bounds checked below: 01:00:00 and 02:00:00.
    EXPECT_EQ(text.code, 0) << text.out.toStdString();
    for (const char* part :
         {"NORTHWTP~1006  Influent Flow - Hourly Average",
          "Settings (as the import reads them):", "Readings from:   2024-03-02 01:00:00",
          "Readings before: 2024-03-02 02:00:00", "Statistic: AVERAGE", "An import now: unchanged"})
        EXPECT_TRUE(text.out.contains(part)) << part << "\n" << text.out.toStdString();
    EXPECT_FALSE(text.out.contains("Connecting to Vesk DRAQ")) << text.out.toStdString();

    // The variable is given in upper case with the slot start time 01:00. This picks the same slot
    // as the lower-case 01:20 request above.
    const Result json =
        Ctl({"--home", dir_.path(), "explain", "NORTHWTP~1006", "2024-03-02 01:00", "--json"}, true);
    EXPECT_EQ(json.code, 0) << json.err.toStdString();
    const QJsonObject x = QJsonDocument::fromJson(json.out.toUtf8()).object();
    auto target =
        fixtures::TargetDatabase::attach(fixtures::DatabaseHost::sqliteFolder(dir_.path() + "/target"));
    // The stored hourly value is looked up by varid 1006 and a slot start of 2024-03-02 01:00,
    // passed as an OleDate variant. Both the reported value and the reported target value must
    // equal it.
    const auto stored =
        target.query("NORTHWTP", "select curvalue from DATADDH where varid = 1006 and slotstarttime = ?",
                     {Variant::fromDate(OleDate::fromParts(2024, 3, 2, 1, 0))});
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(x["value"].toObject()["number"].toDouble(), stored[0][0].toDouble());
    EXPECT_EQ(x["target"].toObject()["value"].toDouble(), stored[0][0].toDouble());
    // The import was already run over this slot, so a new import would leave the slot unchanged.
    EXPECT_EQ(x["import_now"].toObject()["outcome"].toString(), "unchanged");
    EXPECT_GT(x["readings"].toArray().size(), 0);

    // The chart as an SVG picture beside the text: k48213ctl loads its drawing only for it.
    const QString svgPath = dir_.path() + "/slot.svg";
    // With --svg, the text still goes to stdout and the chart is written to the given path.
    const Result charted =
        Ctl({"--home", dir_.path(), "explain", "NORTHWTP~1006", "2024-03-02 01:00", "--svg", svgPath}, true);
    EXPECT_EQ(charted.code, 0) << charted.err.toStdString();
    EXPECT_TRUE(charted.out.contains("Statistic: AVERAGE")) << charted.out.toStdString();
    QFile svg(svgPath);
    ASSERT_TRUE(svg.open(QIODevice::ReadOnly));
    QXmlStreamReader xml(svg.readAll());
    QStringList texts;
    QString root;
    // Walks the SVG once. The first start element is taken as the root, and every text element's
    // content is collected with its white space simplified, so that labels compare as whole
    // strings.
    while (!xml.atEnd())
        if (xml.readNext() == QXmlStreamReader::StartElement) {
            if (root.isEmpty()) root = xml.name().toString();
            if (xml.name() == QLatin1String("text")) texts.append(xml.readElementText().simplified());
        }
    // A parse error stops the reader early and would leave labels missing. This check reports the
    // XML error itself instead.
    ASSERT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    EXPECT_EQ(root, "svg");
    for (const char* label : {"NORTHWTP~1006 Influent Flow - Hourly Average: the slot of 2024-03-02 01:00",
                              "Local time (2024-03-02)", "Used", "Slot start", "Slot end", "AVERAGE result"})
        EXPECT_TRUE(texts.contains(label)) << label << "\n" << texts.join('|').toStdString();
    // A file that cannot be written: the text is out, the exit says the chart is not.
    const Result unwritten = Ctl({"--home", dir_.path(), "explain", "NORTHWTP~1006", "2024-03-02 01:00",
                                  "--svg", dir_.path() + "/no/slot.svg"},
                                 true);
    // The folder "no" does not exist, so the save fails with the system's "No such file or
    // directory". The text output is still complete, but the exit code becomes 1.
    EXPECT_EQ(unwritten.code, 1);
    EXPECT_TRUE(unwritten.out.contains("Statistic: AVERAGE")) << unwritten.out.toStdString();
    EXPECT_TRUE(unwritten.err.contains("error: the chart could not be written to " + dir_.path() +
                                       "/no/slot.svg: No such file or directory"))
        << unwritten.err.toStdString();

    struct Case {
        const char* name;
        QStringList args;
        int code;
        const char* printed;
    };
    // Argument mistakes (no date, not a variable, not a date, unknown option) exit 2. Names that
    // parse but are not in the target exit 1.
    const QList<Case> cases{
        {"no date", {"explain", "NORTHWTP~1006"}, 2, "error: explain needs FACILITY~ID and DATE"},
        {"not a variable",
         {"explain", "NORTHWTP", "2024-03-02"},
         2,
         "error: not a variable (FACILITY~ID): NORTHWTP"},
        {"not a date", {"explain", "NORTHWTP~1006", "yesterday"}, 2, "error: not a date: yesterday"},
        {"unknown option",
         {"explain", "NORTHWTP~1006", "2024-03-02", "--plan"},
         2,
         "error: unknown option for explain: --plan"},
        {"unknown facility",
         {"explain", "NOPLANT~1006", "2024-03-02"},
         1,
         "error: NOPLANT~1006: no facility NOPLANT in the target"},
        {"unknown variable",
         {"explain", "NORTHWTP~4242", "2024-03-02"},
         1,
         "error: NORTHWTP~4242: NORTHWTP~4242 is not a variable linked to the collector"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case's arguments follow --home, so the same demo serves every case.
        const Result r = Ctl(QStringList{"--home", dir_.path()} + c.args);
        EXPECT_EQ(r.code, c.code) << r.out.toStdString();
        EXPECT_TRUE(r.out.contains(c.printed)) << r.out.toStdString();
    }

    // A source, then a target, that cannot be reached.
    ASSERT_TRUE(QDir(dir_.path()).rename("source", "source.away"));
    // With the source folder renamed away, explain must name the source as unreachable rather than
    // fail on something else.
    const Result noSource = Ctl({"--home", dir_.path(), "explain", "NORTHWTP~1006", "2024-03-02 01:00"});
    EXPECT_EQ(noSource.code, 1);
    EXPECT_TRUE(noSource.out.contains("error: NORTHWTP~1006: the source cannot be reached"))
        << noSource.out.toStdString();
    ASSERT_TRUE(QDir(dir_.path()).rename("target", "target.away"));
    // Both folders are away now, and the expected message is the target's.
    const Result noTarget = Ctl({"--home", dir_.path(), "explain", "NORTHWTP~1006", "2024-03-02 01:00"});
    EXPECT_EQ(noTarget.code, 1);
    EXPECT_TRUE(noTarget.out.contains("error: NORTHWTP~1006: the target cannot be reached"))
        << noTarget.out.toStdString();
}

// dir_ holds no configuration here, so every case runs on the defaults. A command that connects
// therefore fails on the target.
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
        // The arguments already include --home, because the command name and its options vary per
        // case.
        const Result r = Ctl(c.args);
        EXPECT_EQ(r.code, c.code) << r.out.toStdString();
        EXPECT_TRUE(r.out.contains(c.printed)) << r.out.toStdString();
    }
}

TEST_F(CtlCommandTest, AnImportPrintsOnlyItsOwnLines) {
    CreateDemo();
    // Log files another run started in the seconds to come, as two runs in one second would have.
    const double now = OleDate::now();
    ASSERT_TRUE(QDir().mkpath(dir_.path() + "/log"));
    for (int second = 0; second < 30; ++second) {
        QFile other(dir_.path() + "/log/" + OleDate::toLogFileStamp(OleDate::addSeconds(now, second)) +
                    "_ctl.log");
        ASSERT_TRUE(other.open(QIODevice::WriteOnly));
        // The foreign line uses CRLF and the same "time : message" shape as the program's log
        // lines, so it could be mistaken for one.
        other.write("12:00:00 : a line of another run\r\n");
    }
    const Result r =
        Ctl({"--home", dir_.path(), "import", "--from", "2024-03-02 00:00", "--to", "2024-03-02 01:00"});
    EXPECT_EQ(r.code, 0) << r.out.toStdString();
    EXPECT_FALSE(r.out.contains("a line of another run")) << r.out.toStdString();
    // A single "Import started." shows that the output holds one run's lines, not also those of a
    // matching log file.
    EXPECT_EQ(r.out.count("Import started."), 1);
}

// The plan after the run's lines; with --json the plan alone on stdout, the lines on stderr.
TEST_F(CtlCommandTest, ImportTestPlanPrintsThePlanAndItsJson) {
    CreateDemo();
    // Around the demo's approved 10:00 row.
    const QStringList range{"--from", "2024-03-02 08:00", "--to", "2024-03-02 12:00"};
    const QStringList base = QStringList{"--home", dir_.path(), "import", "--test", "--plan"} + range;

    const Result text = Ctl(base);
    ASSERT_EQ(text.code, 0) << text.out.toStdString();
    // indexOf gives -1 when a text is absent. The check below therefore fails as well when the
    // plan header is missing, since -1 is never greater than the other index.
    const qsizetype plan = text.out.indexOf("Write plan: what a real import of this range would do (");
    ASSERT_GT(plan, text.out.indexOf("Import was successful.")) << text.out.toStdString();
    const QString printed = text.out.mid(plan);
    for (const char* part :
         {"Facilities:", "Variables:", "NORTHWTP", "SOUTHWWTP", "Locked Until", "Unchanged",
          "Slots whose stored value would change, or that are blocked (stored -> new):"})
        EXPECT_TRUE(printed.contains(part)) << part << "\n" << printed.toStdString();
    // The approved NORTHWTP 1006 row shows its stored value 131.25 with status 3 before the arrow,
    // followed by the value that would replace it.
    EXPECT_TRUE(printed.contains(QRegularExpression("NORTHWTP +1006 .* approval +131.25 \\[status 3\\] -> ")))
        << printed.toStdString();

    // With --json, stdout must be the plan alone, so the run's log lines are expected on stderr.
    const Result json = Ctl(base + QStringList{"--json"}, /*apart=*/true);
    ASSERT_EQ(json.code, 0) << json.err.toStdString();
    EXPECT_TRUE(json.err.contains("Import was successful.")) << json.err.toStdString();
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(json.out.toUtf8(), &error);
    ASSERT_EQ(error.error, QJsonParseError::NoError) << json.out.toStdString();
    const QJsonObject root = doc.object();
    EXPECT_TRUE(root["succeeded"].toBool());
    const QJsonObject totals = root["totals"].toObject();
    for (const char* key : {"slots", "new", "changed", "unchanged", "lock_date", "approval", "null"})
        EXPECT_TRUE(totals.contains(key)) << key;
    EXPECT_GT(totals["new"].toInt(), 0);
    // Exactly one slot in the range is blocked by approval: the demo's approved 10:00 row.
    EXPECT_EQ(totals["approval"].toInt(), 1);
    const QJsonArray slotArray = root["slots"].toArray();
    EXPECT_EQ(slotArray.size(), totals["slots"].toInt());
    ASSERT_FALSE(slotArray.isEmpty());
    for (const char* key : {"facility", "id", "slot", "category", "stored", "new"})
        EXPECT_TRUE(slotArray[0].toObject().contains(key)) << key;
    // The test wrote nothing.
    EXPECT_EQ(CountRows(dir_.path(), "NORTHWTP", "DATADDH"), 0);
}

TEST_F(CtlCommandTest, LastRunSetIsShownAndUsedByTheNextServiceRun) {
    CreateDemo({});
    // The facility is given in lower case. It is stored and echoed in upper case, and the time is
    // echoed as dd/mm/yyyy with seconds.
    const Result set = Ctl({"--home", dir_.path(), "lastrun", "set", "southwwtp", "2001-01-01 00:00"});
    ASSERT_EQ(set.code, 0) << set.out.toStdString();
    EXPECT_TRUE(set.out.contains("Last run of SOUTHWWTP set to 01/01/2001 00:00:00"));
    const Result shown = Ctl({"--home", dir_.path(), "lastrun", "show"});
    EXPECT_TRUE(QRegularExpression("SOUTHWWTP +01/01/2001 00:00:00").match(shown.out).hasMatch())
        << shown.out.toStdString();
    const Result tested = Ctl({"--home", dir_.path(), "test-source"});
    EXPECT_EQ(tested.code, 0) << tested.out.toStdString();
    EXPECT_TRUE(tested.out.contains("Connection to source succeeded: 2 site(s) in SYSTEMS."));
    // The connection string is printed with the password replaced by ###.
    EXPECT_TRUE(tested.out.contains("Password=###")); // the source password is never printed
}

// A facility named as real targets name them (a blank, a dot, a '~') is chosen with --vars,
// imported and shown; one whose name no database can have is named with the reason.
TEST_F(CtlCommandTest, FacilitiesOfAnyNameAreChosenImportedAndShown) {
    CreateDemo();
    // The name holds a blank, a dot and a '~', so it also tests how --vars splits FACILITY~ID
    // below.
    const QString facility = QStringLiteral("Nord Werk.2~X");
    {
        auto target =
            fixtures::TargetDatabase::attach(fixtures::DatabaseHost::sqliteFolder(dir_.path() + "/target"));
        // The new variable copies tag, statistic, type and units from NORTHWTP's variable 1006. It
        // therefore reads the same source readings as a variable the demo already imports.
        const auto demo = target.query(
            "NORTHWTP", "select scadatag, statistic, vartype, units from VarDesc where varid = 1006");
        ASSERT_EQ(demo.size(), 1);
        target.addFacility({facility, QStringLiteral("Nord Werk")});
        // Approval levels 0 to 3 are added for the new facility, one row per level.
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
        // Interface 101 is the collector id shown in "Last runs of collector 101", so this
        // variable is linked to the collector.
        v.interfaceId = 101;
        target.addVariable(facility, v);
        // A second facility is inserted straight into QTXROOT with a tab in its file name.
        // show-written must name it and say why it is refused, instead of failing.
        target.run("QTXROOT", "INSERT INTO Facility (filename, name) VALUES (?, ?)",
                   {Variant(QStringLiteral("BAD\tNAME")), Variant(QStringLiteral("Refused"))});
    }
    // In "nord werk.2~x~2001" the facility name itself holds a '~'. For exactly one variable to be
    // selected, only the last '~' can separate the id, and the facility must match regardless of
    // letter case.
    const Result r = Ctl({"--home", dir_.path(), "import", "--from", "2024-03-02 00:00", "--to",
                          "2024-03-02 06:00", "--vars", "nord werk.2~x~2001"});
    EXPECT_EQ(r.code, 0) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains("User selected 1 variable(s) in 1 facility(s)")) << r.out.toStdString();
    // The 00:00 to 06:00 range gives six hourly slots for the one variable. The count is read
    // under the upper-case form of the name.
    EXPECT_EQ(CountRows(dir_.path(), facility.toUpper(), "DATADDH"), 6);

    const Result written = Ctl({"--home", dir_.path(), "show-written"});
    EXPECT_EQ(written.code, 0) << written.out.toStdString();
    EXPECT_TRUE(written.out.contains("Nord Flow")) << written.out.toStdString();
    EXPECT_TRUE(
        written.out.contains("BAD\\x09NAME: its name is refused, it holds a control character (U+0009)."))
        << written.out.toStdString();
}

TEST(CtlUsageTest, HelpGoesToStdoutAndMistakesToStderrWithExitTwo) {
    struct Case {
        const char* name;
        QStringList args;
        int code;
        // Cases with nullptr expect help: the usage on stdout with exit 0 and nothing on stderr.
        const char* firstErrorLine; // nullptr: the usage on stdout, stderr empty
    };
    const QList<Case> cases{
        {"--help", {"--help"}, 0, nullptr},
        {"-h", {"-h"}, 0, nullptr},
        {"help", {"help"}, 0, nullptr},
        {"help inside a command", {"import", "--from", "x", "--help"}, 0, nullptr},
        {"nothing", {}, 2, "error: no command given"},
        {"unknown command", {"frobnicate"}, 2, "error: unknown command: frobnicate"},
        {"unknown import option", {"import", "--tset"}, 2, "error: unknown option for import: --tset"},
        {"option without value", {"import", "--vars"}, 2, "error: --vars needs a value"},
        {"half a range", {"import", "--from", "2024-03-02"}, 2, "error: --from and --to go together"},
        {"bad date", {"import", "--from", "2024-03-02", "--to", "soon"}, 2, "error: not a date: soon"},
        {"lastrun alone", {"lastrun"}, 2, "error: lastrun needs 'show' or 'set FACILITY DATE'"},
        {"lastrun bad date", {"lastrun", "set", "NORTHWTP", "yesterday"}, 2, "error: not a date: yesterday"},
        {"demo folders come from k48213-demo-data",
         {"demo", "create", "/nonexistent"},
         2,
         "error: unknown command: demo"},
        {"show-written bad rows", {"show-written", "--rows", "-1"}, 2, "error: bad value for --rows: -1"},
        {"test-target with arguments", {"test-target", "now"}, 2, "error: test-target takes no arguments"},
        {"--home without folder", {"import", "--home"}, 2, "error: --home needs a folder"},
        {"--version with arguments", {"--version", "now"}, 2, "error: --version takes no arguments"},
        {"runs bad count", {"runs", "--last", "0"}, 2, "error: --last needs a number of runs above 0"},
        {"runs show without id", {"runs", "show"}, 2, "error: runs show needs the id of a run"},
        {"runs unknown option", {"runs", "--all"}, 2, "error: unknown option for runs: --all"},
        {"plan without a test",
         {"import", "--plan"},
         2,
         "error: --plan needs --test: the write plan comes from a test import, which writes nothing"},
        {"plan of a backfill",
         {"import", "--test", "--plan", "--backfill"},
         2,
         "error: --plan and --backfill do not go together: the plan is made by the per-slot import"},
        {"json without a plan", {"import", "--test", "--json"}, 2, "error: --json goes with --plan"},
        {"a range that ends before it starts",
         {"import", "--from", "2026-12-12 00:00", "--to", "2026-12-11 00:00"},
         2,
         "error: the range ends before it starts: --to 2026-12-11 00:00 is earlier than --from 2026-12-12 "
         "00:00"},
    };
    // One empty home serves every case. None of them may get far enough to write anything there.
    TempDir home;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Result r = Ctl(QStringList{"--home", home.path()} + c.args, /*apart=*/true);
        EXPECT_EQ(r.code, c.code) << r.out.toStdString() << r.err.toStdString();
        if (!c.firstErrorLine) {
            EXPECT_TRUE(r.out.startsWith("usage: k48213ctl [--home DIR] COMMAND")) << r.out.toStdString();
            EXPECT_EQ(r.err, "");
            continue;
        }
        EXPECT_EQ(r.out, "");
        // lines.value returns an empty string past the end, so a one-line stderr fails the usage
        // check without going out of range.
        const QStringList lines = r.err.split('\n');
        EXPECT_EQ(lines.value(0), c.firstErrorLine) << r.err.toStdString();
        EXPECT_TRUE(lines.value(1).startsWith("usage: k48213ctl")) << r.err.toStdString();
    }
    // None of these came as far as starting the program: no log was written.
    EXPECT_FALSE(QDir(home.path() + "/log").exists());
}

TEST(CtlUsageTest, ReadmeShowsTheUsageTheProgramPrints) {
    const Result help = Ctl({"--help"}, true);
    ASSERT_EQ(help.code, 0);
    QFile readme(qEnvironmentVariable("K48213_SOURCE_DIR") + "/README.md");
    ASSERT_TRUE(readme.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(readme.readAll());
    // The README must hold the help text verbatim inside a fenced block. This only matches if the
    // help output ends with a newline.
    EXPECT_TRUE(text.contains("```\n" + help.out + "```\n")) << help.out.toStdString();
}

TEST(CtlUsageTest, VersionIsTheLineTheLogStartsWith) {
    const Result version = Ctl({"--version"}, true);
    ASSERT_EQ(version.code, 0);
    EXPECT_EQ(version.err, "");
    EXPECT_TRUE(version.out.contains(" version 1.1.0 (Build ")) << version.out.toStdString();
    // Any command that starts the program writes the start-up block; its second line is the version.
    TempDir home;
    // In an empty home this import runs on the default configuration and fails, and its exit code
    // is ignored. The program still starts and writes exactly one log file with its start-up
    // block.
    Ctl({"--home", home.path(), "import", "--test"});
    const QStringList logs = QDir(home.path() + "/log").entryList({"*.log"}, QDir::Files);
    ASSERT_EQ(logs.size(), 1);
    const QStringList lines = LogCapture::fileLines(home.path() + "/log/" + logs.first());
    ASSERT_GE(lines.size(), 2);
    // section(" : ", 1) keeps everything after the first " : ", which drops the log line's time
    // stamp. The rest must equal the trimmed --version output.
    EXPECT_EQ(lines[1].section(" : ", 1), version.out.trimmed());
}

// A demo plant on either engine: the target on the engine under test, the source on SQLite, the
// configuration in the application folder.
class CtlEngineTest : public ::testing::TestWithParam<fixtures::Engine> {
public:
    void SetUp() override {
        // SQLite targets are a folder under home_. PostgreSQL uses one shared cluster, started
        // only if it is not already running, and reached as its superuser on the loopback address.
        if (GetParam() == fixtures::Engine::SQLite) {
            host_ = fixtures::DatabaseHost::sqliteFolder(home_.path() + "/target");
        } else {
            PgEnvironment::ensure();
            PgCluster& pg = PgCluster::shared();
            if (!pg.running()) pg.start();
            host_ = fixtures::DatabaseHost::postgres("127.0.0.1", pg.port(), pg.superuser());
        }
    }

    // One day of readings ending at `end` (0: today's midnight), built afresh.
    fixtures::DemoSummary CreateDemo(double end) {
        // end 0 makes the day end at today's midnight. A fixed date keeps the demo the same from
        // run to run.
        fixtures::DemoOptions options;
        options.days = 1;
        options.endDate = end;
        const fixtures::DatabaseHost source = fixtures::DatabaseHost::sqliteFolder(home_.path() + "/source");
        // The target is built on the engine under test and the source always on SQLite. The
        // configuration file then points k48213ctl at both.
        const fixtures::DemoSummary s = fixtures::DemoData::buildDatabases(host_, source, options);
        fixtures::DemoData::writeConfiguration(home_.path() + "/k48213.xml", s, host_.dataSource(),
                                               source.dataSource());
        return s;
    }

    Result Import(const QStringList& args) {
        return Ctl(QStringList{"--home", home_.path(), "import"} + args);
    }

    TempDir home_;
    fixtures::DatabaseHost host_;
};

TEST_P(CtlEngineTest, TestImportsLeaveEveryTableAsItWas) {
    const fixtures::DemoSummary s = CreateDemo(0);
    // A last run inside the data, so that a run which records one would change a row, not only add one.
    auto target = fixtures::TargetDatabase::attach(host_);
    // A SOUTHWWTP last run, 12 hours into the data, is seeded so that a run recording last runs
    // would change an existing row, not only add one.
    fixtures::LastRunSpec lastRun;
    lastRun.interfaceId = s.collectorId;
    lastRun.filename = "SOUTHWWTP";
    lastRun.lastRun = Variant::fromDate(OleDate::addMinutes(s.start, 12 * 60));
    target.addLastRun(lastRun);
    // Every table of every database is dumped as text lines. The size check guards against an
    // empty dump, which would make the comparisons below pass trivially.
    const QStringList pristine = DumpEveryDatabase(host_);
    ASSERT_GT(pristine.size(), 100);

    // Keeps the first 16 characters of the ISO time, down to the minute, to build --from and --to
    // values from the demo's own start.
    const auto dateText = [](double d) { return OleDate::toIsoMs(d).left(16); };
    struct Case {
        const char* name;
        QStringList args;
        const char* printed;
    };
    const QList<Case> cases{
        {"service range",
         {"--test"},
         "Test mode : Last Run Date of SOUTHWWTP not updated (a real run would record "},
        {"service range, backfill",
         {"--test", "--backfill"},
         "Test mode : Last Run Date of NORTHWTP not updated"},
        {"fixed range",
         {"--test", "--from", dateText(s.start), "--to", dateText(OleDate::addMinutes(s.start, 6 * 60))},
         "Date Range for import into NORTHWTP is set to "},
        {"chosen variables",
         {"--test", "--vars", "NORTHWTP~1006,SOUTHWWTP~2002"},
         "User selected 2 variable(s)"},
        {"chosen variables, fixed range",
         {"--test", "--vars", "NORTHWTP~1006,NORTHWTP~1002", "--from", dateText(s.start), "--to",
          dateText(s.end)},
         "User selected 2 variable(s) in 1 facility(s)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Result r = Import(c.args);
        EXPECT_EQ(r.code, 0) << r.out.toStdString();
        EXPECT_TRUE(r.out.contains(c.printed)) << r.out.toStdString();
        EXPECT_TRUE(r.out.contains("Test mode : values are read and checked")) << r.out.toStdString();
        // The run did decide on values; it only kept them to itself.
        EXPECT_TRUE(QRegularExpression(" : Wrote \\d\\d/\\d\\d/\\d{4} \\d\\d:\\d\\d  NORTHWTP:")
                        .match(r.out)
                        .hasMatch())
            << r.out.toStdString();
        EXPECT_FALSE(r.out.contains("Updated Last Run Date")) << r.out.toStdString();
        EXPECT_FALSE(r.out.contains("Submitted Calc Request")) << r.out.toStdString();
        // Each test case must leave the dump identical. A failure then lists lines that appear
        // only after the run and lines that went missing, using contains, so reordered or
        // duplicated lines are not listed.
        const QStringList after = DumpEveryDatabase(host_);
        EXPECT_EQ(after, pristine);
        if (after != pristine) {
            for (const QString& line : after)
                if (!pristine.contains(line)) ADD_FAILURE() << "new: " << line.toStdString();
            for (const QString& line : pristine)
                if (!after.contains(line)) ADD_FAILURE() << "gone: " << line.toStdString();
        }
    }
}

TEST_P(CtlEngineTest, BackfillCommandWritesTheRowsOfTheNormalImport) {
    // A fixed end keeps the data, and so every dump, equal across the rebuilds below.
    const double end = OleDate::fromParts(2024, 3, 3);
    const QStringList range{"--from", "2024-03-02 00:00", "--to", "2024-03-03 00:00"};
    // The audit time stamps tell when a row was written, which differs from run to run.
    const QStringList leaveOut{"AUDITTIMESTAMP"};

    CreateDemo(end);
    const QStringList pristine = DumpEveryDatabase(host_, leaveOut);
    const Result normal = Import(range);
    ASSERT_EQ(normal.code, 0) << normal.out.toStdString();
    const QStringList normalRows = DumpEveryDatabase(host_, leaveOut);
    ASSERT_NE(normalRows, pristine);
    // More than 100 "Wrote" lines shows the normal import did substantial work before it serves as
    // the reference.
    EXPECT_GT(normal.out.count(" : Wrote "), 100);

    // The demo's lock date and approved row fall inside the batches of every size.
    for (const QStringList& batch :
         {QStringList{}, QStringList{"--batch", "1"}, QStringList{"--batch", "7"}}) {
        SCOPED_TRACE(batch.join(' ').toStdString());
        // Each batch size starts from a rebuilt demo, which must dump exactly as the pristine one
        // did before the backfill runs.
        CreateDemo(end);
        ASSERT_EQ(DumpEveryDatabase(host_, leaveOut), pristine);
        const Result backfill = Import(QStringList{"--backfill"} + batch + range);
        ASSERT_EQ(backfill.code, 0) << backfill.out.toStdString();
        // The backfill must leave the same rows as the per-slot import. It must also log the same
        // number of writes and the same number of disallowed-interface refusals.
        EXPECT_EQ(DumpEveryDatabase(host_, leaveOut), normalRows);
        EXPECT_EQ(backfill.out.count(" : Wrote "), normal.out.count(" : Wrote "));
        EXPECT_EQ(backfill.out.count("disallowed interface to write record"),
                  normal.out.count("disallowed interface to write record"));
    }
}

TEST_P(CtlEngineTest, BatchSizeIsAWholeNumberForTheBackfillOnly) {
    CreateDemo(OleDate::fromParts(2024, 3, 3));
    // Refused values: batch 0, a non-number, 100001, --batch without --backfill, and --batch with
    // no value. Each must exit 2 and write nothing.
    for (const QStringList& args :
         {QStringList{"--backfill", "--batch", "0"}, QStringList{"--backfill", "--batch", "x"},
          QStringList{"--backfill", "--batch", "100001"}, QStringList{"--batch", "10"},
          QStringList{"--backfill", "--batch"}}) {
        SCOPED_TRACE(args.join(' ').toStdString());
        const Result r = Import(args);
        EXPECT_EQ(r.code, 2) << r.out.toStdString();
        EXPECT_TRUE(r.out.contains("--batch")) << r.out.toStdString();
        EXPECT_FALSE(r.out.contains(" : Wrote ")) << r.out.toStdString();
    }
}

// The program killed while a variable's batches are being written: nothing of that variable is
// stored, the variables before it are whole, and a new backfill completes the rows of the normal
// import. On PostgreSQL the moment is read from the server (the variable's transaction holds a
// write lock on a data table); on SQLite the kill harness's preloaded library kills the program
// right after a data-table write has run, inside the variable's transaction.
TEST_P(CtlEngineTest, KilledBackfillKeepsNothingOfTheVariableItWasWriting) {
    const bool sqlite = GetParam() == fixtures::Engine::SQLite;
    const double end = OleDate::fromParts(2024, 3, 3);
    const QStringList range{"--from", "2024-03-02 00:00", "--to", "2024-03-03 00:00"};
    const QStringList leaveOut{"AUDITTIMESTAMP"};
    const fixtures::DemoSummary s = CreateDemo(end);
    // Rows per facility, table and variable.
    const auto counts = [&] {
        auto target = fixtures::TargetDatabase::attach(host_);
        QMap<QString, int> out;
        for (const QString& f : s.facilities)
            for (const char* table :
                 {"datatbl", "dataddh", "dataddf", "datadd4", "datadd3", "datadd5", "datadd1"})
                for (const auto& r : target.query(
                         f, QStringLiteral("select varid, count(*) from %1 group by varid").arg(table)))
                    out[f + "." + table + "." + r[0].toText()] = r[1].toInt32();
        return out;
    };
    const QMap<QString, int> pristine = counts();
    ASSERT_EQ(Import(range).code, 0);
    const QMap<QString, int> normal = counts();
    const QStringList normalRows = DumpEveryDatabase(host_, leaveOut);

    // On PostgreSQL the killed backfill reaches the target over libpq and through psqlODBC (the
    // ODBC provider); either way the rows end as the per-slot import over libpq left them.
    const QStringList providers = sqlite ? QStringList{"SQLNCLI"} : QStringList{"SQLNCLI", "MSDASQL"};
    for (const QString& provider : providers) {
        SCOPED_TRACE(provider.toStdString());
        CreateDemo(end);
        {
            // Rewrites the provider setting in the demo's configuration file before starting the
            // child, which reads it at start-up.
            QTXConfiguration config;
            ProgramConfiguration::define(config, ProgramConfiguration::fileOf(home_.path()));
            ASSERT_TRUE(config.ReadConfig());
            config.setItem(QStringLiteral("VESKDRAQ\\VESKDRAQ_CONNECTION_PROVIDER"), provider);
            ASSERT_TRUE(config.SaveConfig());
        }
        ChildProcess child;
        QStringList environment{QStringLiteral("K48213_HOME")};
        // On SQLite, the preloaded kill library ends the child at the configured write point.
        // ASan's link-order check is turned off because that library loads ahead of the ASan
        // runtime, and leak detection is turned off for a process that is killed.
        if (sqlite)
            // Right after the 30th data-table write of the run, inside some variable's transaction.
            environment << QStringLiteral("LD_PRELOAD=" K48213_KILL_SHIM)
                        << QStringLiteral("K48213_KILL_POINT=write:30")
                        << QStringLiteral("ASAN_OPTIONS=verify_asan_link_order=0:detect_leaks=0");
        ASSERT_TRUE(
            child.start(ChildProcess::builtProgram(QStringLiteral("k48213ctl")),
                        QStringList{"--home", home_.path(), "import", "--backfill", "--batch", "5"} + range,
                        ChildProcess::Options().withEnvironment(environment)));
        if (!sqlite) {
            const auto server = fixtures::RawDatabase::openPostgres(host_, QStringLiteral("postgres"));
            bool writing = false;
            // Polls for a granted row-exclusive lock held by another backend in any database but
            // qtxroot. The loop stops when one appears, when the child ends, or after 60000 rounds
            // with a 500 µs sleep between them.
            for (int i = 0; i < 60000 && !writing && !child.finished(); ++i) {
                writing =
                    server
                        ->query("select count(*) from pg_locks l join pg_database d on d.oid = l.database "
                                "where l.locktype = 'relation' and l.mode = 'RowExclusiveLock' and l.granted "
                                "and d.datname <> 'qtxroot' and l.pid <> pg_backend_pid()")[0][0]
                        .toInt32() > 0;
                if (!writing) QThread::usleep(500);
            }
            ASSERT_TRUE(writing) << child.output().toStdString();
            child.kill();
        }
        // SQLite waits up to 120 s for the kill library to act. PostgreSQL has already sent the
        // kill and waits 10 s for the exit.
        ASSERT_TRUE(child.wait(sqlite ? 120000 : 10000)) << child.output().toStdString();
        ASSERT_EQ(child.signal(), SIGKILL);

        const QMap<QString, int> killed = counts();
        int untouched = 0;
        int whole = 0;
        // Every key that the normal import produced must be either back at its pristine count or
        // at the normal count, never in between. A variable is untouched when it stays pristine
        // but should have changed, and whole when it changed to the full count.
        for (auto it = normal.cbegin(); it != normal.cend(); ++it) {
            const int before = pristine.value(it.key());
            const int now = killed.value(it.key());
            EXPECT_TRUE(now == before || now == it.value()) << it.key().toStdString() << ": " << now;
            if (now == before && now != it.value()) ++untouched;
            if (now != before && now == it.value()) ++whole;
        }
        // At least the variable whose transaction was open at the kill must be untouched.
        EXPECT_GE(untouched, 1); // at least the variable being written when the program was killed
        // The 30th write comes after a variable of a day's hourly slots has been committed.
        if (sqlite) {
            EXPECT_GE(whole, 1);
        }

        // A fresh backfill over the same range must complete the rows, leaving the dump equal to
        // that of the normal import.
        const Result again = Import(QStringList{"--backfill"} + range);
        ASSERT_EQ(again.code, 0) << again.out.toStdString();
        EXPECT_EQ(DumpEveryDatabase(host_, leaveOut), normalRows);
    }
}

// The grants the README gives a PostgreSQL target's account, and nothing more, carry a service
// import with its last runs and calculation requests.
TEST_P(CtlEngineTest, TheReadmesGrantsAreEnoughForTheCollector) {
    if (GetParam() != fixtures::Engine::PostgreSQL) GTEST_SKIP() << "grants are PostgreSQL's";
    // The exact statements that must appear in the README and are applied to QTXROOT.
    const QStringList root{
        "GRANT CONNECT ON DATABASE qtxroot TO qtxdba;",
        "GRANT USAGE ON SCHEMA public TO qtxdba;",
        "GRANT SELECT ON facility, g2_server, qtxtimezone, qtxtimezone_bias TO qtxdba;",
        "GRANT SELECT, INSERT, UPDATE ON g2_server_run TO qtxdba;",
        "GRANT SELECT, INSERT ON calcqueue TO qtxdba;",
    };
    const QStringList facility{
        "GRANT USAGE ON SCHEMA public TO qtxdba;",
        "GRANT SELECT ON vardesc, settings, location, approvalini, logbook TO qtxdba;",
        "GRANT SELECT, INSERT, UPDATE ON datatbl, datadd4, dataddh, datadd3, dataddf, datadd5, datadd1 TO "
        "qtxdba;",
    };
    QFile readme(qEnvironmentVariable("K48213_SOURCE_DIR") + "/README.md");
    ASSERT_TRUE(readme.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(readme.readAll());
    // Each grant must be in the README word for word, so that the text and what this test applies
    // cannot differ.
    for (const QString& statement : root + facility)
        EXPECT_TRUE(text.contains(statement)) << statement.toStdString();

    const fixtures::DemoSummary s = CreateDemo(0);
    auto target = fixtures::TargetDatabase::attach(host_);
    // Everything is revoked on all tables and sequences first. qtxdba then keeps only the listed
    // grants in QTXROOT and in each facility database.
    const QString revoke = "REVOKE ALL ON ALL TABLES IN SCHEMA public FROM qtxdba; "
                           "REVOKE ALL ON ALL SEQUENCES IN SCHEMA public FROM qtxdba;";
    target.exec("QTXROOT", revoke + root.join(' '));
    for (const QString& f : s.facilities)
        target.exec(f, revoke + facility.join(QLatin1Char(' ')));

    const Result r = Import({});
    EXPECT_EQ(r.code, 0) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains("Import was successful.")) << r.out.toStdString();
    // Two rows, one for each demo facility's last run, and two calculation requests. Both show
    // that the service import could insert into those tables under the reduced grants.
    EXPECT_EQ(target.query("QTXROOT", "select count(*) from g2_server_run")[0][0].toInt32(), 2);
    EXPECT_EQ(target.query("QTXROOT", "select count(*) from calcqueue")[0][0].toInt32(), 2);
    EXPECT_GT(
        target.query("NORTHWTP", "select count(*) from dataddh where audituser = 'SENVISTA'")[0][0].toInt32(),
        0);
}

INSTANTIATE_TEST_SUITE_P(Engines, CtlEngineTest,
                         ::testing::Values(fixtures::Engine::SQLite, fixtures::Engine::PostgreSQL),
                         [](const ::testing::TestParamInfo<fixtures::Engine>& row) {
                             // Names the instantiations SQLite and PostgreSQL in test names,
                             // rather than the default parameter index.
                             return row.param == fixtures::Engine::SQLite ? "SQLite" : "PostgreSQL";
                         });

namespace {

QByteArray ConfigFile(const QString& folder) {
    // An absent or unreadable file gives an empty array, so a before-and-after comparison still
    // works once the file has been removed.
    QFile f(folder + "/k48213.xml");
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

TEST_F(CtlCommandTest, ConfigSetGetUnsetGoThroughTheStoreAndItsRules) {
    CreateDemo();
    const QString home = dir_.path();
    struct Case {
        const char* name;
        QStringList args;
        int code;
        const char* printed; // in stdout and stderr together
        const char* onDisk;  // in the file afterwards; empty: the file is unchanged
    };
    const QString hour = QStringLiteral("OPTIONS\\AUTOMATED_IMPORT\\SCHEDULE\\DAILY_HOUR");
    // Cases run in order on one file: "read back" depends on the set before it, and "daily chosen"
    // switches MINUTELY to NO. That leaves DAILY as the only schedule, which the next case then
    // fails to turn off.
    const QList<Case> cases{
        {"a plain key, any letter case",
         {"set", "options\\log_verbosity", "3"},
         0,
         "OPTIONS\\LOG_VERBOSITY = 3",
         "<LOG_VERBOSITY>3</LOG_VERBOSITY>"},
        {"read back", {"get", "OPTIONS\\LOG_VERBOSITY"}, 0, "3", ""},
        {"unknown key", {"set", "OPTIONS\\NO_SUCH_KEY", "1"}, 1, "unknown key: OPTIONS\\NO_SUCH_KEY", ""},
        {"unknown key read", {"get", "TARGET\\NOPE"}, 1, "unknown key: TARGET\\NOPE", ""},
        {"hour out of range", {"set", hour, "24"}, 1, "must lie between 0 and 23", ""},
        {"minute out of range",
         {"set", "OPTIONS\\AUTOMATED_IMPORT\\SCHEDULE\\MINUTELY_MINUTE", "1441"},
         1,
         "must lie between 0 and 1440",
         ""},
        {"no number", {"set", hour, "seven"}, 1, "'seven' is not a whole number", ""},
        {"hour stored", {"set", hour, "7"}, 0, "DAILY_HOUR = 7", "<DAILY_HOUR>7</DAILY_HOUR>"},
        {"daily chosen",
         {"set", "OPTIONS\\AUTOMATED_IMPORT\\SCHEDULE\\DAILY", "yes"},
         0,
         "DAILY = YES",
         "<MINUTELY>NO</MINUTELY>"},
        {"the only schedule cannot be turned off",
         {"set", "OPTIONS\\AUTOMATED_IMPORT\\SCHEDULE\\DAILY", "NO"},
         1,
         "one schedule must be YES",
         ""},
        {"not a date",
         {"set", "OPTIONS\\AUTOMATED_IMPORT\\DEFAULT_LAST_RUN", "soon"},
         1,
         "not a date: soon",
         ""},
        {"back to the default", {"unset", hour}, 0, "DAILY_HOUR = 0", "<DAILY_HOUR>0</DAILY_HOUR>"},
        {"a password is stored",
         {"set", "K48213\\SQL_PASSWORD", "Tr0ub4dor"},
         0,
         "SQL_PASSWORD = ********",
         "Tr0ub4dor"},
        {"and never shown", {"get", "K48213\\SQL_PASSWORD"}, 0, "********", ""},
        {"missing value", {"set", hour}, 2, "wrong number of arguments for config set", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray before = ConfigFile(home);
        const Result r = Ctl(QStringList{"--home", home, "config"} + c.args);
        EXPECT_EQ(r.code, c.code) << r.out.toStdString();
        EXPECT_TRUE(r.out.contains(c.printed)) << r.out.toStdString();
        // The password must never appear in any command's output, whatever the case.
        EXPECT_FALSE(r.out.contains("Tr0ub4dor")) << r.out.toStdString();
        // An empty onDisk means the file's bytes must be exactly unchanged, so refused values and
        // plain reads are proved to write nothing.
        if (QByteArray(c.onDisk).isEmpty())
            EXPECT_EQ(ConfigFile(home), before);
        else
            EXPECT_TRUE(ConfigFile(home).contains(c.onDisk)) << ConfigFile(home).toStdString();
    }
    const Result shown = Ctl({"--home", home, "config", "show"});
    EXPECT_EQ(shown.code, 0);
    for (const char* line : {"OPTIONS\\LOG_VERBOSITY = 3", "K48213\\SQL_PASSWORD = ********",
                             "VESKDRAQ\\G2_SERVER_INTERFACE_ID = 101", "K48213\\SITE_ID = "})
        EXPECT_TRUE(shown.out.contains(line)) << line << "\n" << shown.out.toStdString();
    EXPECT_FALSE(shown.out.contains("Tr0ub4dor"));

    // The store's cipher: once asked for, the file is enciphered and still read back.
    ASSERT_EQ(Ctl({"--home", home, "config", "set", "OPTIONS\\ENCRYPT_PROTECT_CONFIG", "YES"}).code, 0);
    const QByteArray enciphered = ConfigFile(home);
    EXPECT_TRUE(enciphered.contains("encrypted=\"True\"")) << enciphered.toStdString();
    EXPECT_FALSE(enciphered.contains("LOG_VERBOSITY"));
    EXPECT_FALSE(enciphered.contains("Tr0ub4dor"));
    const Result read = Ctl({"--home", home, "config", "get", "OPTIONS\\LOG_VERBOSITY"}, true);
    // Output is kept apart and only the last line is taken, so that other stdout lines before the
    // value do not matter.
    EXPECT_EQ(read.out.trimmed().split('\n').last(), "3") << read.out.toStdString();
}

TEST_F(CtlCommandTest, AProtectedConfigurationIsSavedOnlyWithItsPassword) {
    CreateDemo();
    const QString home = dir_.path();
    // The password is set first and protection second. Once protection is on, every later set
    // needs the password.
    ASSERT_EQ(
        Ctl({"--home", home, "config", "set", "OPTIONS\\PASSWORD_PROTECT_CONFIG_PASSWORD", "s3cret"}).code,
        0);
    ASSERT_EQ(Ctl({"--home", home, "config", "set", "OPTIONS\\PASSWORD_PROTECT_CONFIG", "YES"}).code, 0);
    const auto writeFile = [&](const char* name, const QByteArray& text) {
        QFile f(home + "/" + name);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
        return f.fileName();
    };
    const QString right = writeFile("right.pw", "s3cret\n");
    const QString wrong = writeFile("wrong.pw", "70419\n");
    struct Case {
        const char* name;
        QStringList extra;
        int code;
        const char* printed;
    };
    // With no terminal to ask and no password file, a set is refused. A wrong or unreadable file
    // is refused too, each with its own message.
    const QList<Case> cases{
        {"no terminal, no file", {}, 1, "The configuration is password-protected"},
        {"wrong password", {"--config-password-file", wrong}, 1, "wrong configuration password"},
        {"missing file", {"--config-password-file", home + "/none.pw"}, 1, "cannot read the password file"},
        {"right password", {"--config-password-file", right}, 0, "OPTIONS\\LOG_VERBOSITY = 4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray before = ConfigFile(home);
        const Result r =
            Ctl(QStringList{"--home", home, "config", "set", "OPTIONS\\LOG_VERBOSITY", "4"} + c.extra);
        EXPECT_EQ(r.code, c.code) << r.out.toStdString();
        EXPECT_TRUE(r.out.contains(c.printed)) << r.out.toStdString();
        // The file must change exactly when the set succeeds, and stay byte for byte the same when
        // it is refused.
        EXPECT_EQ(ConfigFile(home) == before, c.code != 0);
    }
    // Reading needs no password.
    EXPECT_EQ(Ctl({"--home", home, "config", "get", "OPTIONS\\LOG_VERBOSITY"}).out.trimmed().right(1), "4");
}

// A bare folder with only the databases, configured from the command line alone.
TEST_F(CtlCommandTest, AFolderConfiguredFromTheCommandLineImports) {
    CreateDemo();
    const QString home = dir_.path();
    QStringList settings;
    // Reads the six connection and site settings from the demo configuration, so they can be set
    // again one by one after the file is gone.
    for (const char* key : {"VESKDRAQ\\VESKDRAQ_CONNECTION_DBTYPE", "VESKDRAQ\\VESKDRAQ_CONNECTION_PROVIDER",
                            "VESKDRAQ\\VESKDRAQ_CONNECTION_DATASOURCE", "VESKDRAQ\\G2_SERVER_INTERFACE_ID",
                            "K48213\\SQL_URL", "K48213\\SITE_ID"}) {
        const Result r = Ctl({"--home", home, "config", "get", key}, true);
        ASSERT_EQ(r.code, 0) << r.err.toStdString();
        // Stores key and value in alternating positions. The loop below reads them back as pairs i
        // and i + 1.
        settings << key << r.out.trimmed().split('\n').last();
    }
    ASSERT_TRUE(QFile::remove(home + "/k48213.xml"));
    // Without its configuration file, the folder must fail the check.
    const Result unconfigured = Ctl({"--home", home, "config", "check"});
    EXPECT_NE(unconfigured.code, 0);
    EXPECT_TRUE(unconfigured.out.contains("Configuration check failed.")) << unconfigured.out.toStdString();
    for (qsizetype i = 0; i < settings.size(); i += 2) {
        const Result r = Ctl({"--home", home, "config", "set", settings[i], settings[i + 1]});
        ASSERT_EQ(r.code, 0) << r.out.toStdString();
    }
    // An hourly schedule at minute 5 and a default last run are also set before the check, which
    // then passes.
    for (const QStringList& schedule :
         {QStringList{"OPTIONS\\AUTOMATED_IMPORT\\SCHEDULE\\HOURLY", "YES"},
          QStringList{"OPTIONS\\AUTOMATED_IMPORT\\SCHEDULE\\HOURLY_MINUTE", "5"},
          QStringList{"OPTIONS\\AUTOMATED_IMPORT\\DEFAULT_LAST_RUN", "2024-03-02 00:00"}})
        ASSERT_EQ(Ctl(QStringList{"--home", home, "config", "set"} + schedule).code, 0);
    const Result checked = Ctl({"--home", home, "config", "check"});
    EXPECT_EQ(checked.code, 0) << checked.out.toStdString();
    for (const char* line : {"Connection to Vesk DRAQ succeeded.", "Connection to source succeeded",
                             "Configuration check passed."})
        EXPECT_TRUE(checked.out.contains(line)) << line;
    const Result imported =
        Ctl({"--home", home, "import", "--from", "2024-03-02 00:00", "--to", "2024-03-02 06:00"});
    EXPECT_EQ(imported.code, 0) << imported.out.toStdString();
    EXPECT_TRUE(imported.out.contains("Import was successful.")) << imported.out.toStdString();
    EXPECT_GT(CountRows(home, "NORTHWTP", "DATADDH"), 0);
    const QByteArray file = ConfigFile(home);
    EXPECT_TRUE(file.contains("<HOURLY>YES</HOURLY>")) << file.toStdString();
    EXPECT_TRUE(file.contains("<HOURLY_MINUTE>5</HOURLY_MINUTE>"));
}

// status as monitoring calls it: the service's state from the (fake) service manager, the log
// the service names in its log-handle file, and the last runs.
TEST_F(CtlCommandTest, StatusShowsTheServiceItsLogAndLastRuns) {
    CreateDemo({});
    const QString home = dir_.path();
    ASSERT_EQ(Ctl({"--home", home, "config", "set", "OPTIONS\\INSTANCE_SERVICE_NAME", "k48213@plant1"}).code,
              0);
    ASSERT_EQ(Ctl({"--home", home, "import"}).code, 0);
    // The service's handle, naming the log of the import above.
    const QStringList logs = QDir(home + "/log").entryList({"*_ctl_*.log"}, QDir::Files, QDir::Time);
    ASSERT_FALSE(logs.isEmpty());
    const QString log = home + "/log/" + logs.first();
    // Writes the log path with CRLF into k48213.log_handle, the file status reads to find the
    // service's current log.
    const auto nameLog = [&](const QString& path) {
        QFile handle(home + "/k48213.log_handle");
        ASSERT_TRUE(handle.open(QIODevice::WriteOnly | QIODevice::Truncate));
        handle.write((path + "\r\n").toUtf8());
    };
    nameLog(log);
    FakeSystemctl systemctl;
    struct Case {
        const char* name;
        const char* active;  // nullptr: no such unit
        const char* logLine; // appended to the log first, when given
        int code;
        const char* printed;
    };
    // Cases share state: a unit set in one case stays set for the next. The failure line appended
    // by the last case makes status report the last import as failed, with exit 1.
    const QList<Case> cases{
        {"not installed", nullptr, nullptr, 1, "ERROR: Service not found!"},
        {"running, last import succeeded", "active", nullptr, 0, "k48213@plant1.service): Running"},
        {"stopped", "inactive", nullptr, 1, "k48213@plant1.service): Stopped"},
        {"running, last import failed", "active", "12:00:00 : Import terminated with error(s).", 1,
         "Last import: terminated with error(s)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.active) systemctl.setUnit("k48213@plant1.service", c.active);
        if (c.logLine) {
            QFile f(log);
            ASSERT_TRUE(f.open(QIODevice::Append));
            f.write(QByteArray(c.logLine) + "\r\n");
        }
        const Result r = Ctl({"--home", home, "status"});
        EXPECT_EQ(r.code, c.code) << r.out.toStdString();
        for (const QString& line :
             {QString(c.printed), "Log: " + log, QString("Last runs of collector 101:")})
            EXPECT_TRUE(r.out.contains(line)) << line.toStdString() << "\n" << r.out.toStdString();
        EXPECT_TRUE(QRegularExpression("NORTHWTP +\\d\\d/\\d\\d/\\d{4}").match(r.out).hasMatch())
            << r.out.toStdString();
        const QStringList logLines = LogCapture::fileLines(log);
        ASSERT_FALSE(logLines.isEmpty());
        // Joins the lines, trims the result and takes the last piece, which gives the log's last
        // non-blank line. The status output must quote it.
        const QString lastLine = logLines.join("\r\n").trimmed().split("\r\n").last();
        EXPECT_TRUE(r.out.contains(lastLine)) << lastLine.toStdString(); // the log's last lines
    }
    // A folder the service never ran in.
    QFile::remove(home + "/k48213.log_handle");
    // The unit is active but no handle names a log, so status has no import to report and exits 1.
    systemctl.setUnit("k48213@plant1.service", "active");
    const Result none = Ctl({"--home", home, "status"});
    EXPECT_EQ(none.code, 1);
    EXPECT_TRUE(none.out.contains("Last import: none in the current log")) << none.out.toStdString();
}

TEST_F(CtlCommandTest, ConfigPasswordTurnsProtectionOnChangesItAndTurnsItOff) {
    CreateDemo();
    const QString home = dir_.path();
    // Writes a password file into home and returns its path. The new password files are read with
    // the same option form as the configuration password.
    const auto passwordFile = [&](const char* name, const QByteArray& text) {
        QFile f(home + "/" + name);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
        return f.fileName();
    };
    const QString first = passwordFile("first.pw", "alpha\n");
    const QString second = passwordFile("second.pw", "beta\r\n");
    const QString empty = passwordFile("empty.pw", "\n");
    const QStringList setLevel{"config", "set", "OPTIONS\\LOG_VERBOSITY", "3"};
    struct Case {
        const char* name;
        QStringList args;
        int code;
        const char* printed;
        const char* protectedAfter; // OPTIONS\PASSWORD_PROTECT_CONFIG afterwards
        QString acceptedBy;         // a set is saved with this password file (empty: without one)
    };
    // Cases run in order on one configuration. acceptedBy is the password file that a later set
    // must present, and it follows each successful on, change or off.
    const QList<Case> cases{
        {"no new password", {"config", "password", "on"}, 1, "give the new password", "NO", {}},
        {"an empty one", {"config", "password", "on", "--new-password-file", empty}, 1, "is empty", "NO", {}},
        {"on",
         {"config", "password", "on", "--new-password-file", first},
         0,
         "Password protection is on.",
         "YES",
         first},
        {"change without the old one",
         {"config", "password", "change", "--new-password-file", second},
         1,
         "password-protected",
         "YES",
         first},
        {"change",
         {"config", "password", "change", "--config-password-file", first, "--new-password-file", second},
         0,
         "Password protection is on.",
         "YES",
         second},
        {"off with the old password",
         {"config", "password", "off", "--config-password-file", first},
         1,
         "wrong configuration password",
         "YES",
         second},
        {"off",
         {"config", "password", "off", "--config-password-file", second},
         0,
         "Password protection is off.",
         "NO",
         {}},
        {"bad verb", {"config", "password", "maybe"}, 2, "'on', 'change' or 'off'", "NO", {}},
        {"no verb", {"config", "password"}, 2, "wrong number of arguments for config password", "NO", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Result r = Ctl(QStringList{"--home", home} + c.args);
        EXPECT_EQ(r.code, c.code) << r.out.toStdString();
        EXPECT_TRUE(r.out.contains(c.printed)) << r.out.toStdString();
        EXPECT_FALSE(r.out.contains("alpha") || r.out.contains("beta")) << r.out.toStdString();
        // Kept as its hash only.
        EXPECT_FALSE(ConfigFile(home).contains("alpha") || ConfigFile(home).contains("beta"));
        EXPECT_TRUE(ConfigFile(home).contains(QByteArray("<PASSWORD_PROTECT_CONFIG>") + c.protectedAfter))
            << ConfigFile(home).toStdString();
        // With no acceptedBy, a plain set must succeed. Otherwise it must fail alone and succeed
        // with the named password file.
        if (c.acceptedBy.isEmpty()) {
            EXPECT_EQ(Ctl(QStringList{"--home", home} + setLevel).code, 0);
        } else {
            EXPECT_EQ(Ctl(QStringList{"--home", home} + setLevel).code, 1);
            EXPECT_EQ(Ctl(QStringList{"--home", home} + setLevel +
                          QStringList{"--config-password-file", c.acceptedBy})
                          .code,
                      0);
        }
    }
}

// health reads the run journal only: UNKNOWN before any import, OK after one, WARNING naming the
// source once the schedule makes its newest reading too old, the same verdict in JSON; and the
// per-variable setting it reads is set, refused and shown like any other key.
TEST_F(CtlCommandTest, HealthFollowsTheJournalAndTheMonitoringSettings) {
    // Readings end an hour ago, whatever the time of day: fresh against the default two hours,
    // stale against the half hour set below.
    CreateDemo({"--end", QDateTime::currentDateTime().addSecs(-3600).toString("yyyy-MM-dd HH:mm")});
    // Readings end an hour before now. They are fresh for the default limit and stale once the
    // limits below are set.
    const QString home = dir_.path();
    const Result none = Ctl({"--home", home, "health"}, true);
    // Before any import the journal is empty, so health answers UNKNOWN with exit 3.
    EXPECT_EQ(none.code, 3);
    EXPECT_EQ(none.out, "K48213 UNKNOWN - no import is recorded in the run journal yet\n");

    ASSERT_EQ(Ctl({"--home", home, "import"}).code, 0);
    const Result ok = Ctl({"--home", home, "health"}, true);
    EXPECT_EQ(ok.code, 0) << ok.out.toStdString();
    // One summary line, then performance data as label=value;warn;crit;min. The regex pins every
    // threshold field and requires zero stalled, frozen and failed runs.
    EXPECT_TRUE(
        QRegularExpression("^K48213 OK - \\d+ facilities and \\d+ variables fresh, last import "
                           "\\d\\d/\\d\\d/\\d{4} \\d\\d:\\d\\d:\\d\\d \\| facilities=\\d+;;;0 "
                           "stalled=0;;1;0 frozen=0;1;;0 failed_runs=0;1;;0 last_run_age=\\d+s;;;0\\n$")
            .match(ok.out)
            .hasMatch())
        << ok.out.toStdString();

    struct Case {
        QStringList args;
        int code;
        const char* printed;
    };
    // The refused values come first and leave the configuration unchanged. The accepted ones then
    // select variable northwtp~6, turn on a 15-minute schedule and set the frozen limit to 30
    // minutes.
    const QList<Case> settings{
        {{"set", "OPTIONS\\MONITORING\\FROZEN_AFTER_MINUTES", "0"}, 1, "'0' is not a whole number between 1"},
        {{"set", "OPTIONS\\MONITORING\\HTTP_ADDRESS", "localhost"}, 1, "'localhost' is not an IP address"},
        {{"set", "TARGET\\VARIABLES\\VARIABLE1\\NAME", "NORTHWTP"}, 1, "'NORTHWTP' names no variable"},
        {{"set", "TARGET\\VARIABLES\\VARIABLE1\\UNCHANGED_MINUTES", "-5"},
         1,
         "is not a whole number of minutes"},
        {{"set", "TARGET\\VARIABLES\\VARIABLE1\\NAME", "northwtp~6"}, 0, "VARIABLE1\\NAME = northwtp~6"},
        {{"set", "TARGET\\VARIABLES\\VARIABLE1\\UNCHANGED_MINUTES", "90"}, 0, "UNCHANGED_MINUTES = 90"},
        {{"set", "OPTIONS\\AUTOMATED_IMPORT\\SCHEDULE\\MINUTELY", "yes"}, 0, "MINUTELY = YES"},
        {{"set", "OPTIONS\\AUTOMATED_IMPORT\\SCHEDULE\\MINUTELY_MINUTE", "15"}, 0, "MINUTELY_MINUTE = 15"},
        {{"set", "OPTIONS\\MONITORING\\FROZEN_AFTER_MINUTES", "30"}, 0, "FROZEN_AFTER_MINUTES = 30"},
    };
    for (const Case& c : settings) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        const Result r = Ctl(QStringList{"--home", home, "config"} + c.args);
        EXPECT_EQ(r.code, c.code) << r.out.toStdString();
        EXPECT_TRUE(r.out.contains(c.printed)) << r.out.toStdString();
    }
    const Result shown = Ctl({"--home", home, "config", "show"});
    for (const char* line :
         {"TARGET\\VARIABLES\\VARIABLE1\\NAME = northwtp~6",
          "TARGET\\VARIABLES\\VARIABLE1\\UNCHANGED_MINUTES = 90",
          "OPTIONS\\MONITORING\\FROZEN_AFTER_MINUTES = 30", "OPTIONS\\MONITORING\\HTTP_PORT = 0"})
        EXPECT_TRUE(shown.out.contains(line)) << line << "\n" << shown.out.toStdString();

    // With a 30-minute frozen limit, readings an hour old make a source frozen. The verdict
    // becomes WARNING with exit 1.
    const Result stale = Ctl({"--home", home, "health"}, true);
    EXPECT_EQ(stale.code, 1) << stale.out.toStdString();
    EXPECT_TRUE(stale.out.startsWith("K48213 WARNING - source ")) << stale.out.toStdString();
    EXPECT_TRUE(stale.out.contains(") frozen: no reading after ")) << stale.out.toStdString();
    EXPECT_TRUE(stale.out.contains(" frozen=")) << stale.out.toStdString();
    const Result json = Ctl({"--home", home, "health", "--json"}, true);
    EXPECT_EQ(json.code, 1);
    const QJsonObject verdict = QJsonDocument::fromJson(json.out.toUtf8()).object();
    EXPECT_EQ(verdict["state"].toString(), "WARNING") << json.out.toStdString();
    EXPECT_EQ(verdict["code"].toInt(), 1);
    const QJsonArray problems = verdict["problems"].toArray();
    ASSERT_FALSE(problems.isEmpty());
    EXPECT_EQ(problems[0].toObject()["kind"].toString(), "no new reading");
    // Text output is one summary line followed by one line for each problem that the JSON lists.
    EXPECT_EQ(stale.out.count('\n') - 1, problems.size()) << "a line per problem after the summary";
    // --verbose must exit 2, the code the usage tests expect for a mistaken command line.
    EXPECT_EQ(Ctl({"--home", home, "health", "--verbose"}).code, 2);
}
