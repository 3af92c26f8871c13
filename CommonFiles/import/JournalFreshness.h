#pragma once

#include "CommonFiles/import/RunJournal.h"

#include <QString>

#include <cstdint>
#include <optional>

struct sqlite3;

// The freshness the run journal keeps beside its runs, brought up to date by every run that is
// not a test: per facility, its last-run date and when a run last moved it on, its last complete
// import and the runs in a row that did not finish it; per variable, the newest slot written, the
// newest source reading seen, when its value last changed and when a run last read it; and
// counters that only grow (slots by outcome, runs by outcome), which outlive the runs that the
// retention removes. Health checks, metrics and the status page read these tables instead of the
// target or the source.
//
// Each call is one part of a journal transaction; false when a statement failed.
class JournalFreshness {
public:
    static const char* Schema();

    static bool RecordVariable(sqlite3* db, std::int64_t runId, const RunJournal::Variable& v, double now);
    struct FacilityEnd {
        QString facility;
        QString name;
        std::optional<double> lastRunAfter;
        QString outcome; // as RunJournal::EndFacility
    };
    static bool RecordFacility(sqlite3* db, std::int64_t runId, const FacilityEnd& f, double now);
    // A failed run counts once against every facility it did not end itself.
    static bool RecordRunEnd(sqlite3* db, std::int64_t runId, bool succeeded);

private:
    static bool AddCounter(sqlite3* db, const char* name, const QString& facility, std::int64_t delta);
    static bool AddSlotCounters(sqlite3* db, const RunJournal::Variable& v);
};
