// The chart of an explanation against its text, case by case over the plant's table: the chart
// drawn as the Explain a Value window and k48213ctl explain --svg draw it holds exactly the
// readings of the text, each in the series of its fate, and the lines and markers the text names
// (range limits, dead band, threshold, the slot's start and end, the result, what the target holds).
#include "CommonFiles/charts/ChartTime.h"
#include "CommonFiles/charts/ExplainChart.h"
#include "CommonFiles/chartview/ChartDrawing.h"
#include "CommonFiles/chartview/ChartSvg.h"
#include "CommonFiles/chartview/ChartView.h"
#include "CommonFiles/explain/ExplainFormat.h"
#include "CommonFiles/explain/SlotExplainer.h"
#include "CommonFiles/foundation/Variant.h"
#include "tests/explain/ExplainPlant.h"
#include "tests/support/TempDir.h"
#include "tests/support/ZoneScope.h"
#include "tests/ui/UiTestApp.h"

#include <QAbstractAxis>
#include <QCategoryAxis>
#include <QBuffer>
#include <QChart>
#include <QFile>
#include <QGraphicsScene>
#include <QLegend>
#include <QLegendMarker>
#include <QPainter>
#include <QRegularExpression>
#include <QSvgGenerator>
#include <QXYSeries>
#include <QXmlStreamReader>

#include <map>

using namespace explainplant;

namespace {

// What the legend calls each fate of the text.
const std::map<QString, QString>& LegendOfFate() {
    static const std::map<QString, QString> legend{
        {"used", "Used"},
        {"used; a drop beyond the dead band (counted into INVENTORY)", "Used, drop counted"},
        {"used; a drop within the dead band (not counted into INVENTORY)", "Used, drop in dead band"},
        {"dropped: below the low range limit", "Dropped: below low limit"},
        {"dropped: above the high range limit", "Dropped: above high limit"},
        {"dropped: the filter signal has no value at this instant", "Dropped: no filter value"},
        {"dropped: the filter condition does not hold", "Dropped: filter condition"},
        {"dropped: empty or not a number", "Dropped: not a number"},
    };
    return legend;
}

// What the text says, read back from its lines.
struct TextStory {
    QStringList readings; // "time value legend", one per reading
    std::map<QString, QString> settings;
    QString readingsFrom, readingsBefore;
    QString threshold; // "" when the text lists none
    QString result;    // "(null)" when there is none
    QString held;      // what the target holds, "" for nothing
    QStringList usedValues;
};

TextStory Read(const QString& text) {
    TextStory t;
    static const QRegularExpression reading(
        QStringLiteral("^  (\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d)  (.{14})(?:  filter (.{8}))?  (.+)$"));
    static const QRegularExpression setting(QStringLiteral("^  ([^:]+):\\s+(.*)$"));
    bool inSettings = false;
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        if (line == QLatin1String("Settings (as the import reads them):")) inSettings = true;
        if (line.isEmpty()) inSettings = false;
        if (const QRegularExpressionMatch m = reading.match(line); m.hasMatch()) {
            const QString value = m.captured(2).trimmed();
            t.readings.append(m.captured(1) + QLatin1Char(' ') + value + QLatin1Char(' ') +
                              LegendOfFate().at(m.captured(4)));
            if (m.captured(4).startsWith(QLatin1String("used"))) t.usedValues.append(value);
            continue;
        }
        if (const QRegularExpressionMatch m = setting.match(line); inSettings && m.hasMatch())
            t.settings[m.captured(1)] = m.captured(2);
        if (line.startsWith(QLatin1String("  Readings from:   "))) t.readingsFrom = line.mid(19, 19);
        if (line.startsWith(QLatin1String("  Readings before: "))) t.readingsBefore = line.mid(19, 19);
        if (line.startsWith(QLatin1String("  threshold: "))) t.threshold = line.mid(13).trimmed();
        if (line.startsWith(QLatin1String("  Result:    "))) t.result = line.mid(13).trimmed();
        if (line.startsWith(QLatin1String("  Holds:     ")) && !line.contains(QLatin1String("nothing")))
            t.held = line.mid(13).section(QLatin1Char(' '), 0, 0);
    }
    return t;
}

QString Number(double y) {
    return Variant::numberText(y);
}

// The drawn series of a tag; nullptr when the chart has none.
QXYSeries* Drawn(QChart& chart, int tag) {
    for (QAbstractSeries* s : chart.series())
        if (ChartDrawing::TagOf(s) == tag) return qobject_cast<QXYSeries*>(s);
    return nullptr;
}

bool InLegend(QChart& chart, QAbstractSeries* series) {
    const QList<QLegendMarker*> markers = chart.legend()->markers(series);
    return !markers.isEmpty() && markers.front()->isVisible();
}

// Every text an SVG picture writes, in drawing order; "(not SVG)" when it does not parse.
QStringList SvgTexts(const QByteArray& svg) {
    QXmlStreamReader xml(svg);
    QStringList texts;
    bool root = true;
    while (!xml.atEnd()) {
        if (!xml.readNext() || !xml.isStartElement()) continue;
        if (root && xml.name() != QLatin1String("svg")) return {QStringLiteral("(not SVG)")};
        root = false;
        if (xml.name() == QLatin1String("text")) texts.append(xml.readElementText().simplified());
    }
    if (xml.hasError() || root) return {QStringLiteral("(not SVG)")};
    return texts;
}

// The window's chart as it is on show, drawn into an SVG picture.
QByteArray WindowAsSvg(ChartView& view) {
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    const QRectF area = view.chart()->rect();
    QSvgGenerator svg;
    svg.setOutputDevice(&buffer);
    svg.setSize(area.size().toSize());
    svg.setViewBox(area);
    QPainter painter(&svg);
    view.scene()->render(&painter, area, view.chart()->mapRectToScene(area));
    painter.end();
    return buffer.data();
}

} // namespace

TEST_P(ExplainTest, TheChartHoldsTheReadingsFatesAndLinesOfTheText) {
    UiTestApp();
    ImportTheDay();
    for (int i = 0; i < Cases().size(); ++i) {
        const Case& k = Cases()[i];
        SCOPED_TRACE(k.name);
        const bool daily = k.vartype == fixtures::VarTypeCode::Daily;
        const SlotExplanation x =
            SlotExplainer().Explain(Plant, IdOf(i), Date(2024, 3, 1, daily ? 0 : 1, 30));
        ASSERT_EQ(x.error, SlotExplanation::Error::None) << x.errorText.toStdString();
        const TextStory text = Read(ExplainFormat::toText(x));
        ASSERT_EQ(text.readings.size(), x.readings.size());
        // As the window shows it.
        ChartView view;
        view.resize(1000, 600);
        view.setModel(ExplainChart::Build(x));
        view.show();
        QApplication::processEvents();
        QChart* chart = view.chart();

        // Every reading once, at its time and value, in the series of its fate, which the legend shows.
        QStringList charted;
        for (QAbstractSeries* s : chart->series()) {
            const int tag = ChartDrawing::TagOf(s);
            if (tag < ExplainChart::Used || tag > ExplainChart::NotNumeric) continue;
            EXPECT_TRUE(InLegend(*chart, s)) << s->name().toStdString();
            for (const QPointF& p : qobject_cast<QXYSeries*>(s)->points())
                charted.append(ChartTime::Text(p.x()) + QLatin1Char(' ') +
                               (tag == ExplainChart::NotNumeric ? QString() : Number(p.y())) +
                               QLatin1Char(' ') + s->name());
        }
        QStringList expected = text.readings;
        expected.sort();
        charted.sort();
        EXPECT_EQ(charted, expected);
        // Hovering a reading tells its time, value and fate as the text does.
        QStringList tipped;
        for (const ChartSeries& s : view.model().series) {
            if (s.tag < ExplainChart::Used || s.tag > ExplainChart::NotNumeric) continue;
            for (const ChartPoint& p : s.points) {
                const QStringList tip = ExplainChart::Tip(x, s, p).split(QLatin1Char('\n'));
                ASSERT_GE(tip.size(), 2);
                const QString value = tip[0].mid(21).section(QStringLiteral("  filter "), 0, 0);
                tipped.append(tip[0].left(19) + QLatin1Char(' ') +
                              (value == QLatin1String("(null)") ? QString() : value) + QLatin1Char(' ') +
                              LegendOfFate().at(tip[1]));
            }
        }
        tipped.sort();
        EXPECT_EQ(tipped, expected);

        // The range limits, as lines at the text's values, and none where the text has none.
        for (const auto& [setting, tag] :
             {std::pair{QStringLiteral("Low range limit"), ExplainChart::LowLimit},
              std::pair{QStringLiteral("High range limit"), ExplainChart::HighLimit}}) {
            QXYSeries* line = Drawn(*chart, tag);
            const QString limit = text.settings.at(setting);
            ASSERT_EQ(line != nullptr, limit != QLatin1String("(none)")) << setting.toStdString();
            if (line) {
                EXPECT_EQ(Number(line->at(0).y()), limit);
                EXPECT_EQ(line->at(0).y(), line->at(1).y());
                EXPECT_TRUE(line->name().startsWith(setting + QLatin1Char(' ') + limit))
                    << line->name().toStdString();
            }
        }
        // The dead band (INVENTORY's only): from each used reading, the level a drop must pass.
        QXYSeries* deadBand = Drawn(*chart, ExplainChart::DeadBand);
        const QString band = text.settings.at(QStringLiteral("Dead band"));
        ASSERT_EQ(deadBand != nullptr,
                  x.statistic == QLatin1String("INVENTORY") && band != QLatin1String("(none)"));
        if (deadBand) {
            QStringList levels;
            for (const QString& used : text.usedValues)
                levels.append(Number(used.toDouble() - band.toDouble()));
            QStringList drawn;
            for (qsizetype p = 0; p < deadBand->count(); p += 2) // each level, then its step to the next
                drawn.append(Number(deadBand->at(p).y()));
            EXPECT_EQ(drawn, levels);
        }
        QXYSeries* threshold = Drawn(*chart, ExplainChart::Threshold);
        ASSERT_EQ(threshold != nullptr, !text.threshold.isEmpty());
        if (threshold) {
            EXPECT_EQ(Number(threshold->at(0).y()), text.threshold);
        }

        // The slot's start and end, where the text's window starts and ends.
        QXYSeries* start = Drawn(*chart, ExplainChart::SlotStart);
        QXYSeries* end = Drawn(*chart, ExplainChart::SlotEnd);
        ASSERT_TRUE(start && end);
        EXPECT_EQ(ChartTime::Text(start->at(0).x()), text.readingsFrom);
        EXPECT_EQ(ChartTime::Text(end->at(0).x()), text.readingsBefore);

        // The result at the slot's end, and what the target holds beside it (scaled back).
        QXYSeries* result = Drawn(*chart, ExplainChart::Result);
        ASSERT_EQ(result != nullptr, text.result != QLatin1String("(null)"));
        if (result) {
            EXPECT_EQ(Number(result->at(0).y()), text.result);
            EXPECT_EQ(ChartTime::Text(result->at(0).x()), text.readingsBefore);
        }
        QXYSeries* held = Drawn(*chart, ExplainChart::Stored);
        ASSERT_EQ(held != nullptr, !text.held.isEmpty());
        if (held) {
            EXPECT_NEAR(held->at(0).y() * k.factor, text.held.toDouble(), 1e-9);
        }

        // A statistic that adds up runs along the used readings to its result, on an axis of its own.
        QXYSeries* running = Drawn(*chart, ExplainChart::Running);
        ASSERT_EQ(running != nullptr, x.Accumulates() && result);
        if (running) {
            EXPECT_EQ(Number(running->at(running->count() - 1).y()), text.result);
            EXPECT_EQ((running->count() + 1) / 2, text.usedValues.size());
            EXPECT_EQ(running->attachedAxes().size(), 2);
            EXPECT_TRUE(chart->axes(Qt::Vertical).back()->titleText().startsWith(x.statistic));
        }
        // The file k48213ctl writes is the same drawing: every title, legend entry and axis
        // label of the window, in the same order, at the window's size.
        TempDir dir;
        QString error;
        const QString file = dir.file(QStringLiteral("chart.svg"));
        ASSERT_TRUE(ChartSvg::Write(view.model(), view.palette(), file, error, chart->size().toSize()))
            << error.toStdString();
        QFile written(file);
        ASSERT_TRUE(written.open(QIODevice::ReadOnly));
        const QStringList svgTexts = SvgTexts(written.readAll());
        EXPECT_EQ(svgTexts, SvgTexts(WindowAsSvg(view)));
        EXPECT_TRUE(svgTexts.contains(chart->title().simplified())); // drawn as rich text
        for (QAbstractSeries* s : chart->series())
            if (InLegend(*chart, s)) {
                EXPECT_TRUE(svgTexts.contains(s->name())) << s->name().toStdString();
            }

        // The axes say what they count in.
        EXPECT_TRUE(chart->axes(Qt::Horizontal)
                        .front()
                        ->titleText()
                        .startsWith(QStringLiteral("Local time (2024-03-0")));
        EXPECT_TRUE(chart->axes(Qt::Vertical).front()->titleText().startsWith(QStringLiteral("Reading (")));
    }
}

// The charts keep the collector's wall clock, whatever the machine's zone does: on the days a clock
// change skips and repeats an hour, every hourly slot has a place of its own, an hour after the
// one before, and the time axis and the points tell the time the lists tell.
TEST(ChartTimeTest, SlotsKeepTheirWallClockTimesAcrossClockChanges) {
    UiTestApp();
    const ZoneScope zone("Europe/Berlin");
    for (const double day : {OleDate::fromParts(2024, 3, 31), OleDate::fromParts(2024, 10, 27)}) {
        SCOPED_TRACE(OleDate::toIsoMs(day).toStdString());
        ChartModel model;
        ChartSeries hourly;
        hourly.kind = ChartSeries::Kind::Line;
        for (int h = 0; h < 6; ++h) {
            const double slot = OleDate::addMinutes(day, 60.0 * h);
            const double x = ChartTime::X(slot);
            EXPECT_EQ(ChartTime::Text(x), OleDate::toIsoMs(slot).left(19));
            EXPECT_EQ(ChartTime::Date(x), slot);
            if (!hourly.points.empty()) {
                EXPECT_EQ(x - hourly.points.back().x, 3600000.0);
            }
            hourly.points.push_back({x, double(h), h});
        }
        model.series.push_back(hourly);
        ChartView view;
        view.setModel(model);
        auto* axis = qobject_cast<QCategoryAxis*>(view.chart()->axes(Qt::Horizontal).value(0));
        ASSERT_NE(axis, nullptr);
        QStringList labels;
        for (const QString& label : axis->categoriesLabels())
            labels.append(label + QLatin1Char('@') + ChartTime::Text(axis->endValue(label)).mid(11, 5));
        EXPECT_EQ(labels, (QStringList{"00:00@00:00", "01:00@01:00", "02:00@02:00", "03:00@03:00",
                                       "04:00@04:00", "05:00@05:00"}));
    }
}
