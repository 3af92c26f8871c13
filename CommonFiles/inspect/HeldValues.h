#pragma once

#include <QString>

#include <cstdint>
#include <vector>

// What the target holds now for one variable, slot by slot over a range: the slots cut by the
// import's own slot manager and stamped as the import stamps them, each read with the seek the
// facility writer makes before it writes. The Run History's chart of a run's variable shows it.
// Nothing is written.
class HeldValues {
public:
    // A range of more slots than this is read from its end: the newest slots are the ones an
    // operator asks about after a run.
    static constexpr std::int32_t MaxSlots = 21600;

    struct Slot {
        double stamp = 0;
        bool found = false;
        double value = 0;
        QString text;
        std::int32_t status = 0;
    };
    struct Result {
        QString error; // why nothing could be read; "" when it was
        QString name;
        QString units;
        QString varType;
        bool textFamily = false;
        std::int32_t slotsInRange = 0; // more than values.size() when the range was cut
        std::vector<Slot> values;      // oldest first
    };

    static Result Read(const QString& facility, std::int32_t varId, double from, double to);
};
