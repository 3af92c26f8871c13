#pragma once

#include "CommonFiles/foundation/LogSink.h"
#include "CommonFiles/import/SlotOutcome.h"
#include "CommonFiles/stats/ReadingWatch.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

// The run journal: one row per import (service, window or command line; real, test or backfill)
// in an SQLite file of the application folder, with a row per facility, a row per variable and
// the run's level-0 and level-1 log lines, so that "did last night's imports run, and what did
// they do?" has an answer without a log at verbosity 9.
//
// The journal never stands in the import's way. Every failure (a read-only or full file, a file
// that is not a database, a lock held too long by another process) ends the journal's part of the
// run: one level-0 line says so, and the import goes on without it. Writes are batched: one
// transaction per variable (its counts and its lines together), never one per slot. The file is
// in WAL mode and every change is a transaction, so a killed import leaves its run open (no end:
// "unfinished") and the file whole.
//
// The journal follows the text log as a sink: it keeps the lines the log writes at level 0 or 1
// while its run is open, with the log file's time stamp. Keeping them here rather than finding
// them again in the log files later is what makes them reliable: a run may cross midnight (two
// files), the service and the windows write different files, and a run's lines cannot be told
// from the next run's by their time alone.
class RunJournal : public LogSink {
public:
    // What the run is, as the operator asks about it.
    struct Run {
        QString mode;   // "real", "test", "backfill" or "test backfill"
        QString origin; // "service", "window" or "command line"
        QString user;   // the operating-system account that ran it
        double rangeStart = 0;
        double rangeEnd = 0;
    };

    // Slots in a row with the same outcome, none of another between them: where a variable had no
    // value, or where the lock date or an approval refused it (the Run History's chart marks them).
    struct SlotSpan {
        SlotOutcome::Kind kind = SlotOutcome::Kind::Null; // Null, LockDate or Approval
        double first = 0;                                 // the first slot's stamp in the target
        double last = 0;                                  // the last slot's stamp
        std::int32_t count = 0;                           // slots in the span
    };
    // The spans of slots of one kind, from their stamps in any order: stamps slotMinutes apart
    // belong to one span.
    static std::vector<SlotSpan> Spans(SlotOutcome::Kind kind, std::vector<double> stamps,
                                       double slotMinutes);

    // The counts of one variable, taken from the import's and the writer's own counters.
    struct Variable {
        QString facility;
        std::int32_t id = 0;
        std::int32_t number = 0;
        QString name;
        QString varType;
        std::int32_t slotCount = 0;  // slots walked
        std::int32_t written = 0;    // values written (logically: test mode counts them too)
        std::int32_t unchanged = 0;  // of the written ones, those the target already held
        std::int32_t nulls = 0;      // slots without a value, so not written
        std::int32_t lockDate = 0;   // refused by the facility's lock date
        std::int32_t approval = 0;   // refused by the approval level of the stored row
        std::int32_t retries = 0;    // lost source or target connections while on the variable
        QString failure;             // why the variable was not finished; "" when it was
        std::vector<SlotSpan> spans; // its null and refused slots, oldest first
        // Its freshness (a test run's is not kept): the newest slot it wrote, whether the run read
        // its source to the end, and what the source reader saw of its signal's readings.
        std::optional<double> newestSlot;
        QString sourceTag;            // the signal read
        std::int32_t slotMinutes = 0; // its slots' length: how far behind the clock its readings may lag
        bool sourceChecked = false;
        ReadingWatch readings;
    };

    // The journal of the application folder: journal.sqlite beside the configuration file.
    static QString DefaultPath();
    static constexpr const char* FileName = "journal.sqlite";

    explicit RunJournal(QString path = DefaultPath());
    ~RunJournal() override;
    RunJournal(const RunJournal&) = delete;
    RunJournal& operator=(const RunJournal&) = delete;

    // The most pages the file may grow to (0: no limit); a full journal is one that cannot be
    // written. Set before BeginRun.
    void setPageLimit(std::int32_t pages) { pageLimit_ = pages; }

    // Opens (or creates) the file, removes the runs that started more than keepDays days ago, and
    // opens this run's row. From here the log's lines are kept until EndRun.
    void BeginRun(const Run& run, int keepDays);
    void BeginFacility(const QString& facility, const QString& name, double rangeStart, double rangeEnd,
                       std::optional<double> lastRunBefore, double lockDate);
    // outcome: "done", "incomplete" (the settings of some of its variables could not be read, so
    // its last run was kept), "lock date" (skipped: the range violates it) or "stopped".
    void EndFacility(const QString& facility, std::optional<double> lastRunAfter, const QString& outcome);
    void RecordVariable(const Variable& variable);
    // outcome: "succeeded" or "failed". Closes the run's row; nothing is kept after it.
    void EndRun(const QString& outcome);
    // A run that failed before it could import (the target or the collector could not be read):
    // a failed run of its own, with why as its one line, so that the freshness counts it.
    void RecordUnstartedRun(const Run& run, int keepDays, const QString& reason);

    // The run's id in the file; 0 before BeginRun or when the journal could not be written.
    std::int64_t runId() const { return runId_; }
    // The journal gave up for this run (it said why in the log).
    bool broken() const { return broken_; }
    QString path() const { return path_; }

    void logLine(int level, const QString& text) override;

private:
    bool open();
    void close();
    bool exec(const char* sql);
    // Runs body inside one transaction; on any failure the journal gives up for the run.
    template <typename Body> void inTransaction(Body body);
    bool flushLines();
    bool recordSpans(const Variable& variable);
    void fail(const QString& what);

    QString path_;
    std::int32_t pageLimit_ = 0;
    sqlite3* db_ = nullptr;
    std::int64_t runId_ = 0;
    std::int64_t facilityRow_ = 0;
    QString facilityName_;
    bool testRun_ = false; // a test run keeps no freshness
    bool broken_ = false;
    bool listening_ = false;
    bool failing_ = false; // the failure line is being written: it is not one of the run's lines
    QString lines_;        // the run's lines since the last write, "hh:mm:ss : text" each
    std::int32_t lineChunk_ = 0;
    std::int64_t stampSecond_ = -1; // the clock's second the stamp below was read in
    double stampTime_ = 0;
};
