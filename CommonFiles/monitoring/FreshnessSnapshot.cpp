/*
 * Load takes every section from one reader and keeps the reader's error after all the reads;
 * lastRuns is read only for a positive count. counter searches linearly and gives 0 when no name
 * and facility pair matches.
 */
#include "CommonFiles/monitoring/FreshnessSnapshot.h"

FreshnessSnapshot FreshnessSnapshot::Load(const QString& journalPath, int realRuns, int lastRuns) {
    FreshnessSnapshot s;
    s.path = journalPath;
    RunJournalReader reader(journalPath);
    s.facilities = reader.facilityFreshness();
    s.variables = reader.variableFreshness();
    s.counters = reader.counters();
    s.realRuns = reader.realRuns(realRuns);
    if (lastRuns > 0) s.lastRuns = reader.runs(lastRuns);
    s.error = reader.error();
    return s;
}

std::int64_t FreshnessSnapshot::counter(const QString& name, const QString& facility) const {
    for (const RunJournalReader::Counter& c : counters)
        if (c.name == name && c.facility == facility) return c.value;
    return 0;
}
