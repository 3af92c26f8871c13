#pragma once

#include "CommonFiles/foundation/Variant.h"
#include "CommonFiles/import/SlotOutcome.h"
#include "CommonFiles/stats/StatObserver.h"

#include <QList>
#include <QPair>
#include <QString>

#include <cstdint>
#include <optional>

// The story of one slot of one variable, as SlotExplainer tells it: the variable's settings as the
// import reads them, the slot, every source reading of its window with what the filters did to
// it, the statistic, the stored form of the value, what the target holds and what an import
// would do now. Plain data: the command line and the window render it (ExplainFormat).
struct SlotExplanation {
    // Why there is no explanation; None when there is one.
    enum class Error {
        None,
        BadVariable,
        UnknownFacility,
        UnknownVariable,
        NoSlot,
        TargetUnreachable,
        SourceUnreachable
    };
    Error error = Error::None;
    QString errorText;

    // The variable.
    QString facility; // file name, upper case
    QString facilityName;
    std::int32_t varId = 0;
    std::int32_t variableNumber = 0;
    QString name;
    QString units;
    QString varType;
    // Every setting the import reads from the variable's row, in the row's order: name, value.
    QList<QPair<QString, QString>> settings;
    QString statistic;

    // The slot.
    double requested = 0.0;   // the date asked for
    double windowStart = 0.0; // readings at or after
    double windowEnd = 0.0;   // readings before
    double stamp = 0.0;       // the value's stamp as the import hands it to the writer
    double storedStamp = 0.0; // the stamp of the target row (midnight for the daily table)
    QString table;            // DATATBL, DATADD4, DATADDH, ...
    double lockDate = 0.0;

    // The limits the readings pass, as numbers (none: not set, or not a number).
    std::optional<double> lowLimit;
    std::optional<double> highLimit;
    std::optional<double> deadBand;  // set only for INVENTORY, the one statistic it changes
    std::optional<double> threshold; // the argument of a TIME statistic

    // The readings of the window, oldest first.
    struct Reading {
        double time = 0.0;
        QString value;       // as the source delivered it ("" for a null)
        QString filterValue; // the filter signal at that instant ("" for none)
        QString fate;        // what the filters and the statistic did to it
        bool used = false;
        // The fate as the statistic's passes decided it (fate is its text); the dead band's
        // verdict only for INVENTORY.
        StatObserver::Fate kind = StatObserver::Fate::Used;
        StatObserver::DeadBandEffect deadBandEffect = StatObserver::DeadBandEffect::NoDrop;
        std::optional<double> number;  // the value, when it is a number
        std::optional<double> running; // a used reading: the running TOTAL, DIFF or INVENTORY
    };
    QList<Reading> readings;
    bool filtered = false; // a filter signal is set

    // The statistic.
    bool statisticComputed = false; // the statistic's pass ran (readings or not)
    std::int32_t usedCount = 0;
    QList<QPair<QString, double>> inputs; // the totals the statistic read
    QString statisticResult;              // "" for null
    QString statisticFailure;             // why it raised, if it did
    bool textVariable = false;

    // The value as stored.
    bool hasValue = false;
    bool storable = false;
    double unscaled = 0.0;
    double scaleFactor = 1.0;
    double scaled = 0.0;
    std::int32_t decimalPlaces = 0;
    double valueNumber = 0.0; // as written
    QString valueText;        // as written

    // The target's row for the slot, read with the seek the writer uses.
    bool stored = false;
    double storedValue = 0.0;
    QString storedText;
    std::int32_t storedStatus = 0;
    QString storedAuditUser;
    double storedAuditTime = 0.0;
    std::int32_t approvalLevel = 0;

    // What an import of this slot would do now, as the writer (or, for a slot without a value, the
    // import) decides it. notRead: the import reads nothing for this variable (validation, no
    // source tag), so no slot of it is decided.
    bool notRead = false;
    SlotOutcome outcome = SlotOutcome::NullAt(0);
    QString outcomeText;

    // "new", "changed", "unchanged", "blocked by lock date", "blocked by approval", "null", "not read".
    QString OutcomeName() const;
    // The statistic adds up as it goes (TOTAL, DIFF, INVENTORY): its readings carry a running value.
    bool Accumulates() const;
};
