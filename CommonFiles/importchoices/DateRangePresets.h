#pragma once

#include "CommonFiles/foundation/ServerClock.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QTimeZone>

#include <cstdint>

// The date ranges an operator picks before an interactive import. Dates are local OLE day counts
// (OleDate), as the import keeps them.

// The truncation units, in days.
namespace TruncateUnit {
constexpr double Day = 1.0;
constexpr double Hour = 1.0 / 24.0;
constexpr double Minute = 1.0 / 1440.0;
} // namespace TruncateUnit

// The date at the start of its day, hour or minute; any other unit counts as a day.
double TruncateDate(double date, double unit);

// The preset names the date dialogs offer, in their order.
const QStringList& PresetRangeNames();

struct PresetRange {
    bool found = false;
    double start = 0;
    double end = 0;
};

// The range of a preset (any letter case) seen from the reference time `now`. Days, months and
// years are calendar ones, so a range that crosses a daylight-saving change still starts and ends
// at midnight; "LAST HOUR" is the hour of real time before the current hour began, which on the
// day the clocks go forward starts two wall-clock hours back. `zone` is the zone `now` reads in.
PresetRange ComputePresetRange(const QString& preset, double now,
                               const QTimeZone& zone = QTimeZone::systemTimeZone());

// The zones the UTC dialog reads its pickers in, by their place in its list.
enum class PickerZone { Utc = 0, Collector = 1, Interface = 2 };

// A picker value read in `zone` as UTC: unchanged for UTC, minus the collector's offset (minutes
// east of UTC) for the collector, and from this machine's local time with the bias in effect at
// that date for the interface.
double PickerValueToUtc(double value, PickerZone zone, double collectorOffsetMinutes);

// The reference time of the UTC dialog's presets: the target server's clock read in `zone`.
double ServerNowInZone(PickerZone zone, double serverNow, double collectorOffsetMinutes,
                       double interfaceOffsetMinutes);

// A date as the date pickers hold it: its wall-clock reading, whole seconds, free of any zone's
// gaps (a picker read in the collector's zone may show an hour this machine skips).
QDateTime PickerDateTime(double date);
double PickerValue(const QDateTime& shown);

// The collector zone's name from the target's QTXTIMEZONE, trimmed; empty when there is none or
// the target cannot be read (the reason is shown as the connection's message boxes).
QString ReadCollectorZoneName(std::int32_t zoneId);
// This machine's zone by its standard-time name; "Local" when the platform gives none.
QString InterfaceZoneName();

// What the UTC dialog reads as it opens: the names it lists the collector's zone and this
// machine's by, then the target server's clock, once (SyncServerTime), which the dialog keeps so
// that its presets count from the server's time; the local clock when it could not be read.
struct UtcPickerZones {
    QString collector;
    QString interfaceZone;
    ServerClock serverClock;
};
UtcPickerZones ReadUtcPickerZones(std::int32_t zoneId);
