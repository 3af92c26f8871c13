#pragma once

#include "CommonFiles/charts/ChartModel.h"
#include "CommonFiles/import/WritePlan.h"

#include <QString>

#include <cstdint>
#include <optional>

// The chart of one variable of a write plan: what the target holds and what a real import would
// write over the range, the slots it would change highlighted, the ones the lock date or an
// approval refuses marked, the slots without a value along the bottom. Every point carries its
// plan entry, so that a window can select the same slot in its list and in the chart.
class WritePlanChart {
public:
    enum Tag { Stored = 1, New, Changed, LockDate, Approval, Null, Selected };

    // variable: an index into plan.variables().
    static ChartModel Build(const WritePlan& plan, std::int32_t variable,
                            std::optional<std::int32_t> selectedEntry = std::nullopt);
    // The series that marks one entry (empty when there is none), to move a selection without
    // drawing the rest again.
    static ChartSeries Selection(const WritePlan& plan, std::optional<std::int32_t> entry);
    // The first variable with slots (0 when none has any).
    static std::int32_t FirstVariableWithSlots(const WritePlan& plan);
    static QString Tip(const WritePlan& plan, const ChartSeries& series, const ChartPoint& point);
};
