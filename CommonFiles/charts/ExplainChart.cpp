/*
 * Turns one SlotExplanation into a ChartModel and answers hovers on it. Build sorts each reading
 * into one fate series through FateTag. It adds a muted line joining the readings, the running
 * statistic and a dead-band step line from used readings, the range limits and threshold as
 * levels, the window's start and end as edges, and the result and stored value at the window's
 * end. Each series takes its legend text from Name by its tag. Reading points carry their index in
 * x.readings so that Tip can find the reading again; other points carry -1.
 */
#include "CommonFiles/charts/ExplainChart.h"

#include "CommonFiles/charts/ChartTime.h"
#include "CommonFiles/foundation/OleDate.h"
#include "CommonFiles/foundation/Variant.h"

#include <cmath>

namespace {

using Kind = ChartSeries::Kind;
using Colour = ChartSeries::Colour;
using Marker = ChartSeries::Marker;
using Fate = StatObserver::Fate;

QString num(double d) {
    return Variant::numberText(d);
}

// The first 19 characters of the ISO text: date and time to the second, without milliseconds.
QString when(double date) {
    return OleDate::toIsoMs(date).left(19);
}

// Every series is named through Name, so the legend and Tip's fallback text agree for a tag.
ChartSeries series(ExplainChart::Tag tag, const SlotExplanation& x, Kind kind, Colour colour,
                   Marker marker = Marker::Circle, double size = 7.0) {
    ChartSeries s;
    s.tag = tag;
    s.name = ExplainChart::Name(tag, x);
    s.kind = kind;
    s.colour = colour;
    s.marker = marker;
    s.markerSize = size;
    return s;
}

// How each fate looks: distinct hues and, for the dropped ones, distinct shapes, so that they
// can be told apart without colour too.
struct Look {
    ExplainChart::Tag tag;
    Kind kind;
    Colour colour;
    Marker marker;
    double size;
};
// Build makes one series per row, in this order. The tags are distinct and cover every tag FateTag
// returns, so each reading lands in exactly one of them. NotNumeric is Floor because such readings
// have no y.
const Look Looks[] = {
    {ExplainChart::Used, Kind::Points, Colour::Blue, Marker::Circle, 6},
    {ExplainChart::UsedDropCounted, Kind::Points, Colour::Green, Marker::Circle, 8},
    {ExplainChart::UsedDropWithinDeadBand, Kind::Points, Colour::Brown, Marker::Circle, 8},
    {ExplainChart::BelowLowLimit, Kind::Points, Colour::Orange, Marker::Triangle, 10},
    {ExplainChart::AboveHighLimit, Kind::Points, Colour::Red, Marker::Triangle, 10},
    {ExplainChart::NoFilterValue, Kind::Points, Colour::Grey, Marker::Square, 8},
    {ExplainChart::FilterRejected, Kind::Points, Colour::Purple, Marker::Square, 8},
    {ExplainChart::NotNumeric, Kind::Floor, Colour::Pink, Marker::Star, 10},
};

// The axis a statistic's values are counted in.
QString resultAxisTitle(const SlotExplanation& x, const QString& readingUnits) {
    // COUNT and the TIME statistics count readings; any other statistic is in the readings' units,
    // so a TOTAL of readings in m3 gets "TOTAL (m3)".
    const QString& s = x.statistic;
    if (s == QLatin1String("COUNT") || s.startsWith(QLatin1String("TIME")))
        return s + QStringLiteral(" (readings)");
    return s + QStringLiteral(" (") + readingUnits + QLatin1Char(')');
}

} // namespace

bool ExplainChart::ResultOnReadingAxis(const SlotExplanation& x) {
    // An exact, case-sensitive match on the statistic's name; any other statistic goes on the
    // right axis.
    static const QStringList levels{"AVERAGE", "MINIMUM", "MAXIMUM", "FIRST", "LAST"};
    return levels.contains(x.statistic);
}

// A used reading is split further by its dead-band effect; the final return covers a kind outside
// the enumerators.
ExplainChart::Tag ExplainChart::FateTag(const SlotExplanation::Reading& r) {
    switch (r.kind) {
    case Fate::Used:
        switch (r.deadBandEffect) {
        case StatObserver::DeadBandEffect::DropCounted:
            return UsedDropCounted;
        case StatObserver::DeadBandEffect::DropWithinDeadBand:
            return UsedDropWithinDeadBand;
        case StatObserver::DeadBandEffect::NoDrop:
            break;
        }
        return Used;
    case Fate::BelowLowLimit:
        return BelowLowLimit;
    case Fate::AboveHighLimit:
        return AboveHighLimit;
    case Fate::NoFilterValue:
        return NoFilterValue;
    case Fate::FilterRejected:
        return FilterRejected;
    case Fate::NotNumeric:
        return NotNumeric;
    }
    return Used;
}

// Running and Result carry the statistic's name; a tag outside the enumeration gets an empty name.
QString ExplainChart::Name(Tag tag, const SlotExplanation& x) {
    switch (tag) {
    case Curve:
        return QStringLiteral("Readings");
    case Used:
        return QStringLiteral("Used");
    case UsedDropCounted:
        return QStringLiteral("Used, drop counted");
    case UsedDropWithinDeadBand:
        return QStringLiteral("Used, drop in dead band");
    case BelowLowLimit:
        return QStringLiteral("Dropped: below low limit");
    case AboveHighLimit:
        return QStringLiteral("Dropped: above high limit");
    case NoFilterValue:
        return QStringLiteral("Dropped: no filter value");
    case FilterRejected:
        return QStringLiteral("Dropped: filter condition");
    case NotNumeric:
        return QStringLiteral("Dropped: not a number");
    case LowLimit:
        return QStringLiteral("Low range limit");
    case HighLimit:
        return QStringLiteral("High range limit");
    case DeadBand:
        return QStringLiteral("Dead band");
    case Threshold:
        return QStringLiteral("Threshold");
    case SlotStart:
        return QStringLiteral("Slot start");
    case SlotEnd:
        return QStringLiteral("Slot end");
    case Running:
        return QStringLiteral("Running ") + x.statistic;
    case Result:
        return x.statistic + QStringLiteral(" result");
    case Stored:
        return QStringLiteral("Target holds");
    }
    return {};
}

ChartModel ExplainChart::Build(const SlotExplanation& x) {
    ChartModel m;
    const QString label = x.facility + QLatin1Char('~') + QString::number(x.varId);
    // An explanation with an error gives a chart with a title and no series; xMin and xMax stay 0.
    if (x.error != SlotExplanation::Error::None) {
        m.title = label + QStringLiteral(": ") + x.errorText;
        return m;
    }
    m.title = label + QStringLiteral("  ") + x.name + QStringLiteral(": the slot of ") +
              OleDate::toIsoMs(x.stamp).left(16);
    // A little room around the window, so that its start and end show as lines of their own.
    const double start = ChartTime::X(x.windowStart), end = ChartTime::X(x.windowEnd);
    // 3% of the window on each side, at least a second: a one-hour window of 3,600,000 ms gets
    // 108,000 ms.
    const double pad = std::max((end - start) * 0.03, 1000.0);
    m.xMin = start - pad;
    m.xMax = end + pad;
    m.xTitle =
        QStringLiteral("Local time (") + ChartTime::Span(x.windowStart, x.windowEnd, true) + QLatin1Char(')');
    // Readings are shown before the scale factor; when it is not exactly 1, the axis title names
    // it beside the target's units.
    const bool scaled = x.scaleFactor != 1.0;
    const QString units = x.units.isEmpty() ? QStringLiteral("no units") : x.units;
    const QString readingUnits =
        scaled ? QStringLiteral("source units; x ") + num(x.scaleFactor) + QStringLiteral(" = ") + units
               : units;
    m.leftTitle = QStringLiteral("Reading (") + readingUnits + QLatin1Char(')');

    ChartSeries curve = series(Curve, x, Kind::Line, Colour::Muted);
    curve.legend = false; // the points say what each reading is; the line only joins them
    std::vector<ChartSeries> fates;
    for (const Look& look : Looks)
        fates.push_back(series(look.tag, x, look.kind, look.colour, look.marker, look.size));
    ChartSeries running = series(Running, x, Kind::Steps, Colour::Green);
    running.axis = ChartSeries::Axis::Right;
    ChartSeries deadBand = series(DeadBand, x, Kind::Steps, Colour::Brown);
    deadBand.dashed = true;

    // Each reading's index i rides on its points so that Tip can find the reading. The curve takes
    // only readings with a number; the fate series take every reading, at 0 when it has none.
    for (int i = 0; i < int(x.readings.size()); ++i) {
        const SlotExplanation::Reading& r = x.readings[i];
        const double t = ChartTime::X(r.time);
        if (r.number) curve.points.push_back({t, *r.number, i});
        const Tag tag = FateTag(r);
        for (ChartSeries& s : fates)
            if (s.tag == tag) s.points.push_back({t, r.number.value_or(0.0), i});
        if (r.used && r.running) running.points.push_back({t, *r.running, i});
        // From each used reading on, a reading below this line drops by more than the dead band.
        if (r.used && r.number && x.deadBand) deadBand.points.push_back({t, *r.number - *x.deadBand, i});
    }
    // A single reading makes no line, so the curve needs two points.
    if (curve.points.size() > 1) m.series.push_back(curve);
    for (ChartSeries& s : fates)
        if (!s.points.empty()) m.series.push_back(std::move(s));

    // An absent limit or threshold draws nothing; a Level's x is not used, so it is 0.
    const auto level = [&](Tag tag, const std::optional<double>& y, Colour colour) {
        if (!y) return;
        ChartSeries s = series(tag, x, Kind::Level, colour);
        s.dashed = true;
        s.points.push_back({0.0, *y, -1});
        m.series.push_back(s);
    };
    level(LowLimit, x.lowLimit, Colour::Orange);
    level(HighLimit, x.highLimit, Colour::Red);
    if (!deadBand.points.empty()) m.series.push_back(deadBand);
    level(Threshold, x.threshold, Colour::Teal);
    // The edges stand at the unpadded window ends, inside the room added above.
    for (const auto& [tag, t] : {std::pair{SlotStart, start}, std::pair{SlotEnd, end}}) {
        ChartSeries s = series(tag, x, Kind::Edge, Colour::Text);
        s.dashed = true;
        s.points.push_back({t, 0.0, -1});
        m.series.push_back(s);
    }

    // The result and what the target holds, at the slot's end, where the statistic is taken.
    const bool onReadings = ResultOnReadingAxis(x);
    const auto axis = onReadings ? ChartSeries::Axis::Left : ChartSeries::Axis::Right;
    // The running value is always on the right axis, whatever the statistic.
    if (!running.points.empty()) m.series.push_back(running);
    if (x.stored && !x.textVariable) {
        // The stored value is scaled; brought back to the statistic's units it stands beside it.
        const bool divisible = std::isfinite(x.scaleFactor) && x.scaleFactor != 0.0;
        ChartSeries s = series(Stored, x, Kind::Points, Colour::Text, Marker::Square, 13);
        s.axis = axis;
        s.points.push_back({end, divisible ? x.storedValue / x.scaleFactor : x.storedValue, -1});
        m.series.push_back(s);
    }
    // The result uses x.unscaled, the value before the scale factor, like the stored value brought
    // back above.
    if (x.hasValue && !x.textVariable) {
        ChartSeries s = series(Result, x, Kind::Points, Colour::Highlight, Marker::Diamond, 15);
        s.axis = axis;
        s.points.push_back({end, x.unscaled, -1});
        m.series.push_back(s);
    }
    // Set only when a series landed on the right: the running value, or a result or stored value
    // off the readings' axis.
    if (m.hasRightAxis()) m.rightTitle = resultAxisTitle(x, readingUnits);
    return m;
}

QString ExplainChart::Tip(const SlotExplanation& x, const ChartSeries& s, const ChartPoint& p) {
    // Points that carry a reading index describe that reading. Running and DeadBand points carry
    // one too, so they are told apart by tag first.
    if (p.item >= 0 && p.item < int(x.readings.size())) {
        const SlotExplanation::Reading& r = x.readings[p.item];
        if (s.tag == Running)
            return QStringLiteral("Running ") + x.statistic + QStringLiteral(" at ") + when(r.time) +
                   QStringLiteral(": ") + num(p.y);
        if (s.tag == DeadBand)
            return QStringLiteral("After ") + when(r.time) + QStringLiteral(", a reading below ") + num(p.y) +
                   QStringLiteral(" drops by more than the dead band ") + num(x.deadBand.value_or(0.0));
        // An empty value text shows as (null); the filter value is shown only when the slot is
        // filtered.
        QString tip =
            when(r.time) + QStringLiteral("  ") + (r.value.isEmpty() ? QStringLiteral("(null)") : r.value);
        if (x.filtered)
            tip +=
                QStringLiteral("  filter ") + (r.filterValue.isEmpty() ? QStringLiteral("-") : r.filterValue);
        tip += QLatin1Char('\n') + r.fate;
        if (r.running)
            tip += QStringLiteral("\nrunning ") + x.statistic + QStringLiteral(": ") + num(*r.running);
        return tip;
    }
    // Limits, the threshold and the other points without a reading fall through to their name and
    // y.
    switch (s.tag) {
    case SlotStart:
        return QStringLiteral("Readings from ") + when(x.windowStart) + QStringLiteral(" (included)");
    case SlotEnd:
        return QStringLiteral("Readings before ") + when(x.windowEnd);
    case Result: {
        QString tip = x.statistic + QStringLiteral(" of ") + QString::number(x.usedCount) +
                      QStringLiteral(" readings: ") + num(x.unscaled);
        // The written text appears only when the result could be stored.
        if (x.storable) tip += QStringLiteral("\nwritten as ") + x.valueText + QLatin1Char(' ') + x.units;
        return tip + QStringLiteral("\nAn import now: ") + x.outcomeText;
    }
    case Stored:
        return QStringLiteral("The target holds ") + num(x.storedValue) + QLatin1Char(' ') + x.units +
               QStringLiteral(", status ") + QString::number(x.storedStatus);
    default:
        return s.name + QStringLiteral(": ") + num(p.y);
    }
}
