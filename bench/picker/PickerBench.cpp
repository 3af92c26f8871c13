// The variable picker at scale: 5,000 linked variables over 20 facilities. Measures opening the
// picker (the list, the descriptive columns read from each facility, the window filled) and one
// filter pass, on SQLite files and on a private PostgreSQL cluster.
//   bench_picker [--runs N]
#include "CommonFiles/collector/CommonVarGatherer.h"
#include "CommonFiles/ui/import/CommonPickVariable.h"
#include "tests/support/PgCluster.h"
#include "tests/support/TargetSite.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFocusEvent>
#include <QLineEdit>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <vector>

namespace {

constexpr int Facilities = 20;
constexpr int VariablesPerFacility = 250;

void fill(fixtures::TargetDatabase& target, CommonVarGatherer& all) {
    for (int f = 0; f < Facilities; ++f) {
        // Facility ids are zero-padded to two digits, so f=0 gives "PLANT01" and f=19 gives
        // "PLANT20".
        const QString id = QStringLiteral("PLANT%1").arg(f + 1, 2, 10, QLatin1Char('0'));
        target.addFacility({id, QStringLiteral("Plant %1").arg(f + 1)});
        for (int l = 1; l <= 10; ++l)
            target.addLocation(id, l, QStringLiteral("Area %1").arg(l),
                               l == 1 ? Variant::null() : Variant(1));
        QList<fixtures::VariableSpec> vars;
        for (int v = 0; v < VariablesPerFacility; ++v) {
            fixtures::VariableSpec s;
            // The varid values 1000 to 1249 repeat in every facility, so each variable is
            // identified by its facility id together with its varid.
            s.varid = 1000 + v;
            s.varnum = v + 1;
            // Every seventh variable (v = 0, 7, …, 245) is named "Pump", which gives 36 per
            // facility; all the others are named "Flow".
            s.name = QStringLiteral("%1 %2").arg(v % 7 == 0 ? "Pump" : "Flow").arg(v);
            s.vartype = fixtures::VarTypeCode::Hourly;
            s.units = QStringLiteral("MGD");
            s.scadatag = QStringLiteral("KQ:%1:%2").arg(f).arg(v);
            s.locid = 1 + v % 10;
            s.interfaceId = 101;
            vars.append(s);
            all.ADHOCAddVariable(id, s.varid);
        }
        target.addVariables(id, vars);
        all.FacilID2FacilNameHash()->Add(id, Variant(QStringLiteral("Plant %1").arg(f + 1)));
    }
}

struct Figures {
    std::vector<double> open, filter;
};

void measure(fixtures::Engine engine, int runs, const char* name) {
    TargetSite site(engine);
    CommonVarGatherer all;
    fill(site.target(), all);
    Figures fig;
    // Each run builds a new picker, so the open time covers construction, PreLoadVariables, show
    // and the event pass that paints the window.
    for (int r = 0; r < runs; ++r) {
        QElapsedTimer t;
        t.start();
        CommonPickVariable picker;
        picker.PreLoadVariables(all);
        picker.show();
        QApplication::processEvents();
        fig.open.push_back(double(t.nsecsElapsed()) / 1e6);
        auto* search = picker.findChild<QLineEdit*>(QStringLiteral("txtSearch"));
        search->setFocus();
        // The focus-in event is sent by hand, so the search box receives it before its text is
        // set.
        QFocusEvent focus(QEvent::FocusIn);
        QApplication::sendEvent(search, &focus);
        search->setText(QStringLiteral("pump"));
        t.restart();
        // The filter pass is started by calling the timer handler directly, so the measurement
        // includes none of the timer's wait.
        picker.Timer1_Timer();
        QApplication::processEvents();
        fig.filter.push_back(double(t.nsecsElapsed()) / 1e6);
        picker.hide();
    }
    // The vector is taken by value and sorted for min and median; with five runs the median is the
    // element at index 2.
    const auto report = [&](const char* what, std::vector<double> v) {
        std::sort(v.begin(), v.end());
        std::printf("%-10s %-14s min %8.1f ms  median %8.1f ms  (%d runs, %d variables, %d facilities)\n",
                    name, what, v.front(), v[v.size() / 2], runs, Facilities * VariablesPerFacility,
                    Facilities);
    };
    report("open", fig.open);
    report("filter pass", fig.filter);
}

} // namespace

int main(int argc, char** argv) {
    // Runs without a display by default, but a platform the caller has already set is kept.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    int runs = 5;
    // "--runs" counts only when a value follows it; a non-numeric value gives atoi 0, which is
    // raised to 1.
    for (int i = 1; i + 1 < argc; ++i)
        if (QByteArray(argv[i]) == "--runs") runs = std::max(1, atoi(argv[i + 1]));
    // A fixture that cannot be built or a cluster that does not start ends the run with its
    // reason, not with an abort that says nothing.
    try {
        measure(fixtures::Engine::SQLite, runs, "SQLite");
        // Flushing here prints the SQLite figures before the PostgreSQL setup, which may throw.
        std::fflush(stdout);
        PgEnvironment::ensure();
        PgCluster& pg = PgCluster::shared();
        // The shared cluster is started only if it is not already running.
        if (!pg.running()) pg.start();
        measure(fixtures::Engine::PostgreSQL, runs, "PostgreSQL");
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_picker: %s\n", e.what());
        return 1;
    }
    return 0;
}
