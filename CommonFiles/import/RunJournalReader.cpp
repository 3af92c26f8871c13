/*
 * Reads the run journal's SQLite file for the operator's views. The constructor opens the file,
 * preferring a writable connection set to query_only and falling back to read-only, and drops the
 * connection again when the file has no run table. Every listing goes through query, which
 * prepares the SQL, binds at most one integer (a run id), hands each row to a lambda that fills a
 * struct, and keeps SQLite's message in error_ on failure. With no connection, query returns true
 * and no rows, so every listing is empty and error() stays "". Tables a journal may lack (spans,
 * freshness, counters) are looked for first, so an older file reads as having none.
 */
#include "CommonFiles/import/RunJournalReader.h"

#include <QDir>
#include <QFileInfo>

#include <sqlite3.h>

#include <functional>
#include <optional>

namespace {

// SQL NULL gives a null pointer and so an empty QString, which the reader's types take as a date
// the journal lacks; the byte count is asked for after the text, so it is the length of the UTF-8
// form.
QString textAt(sqlite3_stmt* stmt, int column) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, column));
    return text ? QString::fromUtf8(text, sqlite3_column_bytes(stmt, column)) : QString();
}

// SQLite reads NULL here as 0.
std::int64_t numberAt(sqlite3_stmt* stmt, int column) {
    return sqlite3_column_int64(stmt, column);
}

// Runs sql with its one integer parameter (when given) and hands every row to each.
bool query(sqlite3* db, const char* sql, std::optional<std::int64_t> parameter,
           const std::function<void(sqlite3_stmt*)>& each, QString& error) {
    // No connection (missing file, failed open, no run table): no rows and no error, and error_ is
    // left as it was.
    if (!db) return true;
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) != SQLITE_OK) {
        error = QString::fromUtf8(sqlite3_errmsg(db));
        sqlite3_finalize(stmt);
        return false;
    }
    // Only the per-run queries pass a parameter, bound to their single "?".
    if (parameter) sqlite3_bind_int64(stmt, 1, *parameter);
    int rc = SQLITE_ROW;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW)
        each(stmt);
    // Stepping stops at the first code that is not a row, and rows already handed to each stay in
    // the caller's list, so a partial list can come back with error_ set.
    if (rc != SQLITE_DONE) error = QString::fromUtf8(sqlite3_errmsg(db));
    sqlite3_finalize(stmt);
    return rc == SQLITE_DONE;
}

// The column order must match runAt's indexes 0 to 18, and the text ends in a space so callers can
// append "where" or "order by". For facilities A (range 08:00 to 12:00, done) and B (06:00 to
// 10:00, "lock date"), importedStart is A's 08:00 and importedEnd 12:00; min and max compare the
// "yyyy-MM-dd HH:mm:ss" text, which sorts in time order, and coalesce keeps a facility whose
// outcome is still NULL.
const char* const RunColumns =
    "select r.id, r.started, r.ended, r.mode, r.origin, r.user, r.pid, r.range_start, r.range_end, "
    "r.outcome, (select count(*) from run_facility f where f.run_id = r.id), "
    "(select count(*) from run_variable v where v.run_id = r.id), "
    "(select coalesce(sum(written), 0) from run_variable v where v.run_id = r.id), "
    "(select count(*) from run_variable v where v.run_id = r.id and v.failure <> ''), "
    "(select coalesce(sum(unchanged), 0) from run_variable v where v.run_id = r.id), "
    "(select coalesce(sum(lock_date), 0) from run_variable v where v.run_id = r.id), "
    "(select coalesce(sum(approval), 0) from run_variable v where v.run_id = r.id), "
    // What was imported: from the earliest start of a facility's range to the latest end, leaving
    // out the facilities the lock date kept from importing.
    "(select min(f.range_start) from run_facility f where f.run_id = r.id and f.range_start <> '' "
    "and coalesce(f.outcome, '') <> 'lock date'), "
    "(select max(f.range_end) from run_facility f where f.run_id = r.id and f.range_end <> '' "
    "and coalesce(f.outcome, '') <> 'lock date') from run r ";

// Each index follows RunColumns' column order.
RunJournalReader::Run runAt(sqlite3_stmt* s) {
    RunJournalReader::Run r;
    r.id = numberAt(s, 0);
    r.started = textAt(s, 1);
    r.ended = textAt(s, 2);
    r.mode = textAt(s, 3);
    r.origin = textAt(s, 4);
    r.user = textAt(s, 5);
    r.pid = numberAt(s, 6);
    r.rangeStart = textAt(s, 7);
    r.rangeEnd = textAt(s, 8);
    r.outcome = textAt(s, 9);
    r.facilities = numberAt(s, 10);
    r.variables = numberAt(s, 11);
    r.written = numberAt(s, 12);
    r.failures = numberAt(s, 13);
    r.unchanged = numberAt(s, 14);
    r.lockDate = numberAt(s, 15);
    r.approval = numberAt(s, 16);
    r.importedStart = textAt(s, 17);
    r.importedEnd = textAt(s, 18);
    return r;
}

} // namespace

bool RunJournalReader::Run::isTest() const {
    return mode.startsWith(QLatin1String("test"));
}

QString RunJournalReader::Run::status() const {
    // A run with no end is "unfinished" whatever its outcome; an ended run with no outcome counts
    // as "failed".
    if (ended.isEmpty()) return QStringLiteral("unfinished");
    return outcome.isEmpty() ? QStringLiteral("failed") : outcome;
}

RunJournalReader::RunJournalReader(const QString& path) {
    // A missing file leaves db_ null and error_ empty: an empty journal.
    if (!QFileInfo::exists(path)) return;
    const QByteArray file = QDir::toNativeSeparators(path).toUtf8();
    // A read-only connection to the journal (a WAL database) would leave its -wal and -shm files
    // behind; a writable one removes them when it is the last to close, and query_only keeps it
    // from writing. Where the folder is not writable, read-only it is.
    bool opened = sqlite3_open_v2(file.constData(), &db_, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK &&
                  sqlite3_exec(db_, "pragma query_only = 1", nullptr, nullptr, nullptr) == SQLITE_OK;
    // sqlite3_open_v2 can hand back a handle even when it fails, so it is closed before the
    // read-only attempt reuses db_.
    if (!opened) {
        sqlite3_close_v2(db_);
        db_ = nullptr;
        opened = sqlite3_open_v2(file.constData(), &db_, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK;
    }
    if (!opened) {
        // The message is taken from the handle before it is closed.
        error_ = QString::fromUtf8(sqlite3_errmsg(db_));
        sqlite3_close_v2(db_);
        db_ = nullptr;
        return;
    }
    // Waits up to 2000 ms for a writer's lock before a query fails as busy.
    sqlite3_busy_timeout(db_, 2000);
    // An empty file, or one the import has not given its tables yet, holds no runs.
    if (!hasTable("run")) {
        // If hasTable itself failed, its message stays in error_; otherwise the file reads as
        // empty with no error.
        sqlite3_close_v2(db_);
        db_ = nullptr;
    }
}

RunJournalReader::~RunJournalReader() {
    if (db_) sqlite3_close_v2(db_);
}

QList<RunJournalReader::Run> RunJournalReader::runs(int last) {
    QList<Run> out;
    // Newest first by id; last 20 gives "... order by r.id desc limit 20", and last 0 or less adds
    // no limit.
    QByteArray sql = QByteArray(RunColumns) + "order by r.id desc";
    if (last > 0) sql += " limit " + QByteArray::number(last);
    query(
        db_, sql.constData(), std::nullopt, [&](sqlite3_stmt* s) { out.append(runAt(s)); }, error_);
    return out;
}

bool RunJournalReader::run(std::int64_t id, Run& out) {
    bool found = false;
    // The id selects at most one row; out is left untouched and found stays false when there is
    // none.
    const QByteArray sql = QByteArray(RunColumns) + "where r.id = ?";
    query(
        db_, sql.constData(), id,
        [&](sqlite3_stmt* s) {
            out = runAt(s);
            found = true;
        },
        error_);
    return found;
}

QList<RunJournalReader::Facility> RunJournalReader::facilities(std::int64_t runId) {
    QList<Facility> out;
    query(
        db_,
        "select facility, name, range_start, range_end, lock_date, last_run_before, last_run_after, outcome "
        "from run_facility where run_id = ? order by id",
        runId,
        [&](sqlite3_stmt* s) {
            // The values follow Facility's field order.
            out.append({textAt(s, 0), textAt(s, 1), textAt(s, 2), textAt(s, 3), textAt(s, 4), textAt(s, 5),
                        textAt(s, 6), textAt(s, 7)});
        },
        error_);
    return out;
}

QList<RunJournalReader::Variable> RunJournalReader::variables(std::int64_t runId) {
    QList<Variable> out;
    query(
        db_,
        "select facility, varid, number, name, vartype, slots, written, unchanged, nulls, lock_date, "
        "approval, "
        "retries, failure from run_variable where run_id = ? order by rowid",
        runId,
        [&](sqlite3_stmt* s) {
            Variable v;
            v.facility = textAt(s, 0);
            v.id = numberAt(s, 1);
            v.number = numberAt(s, 2);
            v.name = textAt(s, 3);
            v.varType = textAt(s, 4);
            v.slotCount = numberAt(s, 5);
            v.written = numberAt(s, 6);
            v.unchanged = numberAt(s, 7);
            v.nulls = numberAt(s, 8);
            v.lockDate = numberAt(s, 9);
            v.approval = numberAt(s, 10);
            v.retries = numberAt(s, 11);
            v.failure = textAt(s, 12);
            out.append(v);
        },
        error_);
    return out;
}

QList<RunJournalReader::Span> RunJournalReader::spans(std::int64_t runId) {
    QList<Span> out;
    // The span table is looked for first, so a journal without it gives an empty list instead of
    // an error.
    bool kept = false;
    query(
        db_, "select 1 from sqlite_master where type = 'table' and name = 'run_slot_span'", std::nullopt,
        [&](sqlite3_stmt*) { kept = true; }, error_);
    if (!kept) return out;
    query(
        db_,
        "select facility, varid, outcome, first_slot, last_slot, slots from run_slot_span where run_id = ? "
        "order by facility, varid, first_slot",
        runId,
        [&](sqlite3_stmt* s) {
            out.append(
                {textAt(s, 0), numberAt(s, 1), textAt(s, 2), textAt(s, 3), textAt(s, 4), numberAt(s, 5)});
        },
        error_);
    return out;
}

QStringList RunJournalReader::lines(std::int64_t runId) {
    QStringList out;
    query(
        db_, "select lines from run_line where run_id = ? order by chunk", runId,
        [&](sqlite3_stmt* s) {
            // Chunks are read in chunk order and each is split on newlines; a trailing carriage
            // return is dropped, so CRLF and LF lines read alike.
            for (QString line : textAt(s, 0).split(QLatin1Char('\n'))) {
                if (line.endsWith(QLatin1Char('\r'))) line.chop(1);
                out.append(line);
            }
        },
        error_);
    return out;
}

bool RunJournalReader::hasTable(const char* name) {
    if (!db_) return false;
    bool found = false;
    sqlite3_stmt* stmt = nullptr;
    // SQLITE_STATIC requires name to outlive the statement; every caller passes a literal.
    if (sqlite3_prepare_v2(db_, "select 1 from sqlite_master where type = 'table' and name = ?", -1, &stmt,
                           nullptr) != SQLITE_OK ||
        sqlite3_bind_text(stmt, 1, name, -1, SQLITE_STATIC) != SQLITE_OK) {
        error_ = QString::fromUtf8(sqlite3_errmsg(db_));
    } else {
        const int rc = sqlite3_step(stmt);
        // Any row means the table exists; no row (SQLITE_DONE) means it does not, and is not an
        // error.
        found = rc == SQLITE_ROW;
        if (rc != SQLITE_ROW && rc != SQLITE_DONE) error_ = QString::fromUtf8(sqlite3_errmsg(db_));
    }
    sqlite3_finalize(stmt);
    return found;
}

QList<RunJournalReader::Run> RunJournalReader::realRuns(int last) {
    QList<Run> out;
    // Unlike runs, last always goes into the limit, so 0 returns no rows; "not like 'test%'"
    // leaves out the runs isTest reports as tests, test backfills included.
    const QByteArray sql = "select id, started, ended, mode, origin, outcome from run where mode not like "
                           "'test%' order by id desc limit " +
                           QByteArray::number(last);
    query(
        db_, sql.constData(), std::nullopt,
        [&](sqlite3_stmt* s) {
            Run r;
            r.id = numberAt(s, 0);
            r.started = textAt(s, 1);
            r.ended = textAt(s, 2);
            r.mode = textAt(s, 3);
            r.origin = textAt(s, 4);
            r.outcome = textAt(s, 5);
            out.append(r);
        },
        error_);
    return out;
}

QList<RunJournalReader::FacilityFreshness> RunJournalReader::facilityFreshness() {
    QList<FacilityFreshness> out;
    // The freshness and counter tables exist only once a run that writes them has used the file,
    // so their absence gives an empty list.
    if (!hasTable("freshness_facility")) return out;
    query(
        db_,
        "select facility, name, last_run, advanced, last_success, failures, last_outcome "
        "from freshness_facility order by facility",
        std::nullopt,
        [&](sqlite3_stmt* s) {
            // The values follow FacilityFreshness's field order.
            out.append({textAt(s, 0), textAt(s, 1), textAt(s, 2), textAt(s, 3), textAt(s, 4), numberAt(s, 5),
                        textAt(s, 6)});
        },
        error_);
    return out;
}

QList<RunJournalReader::VariableFreshness> RunJournalReader::variableFreshness() {
    QList<VariableFreshness> out;
    if (!hasTable("freshness_variable")) return out;
    query(
        db_,
        "select facility, varid, number, name, tag, slot_minutes, newest_slot, newest_reading, "
        "value_changed, "
        "checked from freshness_variable order by facility, number, varid",
        std::nullopt,
        [&](sqlite3_stmt* s) {
            // The values follow VariableFreshness's field order.
            out.append({textAt(s, 0), numberAt(s, 1), numberAt(s, 2), textAt(s, 3), textAt(s, 4),
                        numberAt(s, 5), textAt(s, 6), textAt(s, 7), textAt(s, 8), textAt(s, 9)});
        },
        error_);
    return out;
}

QList<RunJournalReader::Counter> RunJournalReader::counters() {
    QList<Counter> out;
    if (!hasTable("counter")) return out;
    query(
        db_, "select name, facility, value from counter order by name, facility", std::nullopt,
        [&](sqlite3_stmt* s) {
            // The values follow Counter's field order.
            out.append({textAt(s, 0), textAt(s, 1), numberAt(s, 2)});
        },
        error_);
    return out;
}
