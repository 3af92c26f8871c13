#pragma once

#include "CommonFiles/explain/SlotExplanation.h"

#include <QString>

#include <cstdint>

// Tells the story of one slot (SlotExplanation) from the code paths an import runs: the
// collector and the variable's row read as the import reads them, the slot cut by the import's
// slot manager, the readings fed through the source reader and the statistic with an observer
// watching, the value put in its stored form by the import's rule, the stored row read with the
// writer's seek, and the writer asked in test mode what it would do. Nothing is written.
//
// Needs the program started (configuration, log), as every k48213ctl command does.
class SlotExplainer {
public:
    // facilityId: the facility's file name (any case); varId: the variable's id in the facility;
    // date: any instant inside the slot, or its stamp.
    SlotExplanation Explain(const QString& facilityId, std::int32_t varId, double date);

    // "FACILITY~ID" as k48213ctl import --vars and show-written name a variable: the id follows
    // the last '~' (a facility's name may hold one). False when it is no such pair.
    static bool ParseVariable(const QString& spec, QString& facilityId, std::int32_t& varId);
    // The stamp of the last slot of a type that ended by rangeEnd: the slot an operator asks
    // about first after a run over a range ending there.
    static double LastSlotBefore(const QString& varType, double rangeEnd);
};
