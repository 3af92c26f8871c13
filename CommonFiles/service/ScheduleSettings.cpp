/*
 * Turns the schedule keys of the configuration into a ScheduleSettings value, then derives from it
 * the interval, the next wake-up and whether a tick is due. ReadScheduleSettings reads the two
 * switches first, then only the numbers of the schedule in force, each through scheduleNumber,
 * which falls back to 0 with a warning. ComputeNextWakeUp, IsDue and WakeUpBase all work on OLE
 * date values and share kWakeUpToleranceMs, so a tick found due and the base of its next wake-up
 * agree on one tolerance. WakeUpVerbosity applies the verbosity text at each wake-up.
 */
#include "CommonFiles/service/ScheduleSettings.h"

#include "CommonFiles/config/ConfigurationKeys.h"
#include "CommonFiles/config/LoadStartupConfiguration.h"
#include "CommonFiles/config/QTXConfiguration.h"
#include "CommonFiles/foundation/OleDate.h"
#include "CommonFiles/foundation/Variant.h"

#include <cmath>

namespace {

// Large enough for any schedule a person means, small enough that the wake-up stays a date.
constexpr double kLargestScheduleNumber = 1000000.0;

// Accepts a number only if it parses, is finite and lies within ±1,000,000; "2000000" or an empty
// text gives 0. A null `warnings` makes the fallback silent.
double scheduleNumber(const QTXConfiguration& config, const QString& key, QStringList* warnings) {
    const QString text = config.item(key);
    double number = 0.0;
    if (Variant::parseNumber(text, number) && std::isfinite(number) &&
        std::fabs(number) <= kLargestScheduleNumber)
        return number;
    if (warnings)
        warnings->append(QStringLiteral("Schedule setting ") + key + QStringLiteral(" = \"") + text +
                         QStringLiteral("\" is not a usable number; 0 is used."));
    return 0.0;
}

} // namespace

ScheduleSettings ReadScheduleSettings(const QTXConfiguration& config, QStringList* warnings) {
    ScheduleSettings s;
    s.hourly = config.item(Keys::ScheduleHourly) == QLatin1String("YES");
    s.minutely = config.item(Keys::ScheduleMinutely) == QLatin1String("YES");
    // Only the numbers of the schedule in force are read, so a stray text in an unused key does
    // not fill the log with warnings at every wake-up.
    if (s.hourly) {
        s.hourlyMinute = scheduleNumber(config, Keys::ScheduleHourlyMinute, warnings);
    } else if (s.minutely) {
        s.minutelyMinute = scheduleNumber(config, Keys::ScheduleMinutelyMinute, warnings);
    } else {
        s.dailyHour = scheduleNumber(config, Keys::ScheduleDailyHour, warnings);
        s.dailyMinute = scheduleNumber(config, Keys::ScheduleDailyMinute, warnings);
    }
    return s;
}

double ScheduleIntervalMinutes(const ScheduleSettings& s) {
    if (s.hourly) return 60.0;
    // A minutely value of 0 (say from a rejected text) or below becomes 1, so the interval is
    // never zero or negative.
    if (s.minutely) return s.minutelyMinute < 1.0 ? 1.0 : s.minutelyMinute;
    return 1440.0;
}

double ComputeNextWakeUp(const ScheduleSettings& s, double now, bool initial) {
    const double today = OleDate::datePart(now);
    if (s.hourly) {
        // The grid is the current hour plus hourlyMinute. For example, at 14:37 with minute 5 this
        // gives 14:05; initial returns it, already past, and a later tick gets 15:05.
        const double next = OleDate::addMinutes(today, OleDate::hour(now) * 60.0 + s.hourlyMinute);
        return initial ? next : OleDate::addMinutes(next, 60.0);
    }
    if (s.minutely) {
        const double next = OleDate::normalize(now);
        return initial ? next : OleDate::addMinutes(next, s.minutelyMinute);
    }
    // For example, hour 2 and minute 30 give 02:30 today, and a non-initial call moves it one day
    // on.
    const double next = OleDate::addMinutes(today, s.dailyHour * 60.0 + s.dailyMinute);
    return initial ? next : OleDate::addDays(next, 1.0);
}

bool IsDue(double next, double now) {
    // Works in whole milliseconds. A tick 5 ms before `next` is due; one exactly 1000 ms before is
    // not.
    return OleDate::toMs(now) > OleDate::toMs(next) - kWakeUpToleranceMs;
}

double WakeUpBase(double next, double now) {
    const qint64 late = OleDate::toMs(now) - OleDate::toMs(next);
    // `late` is negative for an early tick, so any early tick keeps `next`. A tick 300 ms late
    // keeps `next`; one 90 s late takes `now`.
    return late < kWakeUpToleranceMs ? next : now;
}

int WakeUpVerbosity(const QString& text, int current, QStringList* warnings) {
    if (!Variant::isNumericText(text)) {
        if (warnings)
            warnings->append(QString(Keys::LogVerbosity) + QStringLiteral(" = \"") + text +
                             QStringLiteral("\" is not a number; the log verbosity stays ") +
                             QString::number(current) + QLatin1Char('.'));
        return current;
    }
    // Uses the same conversion as start-up, bounded to 0..9.
    return NormalizedStartupOption(text, static_cast<std::int16_t>(current), 0, 9);
}
