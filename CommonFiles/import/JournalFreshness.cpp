/*
 * Keeps per-facility and per-variable freshness rows, plus counters that only grow, in the run
 * journal's SQLite database, updated from inside the journal's transactions. RecordVariable reads
 * the variable's stored row and merges in the run's newest slot, its readings and its check time.
 * It then replaces the row and adds the variable's slot counts to the counters. RecordFacility
 * does the same for a facility's last-run date, its last success and its failure streak.
 * RecordRunEnd marks a failed run against the facilities it did not end and counts the run. Each
 * call returns false at the first failed statement and rolls nothing back itself.
 */
#include "CommonFiles/import/JournalFreshness.h"

#include "CommonFiles/import/JournalStatement.h"

#include <sqlite3.h>

#include <algorithm>

namespace {

// Dates are text written by JournalStatement::DateText, so comparing them as text compares times.
// The primary keys make each facility, and each facility and variable pair, a single row, which
// the insert-or-replace statements rely on.
const char* const FreshnessSchema = R"(
create table if not exists freshness_facility (
  facility text primary key,
  name text not null,
  last_run text,
  advanced text,
  last_success text,
  failures integer not null default 0,
  last_outcome text,
  run_id integer
);
create table if not exists freshness_variable (
  facility text not null,
  varid integer not null,
  number integer not null,
  name text not null,
  tag text not null,
  slot_minutes integer not null,
  newest_slot text,
  newest_reading text,
  newest_value real,
  value_changed text,
  checked text,
  primary key (facility, varid)
);
create table if not exists counter (
  name text not null,
  facility text not null,
  value integer not null,
  primary key (name, facility)
);
)";

// Returns the later of two optional times, ignoring a missing one; the result is none only when
// both are missing.
std::optional<double> later(std::optional<double> a, std::optional<double> b) {
    if (!a) return b;
    if (!b) return a;
    return std::max(*a, *b);
}

// The variable's row as the journal holds it before this run.
struct StoredVariable {
    bool exists = false;
    std::optional<double> newestSlot;
    std::optional<double> newestReading;
    std::optional<double> newestValue;
    std::optional<double> valueChanged;
    std::optional<double> checked;
};

// A missing row leaves out.exists false and every field empty; the result is false only when the
// query itself failed.
bool loadVariable(sqlite3* db, const RunJournal::Variable& v, StoredVariable& out) {
    JournalStatement q(db, "select newest_slot, newest_reading, newest_value, value_changed, checked "
                           "from freshness_variable where facility = ? and varid = ?");
    q.bind(1, v.facility).bind(2, std::int64_t(v.id));
    if (q.step()) {
        out.exists = true;
        out.newestSlot = q.date(0);
        out.newestReading = q.date(1);
        out.newestValue = q.real(2);
        out.valueChanged = q.date(3);
        out.checked = q.date(4);
    }
    return q.ok();
}

// A null reading is stored as SQL NULL rather than as its number.
std::optional<double> storedNumber(const ReadingWatch::Value& value) {
    return value.null ? std::nullopt : std::optional<double>(value.number);
}

// What the run's readings add to the stored ones: a newer newest reading, and the time the value
// last changed (the first reading of the run changes it when it differs from the stored newest).
void mergeReadings(StoredVariable& s, const ReadingWatch& seen) {
    if (!seen.any()) return;
    // If the run's newest reading is not newer than the stored one, nothing changes, so rerunning
    // an older range cannot move the newest reading or value back.
    if (s.newestReading && seen.newest().time <= *s.newestReading) return;
    std::optional<double> changed = seen.changedAt();
    // Example: the stored newest reading is 10:00 with value 5, and the run's first reading is
    // 10:15 with value 6; the value counts as changed at 10:15 at the latest. With value 5 at
    // 10:15, only seen.changedAt() applies.
    const bool continues = s.newestReading && seen.first().time > *s.newestReading;
    if (!s.newestReading || (continues && s.newestValue != storedNumber(seen.first().value)))
        changed = later(changed, seen.first().time);
    // valueChanged only ever moves forward.
    s.valueChanged = later(s.valueChanged, changed);
    s.newestReading = seen.newest().time;
    s.newestValue = storedNumber(seen.newest().value);
}

} // namespace

const char* JournalFreshness::Schema() {
    return FreshnessSchema;
}

bool JournalFreshness::AddCounter(sqlite3* db, const char* name, const QString& facility,
                                  std::int64_t delta) {
    // A zero delta writes nothing, so an outcome that never happened gets no counter row.
    if (delta == 0) return true;
    // The upsert creates the counter with the delta or adds the delta to it; RecordRunEnd passes
    // an empty facility for run-wide counters.
    return JournalStatement(db, "insert into counter(name, facility, value) values(?, ?, ?) "
                                "on conflict(name, facility) do update set value = value + excluded.value")
        .bind(1, QString::fromLatin1(name))
        .bind(2, facility)
        .bind(3, delta)
        .run();
}

bool JournalFreshness::AddSlotCounters(sqlite3* db, const RunJournal::Variable& v) {
    const struct {
        const char* name;
        std::int32_t count;
    } counts[] = {{"written", v.written},
                  {"unchanged", v.unchanged},
                  {"null", v.nulls},
                  {"lock_date", v.lockDate},
                  {"approval", v.approval}};
    // Stops at the first failed counter and leaves the rollback to the enclosing transaction.
    for (const auto& c : counts)
        if (!AddCounter(db, c.name, v.facility, c.count)) return false;
    return true;
}

bool JournalFreshness::RecordVariable(sqlite3* db, std::int64_t runId, const RunJournal::Variable& v,
                                      double now) {
    (void)runId;
    StoredVariable s;
    if (!loadVariable(db, v, s)) return false;
    // The newest slot only advances; a run over an older range keeps the later stored slot.
    s.newestSlot = later(s.newestSlot, v.newestSlot);
    mergeReadings(s, v.readings);
    // checked becomes now only when the run read the source over the whole range; otherwise the
    // stored time stays.
    if (v.sourceChecked) s.checked = now;
    // Insert or replace rewrites the whole row, so every column is bound from the merged values,
    // not just the ones that changed.
    return JournalStatement(
               db, "insert or replace into freshness_variable(facility, varid, number, name, tag, "
                   "slot_minutes, newest_slot, newest_reading, newest_value, value_changed, checked) "
                   "values(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")
               .bind(1, v.facility)
               .bind(2, std::int64_t(v.id))
               .bind(3, std::int64_t(v.number))
               .bind(4, v.name)
               .bind(5, v.sourceTag)
               .bind(6, std::int64_t(v.slotMinutes))
               .bindDate(7, s.newestSlot)
               .bindDate(8, s.newestReading)
               .bindReal(9, s.newestValue)
               .bindDate(10, s.valueChanged)
               .bindDate(11, s.checked)
               .run() &&
           AddSlotCounters(db, v);
}

bool JournalFreshness::RecordFacility(sqlite3* db, std::int64_t runId, const FacilityEnd& f, double now) {
    JournalStatement q(db, "select last_run, advanced, last_success, failures from freshness_facility "
                           "where facility = ?");
    q.bind(1, f.facility);
    const bool exists = q.step();
    if (!q.ok()) return false;
    std::optional<double> lastRun = exists ? q.date(0) : std::nullopt;
    // A facility seen for the first time counts as advanced now, even without a last-run date.
    std::optional<double> advanced = exists ? q.date(1) : std::optional<double>(now);
    std::optional<double> lastSuccess = exists ? q.date(2) : std::nullopt;
    std::int64_t failures = exists ? q.number(3) : 0;
    // The last-run date only moves forward, and advanced records the moment it did.
    if (f.lastRunAfter && (!lastRun || *f.lastRunAfter > *lastRun)) {
        lastRun = f.lastRunAfter;
        advanced = now;
    }
    // "done" resets the failure streak and "lock date" leaves it as it was; any other outcome adds
    // one. Example: a streak of 2 followed by "done" gives 0.
    if (f.outcome == QLatin1String("done")) {
        lastSuccess = now;
        failures = 0;
    } else if (f.outcome != QLatin1String("lock date")) {
        ++failures;
    }
    return JournalStatement(db,
                            "insert or replace into freshness_facility(facility, name, last_run, advanced, "
                            "last_success, failures, last_outcome, run_id) values(?, ?, ?, ?, ?, ?, ?, ?)")
        .bind(1, f.facility)
        .bind(2, f.name)
        .bindDate(3, lastRun)
        .bindDate(4, advanced)
        .bindDate(5, lastSuccess)
        .bind(6, failures)
        .bind(7, f.outcome)
        .bind(8, runId)
        .run();
}

bool JournalFreshness::RecordRunEnd(sqlite3* db, std::int64_t runId, bool succeeded) {
    // For a failed run, each facility whose row this run did not write (run_id differs or is null)
    // gets one more failure and the outcome 'failed'. Facilities this run ended keep what
    // RecordFacility wrote.
    if (!succeeded &&
        !JournalStatement(db,
                          "update freshness_facility set failures = failures + 1, last_outcome = 'failed', "
                          "run_id = ? where coalesce(run_id, 0) <> ?")
             .bind(1, runId)
             .bind(2, runId)
             .run())
        return false;
    // Run counters are kept under an empty facility.
    return AddCounter(db, succeeded ? "runs_succeeded" : "runs_failed", QString(), 1);
}
