/*
 * Converts OLE dates (a double counting days from day 0, with the time of day in the fraction) to
 * and from calendar parts, Qt date-times, fixed text layouts and parsed text. Every conversion
 * passes through whole milliseconds: toMs rounds a date to an int64 count, fromMs turns it back,
 * and the calendar maths runs on floor-divided day numbers so negative dates land on the right
 * day. now() reads the system clock unless setClockSource installed a function, whose result is
 * put on the same millisecond grid.
 */
#include "CommonFiles/foundation/OleDate.h"

#include <QDate>
#include <QTime>

#include <cmath>
#include <functional>

namespace {

// Days from 1970-01-01 of a proleptic Gregorian date (H. Hinnant's civil algorithm).
constexpr std::int64_t daysFromCivil(std::int64_t y, unsigned m, unsigned d) {
    // Counts years from March so a leap day is the last day of its year: January becomes month
    // index 10 of the previous year.
    y -= m <= 2;
    // Eras are 400-year cycles of 146097 days; subtracting 399 makes the division floor for
    // negative years.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 719468 is the day count from the March-based year 0 to the Unix epoch, so the Unix epoch
    // itself gives 0.
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

void civilFromDays(std::int64_t z, int& y, int& m, int& d) {
    // Reverses daysFromCivil: re-bases to the March-based year 0, splits the count into era and
    // day of era, then recovers the year, the day of year and the month.
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    // The subtractions remove the leap days, so the division by 365 gives a year of era from 0 to
    // 399, the era's last day included.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t yy = static_cast<std::int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    // Months 1 and 2 belong to the next civil year in the March-based count.
    y = static_cast<int>(yy + (m <= 2));
}

// constexpr: dates built during static initialisation (tables of constants) need it already set.
constexpr std::int64_t kEpochDays = daysFromCivil(1899, 12, 30); // day 0 of the OLE count
constexpr std::int64_t kMsPerDay = 86400000;

// Rounds toward minus infinity: floorDiv(-1, 86400000) is -1, where plain division gives 0.
std::int64_t floorDiv(std::int64_t a, std::int64_t b) {
    std::int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}

QString two(int v) {
    return QString::number(v).rightJustified(2, QLatin1Char('0'));
}
QString four(int v) {
    return QString::number(v).rightJustified(4, QLatin1Char('0'));
}

// i is the next unread index; every failed match leaves i where it was, so a caller can rewind to
// a start and try another form.
struct Cursor {
    const QString& s;
    qsizetype i = 0;
    void blanks() {
        while (i < s.size() && s[i].isSpace())
            ++i;
    }
    bool end() const { return i >= s.size(); }
    // Reads greedily up to maxLen digits; fewer than minLen rewinds and fails. digits(1, 2) on
    // "123" reads 12 and stops at the 3.
    bool digits(int minLen, int maxLen, int& out) {
        qsizetype start = i;
        int v = 0;
        while (i < s.size() && i - start < maxLen && s[i].isDigit())
            v = v * 10 + s[i++].digitValue();
        if (i - start < minLen) {
            i = start;
            return false;
        }
        out = v;
        return true;
    }
    bool ch(QChar c) {
        if (i < s.size() && s[i] == c) {
            ++i;
            return true;
        }
        return false;
    }
    bool oneOf(const char* set, QChar& got) {
        if (i < s.size()) {
            for (const char* p = set; *p; ++p)
                if (s[i] == QLatin1Char(*p)) {
                    got = s[i++];
                    return true;
                }
        }
        return false;
    }
};

bool validDate(int y, int m, int d) {
    return QDate::isValid(y, m, d);
}

// hh:mm[:ss[.fff]] [AM|PM]
bool parseTime(Cursor& c, int& h, int& mi, int& sec, int& ms) {
    h = mi = sec = ms = 0;
    // The hour takes one or two digits, the minutes exactly two.
    if (!c.digits(1, 2, h) || !c.ch(QLatin1Char(':')) || !c.digits(2, 2, mi)) return false;
    if (c.ch(QLatin1Char(':'))) {
        if (!c.digits(2, 2, sec)) return false;
        // Takes '.' or ','; keeps the first three digits, skips the rest and pads a short
        // fraction: ".5" gives 500 ms, ".12345" gives 123 ms.
        if (c.ch(QLatin1Char('.')) || c.ch(QLatin1Char(','))) {
            qsizetype start = c.i;
            int frac = 0, n = 0;
            while (!c.end() && c.s[c.i].isDigit()) {
                if (n < 3) {
                    frac = frac * 10 + c.s[c.i].digitValue();
                    ++n;
                }
                ++c.i;
            }
            if (c.i == start) return false;
            while (n < 3) {
                frac *= 10;
                ++n;
            }
            ms = frac;
        }
    }
    c.blanks();
    // A trailing AM or PM converts a 12-hour time (12 AM is hour 0, 1 PM is hour 13) and consumes
    // the rest; "Z" is consumed and ignored; any other text is left for the caller, which rejects
    // it.
    if (!c.end()) {
        QString rest = c.s.mid(c.i).trimmed().toUpper();
        if (rest == QLatin1String("AM") || rest == QLatin1String("PM")) {
            if (h < 1 || h > 12) return false;
            if (rest == QLatin1String("AM") && h == 12) h = 0;
            if (rest == QLatin1String("PM") && h != 12) h += 12;
            c.i = c.s.size();
        } else if (rest == QLatin1String("Z")) {
            c.i = c.s.size();
        }
    }
    // Checked after the AM/PM conversion, so "25:00" and "12:60" fail.
    return h < 24 && mi < 60 && sec < 60;
}

// Empty until setClockSource fills it; while it is empty, now() uses the system clock.
std::function<double()>& clockSource() {
    static std::function<double()> source;
    return source;
}

} // namespace

namespace OleDate {

std::int64_t toMs(double d) {
    // The fast path covers day 0 up to 1e8 days; negative and larger values take the library route
    // below.
    if (d >= 0 && d < 1e8) {
        // llround of a non-negative product below 2^53 without the library call (every reading's
        // stamp comes through here): its fraction is exact, and a half rounds up as llround does.
        const double x = d * MsPerDay;
        const auto whole = static_cast<std::int64_t>(x);
        return whole + (x - static_cast<double>(whole) >= 0.5 ? 1 : 0);
    }
    // Negative day counts keep the time of day as a positive fraction (-1.25 is 1899-12-29 06:00).
    double whole = std::trunc(d);
    // -1.25 becomes -1 + 0.25 = -0.75 days, so -64800000 ms: six hours past the start of day -1 on
    // a linear scale.
    double linear = d >= 0 ? d : whole + std::fabs(d - whole);
    return std::llround(linear * MsPerDay);
}

double fromMs(std::int64_t ms) {
    // For a negative count the fraction is subtracted: -64800000 ms is floor day -1 plus 21600000
    // ms, so -1 - 0.25 = -1.25.
    if (ms >= 0) return static_cast<double>(ms) / MsPerDay;
    std::int64_t dayNo = floorDiv(ms, kMsPerDay);
    std::int64_t inDay = ms - dayNo * kMsPerDay;
    return static_cast<double>(dayNo) - static_cast<double>(inDay) / MsPerDay;
}

double normalize(double d) {
    // Rounds through milliseconds, so two dates equal to the millisecond end as the same double.
    return fromMs(toMs(d));
}

double fromParts(int year, int month, int day, int hour, int minute, int second, int msec) {
    // Nothing here checks ranges: parse passes only dates QDate::isValid accepted, and an hour or
    // minute past its range carries into the next day through the millisecond sum, so hour 24
    // equals hour 0 of the following day.
    std::int64_t days =
        daysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) - kEpochDays;
    std::int64_t ms = days * kMsPerDay + ((hour * 60LL + minute) * 60LL + second) * 1000LL + msec;
    return fromMs(ms);
}

void toParts(double d, int& y, int& mo, int& dd, int& h, int& mi, int& s, int& ms) {
    std::int64_t total = toMs(d);
    std::int64_t dayNo = floorDiv(total, kMsPerDay);
    std::int64_t inDay = total - dayNo * kMsPerDay;
    // dayNo counts from OLE day 0; adding kEpochDays re-bases it to the Unix count that
    // civilFromDays expects.
    civilFromDays(dayNo + kEpochDays, y, mo, dd);
    h = static_cast<int>(inDay / 3600000);
    mi = static_cast<int>(inDay / 60000 % 60);
    s = static_cast<int>(inDay / 1000 % 60);
    ms = static_cast<int>(inDay % 1000);
}

double fromDateTime(const QDateTime& dt) {
    QDate date = dt.date();
    QTime t = dt.time();
    return fromParts(date.year(), date.month(), date.day(), t.hour(), t.minute(), t.second(), t.msec());
}

QDateTime toDateTime(double d) {
    int y, mo, dd, h, mi, s, ms;
    toParts(d, y, mo, dd, h, mi, s, ms);
    // Uses Qt's default time spec, local time; fromDateTime likewise reads only the wall-clock
    // fields and ignores any zone.
    return QDateTime(QDate(y, mo, dd), QTime(h, mi, s, ms));
}

void setClockSource(std::function<double()> source) {
    clockSource() = std::move(source);
}

double now() {
    // An installed clock's value is put on the millisecond grid like every other date.
    if (clockSource()) return normalize(clockSource()());
    return fromDateTime(QDateTime::currentDateTime());
}

double addMinutes(double d, double minutes) {
    // Each offset is rounded to whole milliseconds and added on the linear scale, so crossing day
    // 0 stays continuous: addMinutes(0.0, -90) gives -1.9375, 22:30 of day -1.
    return fromMs(toMs(d) + std::llround(minutes * 60000.0));
}
double addSeconds(double d, double seconds) {
    return fromMs(toMs(d) + std::llround(seconds * 1000.0));
}
double addDays(double d, double days) {
    return fromMs(toMs(d) + std::llround(days * MsPerDay));
}

double datePart(double d) {
    // Floors the millisecond count to a day, so -1.25 (06:00 of day -1) gives -1, not the
    // truncated value.
    std::int64_t dayNo = floorDiv(toMs(d), kMsPerDay);
    return static_cast<double>(dayNo);
}

// Defines year() to second(); each one makes a full toParts call and returns one field.
#define OLE_PART(name, field)                                                                                \
    int name(double d) {                                                                                     \
        int y, mo, dd, h, mi, s, ms;                                                                         \
        toParts(d, y, mo, dd, h, mi, s, ms);                                                                 \
        return field;                                                                                        \
    }
OLE_PART(year, y)
OLE_PART(month, mo)
OLE_PART(day, dd)
OLE_PART(hour, h)
OLE_PART(minute, mi)
OLE_PART(second, s)
#undef OLE_PART

int weekday(double d) {
    std::int64_t dayNo = floorDiv(toMs(d), kMsPerDay); // day 0 (1899-12-30) was a Saturday
    // Day 0, a Saturday, maps to 7 and the next day to 1, so 1 is Sunday; the added 7 keeps
    // negative remainders positive, so day -1 gives 6.
    return static_cast<int>(((dayNo % 7) + 7 + 6) % 7) + 1;
}

QString toMmDdYyyyHhNnSs(double d) {
    int y, mo, dd, h, mi, s, ms;
    toParts(d, y, mo, dd, h, mi, s, ms);
    // Milliseconds are dropped, not rounded; toParts has already rounded the date to the
    // millisecond.
    return two(mo) + '/' + two(dd) + '/' + four(y) + ' ' + two(h) + ':' + two(mi) + ':' + two(s);
}

QString toConfigText(double d) {
    int y, mo, dd, h, mi, s, ms;
    toParts(d, y, mo, dd, h, mi, s, ms);
    return two(mo) + '-' + two(dd) + '-' + four(y) + ' ' + two(h) + ':' + two(mi) + ':' + two(s);
}

QString toLogFileStamp(double d) {
    int y, mo, dd, h, mi, s, ms;
    toParts(d, y, mo, dd, h, mi, s, ms);
    return two(mo) + '_' + two(dd) + '_' + four(y) + "__" + two(h) + '_' + two(mi) + '_' + two(s);
}

QString toGeneralDate(double d) {
    int y, mo, dd, h, mi, s, ms;
    toParts(d, y, mo, dd, h, mi, s, ms);
    QString date = two(mo) + '/' + two(dd) + '/' + four(y);
    QString time = two(h) + ':' + two(mi) + ':' + two(s);
    std::int64_t total = toMs(d);
    // On the millisecond grid, midnight has no time of day. Day 0 with a time prints only the
    // time, and any midnight prints only the date, day 0 included.
    bool midnight = total % kMsPerDay == 0;
    if (datePart(d) == 0.0 && !midnight) return time;
    return midnight ? date : date + ' ' + time;
}

QString toIsoMs(double d) {
    int y, mo, dd, h, mi, s, ms;
    toParts(d, y, mo, dd, h, mi, s, ms);
    return four(y) + '-' + two(mo) + '-' + two(dd) + ' ' + two(h) + ':' + two(mi) + ':' + two(s) + '.' +
           QString::number(ms).rightJustified(3, QLatin1Char('0'));
}

QString format(double d, const QString& pattern) {
    // Only these patterns are recognised, compared exactly; any other pattern falls back to
    // toGeneralDate.
    if (pattern == QLatin1String("mm/dd/yyyy HH:nn:ss") || pattern == QLatin1String("mm/dd/yyyy hh:mm:ss"))
        return toMmDdYyyyHhNnSs(d);
    if (pattern == QLatin1String("MM-dd-yyyy HH:mm:ss")) return toConfigText(d);
    if (pattern == QLatin1String("mm_dd_yyyy__hh_nn_ss")) return toLogFileStamp(d);
    // Cuts the seconds from the 19-character text: 10 date characters, a space and hh:mm make 16;
    // mid(11) below keeps only hh:mm:ss.
    if (pattern == QLatin1String("mm/dd/yyyy HH:nn")) return toMmDdYyyyHhNnSs(d).left(16);
    if (pattern == QLatin1String("hh:mm:ss")) return toMmDdYyyyHhNnSs(d).mid(11);
    return toGeneralDate(d);
}

bool parse(const QString& text, double& out) {
    // Tries three forms, each from the same start: year first, then month first, then a bare time.
    // Blanks are allowed before and after, but any other text left over fails.
    Cursor c{text};
    c.blanks();
    int a = 0, b = 0, y = 0, mo = 0, dd = 0, h = 0, mi = 0, s = 0, ms = 0;
    qsizetype start = c.i;
    QChar sep;
    // Exactly four digits followed by a separator choose the year-first form; the same separator
    // must come back, so "yyyy-MM/dd" fails.
    if (c.digits(4, 4, a) && c.oneOf("-/", sep)) {
        // yyyy-MM-dd or yyyy/MM/dd, optionally followed by a time
        y = a;
        if (!c.digits(1, 2, mo) || !c.ch(sep) || !c.digits(1, 2, dd)) return false;
        if (!validDate(y, mo, dd)) return false;
        // The time needs a 'T' or one blank after the date; a trailing 'T' or blank with nothing
        // after it gives midnight.
        if (!c.end() && (c.s[c.i] == QLatin1Char('T') || c.s[c.i].isSpace())) {
            ++c.i;
            c.blanks();
            if (!c.end() && !parseTime(c, h, mi, s, ms)) return false;
        }
    } else {
        c.i = start;
        if (c.digits(1, 2, a) && c.oneOf("-/", sep)) {
            mo = a;
            // Month first: month, then day, then exactly four year digits; the time follows any
            // blanks.
            if (!c.digits(1, 2, b) || !c.ch(sep) || !c.digits(4, 4, y)) return false;
            dd = b;
            if (!validDate(y, mo, dd)) return false;
            c.blanks();
            if (!c.end() && !parseTime(c, h, mi, s, ms)) return false;
        } else {
            c.i = start;
            // A bare time with nothing after it gives a fraction of day 0: "06:00" is 0.25.
            if (!parseTime(c, h, mi, s, ms)) return false;
            c.blanks();
            if (!c.end()) return false;
            out = fromMs(((h * 60LL + mi) * 60LL + s) * 1000LL + ms);
            return true;
        }
    }
    c.blanks();
    if (!c.end()) return false;
    // By now the date has passed QDate::isValid and the time passed parseTime's bounds.
    out = fromParts(y, mo, dd, h, mi, s, ms);
    return true;
}

} // namespace OleDate
