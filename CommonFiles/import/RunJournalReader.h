#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>

struct sqlite3;

// Reads the run journal (RunJournal) for the operator's command and the Run History window.
// Dates come back as the journal keeps them ("yyyy-MM-dd HH:mm:ss", local time); an empty text is
// a date the journal does not have (a run with no end, a facility whose last run was not read).
class RunJournalReader {
public:
    struct Run {
        std::int64_t id = 0;
        QString started;
        QString ended; // "" while the run is open: still running, or killed ("unfinished")
        QString mode;
        QString origin;
        QString user;
        std::int64_t pid = 0;
        QString rangeStart; // the range asked for (a service run: from DEFAULT_LAST_RUN)
        QString rangeEnd;
        // The range imported: the earliest start of a facility's range (its last run, or its
        // lock date) to the latest end; "" when no facility was imported.
        QString importedStart;
        QString importedEnd;
        QString outcome; // "succeeded", "failed"; "" while open
        // Totals over the run's variables.
        std::int64_t facilities = 0;
        std::int64_t variables = 0;
        std::int64_t written = 0;   // values handed to the target (a test run: would have been)
        std::int64_t failures = 0;  // variables with a failure
        std::int64_t unchanged = 0; // of the written ones, those the target already held
        std::int64_t lockDate = 0;  // refused by a lock date
        std::int64_t approval = 0;  // refused by an approval level
        // "succeeded", "failed" or "unfinished".
        QString status() const;
        // A test run (also a test backfill): it wrote nothing, its counts are what it would have.
        bool isTest() const;
    };
    struct Facility {
        QString facility;
        QString name;
        QString rangeStart;
        QString rangeEnd;
        QString lockDate;
        QString lastRunBefore;
        QString lastRunAfter;
        QString outcome; // "done", "lock date", "stopped"; "" when the run ended inside it
    };
    struct Variable {
        QString facility;
        std::int64_t id = 0;
        std::int64_t number = 0;
        QString name;
        QString varType;
        std::int64_t slotCount = 0;
        std::int64_t written = 0;
        std::int64_t unchanged = 0;
        std::int64_t nulls = 0;
        std::int64_t lockDate = 0;
        std::int64_t approval = 0;
        std::int64_t retries = 0;
        QString failure;
    };

    // The freshness the journal keeps (JournalFreshness); dates as above.
    struct FacilityFreshness {
        QString facility;
        QString name;
        QString lastRun;           // its last-run date as last recorded
        QString advanced;          // when a run last moved the last-run date on
        QString lastSuccess;       // when a run last imported it completely
        std::int64_t failures = 0; // runs in a row that did not
        QString lastOutcome;
    };
    struct VariableFreshness {
        QString facility;
        std::int64_t id = 0;
        std::int64_t number = 0;
        QString name;
        QString tag; // its source signal
        std::int64_t slotMinutes = 0;
        QString newestSlot;    // the newest slot written
        QString newestReading; // the newest source reading seen
        QString valueChanged;  // the reading at which its value last changed
        QString checked;       // when a run last read its source
    };
    struct Counter {
        QString
            name; // "written", "unchanged", "null", "lock_date", "approval"; "runs_succeeded", "runs_failed"
        QString facility; // "" for the run counters
        std::int64_t value = 0;
    };

    // Slots in a row with one outcome ("null", "lock date", "approval"): RunJournal::SlotSpan.
    struct Span {
        QString facility;
        std::int64_t id = 0; // the variable
        QString outcome;
        QString first; // the first slot's stamp
        QString last;
        std::int64_t count = 0; // slots in the span
    };

    // Opens the file for reading; a missing file is an empty journal, not an error.
    explicit RunJournalReader(const QString& path);
    ~RunJournalReader();
    RunJournalReader(const RunJournalReader&) = delete;
    RunJournalReader& operator=(const RunJournalReader&) = delete;

    // Why the journal could not be read; "" when it could (or does not exist yet).
    QString error() const { return error_; }

    // The newest runs first; last 0: all.
    QList<Run> runs(int last = 0);
    // false when there is no such run.
    bool run(std::int64_t id, Run& out);
    QList<Facility> facilities(std::int64_t runId);
    QList<Variable> variables(std::int64_t runId);
    // The run's null and refused slots, by facility and variable, each variable's oldest first. A
    // journal written before the spans were kept has none.
    QList<Span> spans(std::int64_t runId);
    // The run's log lines, "hh:mm:ss : text", in the order written.
    QStringList lines(std::int64_t runId);
    // The newest runs that were not tests, newest first, without their totals (a cheap query).
    QList<Run> realRuns(int last);
    // Empty in a journal that no run of this version has written yet.
    QList<FacilityFreshness> facilityFreshness();
    QList<VariableFreshness> variableFreshness();
    QList<Counter> counters();

private:
    bool hasTable(const char* name);

    sqlite3* db_ = nullptr;
    QString error_;
};
