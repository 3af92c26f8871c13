#pragma once

#include "CommonFiles/charts/ChartModel.h"

#include <QPalette>
#include <QSize>
#include <QString>

// A chart written as an SVG file, from the drawing the windows show (ChartDrawing). Needs a
// QApplication (Qt Charts draws with widgets' styles); on a server the offscreen platform serves.
class ChartSvg {
public:
    static constexpr int Width = 1100;
    static constexpr int Height = 620;

    // Writes the whole file or nothing: a file that cannot be written keeps what it held, and
    // error says why.
    static bool Write(const ChartModel& model, const QPalette& palette, const QString& path, QString& error,
                      QSize size = QSize(Width, Height));
};
