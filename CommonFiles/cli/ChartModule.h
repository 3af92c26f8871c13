#pragma once

#include "CommonFiles/charts/ChartModel.h"

#include <QCoreApplication>
#include <QString>

#include <memory>

// k48213ctl's charts. Their drawing (Qt Charts, which draws with Qt's widgets) lives in a module,
// k48213-charts.so, that k48213ctl loads only when a command writes a chart: k48213ctl itself links
// no widget library, and every other command starts as lean as before. The module is looked for
// beside the program (a build folder), then where the package installs it.
class ChartModule {
public:
    // The command line asks for a chart.
    static bool Wanted(int argc, char** argv);
    // The application object for the command line: the module's QApplication when a chart is
    // wanted (on the offscreen platform unless QT_QPA_PLATFORM names another: a chart needs no
    // display), a QCoreApplication otherwise, and also when the module cannot be loaded (the
    // command then says why, and does everything else).
    static std::unique_ptr<QCoreApplication> MakeApplication(int& argc, char** argv);
    // Writes the chart as SVG through the module; false with error set when it cannot.
    static bool WriteSvg(const ChartModel& model, const QString& path, QString& error);
    // The files looked for, in order.
    static QStringList Candidates();
    static constexpr const char* FileName = "k48213-charts.so";
};
