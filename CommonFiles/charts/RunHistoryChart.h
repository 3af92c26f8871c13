#pragma once

#include "CommonFiles/charts/ChartModel.h"
#include "CommonFiles/import/RunJournalReader.h"
#include "CommonFiles/inspect/HeldValues.h"

#include <QList>
#include <QString>

#include <cstdint>

// The Run History's charts: a bar per run of the rows it wrote (a test run: would have written),
// found unchanged and had refused, and, for one variable of a run, the values the target holds now
// over the run's range with the slots the run left without a value or had refused marked.
class RunHistoryChart {
public:
    enum Tag { Written = 1, Unchanged, Refused, Held, NullSlot, LockDate, Approval };

    // The newest `last` runs of `runs` (newest first, as the journal lists them), oldest at the
    // left. A bar's points carry the run's index in `runs`.
    static ChartModel Runs(const QList<RunJournalReader::Run>& runs, int last = 20);
    // from, to: the run's range for the variable's facility.
    static ChartModel Values(const QString& facility, std::int64_t id, const HeldValues::Result& held,
                             const QList<RunJournalReader::Span>& spans, double from, double to);
    static QString RunTip(const QList<RunJournalReader::Run>& runs, const ChartPoint& point);
    static QString ValueTip(const HeldValues::Result& held, const ChartSeries& series,
                            const ChartPoint& point);
};
