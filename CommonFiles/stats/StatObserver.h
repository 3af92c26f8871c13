#pragma once

#include "CommonFiles/foundation/Variant.h"
#include "CommonFiles/stats/SourceReading.h"

#include <QString>

#include <cstdint>

// Watches CommonTypeArrayStat decide: what became of each reading of a slot and what the
// statistic was computed from. The import sets none and pays one pointer test per reading; the
// explanation of a stored value sets one, so it answers from the same passes the import runs.
class StatObserver {
public:
    // What the filters did to one reading, in the order the passes test them.
    enum class Fate {
        Used,           // folded into the statistic
        BelowLowLimit,  // under the low range limit
        AboveHighLimit, // over the high range limit
        NoFilterValue,  // the filter signal had no numeric value at this instant
        FilterRejected, // the filter condition (operator and value) did not hold
        NotNumeric,     // empty or not a number
    };
    // How the dead band judged a used reading: only a drop from the previous used reading counts
    // into INVENTORY, and only when it is larger than the dead band.
    enum class DeadBandEffect { NoDrop, DropCounted, DropWithinDeadBand };

    // What the numeric statistic was computed from.
    struct Totals {
        std::int32_t count = 0;
        double sum = 0.0;
        double first = 0.0;
        double last = 0.0;
        double minimum = 0.0;
        double maximum = 0.0;
        double inventory = 0.0;
        double above = 0.0;
        double below = 0.0;
        double equal = 0.0;
        double threshold = 0.0; // the argument of a TIME statistic
    };

    virtual ~StatObserver() = default;
    // running: the totals with this reading folded in (for a used one; as they were otherwise), so
    // that a running TOTAL, DIFF or INVENTORY can be followed reading by reading.
    virtual void onReading(const SourceReading& reading, Fate fate, DeadBandEffect deadBand,
                           const Totals& running) = 0;
    // The statistic's name as computed (TIMEGT(5) becomes TIMEGT) and its result (null: none).
    virtual void onResult(const QString& statistic, const Totals& totals, const Variant& result) = 0;
    // The statistic raised instead (a roll-over DIFF whose first value is not positive).
    virtual void onFailure(const QString& statistic, const QString& reason) = 0;
};
