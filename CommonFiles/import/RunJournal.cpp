/*
 * Records each import run in a local SQLite file. It writes a run row, one row per facility and
 * per variable with their slot counts and slot spans by outcome, and the level 0 and 1 log lines
 * it receives, grouped into chunks. BeginRun opens the file, removes runs older than the retention
 * period and registers the journal as a log sink. BeginFacility, RecordVariable and EndFacility
 * follow, and EndRun closes the file. Each step is its own immediate transaction; the first
 * failure rolls back, closes the file and logs one warning, after which no call writes anything
 * and the import carries on. Outside test runs the same transactions also update the freshness
 * tables.
 */
#include "CommonFiles/import/RunJournal.h"

#include "CommonFiles/foundation/ActivityLog.h"
#include "CommonFiles/foundation/AppGlobals.h"
#include "CommonFiles/foundation/OleDate.h"
#include "CommonFiles/foundation/PrivateFiles.h"
#include "CommonFiles/foundation/QTXLoggerTXT.h"
#include "CommonFiles/import/JournalFreshness.h"
#include "CommonFiles/import/JournalStatement.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>

#include <sqlite3.h>

#include <algorithm>
#include <cmath>

namespace {

// run_line holds the log as chunks of newline-joined lines, not one row per line. Old runs are
// found through run.started, stored as text that sorts by time.
const char* const Schema = R"(
create table if not exists run (
  id integer primary key,
  started text not null,
  ended text,
  mode text not null,
  origin text not null,
  user text not null,
  pid integer not null,
  range_start text,
  range_end text,
  outcome text
);
create index if not exists run_by_start on run(started);
create table if not exists run_facility (
  id integer primary key,
  run_id integer not null,
  facility text not null,
  name text not null,
  range_start text,
  range_end text,
  lock_date text,
  last_run_before text,
  last_run_after text,
  outcome text
);
create index if not exists run_facility_by_run on run_facility(run_id);
create table if not exists run_variable (
  run_id integer not null,
  facility text not null,
  varid integer not null,
  number integer not null,
  name text not null,
  vartype text not null,
  slots integer not null,
  written integer not null,
  unchanged integer not null,
  nulls integer not null,
  lock_date integer not null,
  approval integer not null,
  retries integer not null,
  failure text not null
);
create index if not exists run_variable_by_run on run_variable(run_id);
create table if not exists run_line (
  run_id integer not null,
  chunk integer not null,
  lines text not null
);
create index if not exists run_line_by_run on run_line(run_id, chunk);
create table if not exists run_slot_span (
  run_id integer not null,
  facility text not null,
  varid integer not null,
  outcome text not null,
  first_slot text not null,
  last_slot text not null,
  slots integer not null
);
create index if not exists run_slot_span_by_run on run_slot_span(run_id, facility, varid);
)";

} // namespace

QString RunJournal::DefaultPath() {
    return QDir(AppDirectory()).filePath(QLatin1String(FileName));
}

RunJournal::RunJournal(QString path) : path_(std::move(path)) {}

// Leaves the log's sinks before closing, so no line arrives at a closed journal.
RunJournal::~RunJournal() {
    if (listening_) AppLog().removeSink(this);
    close();
}

void RunJournal::close() {
    if (db_) sqlite3_close_v2(db_);
    db_ = nullptr;
}

bool RunJournal::exec(const char* sql) {
    return sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

void RunJournal::fail(const QString& what) {
    // Only the first failure is reported; broken_ then stops every later write for the life of the
    // object.
    if (broken_) return;
    broken_ = true;
    QString reason = what;
    if (db_) {
        reason += QStringLiteral(": ") + QString::fromUtf8(sqlite3_errmsg(db_));
        // A statement that failed inside a transaction leaves it open; nothing of it is kept.
        if (!sqlite3_get_autocommit(db_)) exec("rollback");
    }
    close();
    // Lines not yet flushed are dropped along with the failed transaction.
    lines_.clear();
    failing_ = true;
    LogActivity(QStringLiteral("WARNING : The run journal ") + QDir::toNativeSeparators(path_) +
                    QStringLiteral(" cannot be written (") + reason +
                    QStringLiteral("). The import goes on without it."),
                0);
    failing_ = false;
}

bool RunJournal::open() {
    const QByteArray file = QDir::toNativeSeparators(path_).toUtf8();
    // Made here with the folder's private mode: SQLite would create it 0644 (less the umask), and
    // gives its -wal and -shm files the mode of the journal itself.
    PrivateFiles::Precreate(path_);
    if (sqlite3_open_v2(file.constData(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
        SQLITE_OK) {
        fail(QStringLiteral("cannot open it"));
        return false;
    }
    // Another import (the service and an operator's command) may hold the write lock for the
    // length of one variable's transaction; longer than this is not worth the import's time.
    sqlite3_busy_timeout(db_, 1000);
    // WAL: a killed writer leaves the file whole and its last transaction simply missing.
    // NORMAL synchronisation is enough for that, and costs no flush per variable.
    if (!exec("pragma journal_mode=wal") || !exec("pragma synchronous=normal")) {
        fail(QStringLiteral("cannot set it up"));
        return false;
    }
    // A positive pageLimit_ caps the file's size in pages; a write beyond the cap fails and turns
    // the journal off through fail.
    if (pageLimit_ > 0) {
        const QByteArray pragma = "pragma max_page_count=" + QByteArray::number(pageLimit_);
        if (!exec(pragma.constData())) {
            fail(QStringLiteral("cannot set it up"));
            return false;
        }
    }
    // Both schemas are created in one transaction, so a failure leaves neither of them half made.
    if (!exec("begin immediate") || !exec(Schema) || !exec(JournalFreshness::Schema()) || !exec("commit")) {
        fail(QStringLiteral("cannot create its tables"));
        return false;
    }
    return true;
}

// body returns false at its first failed statement, and fail then rolls back what was begun.
// Nothing runs once broken_ is set or the file is closed.
template <typename Body> void RunJournal::inTransaction(Body body) {
    if (broken_ || !db_) return;
    if (!exec("begin immediate")) return fail(QStringLiteral("cannot start a transaction"));
    if (!body()) return fail(QStringLiteral("cannot write to it"));
    if (!exec("commit")) return fail(QStringLiteral("cannot commit to it"));
}

bool RunJournal::flushLines() {
    if (lines_.isEmpty()) return true;
    // All pending lines go into one row under the next chunk number, so reading chunks in order
    // restores the log.
    const bool ok = JournalStatement(db_, "insert into run_line(run_id, chunk, lines) values(?, ?, ?)")
                        .bind(1, runId_)
                        .bind(2, std::int64_t(++lineChunk_))
                        .bind(3, lines_)
                        .run();
    if (ok) lines_.clear();
    return ok;
}

void RunJournal::logLine(int level, const QString& text) {
    // Keeps only levels 0 and 1, and only between a successful BeginRun and the journal's first
    // failure.
    if (level > 1 || failing_ || broken_ || runId_ == 0) return;
    // The local clock is read once a second: reading it for every line (a line per slot) cost
    // more than the rest of the journal together. The stamp shows whole seconds only.
    const qint64 second = QDateTime::currentMSecsSinceEpoch() / 1000;
    if (second != stampSecond_) {
        stampSecond_ = second;
        stampTime_ = OleDate::now();
    }
    // Lines are joined with newlines into one pending text, which is written with the next
    // facility, variable or run-end step.
    if (!lines_.isEmpty()) lines_ += QLatin1Char('\n');
    lines_ += QTXLoggerTXT::FileLine(stampTime_, text);
}

void RunJournal::BeginRun(const Run& run, int keepDays) {
    // A second BeginRun on the same object, or one after a failure, does nothing.
    if (broken_ || runId_ != 0) return;
    if (!open()) return;
    // A mode starting with "test" leaves the freshness tables untouched for the whole run.
    testRun_ = run.mode.startsWith(QLatin1String("test"));
    // Runs that started before now minus keepDays are removed, child rows first; with keepDays 30,
    // a run that started 31 days ago is removed.
    const QString cutOff = JournalStatement::DateText(OleDate::addDays(OleDate::now(), -keepDays));
    const QString started = JournalStatement::DateText(OleDate::now());
    inTransaction([&] {
        const char* const removals[] = {
            "delete from run_line where run_id in (select id from run where started < ?)",
            "delete from run_slot_span where run_id in (select id from run where started < ?)",
            "delete from run_variable where run_id in (select id from run where started < ?)",
            "delete from run_facility where run_id in (select id from run where started < ?)",
            "delete from run where started < ?",
        };
        for (const char* sql : removals)
            if (!JournalStatement(db_, sql).bind(1, cutOff).run()) return false;
        if (!JournalStatement(db_,
                              "insert into run(started, mode, origin, user, pid, range_start, range_end) "
                              "values(?, ?, ?, ?, ?, ?, ?)")
                 .bind(1, started)
                 .bind(2, run.mode)
                 .bind(3, run.origin)
                 .bind(4, run.user)
                 .bind(5, std::int64_t(QCoreApplication::applicationPid()))
                 .bind(6, JournalStatement::DateText(run.rangeStart))
                 .bind(7, JournalStatement::DateText(run.rangeEnd))
                 .run())
            return false;
        // The run's id keys every later row, and every other call does nothing while it is 0.
        runId_ = sqlite3_last_insert_rowid(db_);
        return true;
    });
    // If the commit fails after the insert, the id would point to a rolled-back row; resetting it
    // stops later calls from writing under that id.
    if (broken_) {
        runId_ = 0;
        return;
    }
    // Registered only once the run row exists, because logLine needs runId_.
    AppLog().addSink(this);
    listening_ = true;
}

void RunJournal::BeginFacility(const QString& facility, const QString& name, double rangeStart,
                               double rangeEnd, std::optional<double> lastRunBefore, double lockDate) {
    if (runId_ == 0) return;
    inTransaction([&] {
        if (!JournalStatement(
                 db_, "insert into run_facility(run_id, facility, name, range_start, range_end, lock_date, "
                      "last_run_before) values(?, ?, ?, ?, ?, ?, ?)")
                 .bind(1, runId_)
                 .bind(2, facility)
                 .bind(3, name)
                 .bindDate(4, rangeStart)
                 .bindDate(5, rangeEnd)
                 .bindDate(6, OleDate::toMs(lockDate) == 0 ? std::nullopt : std::optional<double>(lockDate))
                 .bindDate(7, lastRunBefore)
                 .run())
            return false;
        // Kept for EndFacility, which updates this row and names the facility in the freshness
        // table.
        facilityRow_ = sqlite3_last_insert_rowid(db_);
        facilityName_ = name;
        // Lines logged before the facility began are written in the same transaction.
        return flushLines();
    });
}

void RunJournal::EndFacility(const QString& facility, std::optional<double> lastRunAfter,
                             const QString& outcome) {
    // Without a row from BeginFacility there is nothing to end.
    if (runId_ == 0 || facilityRow_ == 0) return;
    inTransaction([&] {
        return JournalStatement(db_, "update run_facility set last_run_after = ?, outcome = ? where id = ?")
                   .bindDate(1, lastRunAfter)
                   .bind(2, outcome)
                   .bind(3, facilityRow_)
                   .run() &&
               (testRun_ || JournalFreshness::RecordFacility(db_, runId_,
                                                             {facility, facilityName_, lastRunAfter, outcome},
                                                             OleDate::now())) &&
               flushLines();
    });
    // Cleared even after a failure, so a second EndFacility writes nothing.
    facilityRow_ = 0;
}

void RunJournal::RecordVariable(const Variable& v) {
    if (runId_ == 0) return;
    inTransaction([&] {
        // The variable's row, its spans, its freshness and the pending lines are committed
        // together or not at all.
        return JournalStatement(
                   db_, "insert into run_variable(run_id, facility, varid, number, name, vartype, slots, "
                        "written, unchanged, nulls, lock_date, approval, retries, failure) "
                        "values(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")
                   .bind(1, runId_)
                   .bind(2, v.facility)
                   .bind(3, std::int64_t(v.id))
                   .bind(4, std::int64_t(v.number))
                   .bind(5, v.name)
                   .bind(6, v.varType)
                   .bind(7, std::int64_t(v.slotCount))
                   .bind(8, std::int64_t(v.written))
                   .bind(9, std::int64_t(v.unchanged))
                   .bind(10, std::int64_t(v.nulls))
                   .bind(11, std::int64_t(v.lockDate))
                   .bind(12, std::int64_t(v.approval))
                   .bind(13, std::int64_t(v.retries))
                   .bind(14, v.failure)
                   .run() &&
               recordSpans(v) &&
               (testRun_ || JournalFreshness::RecordVariable(db_, runId_, v, OleDate::now())) && flushLines();
    });
}

bool RunJournal::recordSpans(const Variable& v) {
    for (const SlotSpan& span : v.spans)
        if (!JournalStatement(
                 db_, "insert into run_slot_span(run_id, facility, varid, outcome, first_slot, last_slot, "
                      "slots) values(?, ?, ?, ?, ?, ?, ?)")
                 .bind(1, runId_)
                 .bind(2, v.facility)
                 .bind(3, std::int64_t(v.id))
                 .bind(4, SlotOutcome::Name(span.kind))
                 .bind(5, JournalStatement::DateText(span.first))
                 .bind(6, JournalStatement::DateText(span.last))
                 .bind(7, std::int64_t(span.count))
                 .run())
            return false;
    return true;
}

// Groups the sorted stamps into spans of consecutive slots: a stamp exactly one slot after the
// previous one extends the span, and anything else starts a new one. Example with 15-minute slots:
// 00:00, 00:15, 00:30 and 01:30 give a span from 00:00 to 00:30 of 3 slots and one of 1 at 01:30.
// A duplicate stamp starts a new span.
std::vector<RunJournal::SlotSpan> RunJournal::Spans(SlotOutcome::Kind kind, std::vector<double> stamps,
                                                    double slotMinutes) {
    std::vector<SlotSpan> out;
    std::sort(stamps.begin(), stamps.end());
    // The step and the stamps are both whole milliseconds, so the exact comparison below detects
    // stamps one slot apart.
    const std::int64_t step = std::llround(slotMinutes * 60000.0);
    // previous starts at 0 but is compared only once out holds a span.
    std::int64_t previous = 0;
    for (const double stamp : stamps) {
        const std::int64_t ms = OleDate::toMs(stamp);
        if (!out.empty() && ms - previous == step) {
            out.back().last = stamp;
            ++out.back().count;
        } else {
            out.push_back({kind, stamp, stamp, 1});
        }
        previous = ms;
    }
    return out;
}

void RunJournal::EndRun(const QString& outcome) {
    // The sink is removed even when the run never got an id.
    if (listening_) {
        AppLog().removeSink(this);
        listening_ = false;
    }
    if (runId_ == 0) return;
    inTransaction([&] {
        // Remaining lines are flushed first, in the same transaction as the run's end.
        return flushLines() &&
               JournalStatement(db_, "update run set ended = ?, outcome = ? where id = ?")
                   .bind(1, JournalStatement::DateText(OleDate::now()))
                   .bind(2, outcome)
                   .bind(3, runId_)
                   .run() &&
               (testRun_ ||
                JournalFreshness::RecordRunEnd(db_, runId_, outcome == QLatin1String("succeeded")));
    });
    // The file is closed after every run, and runId_ stays set, so a later BeginRun on this object
    // returns at once.
    close();
}

// Records a run that failed before importing: a run row whose only line is the reason, ended as
// failed. Nothing is written when the journal cannot be opened.
void RunJournal::RecordUnstartedRun(const Run& run, int keepDays, const QString& reason) {
    BeginRun(run, keepDays);
    if (runId_ == 0) return;
    logLine(0, reason);
    EndRun(QStringLiteral("failed"));
}
