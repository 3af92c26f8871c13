#pragma once

#include "CommonFiles/charts/ChartModel.h"
#include "CommonFiles/explain/SlotExplanation.h"

#include <QString>

// The chart of a slot's explanation: the window's readings, coloured by what the range limits, the
// filter and the dead band did to each, the limits and the dead band as lines, the slot's start and
// end, the statistic's result (and, for TOTAL, DIFF and INVENTORY, its running value) and the value
// the target holds. Built from the SlotExplanation whose text sits beside it, and nothing else.
class ExplainChart {
public:
    // The series' tags (ChartSeries::tag).
    enum Tag {
        Curve = 1,
        Used,
        UsedDropCounted,
        UsedDropWithinDeadBand,
        BelowLowLimit,
        AboveHighLimit,
        NoFilterValue,
        FilterRejected,
        NotNumeric,
        LowLimit,
        HighLimit,
        DeadBand,
        Threshold,
        SlotStart,
        SlotEnd,
        Running,
        Result,
        Stored,
    };

    static ChartModel Build(const SlotExplanation& x);
    // The series a reading's point is in.
    static Tag FateTag(const SlotExplanation::Reading& reading);
    // The legend's text of a series.
    static QString Name(Tag tag, const SlotExplanation& x);
    // What hovering a point shows: its time, value and fate.
    static QString Tip(const SlotExplanation& x, const ChartSeries& series, const ChartPoint& point);
    // The statistic's result and the stored value are drawn on the readings' axis when they are
    // levels of the signal (an average, a minimum, ...), on an axis of their own otherwise.
    static bool ResultOnReadingAxis(const SlotExplanation& x);
};
