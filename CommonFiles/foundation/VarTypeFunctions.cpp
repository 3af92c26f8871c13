/*
 * Classifies a type code by a case-sensitive search for fixed marker texts, then derives an
 * interval name, a data table name, an intervals-per-day count and a slot start from the match.
 * nameFamily, tableFamily and alignFamily each scan the markers in their own order through firstOf
 * and has. A code carrying several markers can therefore fall into different families for
 * different questions. AlignToSlot turns the family into an interval count, and AlignToIntervals
 * rebuilds the slot start from the date part plus whole hours, minutes and seconds.
 */
#include "CommonFiles/foundation/VarTypeFunctions.h"

#include "CommonFiles/foundation/OleDate.h"

#include <cstring>
#include <initializer_list>

namespace VarTypeFunctions {

namespace {

// None means no interval marker matched; every switch below handles it the same way as Daily.
enum class Family { None, Daily, FourHourly, Hourly, Min30, Min15, Min5, Min1, Seconds };

struct Marker {
    Family family;
    const char* text;
};

constexpr Marker kPCT{Family::Daily, "PCT"};
constexpr Marker k4GE{Family::FourHourly, "4GE"};
constexpr Marker kHNB{Family::Hourly, "HNB"};
constexpr Marker k3WQ{Family::Min30, "3WQ"};
constexpr Marker kFVX{Family::Min15, "FVX"};
constexpr Marker k5YR{Family::Min5, "5YR"};
constexpr Marker k1SA{Family::Min1, "1SA"};
constexpr Marker k908{Family::Seconds, "908"};

// code.contains(marker), written out: type codes are a dozen characters and this is asked
// several times for every slot, where the general search's setup cost more than the search.
bool has(const QString& code, const char* marker) {
    // Markers are ASCII, so each byte is compared to one UTF-16 unit of the code.
    const qsizetype m = qsizetype(std::strlen(marker));
    const QChar* s = code.constData();
    // Tries every start position where the whole marker still fits, so a code shorter than the
    // marker gives false without any comparison.
    for (qsizetype i = 0; i + m <= code.size(); ++i) {
        qsizetype k = 0;
        while (k < m && s[i + k].unicode() == char16_t(static_cast<unsigned char>(marker[k])))
            ++k;
        if (k == m) return true;
    }
    return false;
}

// Returns the family of the first marker in the given order that occurs anywhere in the code, not
// the marker that occurs earliest in the code. Example: a code holding both HNB and 4GE is Hourly
// under tableFamily's order but FourHourly under alignFamily's.
Family firstOf(const QString& code, std::initializer_list<Marker> order) {
    for (const Marker& m : order)
        if (has(code, m.text)) return m.family;
    return Family::None;
}

Family nameFamily(const QString& code) {
    return firstOf(code, {kPCT, k4GE, kHNB, k3WQ, kFVX, k5YR, k1SA, k908});
}
Family tableFamily(const QString& code) {
    return firstOf(code, {kHNB, kFVX, k1SA, k5YR, k3WQ, k4GE, kPCT, k908});
}
Family alignFamily(const QString& code) {
    return firstOf(code, {k4GE, kPCT, kHNB, k3WQ, kFVX, k5YR, k1SA, k908});
}

} // namespace

bool IsDaily(const QString& code) {
    return has(code, kPCT.text);
}
bool Is4Hourly(const QString& code) {
    return has(code, k4GE.text);
}
bool IsHourly(const QString& code) {
    return has(code, kHNB.text);
}
bool Is30Minute(const QString& code) {
    return has(code, k3WQ.text);
}
bool Is15Minute(const QString& code) {
    return has(code, kFVX.text);
}
bool Is5Minute(const QString& code) {
    return has(code, k5YR.text);
}
bool Is1Minute(const QString& code) {
    return has(code, k1SA.text);
}
bool IsSeconds(const QString& code) {
    return has(code, k908.text);
}

bool IsParameter(const QString& code) {
    return has(code, "P4H3F519");
}
bool IsTextParameter(const QString& code) {
    return has(code, "TEBQXRA8");
}
bool IsCalculated(const QString& code) {
    return has(code, "CGNWVYS0");
}

// The kind checks run in a fixed order, so a code with several kind markers is named after the
// first that matches, and a code with none is also named Parameter.
QString VarKindName(const QString& code) {
    if (IsParameter(code)) return QStringLiteral("Parameter");
    if (IsTextParameter(code)) return QStringLiteral("Text Parameter");
    if (IsCalculated(code)) return QStringLiteral("Calculated");
    return QStringLiteral("Parameter");
}

QString IntervalName(const QString& code) {
    switch (nameFamily(code)) {
    case Family::FourHourly:
        return QStringLiteral("4 Hours");
    case Family::Hourly:
        return QStringLiteral("Hour");
    case Family::Min30:
        return QStringLiteral("30 Minutes");
    case Family::Min15:
        return QStringLiteral("15 Minutes");
    case Family::Min5:
        return QStringLiteral("5 Minutes");
    case Family::Min1:
        return QStringLiteral("Minute");
    case Family::Seconds:
        return QStringLiteral("Second");
    case Family::Daily:
    case Family::None:
        break;
    }
    return QStringLiteral("Day");
}

QString DataTableName(const QString& code) {
    switch (tableFamily(code)) {
    case Family::FourHourly:
        return QStringLiteral("DATADD4");
    case Family::Hourly:
        return QStringLiteral("DATADDH");
    case Family::Min30:
        return QStringLiteral("DATADD3");
    case Family::Min15:
        return QStringLiteral("DATADDF");
    case Family::Min5:
        return QStringLiteral("DATADD5");
    case Family::Min1:
        return QStringLiteral("DATADD1");
    case Family::Seconds:
        return QStringLiteral("DATADDX");
    case Family::Daily:
    case Family::None:
        break;
    }
    return QStringLiteral("DATATBL");
}

// Uses the same family order as DataTableName, so a code's table and its count always agree.
std::int16_t IntervalsPerDay(const QString& code) {
    switch (tableFamily(code)) {
    case Family::FourHourly:
        return 6;
    case Family::Hourly:
        return 24;
    case Family::Min30:
        return 48;
    case Family::Min15:
        return 96;
    case Family::Min5:
        return 288;
    case Family::Min1:
        return 1440;
    case Family::Seconds:
        return 0;
    case Family::Daily:
    case Family::None:
        break;
    }
    return 1;
}

// The whole intervals of `length` hours or minutes in `amount`: the part past the last one is
// dropped, which is how a time is aligned down to its slot.
static int wholeIntervals(int amount, int length) {
    // Integer division keeps only the whole intervals, e.g. minute 47 with length 15 gives 3, the
    // start of the fourth quarter hour.
    return amount / length;
}

// Hour and minute are read from the normalised date, so they match its date part. Example for 48:
// 13:47 gives the date + 13/24 + (47/30 = 1)/48, which is 13:30. For 6, 13:47 gives 13/4 = 3
// blocks, which is 12:00.
double AlignToIntervals(double date, int intervalsPerDay) {
    const double d = OleDate::normalize(date);
    const double f = OleDate::datePart(d);
    const int h = OleDate::hour(d);
    const int m = OleDate::minute(d);
    double r = f;
    switch (intervalsPerDay) {
    case 6:
        r = f + wholeIntervals(h, 4) * (1.0 / 6.0);
        break;
    case 24:
        r = f + h * (1.0 / 24.0);
        break;
    case 48:
        r = f + h * (1.0 / 24.0) + wholeIntervals(m, 30) * (1.0 / 48.0);
        break;
    case 96:
        r = f + h * (1.0 / 24.0) + wholeIntervals(m, 15) * (1.0 / 96.0);
        break;
    case 288:
        r = f + h * (1.0 / 24.0) + wholeIntervals(m, 5) * (1.0 / 288.0);
        break;
    case 1440:
        r = f + h * (1.0 / 24.0) + m * (1.0 / 1440.0);
        break;
    case 86400:
        r = f + h * (1.0 / 24.0) + m * (1.0 / 1440.0) + OleDate::second(d) * (1.0 / 86400.0);
        break;
    // Any count not listed, 1 and 0 included, leaves r at the date part, which is midnight.
    default:
        break;
    }
    // The summed fractions are not exact in binary, so the result is normalised again.
    return OleDate::normalize(r);
}

double AlignToSlot(double date, const QString& code) {
    switch (alignFamily(code)) {
    case Family::FourHourly:
        return AlignToIntervals(date, 6);
    case Family::Hourly:
        return AlignToIntervals(date, 24);
    case Family::Min30:
        return AlignToIntervals(date, 48);
    case Family::Min15:
        return AlignToIntervals(date, 96);
    case Family::Min5:
        return AlignToIntervals(date, 288);
    case Family::Min1:
        return AlignToIntervals(date, 1440);
    case Family::Seconds:
        return AlignToIntervals(date, 86400);
    case Family::Daily:
    case Family::None:
        break;
    }
    return AlignToIntervals(date, 1);
}

// Only the daily and unmarked families use the offset, and they shift midnight in opposite
// directions. With 60 minutes, a date on day D gives D minus one hour for a daily code and D plus
// one hour for an unmarked code. Sub-daily codes ignore the offset.
double AlignToSlotTZ(double date, const QString& code, double offsetMinutes) {
    switch (alignFamily(code)) {
    case Family::Daily:
        return OleDate::addMinutes(OleDate::datePart(OleDate::normalize(date)), -offsetMinutes);
    case Family::None:
        return OleDate::addMinutes(OleDate::datePart(OleDate::normalize(date)), offsetMinutes);
    default:
        return AlignToSlot(date, code);
    }
}

} // namespace VarTypeFunctions
