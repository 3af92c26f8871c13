/*
 * Computes start and end dates for the named ranges the import dialogs offer, as OLE day counts in
 * wall-clock time. It also converts date picker values between UTC, the collector's zone and this
 * machine's zone. ComputePresetRange truncates the reference time to its day, hour and minute,
 * then builds each range from calendar dates so that ranges start on midnights. The picker helpers
 * and ServerNowInZone shift values by fixed minute offsets, or by this machine's offset at the
 * date. ReadUtcPickerZones gathers the zone names and the server clock the UTC dialog opens with.
 */
#include "CommonFiles/importchoices/DateRangePresets.h"

#include "CommonFiles/foundation/OleDate.h"
#include "CommonFiles/foundation/TimeUtils.h"
#include "CommonFiles/collector/CollectorQueries.h"
#include "CommonFiles/foundation/AppGlobals.h"
#include "CommonFiles/foundation/QTXmsgBoxHandler.h"
#include "CommonFiles/foundation/Variant.h"
#include "CommonFiles/target/SyncServerTime.h"
#include "CommonFiles/target/TargetConnection.h"

#include <QDate>
#include <QDateTime>
#include <QTime>

#include <cmath>

namespace {

double midnight(const QDate& date) {
    return OleDate::fromParts(date.year(), date.month(), date.day());
}

QDate dateOf(double d) {
    return QDate(OleDate::year(d), OleDate::month(d), OleDate::day(d));
}

// The wall-clock reading `seconds` of real time before `wallClock`, in `zone`.
double realSecondsBefore(double wallClock, qint64 seconds, const QTimeZone& zone) {
    int y, mo, d, h, mi, s, ms;
    OleDate::toParts(wallClock, y, mo, d, h, mi, s, ms);
    // A wall-clock reading inside a skipped hour gives an invalid QDateTime. In that case the
    // fallback subtracts the seconds as plain day arithmetic.
    const QDateTime at(QDate(y, mo, d), QTime(h, mi, s, ms), zone);
    if (!at.isValid()) return OleDate::addSeconds(wallClock, -double(seconds));
    // Subtracting on the zone-aware QDateTime counts real seconds, so across a clock change the
    // wall-clock result moves by a different amount than the seconds given.
    return OleDate::fromDateTime(at.addSecs(-seconds).toTimeZone(zone));
}

// "n DAYS k DAYS AGO": n and k, or false for any other text.
bool daysAgo(const QString& name, int& n, int& k) {
    const QStringList words = name.split(QLatin1Char(' '));
    if (words.size() != 5 || words[1] != QLatin1String("DAYS") || words[3] != QLatin1String("DAYS") ||
        words[4] != QLatin1String("AGO"))
        return false;
    // Only these lengths and offsets match the preset list.
    static const QList<int> lengths{30, 45, 60, 90, 120, 180};
    static const QList<int> offsets{3, 5, 7};
    bool okN = false, okK = false;
    n = words[0].toInt(&okN);
    k = words[2].toInt(&okK);
    // Comparing each word with its number's own text rejects forms that toInt still reads, such as
    // "030" or "+30".
    return okN && okK && lengths.contains(n) && offsets.contains(k) && words[0] == QString::number(n) &&
           words[2] == QString::number(k);
}

// "LAST n DAYS".
bool lastDays(const QString& name, int& n) {
    const QStringList words = name.split(QLatin1Char(' '));
    if (words.size() != 3 || words[0] != QLatin1String("LAST") || words[2] != QLatin1String("DAYS"))
        return false;
    // Unlike the "AGO" presets, 7 is accepted here, for "LAST 7 DAYS".
    static const QList<int> lengths{7, 30, 45, 60, 90, 120, 180};
    bool ok = false;
    n = words[1].toInt(&ok);
    return ok && lengths.contains(n) && words[1] == QString::number(n);
}

} // namespace

double TruncateDate(double date, double unit) {
    const double d = OleDate::normalize(date);
    int y, mo, day, h, mi, s, ms;
    OleDate::toParts(d, y, mo, day, h, mi, s, ms);
    // unit is compared exactly with the TruncateUnit constants, and any other value truncates to
    // the day.
    if (unit == TruncateUnit::Hour) return OleDate::fromParts(y, mo, day, h);
    if (unit == TruncateUnit::Minute) return OleDate::fromParts(y, mo, day, h, mi);
    return OleDate::fromParts(y, mo, day);
}

const QStringList& PresetRangeNames() {
    static const QStringList names{
        "LAST HOUR",           "TODAY",
        "YESTERDAY",           "YESTERDAY AND TODAY",
        "LAST 7 DAYS",         "LAST MONTH",
        "MONTH TO DATE",       "LAST QUATER",
        "QUATER TO DATE",      "LAST YEAR",
        "YEAR TO DATE",        "LAST 30 DAYS",
        "LAST 45 DAYS",        "LAST 60 DAYS",
        "LAST 90 DAYS",        "LAST 120 DAYS",
        "LAST 180 DAYS",       "30 DAYS 3 DAYS AGO",
        "30 DAYS 5 DAYS AGO",  "30 DAYS 7 DAYS AGO",
        "45 DAYS 3 DAYS AGO",  "45 DAYS 5 DAYS AGO",
        "45 DAYS 7 DAYS AGO",  "60 DAYS 3 DAYS AGO",
        "60 DAYS 5 DAYS AGO",  "60 DAYS 7 DAYS AGO",
        "90 DAYS 3 DAYS AGO",  "90 DAYS 5 DAYS AGO",
        "90 DAYS 7 DAYS AGO",  "120 DAYS 3 DAYS AGO",
        "120 DAYS 5 DAYS AGO", "120 DAYS 7 DAYS AGO",
        "180 DAYS 3 DAYS AGO", "180 DAYS 5 DAYS AGO",
        "180 DAYS 7 DAYS AGO", "ALL",
    };
    return names;
}

PresetRange ComputePresetRange(const QString& preset, double now, const QTimeZone& zone) {
    const QString name = preset.toUpper();
    // "TO DATE" ranges end at today's midnight, while TODAY, YESTERDAY AND TODAY, and ALL end at
    // the current minute.
    const double d0 = TruncateDate(now, TruncateUnit::Day);
    const double h0 = TruncateDate(now, TruncateUnit::Hour);
    const double m0 = TruncateDate(now, TruncateUnit::Minute);
    const QDate today = dateOf(d0);
    // Gives the first day of the current quarter. For month 5: 3*((5-1)/3)+1 = 4, so April 1.
    const QDate quarterStart(today.year(), 3 * ((today.month() - 1) / 3) + 1, 1);

    PresetRange r;
    r.found = true;
    int n = 0, k = 0;
    if (name == QLatin1String("LAST HOUR")) {
        // At 14:25 on an ordinary day, h0 is 14:00 and the range runs from 13:00 to 14:00.
        r.start = realSecondsBefore(h0, 3600, zone);
        r.end = h0;
    } else if (name == QLatin1String("TODAY")) {
        r.start = d0;
        r.end = m0;
    } else if (name == QLatin1String("YESTERDAY")) {
        r.start = midnight(today.addDays(-1));
        r.end = d0;
    } else if (name == QLatin1String("YESTERDAY AND TODAY")) {
        r.start = midnight(today.addDays(-1));
        r.end = m0;
    } else if (lastDays(name, n)) {
        // On the 10th, "LAST 7 DAYS" runs from midnight of the 3rd to midnight of the 10th, so
        // today is excluded.
        r.start = midnight(today.addDays(-n));
        r.end = d0;
    } else if (name == QLatin1String("LAST MONTH")) {
        // Only the month is used. From March 31, addMonths gives February 28 or 29, and the range
        // then runs from February 1 to March 1.
        const QDate monthAgo = today.addMonths(-1);
        const QDate start(monthAgo.year(), monthAgo.month(), 1);
        r.start = midnight(start);
        r.end = midnight(start.addMonths(1));
    } else if (name == QLatin1String("MONTH TO DATE")) {
        r.start = midnight(QDate(today.year(), today.month(), 1));
        r.end = d0;
    } else if (name == QLatin1String("LAST QUATER") || name == QLatin1String("LAST QUARTER")) {
        // Three months back lands inside the previous quarter. From May 10 this gives February 10,
        // a quarter start of January 1, and a range of January 1 to April 1.
        const QDate before = today.addMonths(-3);
        const QDate start(before.year(), 3 * ((before.month() - 1) / 3) + 1, 1);
        r.start = midnight(start);
        r.end = midnight(start.addMonths(3));
    } else if (name == QLatin1String("QUATER TO DATE") || name == QLatin1String("QUARTER TO DATE")) {
        r.start = midnight(quarterStart);
        r.end = d0;
    } else if (name == QLatin1String("LAST YEAR")) {
        r.start = midnight(QDate(today.year() - 1, 1, 1));
        r.end = midnight(QDate(today.year(), 1, 1));
    } else if (name == QLatin1String("YEAR TO DATE")) {
        r.start = midnight(QDate(today.year(), 1, 1));
        r.end = d0;
    } else if (daysAgo(name, n, k)) {
        // On June 10, "30 DAYS 3 DAYS AGO" starts on May 8 (33 days back) and ends at midnight of
        // June 7.
        r.start = midnight(today.addDays(-n - k));
        r.end = midnight(today.addDays(-k));
    } else if (name == QLatin1String("ALL")) {
        r.start = OleDate::fromParts(1970, 1, 1);
        r.end = m0;
    } else {
        // An unknown name gives found false, with start and end at 0.
        return PresetRange{};
    }
    return r;
}

double PickerValueToUtc(double value, PickerZone zone, double collectorOffsetMinutes) {
    switch (zone) {
    case PickerZone::Utc:
        return OleDate::normalize(value);
    case PickerZone::Collector:
        // The offset is in minutes east of UTC, so 12:00 read at +120 minutes becomes 10:00 UTC.
        return OleDate::addMinutes(value, -collectorOffsetMinutes);
    case PickerZone::Interface:
        // The offset is taken at the value's own date, so a date in the other season uses that
        // season's bias.
        return OleDate::addSeconds(value, -double(TimeUtils::UtcOffsetSecondsAt(value)));
    }
    return value;
}

double ServerNowInZone(PickerZone zone, double serverNow, double collectorOffsetMinutes,
                       double interfaceOffsetMinutes) {
    switch (zone) {
    case PickerZone::Utc:
        // The Interface case returns serverNow unchanged, so the server clock already reads in
        // this machine's zone. The collector case adds the difference of the two offsets:
        // collector +60 and interface -300 give +360 minutes.
        return TimeUtils::ToUTC(serverNow);
    case PickerZone::Collector:
        return OleDate::addMinutes(serverNow, collectorOffsetMinutes - interfaceOffsetMinutes);
    case PickerZone::Interface:
        return OleDate::normalize(serverNow);
    }
    return serverNow;
}

QDateTime PickerDateTime(double date) {
    int y, mo, d, h, mi, s, ms;
    OleDate::toParts(OleDate::normalize(date), y, mo, d, h, mi, s, ms);
    // Milliseconds are dropped, and labelling the parts UTC keeps any zone's gap from shifting or
    // rejecting them.
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::UTC);
}

double PickerValue(const QDateTime& shown) {
    // Because PickerDateTime labels its parts UTC, converting back to UTC returns the same parts.
    const QDateTime u = shown.toUTC();
    const QDate d = u.date();
    const QTime t = u.time();
    return OleDate::fromParts(d.year(), d.month(), d.day(), t.hour(), t.minute(), t.second());
}

QString ReadCollectorZoneName(std::int32_t zoneId) {
    CollectorQueries::ClosingConnection root;
    // A failed root connection yields an empty name.
    if (!OpenRootConnection(root.connection)) return QString();
    try {
        ado::Recordset rs = CollectorQueries::OpenBound(
            root.connection,
            QStringLiteral("SELECT TIMEZONENAME FROM QTXTIMEZONE WHERE  (QTXTIMEZONEID = ?)"),
            {Variant(zoneId)});
        // A missing row and a null name both yield an empty name.
        if (rs.Eof()) return QString();
        const Variant name = rs.Fields(0);
        return name.isNull() ? QString() : name.toText().trimmed();
    } catch (const std::exception&) {
        return QString();
    }
}

QString InterfaceZoneName() {
    QString name = QTimeZone::systemTimeZone().displayName(QTimeZone::StandardTime, QTimeZone::LongName);
    // The name is cut at its first NUL character, if there is one.
    const qsizetype nul = name.indexOf(QChar(0));
    if (nul >= 0) name.truncate(nul);
    return name.isEmpty() ? QStringLiteral("Local") : name;
}

UtcPickerZones ReadUtcPickerZones(std::int32_t zoneId) {
    UtcPickerZones zones{ReadCollectorZoneName(zoneId), InterfaceZoneName(), ServerClock()};
    // The clock starts default-constructed and is filled in place by SyncServerTime before it is
    // returned.
    SyncServerTime(zones.serverClock);
    return zones;
}
