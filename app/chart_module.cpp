// k48213-charts.so: the charts' drawing for k48213ctl, loaded only when a command writes a chart
// (CommonFiles/cli/ChartModule), so that k48213ctl itself links no widget library.
#include "CommonFiles/charts/ChartModel.h"
#include "CommonFiles/chartview/ChartSvg.h"

#include <QApplication>
#include <QByteArray>

extern "C" {

Q_DECL_EXPORT const char* k48213_chart_module_build() {
    static const QByteArray build = QByteArray(K48213_CHART_BUILD) + ' ' +
                                    QByteArray::number(qulonglong(sizeof(ChartModel))) + ' ' +
                                    QByteArray::number(qulonglong(sizeof(ChartSeries)));
    return build.constData();
}

// Qt Charts draws with the widgets' styles and fonts, which need a QApplication; an SVG file needs
// no display, so the offscreen platform serves unless the environment names another.
Q_DECL_EXPORT QCoreApplication* k48213_chart_application(int* argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    return new QApplication(*argc, argv);
}

Q_DECL_EXPORT bool k48213_chart_write_svg(const ChartModel* model, const QString* path, QString* error) {
    return ChartSvg::Write(*model, QApplication::palette(), *path, *error);
}
}
