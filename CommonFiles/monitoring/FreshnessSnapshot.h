#pragma once

#include "CommonFiles/import/RunJournalReader.h"

#include <QList>
#include <QString>

// What the run journal says about freshness, read in one go: the data that health verdicts,
// metrics and the status page are computed from. Reading it opens the journal file only, never the
// target or the source.
struct FreshnessSnapshot {
    QString path;
    QString error; // why the journal could not be read; "" when it could (or does not exist yet)
    QList<RunJournalReader::FacilityFreshness> facilities;
    QList<RunJournalReader::VariableFreshness> variables;
    QList<RunJournalReader::Counter> counters;
    QList<RunJournalReader::Run> realRuns; // the newest runs that were not tests, newest first
    QList<RunJournalReader::Run> lastRuns; // the newest runs of every kind with their totals

    // realRuns: how many to read for the failed runs in a row; lastRuns: how many for a page.
    static FreshnessSnapshot Load(const QString& journalPath, int realRuns = 50, int lastRuns = 0);
    std::int64_t counter(const QString& name, const QString& facility = QString()) const;
};
