// Recovery from lost connections, with a private PostgreSQL server that the test stops and
// restarts: the source down for a whole run, and the target restarted in the middle of one.
#include "tests/support/ImportRunSupport.h"

#include "CommonFiles/foundation/AppGlobals.h"
#include "CommonFiles/foundation/OleDate.h"
#include "CommonFiles/foundation/QTXLoggerTXT.h"
#include "CommonFiles/import/CommonImport.h"
#include "CommonFiles/startup/ImportLauncher.h"
#include "custom/CustomSource.h"
#include "tests/support/FakeClock.h"
#include "tests/support/PgCluster.h"

#include <vector>

using writertest::CountLogMessage;
using writertest::Date;
using writertest::LogMessages;
using writertest::SetConfig;

namespace {

// Returns the number after the tab in the first log line that starts with a space and the label,
// or -1 when there is none. For example, " # of Source Connection Failures   : \t6" gives 6.
// Callers pass the label with its padding and colon.
int Statistic(const QString& label) {
    for (const QString& m : LogMessages())
        if (m.startsWith(QStringLiteral(" ") + label)) return m.section('\t', 1).toInt();
    return -1;
}

// varnum equals varid, and every variable uses the same tag and collector, so both facilities read
// the same readings.
fixtures::VariableSpec Hourly(int varid) {
    fixtures::VariableSpec v;
    v.varid = varid;
    v.varnum = varid;
    v.name = QStringLiteral("Flow %1").arg(varid);
    v.vartype = fixtures::VarTypeCode::Hourly;
    v.scadatag = QStringLiteral("KQ:1:101");
    v.interfaceId = ImportRunFixture::CollectorId;
    return v;
}

} // namespace

// The target on one host, the source on another, so that one can go down without the other.
class ImportRecoveryTest : public ::testing::Test {
protected:
    // Empty unless a test assigns it. RunService copies it into each request.
    CommonImport::ProgressHook progress_; // handed to every run
public:
    // The source reader is reset so no state from an earlier test carries over. The cluster starts
    // before any test calls Build, so the Postgres host can be reached.
    void SetUp() override {
        InitImportProcess();
        writertest::StartNewLog();
        Imports().sourceReader().reset();
        cluster_.start();
    }
    // Resets the reader and service mode so the next test starts in operator mode.
    void TearDown() override {
        Imports().sourceReader().reset();
        SetRunAsNTService(false);
        AppLog().closeLog();
    }

    // Facilities PLANT1 and PLANT2, one hourly variable each, readings of Mar 1 2024 00:00 to 06:00.
    void Build(const fixtures::DatabaseHost& targetHost, const fixtures::DatabaseHost& sourceHost) {
        target_.emplace(fixtures::TargetDatabase::create(targetHost));
        fixtures::CollectorSpec c;
        c.interfaceId = ImportRunFixture::CollectorId;
        // Only the id is set; every other collector field keeps its default.
        target_->addCollector(c);
        for (const QString& f : {QStringLiteral("PLANT1"), QStringLiteral("PLANT2")}) {
            target_->addFacility({f, f, Variant::null(), Variant::fromDate(Date(2024, 1, 1))});
            target_->addApprovalLevel(f, 1);
        }
        target_->addVariable("PLANT1", Hourly(1));
        target_->addVariable("PLANT2", Hourly(2));
        source_.emplace(fixtures::SourceDatabase::create(sourceHost));
        source_->addSite("SITE1", "SITE1_DATA");
        std::vector<fixtures::Reading> readings;
        // There are 360 one-minute readings of 4.0 from 00:00 to 05:59, which make six hourly
        // slots.
        for (int m = 0; m < 6 * 60; ++m)
            readings.push_back({OleDate::addMinutes(Date(2024, 3, 1), m), 4.0, false});
        source_->addReadings("SITE1_DATA", 1, 101, readings);

        // The source gets 6 attempts with no wait and the target gets 6 attempts one second apart.
        // With the last run at 00:00 and the clock at 06:00 below, a run covers six hours.
        const QList<std::pair<QString, QString>> settings{
            {"VESKDRAQ\\VESKDRAQ_CONNECTION_DBTYPE", "2"},
            {"VESKDRAQ\\VESKDRAQ_CONNECTION_PROVIDER", "SQLNCLI"},
            {"VESKDRAQ\\VESKDRAQ_CONNECTION_DATASOURCE", targetHost.dataSource()},
            {"VESKDRAQ\\VESKDRAQ_CONNECTION_TIMEOUT", "5"},
            {"VESKDRAQ\\G2_SERVER_INTERFACE_ID", QString::number(ImportRunFixture::CollectorId)},
            {"VESKDRAQ\\G2_INDIRECT_TYPE", "FALSE"},
            {"K48213\\SQL_URL", sourceHost.dataSource()},
            {"K48213\\SITE_ID", "SITE1"},
            {"K48213\\DATA_TABLE", ""},
            {"SOURCE\\RECOVERY\\ATTEMPTS", "6"},
            {"SOURCE\\RECOVERY\\SECONDS", "0"},
            {"TARGET\\RECOVERY\\ATTEMPTS", "6"},
            {"TARGET\\RECOVERY\\SECONDS", "1"},
            {"SOURCE\\STATICCOMMONIMPORT", "FALSE"},
            {"OPTIONS\\AUTOMATED_IMPORT\\STARTDATE_SHIFT_MINUTE", "0"},
            {"OPTIONS\\AUTOMATED_IMPORT\\DEFAULT_LAST_RUN", "03-01-2024 00:00:00"},
            {"OPTIONS\\PERFORMANCE\\THROTTLE", "FALSE"},
        };
        for (const auto& [key, value] : settings)
            SetConfig(key, value);
    }

    void RunService() {
        // The fake clock is pinned at 06:00 until RunService returns, so the service run's window
        // ends there.
        FakeClock clock(Date(2024, 3, 1, 6));
        SetRunAsNTService(true);
        ImportRequest request;
        request.progress = progress_;
        Imports().ImportAll(request);
        SetRunAsNTService(false);
    }

    // Returns "" when the facility has no g2_server_run row, meaning it was never marked done.
    QString LastRun(const QString& facility) {
        const auto rows = target_->query("QTXROOT", "select LASTRUN from g2_server_run where FILENAME = ?",
                                         {Variant(facility)});
        return rows.isEmpty() ? QString() : StampText(rows[0][0]);
    }

    PgCluster cluster_;
    TempDir folder_;
    std::optional<fixtures::TargetDatabase> target_;
    std::optional<fixtures::SourceDatabase> source_;
};

// The source is on Postgres and the target on SQLite. The cluster is stopped before the run, so
// every source connection fails.
TEST_F(ImportRecoveryTest, SourceDownForTheWholeRunStopsIt) {
    Build(fixtures::DatabaseHost::sqliteFolder(folder_.path()),
          fixtures::DatabaseHost::postgres("127.0.0.1", cluster_.port(), cluster_.superuser()));
    cluster_.stop();
    RunService();

    QStringList pairs;
    const QStringList log = LogMessages();
    // The bound i + 1 < size keeps log[i + 1] valid. Each error line must be followed by the wait
    // line. section(' ', -2, -2) takes the second-to-last word, the attempts left: "...for 6
    // times" gives "6".
    for (qsizetype i = 0; i + 1 < log.size(); ++i) {
        if (!log[i].startsWith("Connection error occured while communicating with source.")) continue;
        EXPECT_EQ(log[i + 1], "Waiting for 0 seconds before attempting to re-connect ... ");
        pairs.append(log[i].section(' ', -2, -2));
    }
    EXPECT_EQ(pairs, QStringList({"6", "5", "4", "3", "2", "1"}));
    // Only the first error line carries 6. The later ones count down, so this full text appears
    // once.
    EXPECT_EQ(CountLogMessage(
                  "Connection error occured while communicating with source. Will attempt to re-connect "
                  "to source for 6 times"),
              1);
    EXPECT_EQ(CountLogMessage("Unable to connect to source."), 1);
    EXPECT_EQ(CountLogMessage("Import terminated with error(s)."), 1);
    EXPECT_EQ(Imports().lastOutcome(), ImportOutcome::Failed);
    EXPECT_EQ(Statistic("# of Source Connection Failures   : "), 6);
    // One attempted variable shows the run stopped inside the first facility.
    EXPECT_EQ(Statistic("# of Attempted Variables          : "), 1);
    // Neither the facility under way nor the later one is marked as done.
    EXPECT_EQ(LastRun("PLANT1"), "");
    EXPECT_EQ(LastRun("PLANT2"), "");
    EXPECT_TRUE(target_->query("PLANT1", "select varid from DATADDH").isEmpty());
}

// A site the source does not know fails alike on every retry: the run stops at once, writes no
// null for readings that may well exist, and leaves the facilities to be imported once it is set.
TEST_F(ImportRecoveryTest, SiteUnknownToTheSourceStopsWithoutRetrying) {
    Build(fixtures::DatabaseHost::sqliteFolder(folder_.path()),
          fixtures::DatabaseHost::postgres("127.0.0.1", cluster_.port(), cluster_.superuser()));
    // The failure must look the same whether cache filling is on or off.
    for (const char* backfill : {"TRUE", "FALSE"}) {
        SCOPED_TRACE(backfill);
        writertest::StartNewLog();
        SetConfig("K48213\\SITE_ID", "NOSUCHSITE");
        // A retry would wait 30 seconds. A failure count of 0 shows none was attempted.
        SetConfig("SOURCE\\RECOVERY\\SECONDS", "30");
        SetConfig("SOURCE\\CACHE\\ENABLED", backfill);
        RunService();

        EXPECT_EQ(CountLogMessage("No source data table for site 'NOSUCHSITE': SYSTEMS has no row for it "
                                  "and K48213\\DATA_TABLE is empty"),
                  1);
        EXPECT_EQ(CountLogMessage("Unable to read source data - the import stops without retrying."), 1);
        EXPECT_EQ(CountLogMessage("Import terminated with error(s)."), 1);
        EXPECT_EQ(Imports().lastOutcome(), ImportOutcome::Failed);
        EXPECT_EQ(Statistic("# of Source Connection Failures   : "), 0);
        EXPECT_EQ(LastRun("PLANT1"), "");
        EXPECT_EQ(LastRun("PLANT2"), "");
        EXPECT_TRUE(target_->query("PLANT1", "select varid from DATADDH").isEmpty());
    }
}

// The target is on Postgres and is restarted mid-run; the source is on SQLite.
TEST_F(ImportRecoveryTest, TargetRestartedWithinTheRetryWindowLetsTheRunFinish) {
    Build(fixtures::DatabaseHost::postgres("127.0.0.1", cluster_.port(), cluster_.superuser()),
          fixtures::DatabaseHost::sqliteFolder(folder_.path()));
    bool restarted = false;
    // The hook is assigned before RunService, which copies it into the request.
    progress_ = ([&](const CommonImport::Progress& p) {
        // After the third slot of the first facility the server goes away and comes back.
        if (!restarted && p.slotsDone == 3) {
            restarted = true;
            cluster_.restart();
        }
    });
    RunService();
    // If the hook never fired, the remaining checks would prove nothing about recovery.
    ASSERT_TRUE(restarted);

    EXPECT_EQ(Imports().lastOutcome(), ImportOutcome::Succeeded);
    EXPECT_GE(Statistic("# of Target Connection Failures   : "), 1);
    // The message text says "to source" even for the target connection, and it is matched exactly
    // as logged.
    EXPECT_EQ(CountLogMessage("Connection error occured while communicating with Vesk DRAQ. Will attempt to "
                              "re-connect to source for 6 times"),
              1);
    EXPECT_EQ(CountLogMessage("Unable to connect to Vesk DRAQ."), 0);
    // Every slot written once: six hours per facility, each logged as written exactly once.
    EXPECT_EQ(Statistic("# of Logical Write Transactions   : "), 12);
    EXPECT_EQ(Statistic("# of Physical Write Transactions  : "), 12);
    for (const QString& f : {QStringLiteral("PLANT1"), QStringLiteral("PLANT2")}) {
        const auto rows =
            target_->query(f, "select slotstarttime, curvalue from DATADDH order by slotstarttime");
        ASSERT_EQ(rows.size(), 6) << f.toStdString();
        for (int h = 0; h < 6; ++h) {
            // Stamps are compared as text so the stored type does not matter.
            EXPECT_EQ(StampText(rows[h][0]),
                      StampText(Variant::fromDate(OleDate::addMinutes(Date(2024, 3, 1), h * 60.0))));
            EXPECT_EQ(rows[h][1].toDouble(), 4.0);
        }
        // LASTRUN is the fake clock's 06:00.
        EXPECT_EQ(LastRun(f), "2024-03-01 06:00:00");
    }
    // Slot 03:00 is the first slot after the third one, where the restart happened, and it must be
    // written exactly once.
    EXPECT_EQ(writertest::CountLogMessagesStartingWith("Wrote 03/01/2024 03:00  PLANT1:1"), 1);
}
