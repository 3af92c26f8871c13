/*
 * Builds the Run History's charts from journal data and answers hovers on them. Runs stacks three
 * bar parts per run, with the oldest shown run at the left; each point keeps the run's index in
 * the newest-first list, which RunTip looks up. Values draws what the target holds over the run's
 * range and marks the run's spans of empty or refused slots along the bottom, on the held slots
 * each span covers. ValueTip uses the point's index into held.values when the point has one.
 */
#include "CommonFiles/charts/RunHistoryChart.h"

#include "CommonFiles/charts/ChartTime.h"
#include "CommonFiles/foundation/OleDate.h"
#include "CommonFiles/foundation/Variant.h"
#include "CommonFiles/inspect/RunHistory.h"

#include <algorithm>

namespace {

using Kind = ChartSeries::Kind;
using Colour = ChartSeries::Colour;
using Marker = ChartSeries::Marker;

// Text that does not parse as a date gives 0.0.
double dateOf(const QString& text) {
    double d = 0;
    return OleDate::parse(text, d) ? d : 0.0;
}

} // namespace

ChartModel RunHistoryChart::Runs(const QList<RunJournalReader::Run>& runs, int last) {
    ChartModel m;
    m.xAxis = ChartModel::XAxis::Categories;
    // There are no more bars than runs: with 5 runs and last 20, shown is 5 and the title says the
    // last 5 runs.
    const int shown = std::min<int>(last, int(runs.size()));
    m.title = shown == 1 ? QStringLiteral("The last run")
                         : QStringLiteral("The last ") + QString::number(shown) + QStringLiteral(" runs");
    m.xTitle = QStringLiteral("Run (oldest to newest)");
    m.leftTitle = QStringLiteral("Rows (slots)");
    ChartSeries written =
        ChartSeries::Of(Written, QStringLiteral("Written or would write"), Kind::Bars, Colour::Blue);
    ChartSeries unchanged = ChartSeries::Of(Unchanged, QStringLiteral("Unchanged"), Kind::Bars, Colour::Grey);
    ChartSeries refused = ChartSeries::Of(Refused, QStringLiteral("Refused"), Kind::Bars, Colour::Red);
    for (int c = 0; c < shown; ++c) {
        // Category c = 0 is the oldest shown run: with shown 20, c 0 reads runs[19] and c 19 reads
        // runs[0].
        const int index = shown - 1 - c; // runs are newest first
        const RunJournalReader::Run& r = runs[index];
        m.categories.append(QString::number(r.id));
        // The blue part is written minus unchanged and the grey part is unchanged, so together
        // they stack to written: written 10 and unchanged 4 give 6 and 4. The red part adds both
        // refusal counts.
        written.points.push_back({double(c), double(r.written - r.unchanged), index});
        unchanged.points.push_back({double(c), double(r.unchanged), index});
        refused.points.push_back({double(c), double(r.lockDate + r.approval), index});
    }
    m.series = {written, unchanged, refused};
    return m;
}

QString RunHistoryChart::RunTip(const QList<RunJournalReader::Run>& runs, const ChartPoint& p) {
    if (p.item < 0 || p.item >= int(runs.size())) return {};
    const RunJournalReader::Run& r = runs[p.item];
    const QStringList columns = RunHistory::RunColumns();
    const QStringList row = RunHistory::RunRow(r);
    QStringList lines;
    // Pairs each column title with its cell and stops at the shorter list.
    for (int i = 0; i < columns.size() && i < row.size(); ++i)
        lines.append(columns[i] + QStringLiteral(": ") + row[i]);
    return lines.join(QLatin1Char('\n'));
}

ChartModel RunHistoryChart::Values(const QString& facility, std::int64_t id, const HeldValues::Result& held,
                                   const QList<RunJournalReader::Span>& spans, double from, double to) {
    ChartModel m;
    m.title = facility + QLatin1Char('~') + QString::number(id) + QStringLiteral("  ") + held.name +
              QStringLiteral(": what the target holds now");
    // An error goes into the title's note; without one, the note says when fewer slots were read
    // than the range holds.
    if (!held.error.isEmpty())
        m.title += QStringLiteral(" (") + held.error + QLatin1Char(')');
    else if (held.slotsInRange > int(held.values.size()))
        m.title += QStringLiteral(" (the newest ") + QString::number(held.values.size()) +
                   QStringLiteral(" of ") + QString::number(held.slotsInRange) + QStringLiteral(" slots)");
    m.xMin = ChartTime::X(from);
    m.xMax = ChartTime::X(to);
    // The axis spans the run's range, widened to take in the first and last held slots, with
    // held.values taken as oldest first.
    if (!held.values.empty()) {
        m.xMin = std::min(m.xMin, ChartTime::X(held.values.front().stamp));
        m.xMax = std::max(m.xMax, ChartTime::X(held.values.back().stamp));
    }
    // 2% of the span on each side, at least a minute: a one-day span of 86,400,000 ms gets
    // 1,728,000 ms.
    const double pad = std::max((m.xMax - m.xMin) * 0.02, 60000.0);
    m.xMin -= pad;
    m.xMax += pad;
    m.xTitle = QStringLiteral("Slot, local time (") + ChartTime::Span(from, to, true) + QLatin1Char(')');
    m.leftTitle = held.textFamily ? QStringLiteral("Text values (along the bottom)")
                                  : QStringLiteral("Value (") +
                                        (held.units.isEmpty() ? QStringLiteral("no units") : held.units) +
                                        QLatin1Char(')');

    ChartSeries values =
        ChartSeries::Of(Held, QStringLiteral("Target holds"), held.textFamily ? Kind::Floor : Kind::Line,
                        Colour::Blue, Marker::Circle, 6);
    // Only slots where the target holds something get a point; a text variable's points lie along
    // the bottom.
    for (std::size_t i = 0; i < held.values.size(); ++i)
        if (held.values[i].found)
            values.points.push_back({ChartTime::X(held.values[i].stamp), held.values[i].value, int(i)});

    ChartSeries nulls = ChartSeries::Of(NullSlot, QStringLiteral("The run had no value"), Kind::Floor,
                                        Colour::Muted, Marker::Circle, 8);
    ChartSeries lockDate = ChartSeries::Of(LockDate, QStringLiteral("Refused: lock date"), Kind::Floor,
                                           Colour::Red, Marker::Triangle, 11);
    ChartSeries approval = ChartSeries::Of(Approval, QStringLiteral("Refused: approval"), Kind::Floor,
                                           Colour::Purple, Marker::Triangle, 11);
    for (const RunJournalReader::Span& span : spans) {
        // The outcome text picks the mark; any outcome other than the two refusals counts as a
        // slot left without a value.
        ChartSeries* marks = span.outcome == QLatin1String("lock date")  ? &lockDate
                             : span.outcome == QLatin1String("approval") ? &approval
                                                                         : &nulls;
        const double first = dateOf(span.first), last = dateOf(span.last);
        // Each slot of the span, where the held slots list them; the span's ends otherwise.
        bool marked = false;
        // The search needs held.values in ascending stamp order. The search and the loop compare
        // in milliseconds and take every held slot from first to last, both included.
        const auto begin = std::lower_bound(
            held.values.begin(), held.values.end(), OleDate::toMs(first),
            [](const HeldValues::Slot& slot, std::int64_t ms) { return OleDate::toMs(slot.stamp) < ms; });
        for (auto it = begin; it != held.values.end() && OleDate::toMs(it->stamp) <= OleDate::toMs(last);
             ++it) {
            marks->points.push_back({ChartTime::X(it->stamp), 0.0, int(it - held.values.begin())});
            marked = true;
        }
        // With no held slot in the span, only the span's first slot is marked, and its last too
        // when it has more than one; these marks carry -1.
        if (!marked) {
            marks->points.push_back({ChartTime::X(first), 0.0, -1});
            if (span.count > 1) marks->points.push_back({ChartTime::X(last), 0.0, -1});
        }
    }
    // Empty series are left out, so the legend lists only what occurs.
    for (ChartSeries* s : {&values, &nulls, &lockDate, &approval})
        if (!s->points.empty()) m.series.push_back(std::move(*s));
    return m;
}

QString RunHistoryChart::ValueTip(const HeldValues::Result& held, const ChartSeries& s, const ChartPoint& p) {
    const QString when = ChartTime::Text(p.x);
    // A mark without a held slot shows only its time and series name.
    if (p.item < 0 || std::size_t(p.item) >= held.values.size()) return when + QStringLiteral("  ") + s.name;
    const HeldValues::Slot& slot = held.values[std::size_t(p.item)];
    QString tip = when;
    if (slot.found)
        tip += QStringLiteral("  ") + (held.textFamily ? slot.text : Variant::numberText(slot.value)) +
               QLatin1Char(' ') + held.units + QStringLiteral(", status ") + QString::number(slot.status);
    else
        tip += QStringLiteral("  the target holds nothing");
    // Marks from the spans also name what the run did to the slot.
    if (s.tag != Held) tip += QLatin1Char('\n') + s.name;
    return tip;
}
