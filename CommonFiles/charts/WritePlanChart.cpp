/*
 * Draws one variable of a write plan. For a numeric variable it shows the line of values an import
 * would write, the stored values, and changed or refused slots marked on that line; for a text
 * variable it marks every slot along the bottom. Slots without a value sit along the bottom in
 * both cases. Each point keeps its entry's index in plan.entries(), which Tip and the chosen-slot
 * marker use to find the entry again. Build always ends with the Selection series, which is empty
 * unless the chosen entry belongs to the charted variable.
 */
#include "CommonFiles/charts/WritePlanChart.h"

#include "CommonFiles/charts/ChartTime.h"
#include "CommonFiles/foundation/VarTypeFunctions.h"
#include "CommonFiles/importchoices/WritePlanReport.h"

namespace {

using Kind = ChartSeries::Kind;
using Colour = ChartSeries::Colour;
using Marker = ChartSeries::Marker;
using Category = WritePlan::Category;

// Where an entry stands in the chart: at the value an import would write, or (no value) along the
// bottom. Text variables have no scale: every slot of theirs stands along the bottom.
bool hasLevel(const WritePlan& plan, const WritePlan::Entry& e) {
    // A Null entry has no value, and a text variable's value has no place on a numeric axis.
    return e.category != Category::Null && !plan.variables()[std::size_t(e.variable)].textFamily;
}

} // namespace

std::int32_t WritePlanChart::FirstVariableWithSlots(const WritePlan& plan) {
    // 0 when the plan has no entries; otherwise the variable of the plan's first entry.
    return plan.entries().empty() ? 0 : plan.entries().front().variable;
}

ChartSeries WritePlanChart::Selection(const WritePlan& plan, std::optional<std::int32_t> entry) {
    ChartSeries s = ChartSeries::Of(Selected, QStringLiteral("Chosen slot"), Kind::Points, Colour::Highlight,
                                    Marker::Circle, 16);
    // A missing or out-of-range entry gives the series with no points.
    if (!entry || *entry < 0 || std::size_t(*entry) >= plan.entries().size()) return s;
    const WritePlan::Entry& e = plan.entries()[std::size_t(*entry)];
    // An entry without a level is marked along the bottom at 0.
    if (!hasLevel(plan, e)) s.kind = Kind::Floor;
    s.points.push_back({ChartTime::X(e.stamp), hasLevel(plan, e) ? e.newValue : 0.0, *entry});
    return s;
}

ChartModel WritePlanChart::Build(const WritePlan& plan, std::int32_t variable,
                                 std::optional<std::int32_t> selectedEntry) {
    ChartModel m;
    // A variable index outside the plan gives a title and no series.
    if (variable < 0 || std::size_t(variable) >= plan.variables().size()) {
        m.title = QStringLiteral("No variable in the plan");
        return m;
    }
    const WritePlan::Variable& v = plan.variables()[std::size_t(variable)];
    // A variable with a facility index below 0 gets an empty facility name in the title.
    const QString facility =
        v.facility >= 0 ? plan.facilities()[std::size_t(v.facility)].facility : QString();
    m.title = facility + QLatin1Char('~') + QString::number(v.id) + QStringLiteral("  ") + v.name +
              QStringLiteral(": ") + WritePlanReport::CountsLine(v.counts);
    m.leftTitle = v.textFamily
                      ? QStringLiteral("Text values (along the bottom)")
                      : QStringLiteral("Value (") +
                            (v.units.isEmpty() ? QStringLiteral("no units") : v.units) + QLatin1Char(')');

    ChartSeries stored =
        ChartSeries::Of(Stored, QStringLiteral("Stored now"), Kind::Points, Colour::Grey, Marker::Square, 6);
    ChartSeries written =
        ChartSeries::Of(New, QStringLiteral("A real import writes"), Kind::Line, Colour::Blue);
    ChartSeries changed =
        ChartSeries::Of(Changed, QStringLiteral("Changed"), Kind::Points, Colour::Orange, Marker::Circle, 9);
    ChartSeries lockDate = ChartSeries::Of(LockDate, QStringLiteral("Refused: lock date"), Kind::Points,
                                           Colour::Red, Marker::Triangle, 11);
    ChartSeries approval = ChartSeries::Of(Approval, QStringLiteral("Refused: approval"), Kind::Points,
                                           Colour::Purple, Marker::Triangle, 11);
    ChartSeries nulls =
        ChartSeries::Of(Null, QStringLiteral("No value"), Kind::Floor, Colour::Muted, Marker::Circle, 6);

    // The span's ends are the first and last of this variable's entries in plan order.
    double first = 0, last = 0;
    bool any = false;
    const std::vector<WritePlan::Entry>& entries = plan.entries();
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const WritePlan::Entry& e = entries[i];
        if (e.variable != variable) continue;
        const double x = ChartTime::X(e.stamp);
        if (!any) first = x;
        last = x;
        any = true;
        const auto item = std::int32_t(i);
        if (e.category == Category::Null) {
            nulls.points.push_back({x, 0.0, item});
            continue;
        }
        // For a text variable, every non-null entry is marked once, in the series of its category;
        // any other category goes to written.
        if (v.textFamily) {
            // Without a scale, each slot is marked along the bottom by what would become of it.
            ChartSeries* mark = e.category == Category::Changed    ? &changed
                                : e.category == Category::LockDate ? &lockDate
                                : e.category == Category::Approval ? &approval
                                                                   : &written;
            mark->points.push_back({x, 0.0, item});
            continue;
        }
        // For numbers, the written line goes through every non-null entry, and the changed and
        // refused series repeat points on it, so their markers sit on the line.
        if (e.hasStored) stored.points.push_back({x, e.storedValue, item});
        written.points.push_back({x, e.newValue, item});
        if (e.category == Category::Changed) changed.points.push_back({x, e.newValue, item});
        if (e.category == Category::LockDate) lockDate.points.push_back({x, e.newValue, item});
        if (e.category == Category::Approval) approval.points.push_back({x, e.newValue, item});
    }
    if (v.textFamily) {
        // These become bottom marks; written is renamed because it holds every other category.
        for (ChartSeries* s : {&written, &changed, &lockDate, &approval}) {
            s->kind = Kind::Floor;
            s->marker = Marker::Square;
        }
        written.name = QStringLiteral("Written (new or unchanged)");
    }
    if (any) {
        // 2% of the span, at least 30 minutes on each side: a plan with a single slot has first
        // equal to last and gets an hour-wide axis centred on it.
        const double pad = std::max((last - first) * 0.02, 30.0 * 60 * 1000);
        m.xMin = first - pad;
        m.xMax = last + pad;
        // Converted back to dates for the title; the last slot is itself shown, so its day is not
        // excluded.
        const double from = ChartTime::Date(first), to = ChartTime::Date(last);
        m.xTitle =
            QStringLiteral("Slot, local time (") + ChartTime::Span(from, to, false) + QStringLiteral(")");
    } else {
        m.xTitle = QStringLiteral("Slot, local time");
    }
    // This is the order of m.series; empty series are left out.
    for (ChartSeries* s : {&stored, &written, &changed, &lockDate, &approval, &nulls})
        if (!s->points.empty()) m.series.push_back(std::move(*s));
    ChartSeries chosen = Selection(plan, selectedEntry);
    // The chosen slot shows only on its own variable's chart.
    if (!chosen.points.empty() && entries[std::size_t(*selectedEntry)].variable != variable)
        chosen.points.clear();
    m.series.push_back(std::move(chosen));
    return m;
}

QString WritePlanChart::Tip(const WritePlan& plan, const ChartSeries&, const ChartPoint& p) {
    // Points without an entry index get no tip.
    if (p.item < 0 || std::size_t(p.item) >= plan.entries().size()) return {};
    const WritePlan::Entry& e = plan.entries()[std::size_t(p.item)];
    const WritePlan::Variable& v = plan.variables()[std::size_t(e.variable)];
    QString tip =
        WritePlanReport::DateText(e.stamp) + QStringLiteral("  ") + WritePlan::CategoryName(e.category);
    if (e.hasStored) tip += QStringLiteral("\nstored: ") + plan.storedText(e);
    if (e.category != Category::Null) tip += QStringLiteral("\nnew: ") + plan.newText(e);
    // Units follow the new text, or the stored text on a Null entry, and are left out for text
    // variables.
    if (!v.units.isEmpty() && !v.textFamily) tip += QLatin1Char(' ') + v.units;
    return tip;
}
