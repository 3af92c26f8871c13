// The run journal after real, test, backfill and failed imports on SQLite and PostgreSQL targets,
// and imports whose journal cannot be written: the import goes on and writes the same rows.
#include "tests/support/ImportRunSupport.h"

#include "CommonFiles/charts/ChartTime.h"
#include "CommonFiles/charts/RunHistoryChart.h"
#include "CommonFiles/foundation/AppGlobals.h"
#include "CommonFiles/foundation/OleDate.h"
#include "CommonFiles/import/RunJournal.h"
#include "CommonFiles/import/RunJournalReader.h"
#include "CommonFiles/inspect/HeldValues.h"
#include "CommonFiles/startup/ImportLauncher.h"
#include "custom/CustomSource.h"
#include "platform/ado/AdoTypes.h"
#include "platform/ado/FaultHook.h"
#include "tests/support/FakeClock.h"

#include <QDir>
#include <QRegularExpression>
#include <QFile>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <sqlite3.h>

#include <cmath>
#include <functional>
#include <iostream>
#include <vector>

using fixtures::StoredValueSpec;
using fixtures::VariableSpec;
using fixtures::VarTypeCode::Daily;
using fixtures::VarTypeCode::Hourly;
using writertest::CountLogMessagesStartingWith;
using writertest::Date;
using writertest::SetConfig;

namespace {

const QString Site = QStringLiteral("SITE1");
const QString Table = QStringLiteral("SITE1_DATA");
const QString Plant1 = QStringLiteral("PLANT1");
const QString Plant2 = QStringLiteral("PLANT2");
const QString JournalWarning = QStringLiteral("WARNING : The run journal ");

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

// A variable's row as "FACILITY:ID slots written unchanged null lock approval retries failure".
QString Counts(const RunJournalReader::Variable& v) {
    return QStringLiteral("%1:%2 slots=%3 written=%4 unchanged=%5 null=%6 lock=%7 approval=%8 retries=%9 %10")
        .arg(v.facility)
        .arg(v.id)
        .arg(v.slotCount)
        .arg(v.written)
        .arg(v.unchanged)
        .arg(v.nulls)
        .arg(v.lockDate)
        .arg(v.approval)
        .arg(v.retries)
        .arg(v.failure.isEmpty() ? QStringLiteral("-") : v.failure)
        .trimmed();
}

// The run's null and refused slots as "FACILITY:ID outcome first..last (count)".
QStringList AllSpans(RunJournalReader& reader, std::int64_t run) {
    QStringList out;
    for (const RunJournalReader::Span& s : reader.spans(run))
        out.append(QStringLiteral("%1:%2 %3 %4..%5 (%6)")
                       .arg(s.facility)
                       .arg(s.id)
                       .arg(s.outcome, s.first, s.last)
                       .arg(s.count));
    return out;
}

QStringList AllCounts(RunJournalReader& reader, std::int64_t run) {
    QStringList out;
    for (const RunJournalReader::Variable& v : reader.variables(run))
        out.append(Counts(v));
    return out;
}

// The integrity check's answer for a journal file: "ok" when it is whole.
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

// Makes a file read-only even for root (the immutable flag; the mode bits alone stop only other
// users), and writable again when it goes.
class ReadOnlyFile {
public:
    explicit ReadOnlyFile(const QString& path) : path_(path) {
        QFile::setPermissions(path, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
        if (geteuid() == 0) immutable_ = setImmutable(true);
    }
    ~ReadOnlyFile() {
        if (immutable_) setImmutable(false);
        QFile::setPermissions(path_, QFile::ReadOwner | QFile::WriteOwner);
    }
    // The file cannot be opened for writing by this process.
    bool effective() const { return ::access(path_.toUtf8().constData(), W_OK) != 0 || immutable_; }

private:
    bool setImmutable(bool on) {
        const int fd = ::open(path_.toUtf8().constData(), O_RDONLY);
        if (fd < 0) return false;
        int flags = 0;
        bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        if (ok) {
            flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
            ok = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        }
        ::close(fd);
        return ok;
    }
    QString path_;
    bool immutable_ = false;
};

} // namespace

// The backfill tests' plant: PLANT1 locked until 06:00 of the first day, with an approved row
// (status 3, above the variables' level 1) on an hourly variable; PLANT2 open. Two days of
// one-minute readings, except that the second hourly variable's source has a gap of three hours.
class RunJournalTest : public ImportRunFixture {
public:
    void SetUp() override {
        ImportRunFixture::SetUp();
        journalDir_ = std::make_unique<TempDir>();
        UseJournal({});
        Build();
    }

    void TearDown() override {
        ado::setFaultHook({});
        Imports().setJournal({});
        ImportRunFixture::TearDown();
    }

    QString JournalPath() const { return journalDir_->file(QStringLiteral("journal.sqlite")); }
    void UseJournal(JournalOptions options) {
        if (options.path.isEmpty()) options.path = JournalPath();
        Imports().setJournal(options);
    }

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
        // Scaled beyond the number range, its values are never handed to the writer: null slots.
        VariableSpec overflowing = Var(104, "Hour of day - overflowing", Daily, "KQ:1:101");
        overflowing.scalefactor = 1e308;
        target().addVariables(Plant1, {Var(101, "Hour of day", Hourly, "KQ:1:101"),
                                       Var(102, "Constant", Hourly, "KQ:1:102"),
                                       Var(103, "Hour of day - daily", Daily, "KQ:1:101"), overflowing});
        target().addVariable(Plant2, Var(201, "Constant", Hourly, "KQ:1:102"));
        target().storeValue(Plant1, QStringLiteral("H"),
                            StoredValueSpec{102, Date(2024, 3, 1, 10), 99.0, Variant::null(), 3, 0,
                                            QStringLiteral("JSMITH"), Variant::null()});

        source().addSite(Site, Table);
        std::vector<fixtures::Reading> hour, constant;
        for (int m = 0; m < 2 * 1440; ++m) {
            const double t = OleDate::addMinutes(Date(2024, 2, 29), m);
            hour.push_back({t, double((m / 60) % 24) + 0.125, false});
            // 2024-02-29 20:00 to 23:00 without readings: three null slots.
            if (m < 20 * 60 || m >= 23 * 60) constant.push_back({t, 2.3456, false});
        }
        source().addReadings(Table, 1, 101, hour);
        source().addReadings(Table, 1, 102, constant);
        PointConfigurationAt(Site);
    }

    ImportOutcome Run(bool test, bool backfill) {
        SetConfig(QStringLiteral("OPTIONS\\NOIU\\ASKFORDATES\\FIX_STARTDATE"),
                  OleDate::toConfigText(Date(2024, 2, 29)));
        SetConfig(QStringLiteral("OPTIONS\\NOIU\\ASKFORDATES\\FIX_ENDDATE"),
                  OleDate::toConfigText(Date(2024, 3, 2)));
        SetRunAsNTService(false);
        ImportRequest request;
        request.test = test;
        request.backfill = backfill;
        Imports().ImportAll(request);
        return Imports().lastOutcome();
    }

    std::unique_ptr<TempDir> journalDir_;
};

// What every kind of run records: the run with its mode, origin, range and outcome, each facility
// with its range, lock date and last runs, each variable with counts that add up to what the
// import did, and the run's lines. A second real run finds every value already stored: unchanged.
TEST_P(RunJournalTest, RealTestAndBackfillRunsAreRecordedWithTheirCounts) {
    struct Case {
        const char* mode;
        bool test;
        bool backfill;
    };
    const QStringList firstRun{
        "PLANT1:101 slots=42 written=42 unchanged=0 null=0 lock=0 approval=0 retries=0 -",
        "PLANT1:102 slots=42 written=38 unchanged=0 null=3 lock=0 approval=1 retries=0 -",
        "PLANT1:103 slots=2 written=1 unchanged=0 null=0 lock=1 approval=0 retries=0 -",
        "PLANT1:104 slots=2 written=0 unchanged=0 null=2 lock=0 approval=0 retries=0 -",
        "PLANT2:201 slots=48 written=45 unchanged=0 null=3 lock=0 approval=0 retries=0 -"};
    for (const Case& c : {Case{"real", false, false}, Case{"test", true, false},
                          Case{"backfill", false, true}, Case{"test backfill", true, true}}) {
        SCOPED_TRACE(c.mode);
        ASSERT_EQ(Run(c.test, c.backfill), ImportOutcome::Succeeded);
        RunJournalReader reader(JournalPath());
        ASSERT_EQ(reader.error(), "");
        const QList<RunJournalReader::Run> runs = reader.runs(1);
        ASSERT_EQ(runs.size(), 1);
        const RunJournalReader::Run run = runs.first();
        EXPECT_EQ(run.mode, c.mode);
        EXPECT_EQ(run.origin, "window");
        EXPECT_EQ(run.status(), "succeeded");
        EXPECT_FALSE(run.ended.isEmpty());
        EXPECT_EQ(run.rangeStart, "2024-02-29 00:00:00");
        EXPECT_EQ(run.rangeEnd, "2024-03-02 00:00:00");
        EXPECT_EQ(run.written, 42 + 38 + 1 + 45);

        const QList<RunJournalReader::Facility> facilities = reader.facilities(run.id);
        ASSERT_EQ(facilities.size(), 2);
        EXPECT_EQ(facilities[0].facility, Plant1);
        EXPECT_EQ(facilities[0].name, "Plant One");
        EXPECT_EQ(facilities[0].rangeStart, "2024-02-29 06:00:00"); // its lock date is later
        EXPECT_EQ(facilities[0].lockDate, "2024-02-29 06:00:00");
        EXPECT_EQ(facilities[0].outcome, "done");
        // An interactive run neither reads nor records last runs.
        EXPECT_EQ(facilities[0].lastRunBefore, "");
        EXPECT_EQ(facilities[0].lastRunAfter, "");
        EXPECT_EQ(facilities[1].rangeStart, "2024-02-29 00:00:00");

        EXPECT_EQ(AllCounts(reader, run.id), firstRun);
        // Where those null and refused slots were, in spans of slots in a row.
        EXPECT_EQ(AllSpans(reader, run.id),
                  (QStringList{"PLANT1:102 null 2024-02-29 20:00:00..2024-02-29 22:00:00 (3)",
                               "PLANT1:102 approval 2024-03-01 10:00:00..2024-03-01 10:00:00 (1)",
                               "PLANT1:103 lock date 2024-02-29 00:00:00..2024-02-29 00:00:00 (1)",
                               "PLANT1:104 null 2024-02-29 00:00:00..2024-03-01 00:00:00 (2)",
                               "PLANT2:201 null 2024-02-29 20:00:00..2024-02-29 22:00:00 (3)"}));
        const QStringList lines = reader.lines(run.id);
        ASSERT_FALSE(lines.isEmpty());
        EXPECT_TRUE(lines.first().endsWith(" : Import started.")) << lines.first().toStdString();
        // The outcome, then the line that counts the two refused slots and names this run.
        ASSERT_GE(lines.size(), 2);
        EXPECT_TRUE(lines[lines.size() - 2].endsWith(" : Import was successful."))
            << lines.last().toStdString();
        EXPECT_TRUE(QRegularExpression(
                        QStringLiteral(" : ") +
                        (c.test ? QStringLiteral("A real run would refuse ") : QStringLiteral("Refused: ")) +
                        "1 slot\\(s\\) by an approval level and 1 by a lock date[.;] .*"
                        "k48213ctl runs show " +
                        QString::number(run.id) + "\\) lists them per variable\\.$")
                        .match(lines.last())
                        .hasMatch())
            << lines.last().toStdString();
        EXPECT_EQ(lines.filter(QStringLiteral(" : Wrote ")).size(), 42 + 38 + 1 + 45);
        EXPECT_EQ(lines.filter(QStringLiteral("disallowed interface to write record")).size(), 2);
        Build();
    }
    // All four runs stay, newest first.
    RunJournalReader reader(JournalPath());
    EXPECT_EQ(reader.runs().size(), 4);

    // The same range again: what is stored is what the import computes.
    ASSERT_EQ(Run(false, false), ImportOutcome::Succeeded);
    ASSERT_EQ(Run(false, false), ImportOutcome::Succeeded);
    RunJournalReader again(JournalPath());
    EXPECT_EQ(
        AllCounts(again, again.runs(1).first().id),
        (QStringList{"PLANT1:101 slots=42 written=42 unchanged=42 null=0 lock=0 approval=0 retries=0 -",
                     "PLANT1:102 slots=42 written=38 unchanged=38 null=3 lock=0 approval=1 retries=0 -",
                     "PLANT1:103 slots=2 written=1 unchanged=1 null=0 lock=1 approval=0 retries=0 -",
                     "PLANT1:104 slots=2 written=0 unchanged=0 null=2 lock=0 approval=0 retries=0 -",
                     "PLANT2:201 slots=48 written=45 unchanged=45 null=3 lock=0 approval=0 retries=0 -"}));
}

// The Run History's chart of a run's variable: what the target holds now, read through the target
// classes, slot for slot as the target's rows, with the slots the run left without a value and the
// one an approval refused marked where the journal's spans put them.
TEST_P(RunJournalTest, TheRunsChartShowsWhatTheTargetHoldsAndWhereTheRunHadNoValueOrWasRefused) {
    ASSERT_EQ(Run(false, false), ImportOutcome::Succeeded);
    RunJournalReader reader(JournalPath());
    const std::int64_t run = reader.runs(1).first().id;
    QList<RunJournalReader::Span> spans;
    for (const RunJournalReader::Span& s : reader.spans(run))
        if (s.facility == Plant1 && s.id == 102) spans.append(s);
    const double from = Date(2024, 2, 29, 6), to = Date(2024, 3, 2);
    const HeldValues::Result held = HeldValues::Read(Plant1, 102, from, to);
    ASSERT_EQ(held.error, "");
    EXPECT_EQ(held.units, "u");
    const ChartModel chart = RunHistoryChart::Values(Plant1, 102, held, spans, from, to);

    const auto points = [&](int tag) {
        QStringList out;
        if (const ChartSeries* s = chart.byTag(tag))
            for (const ChartPoint& p : s->points)
                out.append(ChartTime::Text(p.x) +
                           (tag == RunHistoryChart::Held ? "=" + Variant::numberText(p.y) : QString()));
        return out;
    };
    EXPECT_EQ(points(RunHistoryChart::Held), Rows(Plant1, QStringLiteral("DATADDH"), 102));
    EXPECT_EQ(points(RunHistoryChart::NullSlot),
              (QStringList{"2024-02-29 20:00:00", "2024-02-29 21:00:00", "2024-02-29 22:00:00"}));
    EXPECT_EQ(points(RunHistoryChart::Approval), QStringList{"2024-03-01 10:00:00"});
    EXPECT_EQ(points(RunHistoryChart::LockDate), QStringList{});
    // The refused slot keeps the approved value, which its tip tells.
    const ChartSeries& approval = *chart.byTag(RunHistoryChart::Approval);
    const QString tip = RunHistoryChart::ValueTip(held, approval, approval.points.front());
    EXPECT_TRUE(tip.startsWith("2024-03-01 10:00:00  99 u, status 3")) << tip.toStdString();
    EXPECT_EQ(chart.leftTitle, "Value (u)");
    EXPECT_TRUE(chart.xTitle.startsWith("Slot, local time (2024-02-29 to 2024-03-01"))
        << chart.xTitle.toStdString();
}

// A service run reads each facility's last run and records the new one; the journal shows both.
TEST_P(RunJournalTest, AServiceRunRecordsTheLastRunsBeforeAndAfter) {
    // The service's range ends now: it starts an hour or two ago, so the run stays short.
    const double hour =
        OleDate::addMinutes(OleDate::datePart(OleDate::now()), OleDate::hour(OleDate::now()) * 60.0);
    const double plant2LastRun = OleDate::addMinutes(hour, -60);
    fixtures::LastRunSpec last;
    last.interfaceId = CollectorId;
    last.filename = Plant2;
    last.lastRun = Variant::fromDate(plant2LastRun);
    target().addLastRun(last);
    SetConfig(QStringLiteral("OPTIONS\\AUTOMATED_IMPORT\\DEFAULT_LAST_RUN"),
              OleDate::toConfigText(OleDate::addMinutes(hour, -120)));
    SetRunAsNTService(true);
    Imports().ImportAll(ImportRequest{});
    SetRunAsNTService(false);
    ASSERT_EQ(Imports().lastOutcome(), ImportOutcome::Succeeded);
    RunJournalReader reader(JournalPath());
    const RunJournalReader::Run run = reader.runs(1).value(0);
    EXPECT_EQ(run.origin, "service");
    EXPECT_EQ(run.mode, "real");
    const QList<RunJournalReader::Facility> facilities = reader.facilities(run.id);
    ASSERT_EQ(facilities.size(), 2);
    EXPECT_EQ(facilities[0].lastRunBefore, "");
    EXPECT_EQ(facilities[0].rangeStart, OleDate::toIsoMs(OleDate::addMinutes(hour, -120)).left(19));
    EXPECT_EQ(facilities[0].lastRunAfter, run.rangeEnd);
    EXPECT_EQ(facilities[1].lastRunBefore, OleDate::toIsoMs(plant2LastRun).left(19));
    EXPECT_EQ(facilities[1].rangeStart, facilities[1].lastRunBefore);
    EXPECT_EQ(facilities[1].lastRunAfter, run.rangeEnd);
    EXPECT_EQ(LastRun(Plant2).left(16), run.rangeEnd.left(16));
    // The source has no readings this recent: every slot walked is null.
    const QList<RunJournalReader::Variable> variables = reader.variables(run.id);
    EXPECT_EQ(variables.size(), 5);
    for (const RunJournalReader::Variable& v : variables) {
        EXPECT_EQ(v.written, 0) << v.id;
        EXPECT_EQ(v.nulls, v.slotCount) << v.id;
    }
}

// The target lost in the middle of a variable, for good: the run fails, and the journal says
// where (the variable's failure and retries, its facility stopped, the facility after it never
// begun) and closes the run as failed.
TEST_P(RunJournalTest, ATargetLostMidRunIsRecordedAsTheRunsFailure) {
    for (const bool backfill : {false, true}) {
        SCOPED_TRACE(backfill ? "backfill" : "normal");
        SetConfig(QStringLiteral("TARGET\\RECOVERY\\ATTEMPTS"), QStringLiteral("2"));
        int writes = 0;
        ado::setFaultHook([&](const ado::CallInfo& call) {
            if (call.text == QLatin1String("WRITEDDH") && ++writes > 50)
                throw ado::AdoError(-1, QStringLiteral("simulated lost connection"));
        });
        EXPECT_EQ(Run(false, backfill), ImportOutcome::Failed);
        ado::setFaultHook({});

        RunJournalReader reader(JournalPath());
        const RunJournalReader::Run run = reader.runs(1).value(0);
        EXPECT_EQ(run.status(), "failed");
        EXPECT_FALSE(run.ended.isEmpty());
        const QList<RunJournalReader::Facility> facilities = reader.facilities(run.id);
        ASSERT_EQ(facilities.size(), 1);
        EXPECT_EQ(facilities[0].outcome, "stopped");
        const QList<RunJournalReader::Variable> variables = reader.variables(run.id);
        ASSERT_EQ(variables.size(), 2);
        EXPECT_EQ(variables[0].failure, "");
        EXPECT_EQ(variables[1].id, 102);
        EXPECT_EQ(variables[1].failure, "target unreachable");
        EXPECT_EQ(variables[1].retries, 2);
        EXPECT_TRUE(reader.lines(run.id).last().endsWith(" : Import terminated with error(s)."));
        Build();
    }
}

// The freshness a real import leaves beside its run: per variable the newest slot written, the
// newest reading its signal gave and the reading at which its value last changed; per facility
// the runs that did not finish it; counters of what was written. A test run leaves none; a failed
// run counts against the facilities it did not finish.
TEST_P(RunJournalTest, ARealRunKeepsTheFreshnessOfEachFacilityAndVariable) {
    ASSERT_EQ(Run(true, false), ImportOutcome::Succeeded);
    {
        RunJournalReader reader(JournalPath());
        EXPECT_TRUE(reader.facilityFreshness().isEmpty()) << "a test run keeps no freshness";
        EXPECT_TRUE(reader.variableFreshness().isEmpty());
    }
    ASSERT_EQ(Run(false, false), ImportOutcome::Succeeded);
    RunJournalReader reader(JournalPath());
    QStringList variables;
    for (const RunJournalReader::VariableFreshness& v : reader.variableFreshness())
        variables.append(QStringLiteral("%1:%2 %3 every %4 slot=%5 reading=%6 changed=%7 read=%8")
                             .arg(v.facility)
                             .arg(v.id)
                             .arg(v.tag)
                             .arg(v.slotMinutes)
                             .arg(v.newestSlot, v.newestReading, v.valueChanged)
                             .arg(v.checked.isEmpty() ? "no" : "yes"));
    EXPECT_EQ(
        variables,
        (QStringList{
            "PLANT1:101 KQ:1:101 every 60 slot=2024-03-01 23:00:00 reading=2024-03-01 23:59:00 "
            "changed=2024-03-01 23:00:00 read=yes",
            "PLANT1:102 KQ:1:102 every 60 slot=2024-03-01 23:00:00 reading=2024-03-01 23:59:00 "
            "changed=2024-02-29 06:00:00 read=yes",
            "PLANT1:103 KQ:1:101 every 1440 slot=2024-03-01 00:00:00 reading=2024-03-01 23:59:00 "
            "changed=2024-03-01 23:00:00 read=yes",
            "PLANT1:104 KQ:1:101 every 1440 slot= reading=2024-03-01 23:59:00 changed=2024-03-01 23:00:00 "
            "read=yes",
            "PLANT2:201 KQ:1:102 every 60 slot=2024-03-01 23:00:00 reading=2024-03-01 23:59:00 "
            "changed=2024-02-29 00:00:00 read=yes"}));
    const QList<RunJournalReader::FacilityFreshness> facilities = reader.facilityFreshness();
    ASSERT_EQ(facilities.size(), 2);
    EXPECT_EQ(facilities[0].facility, Plant1);
    EXPECT_EQ(facilities[0].name, "Plant One");
    EXPECT_EQ(facilities[0].failures, 0);
    EXPECT_EQ(facilities[0].lastOutcome, "done");
    EXPECT_FALSE(facilities[0].lastSuccess.isEmpty());
    QStringList counters;
    for (const RunJournalReader::Counter& c : reader.counters())
        counters.append(c.name + ' ' + c.facility + '=' + QString::number(c.value));
    EXPECT_EQ(counters,
              (QStringList{"approval PLANT1=1", "lock_date PLANT1=1", "null PLANT1=5", "null PLANT2=3",
                           "runs_succeeded =1", "written PLANT1=81", "written PLANT2=45"}));

    // A run that loses the target counts against the facility it was on.
    SetConfig(QStringLiteral("TARGET\\RECOVERY\\ATTEMPTS"), QStringLiteral("1"));
    ado::setFaultHook([](const ado::CallInfo& call) {
        if (call.text == QLatin1String("WRITEDDH"))
            throw ado::AdoError(-1, QStringLiteral("simulated lost connection"));
    });
    Build();
    EXPECT_EQ(Run(false, false), ImportOutcome::Failed);
    ado::setFaultHook({});
    RunJournalReader after(JournalPath());
    const QList<RunJournalReader::FacilityFreshness> failed = after.facilityFreshness();
    ASSERT_EQ(failed.size(), 2);
    EXPECT_EQ(failed[0].failures, 1);
    EXPECT_EQ(failed[0].lastOutcome, "stopped");
    EXPECT_EQ(failed[0].lastSuccess, facilities[0].lastSuccess);
    EXPECT_EQ(failed[1].failures, 1) << "the run failed before it reached PLANT2";
    EXPECT_EQ(failed[1].lastOutcome, "failed");
}

// A journal that cannot be written costs the import nothing but one line: the run succeeds and
// writes exactly the rows of a run with a working journal.
TEST_P(RunJournalTest, AJournalThatCannotBeWrittenLeavesTheImportAsItWas) {
    ASSERT_EQ(Run(false, false), ImportOutcome::Succeeded);
    const QStringList reference = ValueRows(Plant1) + ValueRows(Plant2);
    EXPECT_EQ(CountLogMessagesStartingWith(JournalWarning), 0);
    ASSERT_EQ(Integrity(JournalPath()), "ok");

    struct Case {
        const char* name;
        // Spoils the journal's file; false when it cannot be done on this host.
        std::function<bool(const QString& path)> spoil;
        int pageLimit;
        bool recorded; // the journal holds the run, left unfinished
    };
    std::unique_ptr<ReadOnlyFile> readOnly;
    const std::vector<Case> cases{
        {"read-only file",
         [&](const QString& path) {
             readOnly = std::make_unique<ReadOnlyFile>(path);
             return readOnly->effective();
         },
         0, false},
        // The schema takes 17 pages (the catalogue, eight tables and their eight indexes).
        {"full file (a page limit the run's lines outgrow)", [](const QString&) { return true; }, 18, true},
        {"damaged file",
         [](const QString& path) {
             QFile f(path);
             if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
             f.write(QByteArray(8192, 'x'));
             return true;
         },
         0, false},
        {"a folder where the file should be", [](const QString& path) { return QDir().mkpath(path); }, 0,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Build();
        journalDir_ = std::make_unique<TempDir>();
        UseJournal({});
        // A journal with a finished run in it, which the spoiled file keeps (the full one starts
        // empty, so its page limit is the file's).
        const bool folder = QString(c.name).startsWith("a folder");
        if (c.pageLimit == 0 && !folder) {
            ASSERT_EQ(Run(false, false), ImportOutcome::Succeeded);
            Build();
        }
        if (!c.spoil(JournalPath())) {
            std::cout << "[ SKIPPED  ] " << c.name << ": cannot be made on this host\n";
            continue;
        }
        UseJournal({QString(), c.pageLimit});
        EXPECT_EQ(Run(false, false), ImportOutcome::Succeeded);
        UseJournal({});
        EXPECT_EQ(ValueRows(Plant1) + ValueRows(Plant2), reference);
        EXPECT_EQ(CountLogMessagesStartingWith(JournalWarning), 1);
        readOnly.reset();
        if (c.recorded) {
            EXPECT_EQ(Integrity(JournalPath()), "ok");
            RunJournalReader reader(JournalPath());
            EXPECT_EQ(reader.runs(1).value(0).status(), "unfinished");
            EXPECT_GT(reader.lines(reader.runs(1).value(0).id).size(), 0);
        }
    }
}

// Slots of one outcome in a row make one span, whatever order they were decided in (a backfill's
// batches decide the null slots before the written ones around them).
TEST(RunJournalSpansTest, StampsOneSlotApartMakeOneSpan) {
    struct Case {
        const char* name;
        std::vector<int> hours; // stamps, in hours after midnight
        double slotMinutes;
        QStringList spans; // "first-last/count" in hours
    };
    const Case cases[] = {
        {"none", {}, 60, {}},
        {"one", {5}, 60, {"5-5/1"}},
        {"in a row, out of order", {7, 5, 6}, 60, {"5-7/3"}},
        {"a slot between", {1, 2, 4}, 60, {"1-2/2", "4-4/1"}},
        {"hours of a daily variable are no row", {0, 24, 72}, 1440, {"0-24/2", "72-72/1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<double> stamps;
        for (const int h : c.hours)
            stamps.push_back(OleDate::addMinutes(Date(2024, 3, 1), 60.0 * h));
        QStringList spans;
        for (const RunJournal::SlotSpan& s :
             RunJournal::Spans(SlotOutcome::Kind::Null, stamps, c.slotMinutes)) {
            EXPECT_EQ(s.kind, SlotOutcome::Kind::Null);
            const auto hour = [](double d) {
                return QString::number(std::llround((d - Date(2024, 3, 1)) * 24));
            };
            spans.append(hour(s.first) + QLatin1Char('-') + hour(s.last) + QLatin1Char('/') +
                         QString::number(s.count));
        }
        EXPECT_EQ(spans, c.spans);
    }
    // A journal from before the spans were kept has none, and that is no error.
    TempDir dir;
    const QString path = dir.file(QStringLiteral("journal.sqlite"));
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.toUtf8().constData(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "create table run(id integer primary key)", nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
    RunJournalReader reader(path);
    EXPECT_TRUE(reader.spans(1).isEmpty());
    EXPECT_EQ(reader.error(), "");
}

// Runs are kept as long as the logs: a run that starts removes every run (finished or not, with its
// facilities, variables and lines) that started more than the given days before it.
TEST(RunJournalRetentionTest, ARunRemovesTheRunsOlderThanTheLogsAreKept) {
    InitImportProcess();
    TempDir dir;
    const QString path = dir.file(QStringLiteral("journal.sqlite"));
    FakeClock clock(Date(2026, 1, 1, 12));
    const auto run = [&](double when, bool finish) {
        clock.set(when);
        RunJournal journal(path);
        journal.BeginRun(
            {QStringLiteral("real"), QStringLiteral("service"), QStringLiteral("k48213"), when, when}, 30);
        journal.BeginFacility(QStringLiteral("PLANT1"), QStringLiteral("Plant One"), when, when, std::nullopt,
                              when);
        RunJournal::Variable v;
        v.facility = QStringLiteral("PLANT1");
        v.id = 1;
        v.spans = {{SlotOutcome::Kind::Null, when, when, 1}};
        journal.RecordVariable(v);
        journal.EndFacility(QStringLiteral("PLANT1"), std::nullopt, QStringLiteral("done"));
        if (finish) journal.EndRun(QStringLiteral("succeeded"));
        return journal.runId();
    };
    const std::int64_t oldest = run(Date(2026, 1, 1, 12), false); // unfinished: removed all the same
    const std::int64_t older = run(Date(2026, 1, 2, 12), true);
    const std::int64_t kept = run(Date(2026, 1, 10, 12), true);
    // 30 days after the second run less a minute: the second is just inside, the first not.
    const std::int64_t newest = run(Date(2026, 2, 1, 11, 59), true);
    RunJournalReader reader(path);
    QList<std::int64_t> ids;
    for (const RunJournalReader::Run& r : reader.runs())
        ids.append(r.id);
    EXPECT_EQ(ids, (QList<std::int64_t>{newest, kept, older}));
    EXPECT_TRUE(reader.facilities(oldest).isEmpty());
    EXPECT_TRUE(reader.variables(oldest).isEmpty());
    EXPECT_TRUE(reader.spans(oldest).isEmpty());
    EXPECT_EQ(reader.variables(older).size(), 1);
    EXPECT_EQ(reader.spans(older).size(), 1);
}

INSTANTIATE_TEST_SUITE_P(Engines, RunJournalTest,
                         ::testing::Values(fixtures::Engine::SQLite, fixtures::Engine::PostgreSQL),
                         writertest::EngineName);
