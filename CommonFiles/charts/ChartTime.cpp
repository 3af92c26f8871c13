/*
 * Moves dates between OleDate's form and the chart axis by reading a wall-clock date and time as
 * UTC milliseconds and back, and formats axis instants and day spans as text.
 */
#include "CommonFiles/charts/ChartTime.h"

#include "CommonFiles/foundation/OleDate.h"

#include <QDateTime>
#include <QTimeZone>

#include <cmath>

double ChartTime::X(double date) {
    const QDateTime wall = OleDate::toDateTime(date);
    return double(QDateTime(wall.date(), wall.time(), QTimeZone::utc()).toMSecsSinceEpoch());
}

double ChartTime::Date(double x) {
    return OleDate::fromDateTime(QDateTime::fromMSecsSinceEpoch(qint64(std::llround(x)), QTimeZone::utc()));
}

QString ChartTime::Text(double x) {
    return QDateTime::fromMSecsSinceEpoch(qint64(std::llround(x)), QTimeZone::utc())
        .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

QString ChartTime::Span(double fromDate, double toDate, bool endExcluded) {
    const QString from = OleDate::toIsoMs(fromDate).left(10);
    // One second back puts an excluded midnight end on the day before: a window from D 00:00 to
    // D+1 00:00 shows only D.
    const QString to = OleDate::toIsoMs(endExcluded ? OleDate::addSeconds(toDate, -1) : toDate).left(10);
    return to <= from ? from : from + QStringLiteral(" to ") + to;
}
