/*
 * Holds a ChartModel and shows ChartDrawing's chart of it, rebuilding the chart for each new model
 * and on palette changes. draw connects each drawn series' hover and click signals to the view,
 * with the series captured in the lambda. pointAt maps a drawn position back to a model point
 * through the series tag; a hover turns that point into a tooltip through the tipper, and a click
 * emits it as pointClicked.
 */
#include "CommonFiles/chartview/ChartView.h"

#include "CommonFiles/chartview/ChartDrawing.h"

#include <QBarSet>
#include <QCursor>
#include <QEvent>
#include <QStackedBarSeries>
#include <QToolTip>
#include <QXYSeries>

#include <cmath>

ChartView::ChartView(QWidget* parent) : QChartView(parent) {
    setRenderHint(QPainter::Antialiasing);
    setMinimumSize(200, 150);
}

void ChartView::setModel(ChartModel model) {
    model_ = std::move(model);
    draw();
}

void ChartView::draw() {
    // The new chart is set before the old one is deleted, so the view never points at a deleted
    // chart.
    QChart* old = chart();
    QChart* drawn = ChartDrawing::Build(model_, palette());
    setChart(drawn);
    delete old;
    // Connections are made afresh on each draw, because every series is a new object.
    for (QAbstractSeries* s : drawn->series()) {
        if (auto* xy = qobject_cast<QXYSeries*>(s)) {
            connect(xy, &QXYSeries::hovered, this,
                    [this, xy](const QPointF& p, bool state) { hovered(xy, p, state); });
            connect(xy, &QXYSeries::clicked, this, [this, xy](const QPointF& p) {
                if (const std::optional<ChartPoint> point = pointAt(ChartDrawing::TagOf(xy), p))
                    emit pointClicked(ChartDrawing::TagOf(xy), *point);
            });
        } else if (auto* bars = qobject_cast<QAbstractBarSeries*>(s)) {
            for (QBarSet* set : bars->barSets()) {
                connect(set, &QBarSet::hovered, this,
                        [this, set](bool state, int index) { hoveredBar(set, index, state); });
                connect(set, &QBarSet::clicked, this, [this, set](int index) {
                    if (const std::optional<ChartPoint> point =
                            pointAt(ChartDrawing::TagOf(set), QPointF(index, 0)))
                        emit pointClicked(ChartDrawing::TagOf(set), *point);
                });
            }
        }
    }
}

// The stored model is kept in step, so a later full redraw, such as after a palette change, keeps
// the new points.
void ChartView::updateSeries(const ChartSeries& series) {
    for (ChartSeries& s : model_.series)
        if (s.tag == series.tag) s = series;
    if (chart()) ChartDrawing::Update(chart(), series);
}

std::optional<ChartPoint> ChartView::pointAt(int tag, const QPointF& value) const {
    const ChartSeries* s = model_.byTag(tag);
    if (!s || s->points.empty()) return std::nullopt;
    // Categories match on the rounded index; hovering bar 2 finds the point whose x is 2.0.
    if (model_.xAxis == ChartModel::XAxis::Categories) {
        for (const ChartPoint& p : s->points)
            if (std::lround(p.x) == std::lround(value.x())) return p;
        return std::nullopt;
    }
    // Nearest in time; between points at the same time (a level, a floor), nearest in value.
    const ChartPoint* best = nullptr;
    double bestX = 0, bestY = 0;
    for (const ChartPoint& p : s->points) {
        const double dx = std::fabs(p.x - value.x()), dy = std::fabs(p.y - value.y());
        if (!best || dx < bestX || (dx == bestX && dy < bestY)) {
            best = &p;
            bestX = dx;
            bestY = dy;
        }
    }
    // best is always set here, because the points were checked to be non-empty.
    return *best;
}

QString ChartView::tipFor(int tag, const ChartPoint& point) const {
    const ChartSeries* s = model_.byTag(tag);
    return s && tipper_ ? tipper_(*s, point) : QString();
}

// Leaving a point hides the tooltip.
void ChartView::hovered(const QObject* series, const QPointF& value, bool state) {
    if (!state) {
        QToolTip::hideText();
        return;
    }
    const int tag = ChartDrawing::TagOf(series);
    if (const std::optional<ChartPoint> point = pointAt(tag, value))
        QToolTip::showText(QCursor::pos(), tipFor(tag, *point), this);
}

void ChartView::hoveredBar(const QObject* set, int index, bool state) {
    hovered(set, QPointF(index, 0), state);
}

void ChartView::changeEvent(QEvent* event) {
    QChartView::changeEvent(event);
    // The desktop changed its colours: draw again in the new ones.
    if (event->type() == QEvent::PaletteChange && chart()) draw();
}
