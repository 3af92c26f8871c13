#pragma once

#include "CommonFiles/settings/SettingsMessage.h"

#include <QList>
#include <QString>

class QTXConfiguration;

// The source cache switches and set points as the "Advanced Configuration : Source Input Cache"
// dialog edits them. A switch counts as on only when its stored text is exactly "TRUE", so a
// switch stored in another letter case loads as off and the next apply writes "FALSE".
class SourceCacheSettings {
public:
    static constexpr const char* ValidationTitle = "Validation failed";

    struct Bounds {
        int lowest;
        int highest;
    };
    static constexpr Bounds DataPointsBounds{1, 1296000};
    static constexpr Bounds DaysBounds{1, 300};
    static constexpr Bounds BytesBounds{1, 10368000};

    bool enabled = false;
    bool limitByDataPoints = false;
    bool limitByDays = false;
    bool limitByBytes = false;
    QString dataPoints;
    QString days;
    QString bytes;

    struct Result {
        bool applied = true; // false: a set point beyond 32 bits (or an undefined key) ended the apply
        QList<SettingsMessage> messages;
    };

    // False when a key is not defined.
    bool Load(const QTXConfiguration& config);

    // Stores the switches, then the set points in the order datapoints, bytes, days. A set point
    // that is no number keeps its stored value (shown again, with a warning); a number is taken
    // as a 32-bit integer (halves to even) and held within its bounds. Afterwards `enabled`
    // shows the stored switch.
    Result Apply(QTXConfiguration& config);
};
