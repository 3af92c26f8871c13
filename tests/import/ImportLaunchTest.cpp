// Starting imports: the collector checks, the failure table and the version check, as the service
// logs them (every box a silent block) and as an operator's run reports them.
#include "tests/support/ImportRunSupport.h"

#include "CommonFiles/foundation/AppGlobals.h"
#include "CommonFiles/foundation/OleDate.h"
#include "CommonFiles/import/CommonImport.h"
#include "CommonFiles/collector/CommonVarGatherer.h"
#include "CommonFiles/startup/ImportLauncher.h"

#include <QRegularExpression>

using writertest::CountLogMessage;
using writertest::LogMessages;
using writertest::SetConfig;

namespace {

// The lines of every silent box block in the log, "PROMPT= ..." to "ANSWER= ...", one entry per
// line of a prompt.
QStringList SilentBlocks() {
    // Lines are collected by scanning the log in order. A line containing the marker opens a block
    // and a line starting with "=====" closes it. Neither of those two lines is kept, and the
    // prompt lines of several boxes are appended to one list.
    QStringList out;
    bool inBlock = false;
    for (const QString& m : LogMessages()) {
        // The marker line is skipped with continue, so each block's first entry is the line that
        // follows the marker.
        if (m.contains(QStringLiteral("SILENT QTXMSGBOX"))) {
            inBlock = true;
            continue;
        }
        // The closer only counts inside a block. A second marker seen before a closer just keeps
        // the block open.
        if (inBlock && m.startsWith(QStringLiteral("====="))) {
            inBlock = false;
            continue;
        }
        // A prompt of several lines may reach the log as one message or as continuation lines.
        if (inBlock) out.append(m.split(QLatin1Char('\n')));
    }
    return out;
}

} // namespace

// The fixture sets up one site and one facility with one approval level. Collectors and variables
// are added per test, so each case can choose the collector's enabled flag and version.
class ImportLaunchTest : public ImportRunFixture {
public:
    void SetUp() override {
        ImportRunFixture::SetUp();
        PointConfigurationAt(QStringLiteral("SITE1"));
        source().addSite(QStringLiteral("SITE1"), QStringLiteral("SITE1_DATA"));
        target().addFacility({QStringLiteral("PLANT1"), QStringLiteral("Plant One"), Variant::null(),
                              Variant::fromDate(writertest::Date(2024, 1, 1))});
        target().addApprovalLevel(QStringLiteral("PLANT1"), 1);
    }
    // Tests pass -1 for an enabled collector and 0 for a disabled one. The audit user and
    // timestamp feed the disabled message: 2024-02-03 04:05:06 shows as '02/03/2024 04:05:06'. The
    // default version 1.1.0 is the one the version check accepts without a warning.
    void AddCollector(int id, int enabled, const QString& version = QStringLiteral("1.1.0")) {
        fixtures::CollectorSpec c;
        c.interfaceId = id;
        c.name = QStringLiteral("North");
        c.enabled = enabled;
        c.auditUser = QStringLiteral("SUPERVISOR");
        c.auditTimestamp = Variant::fromDate(writertest::Date(2024, 2, 3, 4, 5, 6));
        c.luVersion = version;
        target().addCollector(c);
    }
    // Without a linked variable a run finds nothing to import, as the "no linked variables" case
    // shows.
    void AddVariable() {
        fixtures::VariableSpec v;
        v.varid = 7;
        v.vartype = fixtures::VarTypeCode::Hourly;
        v.scadatag = QStringLiteral("KQ:1:101");
        v.interfaceId = CollectorId;
        target().addVariable(QStringLiteral("PLANT1"), v);
    }
};

// Each case runs ImportAll in service mode. It checks that no import starts, that the outcome
// stays NotRun, that the reported lines appear in order, and that any box shows up only as a
// silent block answered OK.
TEST_P(ImportLaunchTest, ServiceFailuresAreReportedAndLoggedAsSilentBoxes) {
    struct Case {
        const char* name;
        std::function<void(ImportLaunchTest&)> arrange;
        QStringList reported; // activity lines, in order
        QString boxPrompt;    // the prompt's first line; "" when no box
        QString boxTitle;     // "" when the box has none
    };
    // The two missing-collector texts differ only in the id. The doubled backslash in the literal
    // is a single backslash in the logged text.
    const QString missing0 =
        "Collector (id=0) does not exist or has been deleted. Use 'Configuration \\ Collector "
        "Configuration' to select a collector.";
    const QString missing555 = "Collector (id=555) does not exist or has been deleted. Use 'Configuration \\ "
                               "Collector Configuration' to select a collector.";
    const QString disabled =
        "Collector 'North' was marked as DISABLED by Vesk DRAQ user 'SUPERVISOR' on '02/03/2024 04:05:06'";
    const QList<Case> cases{
        {"collector id 0",
         [](ImportLaunchTest& t) {
             // A collector exists under CollectorId, but the configuration points at id 0, so the
             // lookup still fails.
             t.AddCollector(CollectorId, -1);
             SetConfig("VESKDRAQ\\G2_SERVER_INTERFACE_ID", "0");
         },
         {missing0, "Unable to import at this time"},
         missing0,
         ""},
        {"collector not found",
         [](ImportLaunchTest& t) {
             t.AddCollector(CollectorId, -1);
             // Same as the id 0 case, with an id that has no row, giving the id=555 text.
             SetConfig("VESKDRAQ\\G2_SERVER_INTERFACE_ID", "555");
         },
         {missing555, "Unable to import at this time"},
         missing555,
         ""},
        {"disabled collector",
         [](ImportLaunchTest& t) { t.AddCollector(CollectorId, 0); },
         {disabled, "Unable to import at this time"},
         disabled,
         ""},
        {"no linked variables",
         [](ImportLaunchTest& t) { t.AddCollector(CollectorId, -1); },
         {"Found 0 variable(s) in 0 facility(s) that are linked to Collector 'North'",
          "Nothing to import into at this time."},
         "",
         ""},
        {"target unreachable",
         [](ImportLaunchTest& t) {
             // The data source names a path under a folder that does not exist, so connecting to
             // the target fails. With no reported lines expected, only the box is checked: first
             // "Error :", then the error text.
             t.AddCollector(CollectorId, -1);
             SetConfig("VESKDRAQ\\VESKDRAQ_CONNECTION_DATASOURCE",
                       "sqlite:" + t.folder_->path() + "/no/such/folder");
         },
         {},
         "Error :",
         "Failed to connect to Vesk DRAQ"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case on a fresh target.
        target_.emplace(fixtures::TargetDatabase::create(host_));
        target().addFacility(
            {"PLANT1", "Plant One", Variant::null(), Variant::fromDate(writertest::Date(2024, 1, 1))});
        PointConfigurationAt("SITE1");
        // The log is restarted after the rebuild, so LogMessages holds only this case's run.
        writertest::StartNewLog();
        c.arrange(*this);
        // Service mode is on only around the run and is switched back off, so later cases and
        // tests start in operator mode.
        SetRunAsNTService(true);
        Imports().ImportAll({});
        SetRunAsNTService(false);

        const QStringList log = LogMessages();
        // The search start moves past each match, so the lines must appear in the given order but
        // other lines may lie between them. With reported {A, B} and log [x, A, y, B], A is found
        // at 1 and B is found from 2 at 3. A missing line leaves the start unchanged, so the later
        // lines are still checked.
        qsizetype at = 0;
        for (const QString& line : c.reported) {
            const qsizetype found = log.indexOf(line, at);
            EXPECT_GE(found, 0) << "missing or out of order: " << line.toStdString();
            if (found >= 0) at = found + 1;
        }
        // None of these failures gets as far as starting an import.
        EXPECT_EQ(CountLogMessage("Import started."), 0);
        EXPECT_EQ(Imports().lastOutcome(), ImportOutcome::NotRun);
        const QStringList blocks = SilentBlocks();
        // An empty prompt means no box is expected at all. continue skips the remaining box
        // checks.
        if (c.boxPrompt.isEmpty()) {
            EXPECT_TRUE(blocks.isEmpty()) << blocks.join(" | ").toStdString();
            continue;
        }
        // ASSERT leaves the whole test body, including the cases still to run, because blocks[0]
        // would be out of range.
        ASSERT_FALSE(blocks.isEmpty());
        EXPECT_EQ(blocks[0], "PROMPT= " + c.boxPrompt);
        // A prompt of several lines goes on on lines of its own: here the error text.
        if (c.boxPrompt == "Error :") {
            // value(1) returns an empty string when there is no second line, so the match fails
            // instead of reading past the end. The pattern is digits, " - ", then some text.
            EXPECT_TRUE(QRegularExpression("^\\d+ - .+").match(blocks.value(1)).hasMatch())
                << blocks.value(1).toStdString();
        }
        // Every box case expects the same buttons value.
        EXPECT_TRUE(blocks.contains("BUTTONS= 48"));
        // An empty boxTitle only skips this check; it does not assert that the box has no title.
        if (!c.boxTitle.isEmpty()) {
            EXPECT_TRUE(blocks.contains("TITLE= " + c.boxTitle));
        }
        EXPECT_TRUE(blocks.contains("ANSWER= OK"));
    }
}

// With an enabled collector and a linked variable present, the selected-variable import in service
// mode still logs exactly this one line and nothing else.
TEST_P(ImportLaunchTest, SelectedVariablesAreRefusedInServiceMode) {
    AddCollector(CollectorId, -1);
    AddVariable();
    SetRunAsNTService(true);
    Imports().ImportSelectedVariables({});
    SetRunAsNTService(false);
    EXPECT_EQ(LogMessages(), QStringList{"Operation is not supported in NTSERVICE mode."});
}

// The run is an operator run with service mode off. It tries an older, an equal and an empty
// collector version; only the older one warns.
TEST_P(ImportLaunchTest, OperatorRunChecksTheCollectorVersion) {
    struct Case {
        QString version;
        bool warns;
    };
    // The text has the old version and a double space fixed into it. It is only counted as present
    // in the 1.0.0 case, where the log must match it exactly.
    const QString message = "The collector that you selected links to a different version (1.0.0)  of the "
                            "interface than the inteface that is current running (1.1.0)";
    for (const Case& c : QList<Case>{{"1.0.0", true}, {"1.1.0", false}, {"", false}}) {
        SCOPED_TRACE(c.version.toStdString());
        // A fresh target per case means each run sees only the one collector added for that case.
        target_.emplace(fixtures::TargetDatabase::create(host_));
        target().addFacility(
            {"PLANT1", "Plant One", Variant::null(), Variant::fromDate(writertest::Date(2024, 1, 1))});
        AddCollector(CollectorId, -1, c.version);
        writertest::StartNewLog();
        SetRunAsNTService(false);
        Imports().ImportAll({});
        // The logged warning carries the "Warning : " prefix. The box splits it into the prompt
        // "Warning :" followed by the message on a line of its own.
        EXPECT_EQ(CountLogMessage("Warning : " + message), c.warns ? 1 : 0);
        const QStringList blocks = SilentBlocks();
        EXPECT_EQ(blocks.contains("TITLE= Version Validation Failed"), c.warns);
        if (c.warns) {
            EXPECT_TRUE(blocks.contains("BUTTONS= 16432"));
            EXPECT_TRUE(blocks.contains("CONTEXT= 12230"));
            // indexOf matches whole entries, so the prompt line must be exactly "PROMPT= Warning
            // :".
            const qsizetype at = blocks.indexOf("PROMPT= Warning :");
            ASSERT_GE(at, 0) << blocks.join(" | ").toStdString();
            // mid returns fewer than two entries if the block is short, which gives a mismatch
            // rather than an out-of-range read.
            EXPECT_EQ(blocks.mid(at + 1, 2),
                      QStringList({message,
                                   "You need to update your g2_server_lu file or link the collector to the "
                                   "correct version in Vesk DRAQ client."}));
        }
    }
}

// A second ImportAll started from the progress callback while the first is running must be refused
// without disturbing the first run.
TEST_P(ImportLaunchTest, AnImportStartedDuringAnotherIsRefused) {
    AddCollector(CollectorId, -1);
    AddVariable();
    std::vector<fixtures::Reading> readings;
    // There are 180 one-minute readings from 00:00 to 02:59. With the fixed range 00:00 to 03:00
    // they fill three hourly slots, hence the 3 rows below.
    for (int m = 0; m < 180; ++m)
        readings.push_back({OleDate::addMinutes(writertest::Date(2024, 3, 1), m), 1.5, false});
    source().addReadings("SITE1_DATA", 1, 101, readings);
    SetConfig("OPTIONS\\NOIU\\ASKFORDATES\\FIX_STARTDATE", "03-01-2024 00:00:00");
    SetConfig("OPTIONS\\NOIU\\ASKFORDATES\\FIX_ENDDATE", "03-01-2024 03:00:00");
    // nested counts progress calls. Only the first one starts the inner import, so the refusal is
    // logged once even though progress fires more than once.
    int nested = 0;
    ImportRequest request;
    request.progress = [&nested](const CommonImport::Progress&) {
        // A menu command arriving while the import lets events through.
        if (nested++ == 0) Imports().ImportAll({});
    };
    Imports().ImportAll(request);
    EXPECT_EQ(CountLogMessage("An import is already running."), 1);
    EXPECT_EQ(CountLogMessage("Import started."), 1);
    EXPECT_EQ(Imports().lastOutcome(), ImportOutcome::Succeeded);
    // The refused inner call leaves all three slots written by the outer run.
    EXPECT_EQ(Rows("PLANT1", "DATADDH", 7).size(), 3);
    // Once it has finished, the next import runs.
    Imports().ImportAll({});
    // The log was not restarted, so the second start brings the count to 2.
    EXPECT_EQ(CountLogMessage("Import started."), 2);
}

// Every TEST_P of this fixture runs against the SQLite engine only, and EngineName supplies the
// instance name.
INSTANTIATE_TEST_SUITE_P(Engines, ImportLaunchTest, ::testing::Values(fixtures::Engine::SQLite),
                         writertest::EngineName);

// The dialogs the main window registers: date range, super-user login and variable picker, and
// what an operator's run does without them.
TEST_P(ImportLaunchTest, OperatorRunsUseTheRegisteredDialogs) {
    AddCollector(CollectorId, -1);
    AddVariable();
    std::vector<fixtures::Reading> readings;
    for (int m = 0; m < 180; ++m)
        readings.push_back({OleDate::addMinutes(writertest::Date(2024, 3, 1), m), 2.0, false});
    source().addReadings("SITE1_DATA", 1, 101, readings);
    SetConfig("OPTIONS\\NOIU\\ASKFORDATES\\FIX_STARTDATE", "03-01-2024 00:00:00");
    SetConfig("OPTIONS\\NOIU\\ASKFORDATES\\FIX_ENDDATE", "03-01-2024 01:00:00");

    // The callback returns 00:00 to 02:00, two hours, where the fixed dates give one hour. That is
    // why the date dialog case expects 2 rows and the fixed-date cases expect 1.
    const auto pickTwoHours = [](double& start, double& end) {
        start = writertest::Date(2024, 3, 1);
        end = writertest::Date(2024, 3, 1, 2);
        return true;
    };
    struct Case {
        const char* name;
        QString hideUi, passwordProtect;
        ImportDialogs dialogs;
        bool selected; // ImportSelectedVariables rather than ImportAll
        QStringList reported;
        int rows; // hourly rows written
    };
    // Each ImportDialogs sets a single callback and leaves the others empty, like the {} used by
    // the cases without dialogs.
    ImportDialogs dates;
    dates.pickDates = pickTwoHours;
    ImportDialogs cancelDates;
    cancelDates.pickDates = [](double&, double&) { return false; };
    ImportDialogs login;
    // The callback returns a lower-case user name, while the expected line shows it upper-cased.
    login.superUserLogin = [](ado::Connection&, QString& user) {
        user = "jsmith";
        return true;
    };
    ImportDialogs picker;
    // The picker reports a cancellation and returns a null pointer.
    picker.pickVariables = [](CommonVarGatherer&, bool& cancelled) {
        cancelled = true;
        return std::unique_ptr<CommonVarGatherer>();
    };
    // With HIDE_UI TRUE the registered date dialog is not used and the fixed 00:00 to 01:00 range
    // applies (1 row). Cancelled or refused runs write 0 rows.
    const QList<Case> cases{
        {"date dialog",
         "FALSE",
         "NO",
         dates,
         false,
         {"Waiting for user to select import date range ...",
          "Date Range selected : from 03/01/2024 00:00:00 to 03/01/2024 02:00:00", "Import was successful."},
         2},
        {"date dialog cancelled",
         "FALSE",
         "NO",
         cancelDates,
         false,
         {"Waiting for user to select import date range ...", "Import cancelled by user."},
         0},
        {"no date dialog: the fixed dates", "FALSE", "NO", {}, false, {"Import was successful."}, 1},
        {"hidden dialog: the fixed dates", "TRUE", "NO", dates, false, {"Import was successful."}, 1},
        {"login required but no login dialog",
         "TRUE",
         "YES",
         {},
         false,
         {"Waiting for user to provide Vesk DRAQ Super User credentials ...", "Import cancelled by user."},
         0},
        {"login provided",
         "TRUE",
         "YES",
         login,
         false,
         {"Vesk DRAQ user 'JSMITH' credentials were provided.", "Import was successful."},
         1},
        {"no variable picker",
         "TRUE",
         "NO",
         {},
         true,
         {"Operation is not supported without the variable picker."},
         0},
        {"picker cancelled", "TRUE", "NO", picker, true, {"Import cancelled by user."}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The target is shared by every case, so the rows are deleted first to make the count
        // reflect this case only.
        target().exec("PLANT1", "delete from DATADDH");
        writertest::StartNewLog();
        SetConfig("OPTIONS\\NOIU\\ASKFORDATES\\HIDE_UI", c.hideUi);
        SetConfig("OPTIONS\\PASSWORD_PROTECT_INTERACTIVE_IMPORT", c.passwordProtect);
        // The dialogs are reset after each run, so a case passing {} does not inherit the previous
        // case's callbacks.
        Imports().setDialogs(c.dialogs);
        if (c.selected)
            Imports().ImportSelectedVariables({});
        else
            Imports().ImportAll({});
        Imports().setDialogs({});
        const QStringList log = LogMessages();
        qsizetype at = 0;
        for (const QString& line : c.reported) {
            const qsizetype found = log.indexOf(line, at);
            EXPECT_GE(found, 0) << "missing or out of order: " << line.toStdString();
            if (found >= 0) at = found + 1;
        }
        EXPECT_EQ(Rows("PLANT1", "DATADDH", 7).size(), c.rows);
    }
    // Password protection is set back to NO so later tests do not meet the login requirement.
    SetConfig("OPTIONS\\PASSWORD_PROTECT_INTERACTIVE_IMPORT", "NO");
}
