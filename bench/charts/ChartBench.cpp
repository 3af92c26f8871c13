// The charts at the sizes operators meet them, offscreen:
//  - the chart of a daily slot of one-minute readings (1,440 readings, a TOTAL with range limits,
//    so that it draws dropped readings, the limits and the running total), from the explanation to
//    the first paint of its view;
//  - the Write Plan window opened on a 90-day hourly plan of 21,600 slots (ten variables of 2,160
//    slots), from its construction to its first paint on the Slots tab, with its chart and with the
//    chart switched off; and the same plan as one variable of 21,600 slots, where the chart draws
//    them all.
//   bench_charts [--runs N]
#include "CommonFiles/charts/ExplainChart.h"
#include "CommonFiles/chartview/ChartView.h"
#include "CommonFiles/foundation/OleDate.h"
#include "CommonFiles/import/WritePlan.h"
#include "CommonFiles/ui/import/CommonWritePlan.h"

#include <QApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

// A day of one-minute flow readings: a daily curve with noise, a few beyond each range limit and a
// few empty, totalled.
SlotExplanation DailySlot() {
    SlotExplanation x;
    x.facility = QStringLiteral("NORTHWTP");
    x.varId = 1002;
    x.name = QStringLiteral("Influent Volume - Daily");
    x.units = QStringLiteral("m3");
    x.varType = QStringLiteral("D");
    x.statistic = QStringLiteral("TOTAL");
    x.windowStart = OleDate::fromParts(2026, 1, 1);
    x.windowEnd = OleDate::fromParts(2026, 1, 2);
    x.stamp = x.windowStart;
    x.lowLimit = 5.0;
    x.highLimit = 150.0;
    double running = 0;
    for (int m = 0; m < 1440; ++m) {
        SlotExplanation::Reading r;
        r.time = OleDate::addMinutes(x.windowStart, m);
        double v = 80 + 40 * std::sin(m / 1440.0 * 6.283) + (m * 7919 % 13) - 6;
        if (m % 211 == 0) v = 2;
        if (m % 307 == 0) v = 180;
        if (m % 401 == 0) {
            r.kind = StatObserver::Fate::NotNumeric;
            r.fate = QStringLiteral("dropped: empty or not a number");
        } else {
            r.number = v;
            r.value = QString::number(v);
            r.kind = v < *x.lowLimit    ? StatObserver::Fate::BelowLowLimit
                     : v > *x.highLimit ? StatObserver::Fate::AboveHighLimit
                                        : StatObserver::Fate::Used;
            r.used = r.kind == StatObserver::Fate::Used;
            r.fate = r.used ? QStringLiteral("used") : QStringLiteral("dropped");
            if (r.used) {
                running += v;
                r.running = running;
                ++x.usedCount;
            }
        }
        x.readings.append(r);
    }
    x.statisticComputed = true;
    x.hasValue = true;
    x.unscaled = running;
    x.statisticResult = QString::number(running);
    return x;
}

// 21,600 hourly slots from 2026-01-01 as `variables` variables of equal length: mostly new, every
// 17th changed, every 101st refused by an approval, every 97th without a value.
WritePlan Plan(int variables) {
    WritePlan plan;
    const double from = OleDate::fromParts(2026, 1, 1);
    const int perVariable = 21600 / variables;
    plan.BeginFacility(QStringLiteral("NORTHWTP"), QStringLiteral("North Plant"), from,
                       OleDate::addMinutes(from, 60.0 * perVariable), 0);
    int n = 0;
    for (int v = 0; v < variables; ++v) {
        plan.BeginVariable(1000 + v, v + 1, QStringLiteral("Flow %1").arg(v + 1), QStringLiteral("H"),
                           QStringLiteral("L/s"), 1, false);
        for (int s = 0; s < perVariable; ++s, ++n) {
            const double stamp = OleDate::addMinutes(from, 60.0 * s);
            const double value = 80 + 30 * std::sin(s / 24.0 * 6.283) + v;
            if (n % 97 == 0) {
                plan.AddSlot(SlotOutcome::NullAt(stamp));
                continue;
            }
            SlotOutcome o;
            o.stamp = stamp;
            o.kind = n % 101 == 0  ? SlotOutcome::Kind::Approval
                     : n % 17 == 0 ? SlotOutcome::Kind::Changed
                                   : SlotOutcome::Kind::New;
            if (o.kind != SlotOutcome::Kind::New) {
                o.storedValue = value - 3;
                o.storedStatus = o.kind == SlotOutcome::Kind::Approval ? 3 : 1;
            }
            plan.AddSlot(o, value);
        }
        plan.EndVariable(QString());
    }
    return plan;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

void report(const char* what, const std::vector<double>& ms, const char* size) {
    std::printf("%-44s min %8.1f ms  median %8.1f ms  (%zu runs, %s)\n", what,
                *std::min_element(ms.begin(), ms.end()), median(ms), ms.size(), size);
}

std::vector<double> explainChart(int runs) {
    const SlotExplanation x = DailySlot();
    std::vector<double> ms;
    for (int r = 0; r < runs; ++r) {
        QElapsedTimer t;
        t.start();
        ChartView view;
        view.resize(1060, 560);
        view.setModel(ExplainChart::Build(x));
        view.show();
        QApplication::processEvents();
        view.repaint();
        ms.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    return ms;
}

std::vector<double> writePlanWindow(const WritePlan& plan, bool chart, int runs) {
    std::vector<double> ms;
    for (int r = 0; r < runs; ++r) {
        QElapsedTimer t;
        t.start();
        CommonWritePlan window(plan);
        window.resize(1200, 720);
        window.setChartShown(chart);
        window.ShowSlots(QString(), -1);
        window.show();
        QApplication::processEvents();
        window.repaint();
        ms.push_back(double(t.nsecsElapsed()) / 1e6);
        window.hide();
    }
    return ms;
}

} // namespace

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    int runs = 7;
    for (int i = 1; i + 1 < argc; ++i)
        if (QByteArray(argv[i]) == "--runs") runs = std::max(1, atoi(argv[i + 1]));
    // One of each first: fonts, styles and plug-ins load once per process.
    explainChart(1);
    report("explain chart, daily slot", explainChart(runs), "1,440 readings");
    std::fflush(stdout);

    for (const int variables : {10, 1}) {
        const WritePlan plan = Plan(variables);
        writePlanWindow(plan, true, 1);
        // Interleaved, so that the machine's load weighs on both alike.
        std::vector<double> with, without;
        for (int r = 0; r < runs; ++r) {
            without.push_back(writePlanWindow(plan, false, 1).front());
            with.push_back(writePlanWindow(plan, true, 1).front());
        }
        const QByteArray size = QStringLiteral("21,600 slots, %1 of %2 in the chart")
                                    .arg(21600 / variables)
                                    .arg(variables)
                                    .toUtf8();
        report("write plan window, no chart", without, size.constData());
        report("write plan window, with its chart", with, size.constData());
        std::printf("%-44s %.2f (median with / median without)\n", "  ratio", median(with) / median(without));
        std::fflush(stdout);
    }
    return 0;
}
