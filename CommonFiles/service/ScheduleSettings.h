#pragma once

#include <QString>
#include <QStringList>

class QTXConfiguration;

// The automated-import schedule as the scheduler applies it, read from the keys under
// OPTIONS\AUTOMATED_IMPORT\SCHEDULE. HOURLY wins over MINUTELY; with neither the schedule is daily,
// whatever DAILY says (the settings dialog writes DAILY, the scheduler never needs it).
struct ScheduleSettings {
    bool hourly = false;          // HOURLY is exactly "YES"
    bool minutely = false;        // MINUTELY is exactly "YES"
    double hourlyMinute = 1.0;    // minutes past each hour
    double minutelyMinute = 10.0; // minutes between runs
    double dailyHour = 0.0;
    double dailyMinute = 1.0;
};

// Reads the schedule keys. The settings dialog only stores numbers, but the file can be edited by
// hand: a number key that is not a plain decimal number, or is beyond +-1,000,000 (which would carry
// the wake-up out of the calendar), is taken as 0 and explained by a line added to `warnings`.
// Hours and minutes are not range-checked otherwise: an hour of 25 simply adds 25 hours.
ScheduleSettings ReadScheduleSettings(const QTXConfiguration& config, QStringList* warnings = nullptr);

// Minutes between two scheduled imports: N for every N minutes (at least 1: a tick a minute), 60
// hourly, 1440 daily.
double ScheduleIntervalMinutes(const ScheduleSettings& settings);

// The moment from which the next import is due, for the local time `now`. The initial value (at
// load) may lie in the past, which makes the first check due at once; later values are computed
// from the tick that found the run due, so a late tick moves the schedule on from its own hour or
// day.
double ComputeNextWakeUp(const ScheduleSettings& settings, double now, bool initial);

// How far a tick may come before its wake-up and still find it due. The minute timer is a coarse
// timer whose ticks come up to a few hundred milliseconds either side of the whole minute, and a
// schedule written for a clock of whole seconds must not wait a further minute for a tick that came
// 5 ms early. Far below a minute, so no two ticks of the minute timer can share one wake-up.
inline constexpr qint64 kWakeUpToleranceMs = 1000;

// True when `now` has reached `next`, or lies less than kWakeUpToleranceMs before it (to the
// millisecond).
bool IsDue(double next, double now);

// The instant a due tick computes the next wake-up from: the wake-up it was due for when the tick
// came within kWakeUpToleranceMs of it (early or late), so the schedule stays on its grid instead
// of creeping by each tick's jitter, and so an early tick computes from the hour or day it is due
// for; `now` itself for a tick that came later (after a long import), which moves the schedule on
// from its own hour or day.
double WakeUpBase(double next, double now);

// The log verbosity to apply at a wake-up: a numeric text rounded (halves to even) and kept within
// 0..9, as at start-up; any other text keeps `current` and adds a line to `warnings`.
int WakeUpVerbosity(const QString& text, int current, QStringList* warnings = nullptr);
