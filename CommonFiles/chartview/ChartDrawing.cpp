/*
 * Turns a ChartModel into a Qt Charts QChart in the colours of a given palette, and later replaces
 * the points of single drawn series in place. Build takes one of two paths: a category model
 * becomes one stacked bar series over a bar category axis, and any other model becomes line and
 * scatter series over a time axis and one or two value axes. Each drawn series or bar set carries
 * its model series' tag as a dynamic property, which TagOf reads back and Update uses to find what
 * to redraw. Build and Update both compute points through drawnPoints, so a replaced series looks
 * the same as a freshly built one.
 */
#include "CommonFiles/chartview/ChartDrawing.h"

#include <QBarCategoryAxis>
#include <QBarSet>
#include <QChart>
#include <QDateTime>
#include <QCategoryAxis>
#include <QDateTime>
#include <QTimeZone>
#include <QLegend>
#include <QLegendMarker>
#include <QLineSeries>
#include <QScatterSeries>
#include <QStackedBarSeries>
#include <QValueAxis>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>

namespace {

// Name of the dynamic Qt property that holds a model series' tag on each drawn series and bar set.
constexpr const char* TagProperty = "k48213Tag";

using Kind = ChartSeries::Kind;

QColor blend(const QColor& a, const QColor& b, double share) {
    return QColor::fromRgbF(float(a.redF() * (1 - share) + b.redF() * share),
                            float(a.greenF() * (1 - share) + b.greenF() * share),
                            float(a.blueF() * (1 - share) + b.blueF() * share));
}

// A palette counts as dark when its base colour's lightness is below 128, the middle of the 0 to
// 255 scale.
bool dark(const QPalette& palette) {
    return palette.color(QPalette::Base).lightness() < 128;
}

// Running minimum and maximum. It starts inverted, with min at the largest double and max at the
// lowest, so it reads as empty until the first value is added.
struct Range {
    double min = std::numeric_limits<double>::max();
    double max = std::numeric_limits<double>::lowest();
    bool empty() const { return min > max; }
    void add(double v) {
        // NaN and infinities are skipped, so a gap in the data cannot stretch an axis without
        // bound.
        if (!std::isfinite(v)) return;
        min = std::min(min, v);
        max = std::max(max, v);
    }
};

// A value axis around the values, with room at the bottom for the markers that stand there.
QValueAxis* valueAxis(Range r, bool floor, bool fromZero, const QString& title) {
    // With no finite values the axis spans 0 to 1, so an empty chart still draws.
    if (r.empty()) r = {0.0, 1.0};
    // With fromZero the axis must include 0; for example values 5 to 20 become 0 to 20.
    if (fromZero) r.min = std::min(r.min, 0.0);
    double span = r.max - r.min;
    // When all values are equal the span is padded to a tenth of the value, at least 1: all at 50
    // gives a span of 5, and all at 0.2 gives a span of 1.
    if (span <= 0) span = std::max(std::fabs(r.max) * 0.1, 1.0);
    auto* axis = new QValueAxis;
    // The lower end is 0 when starting from zero with nothing negative. Otherwise it sits 12% of
    // the span below the data when floor markers need room underneath, and 5% below otherwise; the
    // top always gets 5%. For example, 10 to 20 with a floor gives 8.8 to 20.5 before rounding.
    axis->setRange(fromZero && r.min >= 0 ? 0.0 : r.min - span * (floor ? 0.12 : 0.05), r.max + span * 0.05);
    // applyNiceNumbers then rounds the range outward, so the final min and max can differ from the
    // ones just set. floorOf and the level checks in Build read the axis after this rounding.
    axis->applyNiceNumbers();
    axis->setTitleText(title);
    axis->setLabelFormat(QStringLiteral("%.6g"));
    return axis;
}

// A time axis whose ticks fall on round local times (every 10 minutes, every 6 hours, every day,
// ...), widened to the ticks around [from, to].
// The time axis in the collector's wall-clock time, which the points carry as if it were UTC (see
// ChartModel): labelled here rather than by a date-time axis, which would show the machine's zone
// and so lose or double the hour a clock change skips or repeats.
QCategoryAxis* timeAxis(double from, double to) {
    // Point x values are milliseconds since the epoch, so every step is given in milliseconds.
    constexpr double minute = 60000.0, hour = 60 * minute, day = 24 * hour;
    const double steps[] = {minute,  2 * minute, 5 * minute, 10 * minute, 15 * minute, 30 * minute,
                            hour,    2 * hour,   3 * hour,   6 * hour,    12 * hour,   day,
                            2 * day, 7 * day,    14 * day,   28 * day,    91 * day,    364 * day};
    // The coarsest step is the default, for spans wider than eight of it.
    double step = steps[std::size(steps) - 1];
    // Picks the finest step that gives at most eight intervals. For a 5-hour span, 30 minutes
    // gives 10 intervals and an hour gives 5, so the step is one hour.
    for (const double candidate : steps)
        if ((to - from) / candidate <= 8.0) {
            step = candidate;
            break;
        }
    // Ticks start at the step multiple at or below from and end at the one at or above to, at
    // least one step later. Flooring on epoch milliseconds puts steps of up to a day on whole
    // multiples of that step in the wall-clock time the points carry.
    const double first = std::floor(from / step) * step;
    const double last = std::max(std::ceil(to / step) * step, first + step);
    // Labels show dates only for steps of a day or more, times only when the whole axis spans less
    // than a day, and both otherwise.
    const QString format = step >= day            ? QStringLiteral("yyyy-MM-dd")
                           : (last - first) < day ? QStringLiteral("HH:mm")
                                                  : QStringLiteral("MM-dd HH:mm");
    auto* axis = new QCategoryAxis;
    // Labels sit on the tick values rather than between them.
    axis->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    axis->setRange(first, last);
    axis->setStartValue(first);
    // The half-step slack lets the last tick in despite floating-point drift from adding steps.
    // Each label formats t as UTC, which reads back the wall-clock time the model encoded.
    for (double t = first; t <= last + step / 2; t += step)
        axis->append(
            QDateTime::fromMSecsSinceEpoch(qint64(std::llround(t)), QTimeZone::utc()).toString(format), t);
    return axis;
}

// A y value 3% up from the axis bottom, where Floor series place their markers; the 12% bottom
// margin valueAxis leaves for floored data keeps them below the data.
double floorOf(const QValueAxis* axis) {
    return axis->min() + (axis->max() - axis->min()) * 0.03;
}

void style(QAbstractAxis* axis, const QPalette& palette) {
    const QColor text = palette.color(QPalette::Text);
    axis->setLabelsBrush(text);
    axis->setTitleBrush(text);
    axis->setLinePenColor(ChartDrawing::Colour(ChartSeries::Colour::Muted, palette));
    axis->setGridLineColor(blend(palette.color(QPalette::Base), text, 0.15));
    QFont font = axis->titleFont();
    font.setBold(false);
    axis->setTitleFont(font);
}

// Maps the model's marker to a Qt scatter shape; a diamond is Qt's rotated rectangle.
QScatterSeries::MarkerShape shapeOf(ChartSeries::Marker marker) {
    switch (marker) {
    case ChartSeries::Marker::Circle:
        return QScatterSeries::MarkerShapeCircle;
    case ChartSeries::Marker::Square:
        return QScatterSeries::MarkerShapeRectangle;
    case ChartSeries::Marker::Diamond:
        return QScatterSeries::MarkerShapeRotatedRectangle;
    case ChartSeries::Marker::Triangle:
        return QScatterSeries::MarkerShapeTriangle;
    case ChartSeries::Marker::Star:
        return QScatterSeries::MarkerShapeStar;
    }
    // Reached only for a value outside the listed enumerators.
    return QScatterSeries::MarkerShapeCircle;
}

// The drawn points of a series: steps held to the next point, levels across and edges up the plot.
QList<QPointF> drawnPoints(const ChartSeries& s, double xMin, double xMax, const QValueAxis* axis) {
    QList<QPointF> out;
    switch (s.kind) {
    // Line, Points and Bars map each model point to one drawn point unchanged.
    case Kind::Line:
    case Kind::Points:
    case Kind::Bars:
        out.reserve(qsizetype(s.points.size()));
        for (const ChartPoint& p : s.points)
            out.append({p.x, p.y});
        break;
    // Floor keeps each point's x but sets y to the floorOf height, or to 0 when no axis is given.
    case Kind::Floor:
        out.reserve(qsizetype(s.points.size()));
        for (const ChartPoint& p : s.points)
            out.append({p.x, axis ? floorOf(axis) : 0.0});
        break;
    // Steps adds, before each point after the first, a point at its x with the previous y, so the
    // line holds flat and then rises vertically. For example (0,1),(10,3) is drawn as
    // (0,1),(10,1),(10,3).
    case Kind::Steps:
        out.reserve(qsizetype(s.points.size()) * 2);
        for (std::size_t i = 0; i < s.points.size(); ++i) {
            if (i > 0) out.append({s.points[i].x, s.points[i - 1].y});
            out.append({s.points[i].x, s.points[i].y});
        }
        break;
    // Level uses only the first point's y and draws it across the whole x range.
    case Kind::Level:
        if (!s.points.empty()) out = {{xMin, s.points.front().y}, {xMax, s.points.front().y}};
        break;
    // Edge is a vertical line at the first point's x from the axis bottom to its top; nothing is
    // drawn without an axis.
    case Kind::Edge:
        if (!s.points.empty() && axis)
            out = {{s.points.front().x, axis->min()}, {s.points.front().x, axis->max()}};
        break;
    }
    return out;
}

} // namespace

// Text, Muted (text blended 55% toward base) and Highlight come from the palette. Every other
// colour is a fixed hue, lightened to 145% on a dark palette so it stands out against a dark base.
QColor ChartDrawing::Colour(ChartSeries::Colour colour, const QPalette& palette) {
    using C = ChartSeries::Colour;
    const QColor text = palette.color(QPalette::Text);
    const QColor base = palette.color(QPalette::Base);
    QColor hue;
    switch (colour) {
    case C::Text:
        return text;
    case C::Muted:
        return blend(text, base, 0.55);
    case C::Highlight:
        return palette.color(QPalette::Highlight);
    case C::Blue:
        hue = QColor(0x1f, 0x77, 0xb4);
        break;
    case C::Orange:
        hue = QColor(0xff, 0x7f, 0x0e);
        break;
    case C::Green:
        hue = QColor(0x2c, 0xa0, 0x2c);
        break;
    case C::Red:
        hue = QColor(0xd6, 0x27, 0x28);
        break;
    case C::Purple:
        hue = QColor(0x94, 0x67, 0xbd);
        break;
    case C::Brown:
        hue = QColor(0x8c, 0x56, 0x4b);
        break;
    case C::Pink:
        hue = QColor(0xe3, 0x77, 0xc2);
        break;
    case C::Teal:
        hue = QColor(0x17, 0xbe, 0xcf);
        break;
    case C::Grey:
        hue = QColor(0x7f, 0x7f, 0x7f);
        break;
    }
    return dark(palette) ? hue.lighter(145) : hue;
}

// A null object, or one without the tag property, gives 0.
int ChartDrawing::TagOf(const QObject* series) {
    return series ? series->property(TagProperty).toInt() : 0;
}

QChart* ChartDrawing::Build(const ChartModel& model, const QPalette& palette) {
    auto* chart = new QChart;
    // With no animation, a rebuilt chart shows its final state at once.
    chart->setAnimationOptions(QChart::NoAnimation);
    chart->setBackgroundBrush(palette.color(QPalette::Base));
    chart->setBackgroundRoundness(0);
    chart->setMargins(QMargins(4, 4, 4, 4));
    chart->setTitle(model.title);
    chart->setTitleBrush(palette.color(QPalette::Text));
    QFont titleFont = chart->titleFont();
    titleFont.setBold(true);
    chart->setTitleFont(titleFont);
    QLegend* legend = chart->legend();
    legend->setLabelColor(palette.color(QPalette::Text));
    // Legend markers take each series' own shape, such as a scatter's triangle or star.
    legend->setMarkerShape(QLegend::MarkerShapeFromSeries);
    legend->setShowToolTips(true);

    // Category model: every series becomes one bar set stacked in a single QStackedBarSeries, with
    // a point's x used as its category index.
    if (model.xAxis == ChartModel::XAxis::Categories) {
        legend->setAlignment(Qt::AlignBottom);
        // A bar set's marker drawn from its series is an empty outline: a filled box shows its colour.
        legend->setMarkerShape(QLegend::MarkerShapeRectangle);
        auto* bars = new QStackedBarSeries;
        Range r;
        // Per-category sums over all sets, so the value axis covers the tallest stack rather than
        // the largest single bar.
        std::vector<double> totals(std::size_t(model.categories.size()), 0.0);
        for (const ChartSeries& s : model.series) {
            auto* set = new QBarSet(s.name);
            set->setProperty(TagProperty, s.tag);
            set->setColor(Colour(s.colour, palette));
            // A border in the base colour separates the stacked segments.
            set->setBorderColor(palette.color(QPalette::Base));
            QList<qreal> values(model.categories.size(), 0.0);
            for (const ChartPoint& p : s.points) {
                // x is truncated to an index, and points outside the categories are dropped.
                const auto c = qsizetype(p.x);
                if (c < 0 || c >= values.size()) continue;
                values[c] = p.y;
                totals[std::size_t(c)] += p.y;
            }
            set->append(values);
            bars->append(set);
        }
        for (const double t : totals)
            r.add(t);
        chart->addSeries(bars);
        auto* x = new QBarCategoryAxis;
        x->append(model.categories);
        x->setTitleText(model.xTitle);
        // fromZero makes the bars stand on 0; the labels are then shown as whole numbers.
        auto* y = valueAxis(r, false, true, model.leftTitle);
        y->setLabelFormat(QStringLiteral("%.0f"));
        for (QAbstractAxis* axis : {static_cast<QAbstractAxis*>(x), static_cast<QAbstractAxis*>(y)})
            style(axis, palette);
        chart->addAxis(x, Qt::AlignBottom);
        chart->addAxis(y, Qt::AlignLeft);
        // The series and both axes are added to the chart before the axes are attached, which Qt
        // Charts requires.
        bars->attachAxis(x);
        bars->attachAxis(y);
        return chart;
    }

    legend->setAlignment(Qt::AlignRight);
    // The time span, and the value ranges of both axes: around the values, and around a level (a
    // limit, a threshold) only when it is near them, so that a limit far off does not flatten the
    // readings; its legend entry then says where it is.
    double xMin = model.xMin, xMax = model.xMax;
    // left and right collect y values per axis and xs collects x values. Floor, Edge and Level
    // points add no y, because they are drawn at heights the axes decide or across the whole axis.
    Range left, right, xs;
    bool leftFloor = false, rightFloor = false;
    for (const ChartSeries& s : model.series) {
        const bool onRight = s.axis == ChartSeries::Axis::Right;
        for (const ChartPoint& p : s.points) {
            // Edge x values are left out, so a far-off marker line does not widen the time span.
            if (s.kind != Kind::Edge) xs.add(p.x);
            if (s.kind == Kind::Floor || s.kind == Kind::Edge || s.kind == Kind::Level) continue;
            (onRight ? right : left).add(p.y);
        }
        // An axis carrying any non-empty Floor series gets the wider 12% bottom margin.
        if (s.kind == Kind::Floor && !s.points.empty()) (onRight ? rightFloor : leftFloor) = true;
    }
    // A level counts as near when it lies within one data span of the data, or within 10% of the
    // largest value (at least 1) when that is larger. For data from 90 to 110 the reach is 20, so
    // a level at 125 widens the axis and one at 200 does not. With no data, every level counts as
    // near.
    const auto near = [](const Range& r, double y) {
        if (r.empty()) return true;
        const double reach = std::max(r.max - r.min, std::max(std::fabs(r.max) * 0.1, 1.0));
        return y >= r.min - reach && y <= r.max + reach;
    };
    // Copies are taken before any level is added, so whether one level is near does not depend on
    // other levels having widened the range already.
    Range leftData = left, rightData = right;
    for (const ChartSeries& s : model.series) {
        if (s.kind != Kind::Level || s.points.empty()) continue;
        const bool onRight = s.axis == ChartSeries::Axis::Right;
        if (near(onRight ? rightData : leftData, s.points.front().y))
            (onRight ? right : left).add(s.points.front().y);
    }
    // Both values at zero mean the model gives no time span. The span then comes from the points'
    // x range, or is one hour from 0 when there are no points; a single instant is widened to an
    // hour.
    if (xMin == 0.0 && xMax == 0.0) {
        if (xs.empty()) xs = {0.0, 3600000.0};
        xMin = xs.min;
        xMax = xs.max > xs.min ? xs.max : xs.min + 3600000.0;
    }
    auto* x = timeAxis(xMin, xMax);
    // The tick-rounded range replaces the requested one, so Level lines reach the full width of
    // the axis.
    xMin = x->min();
    xMax = x->max();
    x->setTitleText(model.xTitle);
    style(x, palette);
    chart->addAxis(x, Qt::AlignBottom);
    QValueAxis* leftAxis = valueAxis(left, leftFloor, false, model.leftTitle);
    style(leftAxis, palette);
    chart->addAxis(leftAxis, Qt::AlignLeft);
    QValueAxis* rightAxis = nullptr;
    if (model.hasRightAxis()) {
        rightAxis = valueAxis(right, rightFloor, false, model.rightTitle);
        style(rightAxis, palette);
        chart->addAxis(rightAxis, Qt::AlignRight);
    }

    for (const ChartSeries& s : model.series) {
        // A series meant for the right axis falls back to the left one when the model has no right
        // axis.
        QValueAxis* axis = s.axis == ChartSeries::Axis::Right && rightAxis ? rightAxis : leftAxis;
        const QColor colour = Colour(s.colour, palette);
        QXYSeries* drawn = nullptr;
        // Points and Floor are drawn as markers; every other kind is drawn as a line.
        if (s.kind == Kind::Points || s.kind == Kind::Floor) {
            auto* scatter = new QScatterSeries;
            scatter->setMarkerShape(shapeOf(s.marker));
            scatter->setMarkerSize(s.markerSize);
            scatter->setColor(colour);
            // An outline in the background's colour keeps overlapping markers apart.
            scatter->setBorderColor(palette.color(QPalette::Base));
            drawn = scatter;
        } else {
            auto* line = new QLineSeries;
            QPen pen(colour);
            // Plain lines are 1.5 wide, and steps, levels and edges a little thinner at 1.2.
            pen.setWidthF(s.kind == Kind::Line ? 1.5 : 1.2);
            if (s.dashed) pen.setStyle(Qt::DashLine);
            line->setPen(pen);
            // A line of one point draws nothing: its point shows instead.
            line->setPointsVisible(s.kind == Kind::Line && s.points.size() == 1);
            drawn = line;
        }
        QString name = s.name;
        // A level's legend entry gives its value and says so when the rounded axis does not reach
        // it, which happens for a level left out as too far from the data.
        if (s.kind == Kind::Level && !s.points.empty()) {
            const double y = s.points.front().y;
            name += QLatin1Char(' ') + QString::number(y, 'g', 10);
            if (y > axis->max()) name += QStringLiteral(" (above the plot)");
            if (y < axis->min()) name += QStringLiteral(" (below the plot)");
        }
        drawn->setName(name);
        drawn->setProperty(TagProperty, s.tag);
        // Points are computed only once the axes exist, because Floor and Edge need the final axis
        // range.
        drawn->replace(drawnPoints(s, xMin, xMax, axis));
        chart->addSeries(drawn);
        drawn->attachAxis(x);
        drawn->attachAxis(axis);
        // The legend entry is hidden for series marked to stay out of the legend and for series
        // with no points, such as an empty selection.
        const bool shown = s.legend && !s.points.empty();
        for (QLegendMarker* marker : legend->markers(drawn))
            marker->setVisible(shown);
    }
    return chart;
}

// Every drawn series with the tag is updated; bar sets are skipped, as they are not XY series. The
// axes are read back from the series: the vertical value axis for Floor and Edge heights, and the
// horizontal one for a Level's width. Axis ranges are not recomputed, so new points outside the
// present range are not brought into view.
void ChartDrawing::Update(QChart* chart, const ChartSeries& series) {
    for (QAbstractSeries* drawn : chart->series()) {
        if (TagOf(drawn) != series.tag) continue;
        auto* xy = qobject_cast<QXYSeries*>(drawn);
        if (!xy) continue;
        QValueAxis* axis = nullptr;
        double xMin = 0, xMax = 0;
        for (QAbstractAxis* a : xy->attachedAxes()) {
            auto* v = qobject_cast<QValueAxis*>(a); // the time axis is one too, across
            if (v && a->orientation() == Qt::Vertical) axis = v;
            if (v && a->orientation() == Qt::Horizontal) {
                xMin = v->min();
                xMax = v->max();
            }
        }
        xy->replace(drawnPoints(series, xMin, xMax, axis));
        const bool shown = series.legend && !series.points.empty();
        for (QLegendMarker* marker : chart->legend()->markers(xy))
            marker->setVisible(shown);
    }
}
