#pragma once

#include <QString>

// The time axis of the charts: the collector's local wall-clock time as milliseconds since the
// epoch read as if that time were UTC, the unit the drawing's time axis counts in, and back. Read
// in the machine's zone, the hour a clock change skips would fall onto the next one and the hour it
// repeats would leave a gap: the collector's slots keep the wall clock's even spacing.
class ChartTime {
public:
    static double X(double date);
    static double Date(double x);
    // "yyyy-MM-dd HH:mm:ss" of an instant on the axis, as the lists write dates.
    static QString Text(double x);
    // "yyyy-MM-dd", or "yyyy-MM-dd to yyyy-MM-dd" over more than one day: the axis title's span.
    // A span whose end is excluded (a window's) and falls at midnight ends on the day before.
    static QString Span(double fromDate, double toDate, bool endExcluded);
};
