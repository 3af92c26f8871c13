/*
 * Renders ChartDrawing's chart into an SVG file through an offscreen graphics scene. Writing goes
 * through QSaveFile, so the target file changes only when every step succeeds.
 */
#include "CommonFiles/chartview/ChartSvg.h"

#include "CommonFiles/chartview/ChartDrawing.h"

#include <QApplication>
#include <QChart>
#include <QGraphicsScene>
#include <QPainter>
#include <QSaveFile>
#include <QSvgGenerator>

#include <memory>

bool ChartSvg::Write(const ChartModel& model, const QPalette& palette, const QString& path, QString& error,
                     QSize size) {
    // Qt Charts needs widgets, so a program with only a QCoreApplication is refused before the
    // file is touched.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
        error = QStringLiteral("charts are drawn only by a program with a QApplication");
        return false;
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        error = file.errorString();
        return false;
    }
    QGraphicsScene scene;
    QChart* chart = ChartDrawing::Build(model, palette);
    scene.addItem(chart); // the scene owns it now
    chart->resize(size);
    // The chart lays itself out on the event loop.
    QCoreApplication::processEvents();
    const QRectF area(QPointF(0, 0), QSizeF(size));
    QSvgGenerator svg;
    svg.setOutputDevice(&file);
    svg.setSize(size);
    // The view box equals the size, so one SVG unit is one pixel of the scene.
    svg.setViewBox(area);
    svg.setTitle(model.title);
    svg.setDescription(QStringLiteral("K48213 collector chart"));
    {
        QPainter painter;
        if (!painter.begin(&svg)) {
            error = QStringLiteral("the SVG file cannot be started");
            return false; // QSaveFile's destructor discards what was written
        }
        painter.setRenderHint(QPainter::Antialiasing);
        scene.render(&painter, area, area);
    }
    if (!file.commit()) {
        error = file.errorString();
        return false;
    }
    return true;
}
