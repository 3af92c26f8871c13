#pragma once

#include "CommonFiles/charts/ChartModel.h"

#include <QColor>
#include <QPalette>

QT_BEGIN_NAMESPACE
class QAbstractSeries;
class QChart;
QT_END_NAMESPACE

// The one drawing of a ChartModel with Qt Charts: the windows show it in a ChartView, k48213ctl
// writes it as SVG (ChartSvg), so both show the same picture. Colours follow the palette handed in
// (the desktop's): its base and text for the background, labels and grid, its highlight for the
// chosen and the result, and distinct hues, made lighter on a dark palette, for the rest.
class ChartDrawing {
public:
    // A new chart of the model; the caller owns it (a chart view or a scene takes it over).
    static QChart* Build(const ChartModel& model, const QPalette& palette);
    // Replaces the points of the drawn series whose tag is series.tag (the axes stay as they are).
    static void Update(QChart* chart, const ChartSeries& series);
    // The model series a drawn series stands for (its tag; 0 for none).
    static int TagOf(const QObject* series);
    static QColor Colour(ChartSeries::Colour colour, const QPalette& palette);
};
