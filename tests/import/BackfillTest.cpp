// The backfill mode: each variable's slots written inside one target transaction, on SQLite and on
// PostgreSQL (over libpq and through psqlODBC), with every rule of the normal import and a
// whole-variable redo after a failure.
#include "tests/support/ImportRunSupport.h"

#include "CommonFiles/foundation/AppGlobals.h"
#include "CommonFiles/foundation/OleDate.h"
#include "CommonFiles/import/CommonImport.h"
#include "CommonFiles/startup/ImportLauncher.h"
#include "custom/CustomSource.h"
#include "fixtures/RawDatabase.h"
#include "platform/ado/AdoTypes.h"
#include "platform/ado/FaultHook.h"
#include "tests/support/PgCluster.h"

#include <cmath>
#include <functional>
#include <vector>

using fixtures::StoredValueSpec;
using fixtures::VariableSpec;
using fixtures::VarTypeCode::Daily;
using fixtures::VarTypeCode::Hourly;
using writertest::CountLogMessage;
using writertest::Date;
using writertest::LogMessages;
using writertest::SetConfig;

namespace {

const QString Site = QStringLiteral("SITE1");
const QString Table = QStringLiteral("SITE1_DATA");
const QString Plant1 = QStringLiteral("PLANT1");
const QString Plant2 = QStringLiteral("PLANT2");

VariableSpec Var(int varid, const QString& name, const QString& type, const QString& tag) {
    VariableSpec v;
    v.varid = varid;
    v.varnum = varid;
    v.name = name;
    v.vartype = type;
    v.units = QStringLiteral("u");
    v.decplaces = 2.0;
    v.scadatag = tag;
    v.statistic = QStringLiteral("AVERAGE");
    v.interfaceId = ImportRunFixture::CollectorId;
    if (type == Daily) {
        v.starttime = Variant::fromDate(OleDate::fromParts(1899, 12, 30, 0, 0));
        v.stoptime = Variant::fromDate(OleDate::fromParts(1899, 12, 30, 23, 59));
    }
    return v;
}

// What a run leaves behind that the two modes must agree on.
struct RunResult {
    QStringList rows;     // every value row of both facilities
    QStringList outcomes; // the per-slot outcome lines, in the order they were logged
    QStringList traces;   // the writes' trace lines, in the order they were logged
    QStringList counters; // the "# of ..." lines of the statistics block
    ImportOutcome outcome = ImportOutcome::NotRun;
};

// A backfill logs a variable's outcome lines once its transaction is committed, so only the traces
// of the writes line up with a per-slot run's one for one.
QStringList Traces() {
    QStringList out;
    for (const QString& m : LogMessages())
        if (m.startsWith(QStringLiteral("About to write ")) ||
            m == QLatin1String("Writing DD Value to database."))
            out.append(m);
    return out;
}

QStringList Counters() {
    QStringList out;
    for (const QString& m : LogMessages())
        if (m.startsWith(QStringLiteral(" # of "))) out.append(m);
    return out;
}

QStringList Outcomes() {
    QStringList out;
    for (const QString& m : LogMessages())
        if (m.startsWith(QStringLiteral("Wrote ")) || m.startsWith(QStringLiteral("Approval Level of Data")))
            out.append(m);
    return out;
}

int Counter(const QStringList& counters, const QString& label) {
    for (const QString& c : counters)
        if (c.startsWith(QStringLiteral(" ") + label)) return c.section('\t', 1).toInt();
    return -1;
}

QStringList WithCounter(QStringList counters, const QString& label, int value) {
    for (QString& c : counters)
        if (c.startsWith(QStringLiteral(" ") + label))
            c = c.section('\t', 0, 0) + '\t' + QString::number(value);
    return counters;
}

} // namespace

// Two facilities over two days of one-minute readings: PLANT1 is locked until 06:00 of the first
// day and holds a reviewer's approved row (status 3, above the variables' level 1); PLANT2 is
// open. Hourly and daily variables.
class BackfillTest : public ImportRunFixture {
protected:
    CommonImport::ProgressHook progress_;                     // handed to every run
    std::int32_t batch_ = CommonImport::DefaultBackfillBatch; // slots per batch of a backfill run
    // PLANT2 also has a variable whose readings fill one slot only (built by Build when set).
    bool oneSlotVariable_ = false;

public:
    void SetUp() override {
        ImportRunFixture::SetUp();
        Build();
    }

    void TearDown() override {
        ado::setFaultHook({});
        ImportRunFixture::TearDown();
    }

    // A fresh target and source with the scenario, and a fresh log.
    void Build() {
        Imports().sourceReader().reset();
        target_.emplace(fixtures::TargetDatabase::create(host_));
        source_.emplace(fixtures::SourceDatabase::create(host_));
        writertest::StartNewLog();

        fixtures::CollectorSpec c;
        c.interfaceId = CollectorId;
        c.name = QStringLiteral("North");
        target().addCollector(c);
        target().addFacility(
            {Plant1, QStringLiteral("Plant One"), Variant::null(), Variant::fromDate(Date(2024, 2, 29, 6))});
        target().addFacility(
            {Plant2, QStringLiteral("Plant Two"), Variant::null(), Variant::fromDate(Date(2024, 2, 1))});
        for (const QString& f : {Plant1, Plant2})
            for (int id = 0; id <= 3; ++id)
                target().addApprovalLevel(f, id);
        target().addVariables(Plant1, {Var(101, "Hour of day", Hourly, "KQ:1:101"),
                                       Var(102, "Constant", Hourly, "KQ:1:102"),
                                       Var(103, "Hour of day - daily", Daily, "KQ:1:101")});
        target().addVariable(Plant2, Var(201, "Constant", Hourly, "KQ:1:102"));
        target().storeValue(Plant1, QStringLiteral("H"),
                            StoredValueSpec{102, Date(2024, 3, 1, 10), 99.0, Variant::null(), 3, 0,
                                            QStringLiteral("JSMITH"), Variant::null()});

        source().addSite(Site, Table);
        std::vector<fixtures::Reading> hour, constant;
        for (int m = 0; m < 2 * 1440; ++m) {
            const double t = OleDate::addMinutes(Date(2024, 2, 29), m);
            hour.push_back({t, double((m / 60) % 24) + 0.125, false});
            constant.push_back({t, 2.3456, false});
        }
        source().addReadings(Table, 1, 101, hour);
        source().addReadings(Table, 1, 102, constant);
        if (oneSlotVariable_) {
            target().addVariable(Plant2, Var(202, "One hour", Hourly, "KQ:1:104"));
            std::vector<fixtures::Reading> oneHour;
            for (int m = 0; m < 60; ++m)
                oneHour.push_back({OleDate::addMinutes(Date(2024, 3, 1, 12), m), 7.5, false});
            source().addReadings(Table, 1, 104, oneHour);
        }
        PointConfigurationAt(Site);
    }

    RunResult Run(bool backfill, bool test = false) {
        SetConfig(QStringLiteral("OPTIONS\\NOIU\\ASKFORDATES\\FIX_STARTDATE"),
                  OleDate::toConfigText(Date(2024, 2, 29)));
        SetConfig(QStringLiteral("OPTIONS\\NOIU\\ASKFORDATES\\FIX_ENDDATE"),
                  OleDate::toConfigText(Date(2024, 3, 2)));
        SetRunAsNTService(false);
        ImportRequest request;
        request.test = test;
        request.backfill = backfill;
        request.backfillBatch = batch_;
        request.progress = progress_;
        Imports().ImportAll(request);
        RunResult r;
        r.rows = ValueRows(Plant1) + ValueRows(Plant2);
        r.outcomes = Outcomes();
        r.traces = Traces();
        r.counters = Counters();
        r.outcome = Imports().lastOutcome();
        return r;
    }

    // The normal import's result on a fresh scenario, then a fresh scenario for the run under test.
    RunResult Reference(bool test = false) {
        const RunResult r = Run(false, test);
        Build();
        return r;
    }
};

TEST_P(BackfillTest, WritesWhatTheNormalImportWritesWithTheSameLinesAndCounts) {
    struct Case {
        const char* name;
        bool test;
    };
    int probes = 0;
    ado::setFaultHook([&](const ado::CallInfo& call) {
        if (call.text == QLatin1String("select count(id) from approvalini")) ++probes;
    });
    for (const Case& c : {Case{"real run", false}, Case{"test mode", true}}) {
        SCOPED_TRACE(c.name);
        probes = 0;
        const RunResult normal = Reference(c.test);
        // A normal run probes the target connection before every value it hands the writer.
        EXPECT_EQ(probes, 134);
        probes = 0;
        ASSERT_EQ(normal.outcome, ImportOutcome::Succeeded);
        // The scenario exercises every rule: PLANT1's range starts at its lock date (06:00), its
        // hourly variables write 42 and 41 slots (the approved row is refused), the daily one
        // writes the second day and is refused the first by the lock date; PLANT2 writes 48.
        ASSERT_EQ(Counter(normal.counters, "# of Logical Write Transactions   : "), 132);
        ASSERT_EQ(Counter(normal.counters, "# of Skipped Write Transactions   : "), 2);

        const RunResult backfill = Run(true, c.test);
        // A backfill probes it once per variable, when the variable's transaction begins.
        EXPECT_EQ(probes, 4);
        EXPECT_EQ(backfill.outcome, ImportOutcome::Succeeded);
        EXPECT_EQ(backfill.rows, normal.rows);
        EXPECT_EQ(backfill.outcomes, normal.outcomes);
        EXPECT_EQ(backfill.traces, normal.traces);
        EXPECT_EQ(backfill.counters, normal.counters);
        if (c.test) {
            EXPECT_EQ(backfill.rows.size(), 1); // only the approved row stored beforehand
        }
        Build();
    }
}

// A write that fails inside a variable (the fault hook makes the layer fail the call as a lost
// connection would) undoes the variable's writes so far; after the recovery wait the whole variable
// is written again, each slot once, and the counters and lines count each slot once.
TEST_P(BackfillTest, AFailureInsideAVariableRollsItBackAndRedoesItOnce) {
    struct Case {
        const char* name;
        const char* failingCall; // procedure or statement the hook fails once
        int nth;                 // its n-th call in PLANT1
        int extraWrites;         // write calls beyond the normal run's: the redone ones and the failed one
    };
    int normalWrites = 0;
    ado::setFaultHook([&](const ado::CallInfo& call) {
        if (call.text == QLatin1String("WRITEDDH")) ++normalWrites;
    });
    const RunResult normal = Reference();
    for (const Case& c :
         {Case{"tenth write", "WRITEDDH", 10, 10}, Case{"commit of the second variable", "COMMIT", 2, 41},
          Case{"seek of the daily variable", "seekddatevarid", 1, 0}}) {
        SCOPED_TRACE(c.name);
        int calls = 0;
        int writes = 0;
        bool failed = false;
        ado::setFaultHook([&](const ado::CallInfo& call) {
            if (call.text == QLatin1String("WRITEDDH")) ++writes;
            if (call.catalog.compare(Plant1, Qt::CaseInsensitive) != 0 ||
                call.text != QLatin1String(c.failingCall))
                return;
            if (!failed && ++calls == c.nth) {
                failed = true;
                throw ado::AdoError(-1, QStringLiteral("simulated lost connection"));
            }
        });
        const RunResult backfill = Run(true);
        ado::setFaultHook({});
        ASSERT_TRUE(failed);
        // The variable was written again from its first slot, not resumed at the failed one.
        EXPECT_EQ(writes, normalWrites + c.extraWrites);

        EXPECT_EQ(backfill.outcome, ImportOutcome::Succeeded);
        EXPECT_EQ(backfill.rows, normal.rows);
        EXPECT_EQ(backfill.outcomes, normal.outcomes);
        EXPECT_EQ(backfill.counters, WithCounter(normal.counters, "# of Target Connection Failures   : ", 1));
        EXPECT_EQ(CountLogMessage(
                      QStringLiteral("Connection error occured while communicating with Vesk DRAQ. Will "
                                     "attempt to re-connect to source for 6 times")),
                  1);
        Build();
    }
}

// When the recovery attempts run out inside a variable, the run stops and that variable keeps
// nothing of the attempt: the variables before it are complete, it has only the rows it had.
TEST_P(BackfillTest, RecoveryThatRunsOutLeavesNoPartialVariable) {
    const RunResult normal = Reference();
    SetConfig(QStringLiteral("TARGET\\RECOVERY\\ATTEMPTS"), QStringLiteral("1"));
    bool armed = false;
    progress_ = ([&](const CommonImport::Progress& p) {
        if (p.variable == QLatin1String("Constant") && p.facility == Plant1 && p.slotsDone == 20)
            armed = true;
    });
    ado::setFaultHook([&](const ado::CallInfo& call) {
        if (armed && call.text == QLatin1String("WRITEDDH"))
            throw ado::AdoError(-1, QStringLiteral("simulated lost connection"));
    });
    const RunResult backfill = Run(true);
    ado::setFaultHook({});
    ASSERT_TRUE(armed);

    EXPECT_EQ(backfill.outcome, ImportOutcome::Failed);
    EXPECT_EQ(CountLogMessage(QStringLiteral("Unable to connect to Vesk DRAQ.")), 1);
    EXPECT_EQ(Rows(Plant1, QStringLiteral("DATADDH"), 101).size(), 42);
    EXPECT_EQ(Rows(Plant1, QStringLiteral("DATADDH"), 102),
              QStringList{QStringLiteral("2024-03-01 10:00:00=99")});
    EXPECT_TRUE(Rows(Plant2, QStringLiteral("DATADDH"), 201).isEmpty());
    // Only the first variable's slots were logged as written.
    QStringList firstVariable;
    for (const QString& line : normal.outcomes)
        if (line.contains(QStringLiteral("PLANT1:101\t"))) firstVariable.append(line);
    EXPECT_EQ(backfill.outcomes, firstVariable);
    EXPECT_EQ(Counter(backfill.counters, "# of Logical Write Transactions   : "), 42);
}

// A real loss on PostgreSQL: the server restarts in the middle of a variable. The transaction dies
// with the connection; the redo after the recovery wait writes the whole variable once.
TEST_P(BackfillTest, ServerRestartInsideAVariableIsRedoneWholeOnPostgres) {
    if (!onPostgres()) GTEST_SKIP() << "the server restart needs the PostgreSQL cluster";
    const RunResult normal = Reference();
    bool restarted = false;
    progress_ = ([&](const CommonImport::Progress& p) {
        if (!restarted && p.facility == Plant1 && p.variable == QLatin1String("Constant") &&
            p.slotsDone == 20) {
            restarted = true;
            PgCluster::shared().restart();
        }
    });
    const RunResult backfill = Run(true);
    ASSERT_TRUE(restarted);

    EXPECT_EQ(backfill.outcome, ImportOutcome::Succeeded);
    EXPECT_EQ(backfill.rows, normal.rows);
    EXPECT_EQ(backfill.outcomes, normal.outcomes);
    EXPECT_GE(Counter(backfill.counters, "# of Target Connection Failures   : "), 1);
    EXPECT_EQ(Counter(backfill.counters, "# of Logical Write Transactions   : "),
              Counter(normal.counters, "# of Logical Write Transactions   : "));
    EXPECT_EQ(Counter(backfill.counters, "# of Physical Write Transactions  : "),
              Counter(normal.counters, "# of Physical Write Transactions  : "));
}

// The batch boundaries: whatever the batch size, the backfill stores the rows, logs the lines and
// counts what the per-slot import does. PLANT1's hourly variables hand the writer 42 slots each
// (one of 102's is the approved row, refused inside its batch), its daily one 2 (the first refused
// by the lock date inside the batch), PLANT2's hourly one 48 and its one-hour variable 1.
TEST_P(BackfillTest, EveryBatchSizeWritesWhatThePerSlotImportWrites) {
    oneSlotVariable_ = true;
    Build();
    const RunResult normal = Reference();
    ASSERT_EQ(normal.outcome, ImportOutcome::Succeeded);
    ASSERT_EQ(Counter(normal.counters, "# of Skipped Write Transactions   : "), 2);
    struct Case {
        const char* name;
        std::int32_t batch;
    };
    for (const Case& c :
         {Case{"one slot at a time", 1}, Case{"two slots", 2}, Case{"one batch and one slot of 42", 41},
          Case{"exactly one batch of 42", 42}, Case{"one batch and a part", 43},
          Case{"the default", CommonImport::DefaultBackfillBatch}}) {
        SCOPED_TRACE(c.name);
        batch_ = c.batch;
        const RunResult backfill = Run(true);
        EXPECT_EQ(backfill.outcome, ImportOutcome::Succeeded);
        EXPECT_EQ(backfill.rows, normal.rows);
        EXPECT_EQ(backfill.outcomes, normal.outcomes);
        EXPECT_EQ(backfill.traces, normal.traces);
        EXPECT_EQ(backfill.counters, normal.counters);
        Build();
    }
}

// The server ends the facility's session after a batch's seeks and before its writes (on
// PostgreSQL for real; on SQLite the layer fails the first write as a lost connection would): the
// variable is rolled back and written again whole, each slot counted once.
TEST_P(BackfillTest, ConnectionLostBetweenTheSeeksAndTheWritesOfABatchRedoesTheVariable) {
    const RunResult normal = Reference();
    bool lost = false;
    int seeksBefore = 0;
    int seeks = 0;
    QStringList lastStatements; // what the facility's session ran last, as the server shows it
    ado::setFaultHook([&](const ado::CallInfo& call) {
        if (call.catalog.compare(Plant1, Qt::CaseInsensitive) != 0) return;
        if (call.text == QLatin1String("SEEKFDDH")) ++seeks;
        if (lost || call.text != QLatin1String("WRITEDDH") || seeks <= 42) return;
        // Inside the second hourly variable: its seeks have been answered, its writes not sent.
        lost = true;
        seeksBefore = seeks;
        if (!onPostgres()) throw ado::AdoError(-1, QStringLiteral("simulated lost connection"));
        const auto server = fixtures::RawDatabase::openPostgres(host(), QStringLiteral("postgres"));
        const QString session = QStringLiteral("FROM pg_stat_activity WHERE datname = '") + Plant1.toLower() +
                                QStringLiteral("' AND pid <> pg_backend_pid()");
        for (const auto& row : server->query(QStringLiteral("SELECT query ") + session))
            lastStatements.append(row[0].toText());
        server->exec(QStringLiteral("SELECT pg_terminate_backend(pid) ") + session);
    });
    const RunResult backfill = Run(true);
    ado::setFaultHook({});
    ASSERT_TRUE(lost);
    // On PostgreSQL (libpq or psqlODBC) every seek of the variable was sent before its first write;
    // SQLite takes its calls one at a time in-process, so there the writer does not gather them.
    EXPECT_EQ(seeksBefore, onPostgres() ? 42 + 42 : 42 + 1);
    // The seeks went as libpq's prepared statement or as psqlODBC's text of one call per slot.
    if (onPostgres()) {
        ASSERT_EQ(lastStatements.size(), 1);
        const QString text = lastStatements.front();
        // (the server shows the first kilobyte of a text)
        EXPECT_EQ(text.startsWith(QStringLiteral("SELECT * FROM SEEKFDDH($1,")), !overOdbc())
            << text.toStdString();
        EXPECT_EQ(text.contains(QStringLiteral(";SELECT * FROM SEEKFDDH(")), overOdbc())
            << text.toStdString();
    }
    EXPECT_EQ(backfill.outcome, ImportOutcome::Succeeded);
    EXPECT_EQ(backfill.rows, normal.rows);
    EXPECT_EQ(backfill.outcomes, normal.outcomes);
    EXPECT_EQ(backfill.counters, WithCounter(normal.counters, "# of Target Connection Failures   : ", 1));
}

INSTANTIATE_TEST_SUITE_P(Engines, BackfillTest,
                         ::testing::Values(fixtures::Engine::SQLite, fixtures::Engine::PostgreSQL,
                                           fixtures::Engine::PostgreSQLOverOdbc),
                         writertest::EngineName);
