/*
 * Turns a WritePlan into rows of texts under column titles, a one-line summary and a JSON object.
 * The count columns, count cells, summary line and JSON counts all put the slot total first and
 * then walk WritePlan::Categories() in the same order, so titles and cells line up. Variable and
 * slot rows find their facility through the variable's facility index, and a negative index gives
 * an empty facility text. Select returns entry indexes, so a list can map its rows back to plan
 * entries.
 */
#include "CommonFiles/importchoices/WritePlanReport.h"

#include "CommonFiles/foundation/OleDate.h"
#include "CommonFiles/foundation/VarTypeFunctions.h"

#include <QJsonArray>

namespace {

QString number(std::int64_t n) {
    return QString::number(n);
}

// The "slots" total sits beside one key per category from CategoryKey. QJsonObject keeps its keys
// sorted, so the order of insertion does not show in the output.
QJsonObject countsJson(const WritePlan::Counts& counts) {
    QJsonObject o{{"slots", WritePlan::SlotCount(counts)}};
    for (const WritePlan::Category c : WritePlan::Categories())
        o.insert(WritePlan::CategoryKey(c), counts[std::size_t(c)]);
    return o;
}

} // namespace

// Keeps the first 19 characters of the millisecond text, which end at the seconds.
QString WritePlanReport::DateText(double date) {
    return OleDate::toIsoMs(date).left(19);
}

// Keeps 16 characters, which end at the minutes.
QString WritePlanReport::MinuteText(double date) {
    return OleDate::toIsoMs(date).left(16);
}

QStringList WritePlanReport::CountColumns() {
    return {QStringLiteral("Slots"),     QStringLiteral("New"),       QStringLiteral("Changed"),
            QStringLiteral("Unchanged"), QStringLiteral("Lock Date"), QStringLiteral("Approval"),
            QStringLiteral("Null")};
}

// Must stay in step with CountColumns: the total first, then one cell per category in Categories()
// order.
QStringList WritePlanReport::CountCells(const WritePlan::Counts& counts) {
    QStringList cells{number(WritePlan::SlotCount(counts))};
    for (const WritePlan::Category c : WritePlan::Categories())
        cells.append(number(counts[std::size_t(c)]));
    return cells;
}

// Each category reads as its count and its CategoryName, joined by commas after the total. A plan
// of 10 slots with 4 in the first category reads "10 slots: 4 " followed by that category's name.
QString WritePlanReport::CountsLine(const WritePlan::Counts& counts) {
    QStringList parts;
    for (const WritePlan::Category c : WritePlan::Categories())
        parts.append(number(counts[std::size_t(c)]) + QLatin1Char(' ') + WritePlan::CategoryName(c));
    return number(WritePlan::SlotCount(counts)) + QStringLiteral(" slots: ") +
           parts.join(QStringLiteral(", "));
}

QStringList WritePlanReport::FacilityColumns() {
    // The counts before the name, and the note last: the free texts take what is left of a window's
    // width, the counts never scroll out of sight.
    return QStringList{QStringLiteral("Facility"), QStringLiteral("From"), QStringLiteral("To"),
                       QStringLiteral("Locked Until")} +
           CountColumns() + QStringList{QStringLiteral("Name"), QStringLiteral("Note")};
}

// Cells follow FacilityColumns: the facility id, then the range start, range end and lock date to
// the minute, then the count cells, the name and the skip note.
QStringList WritePlanReport::FacilityRow(const WritePlan::Facility& f) const {
    return QStringList{f.facility, MinuteText(f.rangeStart), MinuteText(f.rangeEnd), MinuteText(f.lockDate)} +
           CountCells(f.counts) + QStringList{f.name, f.skipped};
}

QStringList WritePlanReport::VariableColumns() {
    return QStringList{QStringLiteral("Facility"), QStringLiteral("Variable"),    QStringLiteral("#"),
                       QStringLiteral("Name"),     QStringLiteral("Track Every"), QStringLiteral("Type")} +
           CountColumns() + QStringList{QStringLiteral("Note")};
}

// A negative facility index gives an empty Facility cell instead of an index into facilities().
// The Variable column holds the id and "#" holds the variable number.
QStringList WritePlanReport::VariableRow(const WritePlan::Variable& v) const {
    const QString facility =
        v.facility >= 0 ? plan_.facilities()[std::size_t(v.facility)].facility : QString();
    // The type's names, as the variable picker shows them (the JSON keeps the code).
    return QStringList{facility,
                       number(v.id),
                       number(v.number),
                       v.name,
                       VarTypeFunctions::IntervalName(v.varType),
                       VarTypeFunctions::VarKindName(v.varType)} +
           CountCells(v.counts) + QStringList{v.failure};
}

QStringList WritePlanReport::SlotColumns() {
    return {QStringLiteral("Facility"), QStringLiteral("Variable"), QStringLiteral("#"),
            QStringLiteral("Name"),     QStringLiteral("Slot"),     QStringLiteral("Category"),
            QStringLiteral("Stored"),   QStringLiteral("New")};
}

QStringList WritePlanReport::SlotRow(const WritePlan::Entry& e) const {
    // The entry's variable index must lie within variables(). The stored and new cells come from
    // the plan's storedText and newText.
    const WritePlan::Variable& v = plan_.variables()[std::size_t(e.variable)];
    const QString facility =
        v.facility >= 0 ? plan_.facilities()[std::size_t(v.facility)].facility : QString();
    return {facility,
            number(v.id),
            number(v.number),
            v.name,
            DateText(e.stamp),
            WritePlan::CategoryName(e.category),
            plan_.storedText(e),
            plan_.newText(e)};
}

// All the filter's parts must hold at once. changesOnly keeps only Changed, LockDate and Approval
// entries. So category Changed with changesOnly keeps the Changed entries, while category New with
// changesOnly keeps none.
std::vector<std::int32_t> WritePlanReport::Select(const Filter& filter) const {
    std::vector<std::int32_t> out;
    const std::vector<WritePlan::Entry>& entries = plan_.entries();
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const WritePlan::Entry& e = entries[i];
        if (filter.category && e.category != *filter.category) continue;
        if (filter.variable && e.variable != *filter.variable) continue;
        if (filter.changesOnly && e.category != WritePlan::Category::Changed &&
            e.category != WritePlan::Category::LockDate && e.category != WritePlan::Category::Approval)
            continue;
        out.push_back(std::int32_t(i));
    }
    return out;
}

QJsonObject WritePlanReport::ToJson() const {
    QJsonArray facilities;
    // An empty skip note or failure becomes JSON null rather than an empty string.
    for (const WritePlan::Facility& f : plan_.facilities())
        facilities.append(QJsonObject{{"facility", f.facility},
                                      {"name", f.name},
                                      {"from", DateText(f.rangeStart)},
                                      {"to", DateText(f.rangeEnd)},
                                      {"lock_date", DateText(f.lockDate)},
                                      {"skipped", f.skipped.isEmpty() ? QJsonValue() : QJsonValue(f.skipped)},
                                      {"counts", countsJson(f.counts)}});
    QJsonArray variables;
    for (const WritePlan::Variable& v : plan_.variables())
        variables.append(QJsonObject{
            {"facility", v.facility >= 0 ? plan_.facilities()[std::size_t(v.facility)].facility : QString()},
            {"id", v.id},
            {"number", v.number},
            {"name", v.name},
            {"type", v.varType},
            {"units", v.units},
            {"approval_level", v.approvalLevel},
            {"text", v.textFamily},
            {"failure", v.failure.isEmpty() ? QJsonValue() : QJsonValue(v.failure)},
            {"counts", countsJson(v.counts)}});
    QJsonArray slotArray;
    for (const WritePlan::Entry& e : plan_.entries()) {
        const WritePlan::Variable& v = plan_.variables()[std::size_t(e.variable)];
        // "stored" stays null when the slot has no stored value. A text-family variable adds its
        // text, looked up through plan_.text.
        QJsonValue stored;
        if (e.hasStored) {
            QJsonObject s{{"value", e.storedValue}, {"status", e.storedStatus}};
            if (v.textFamily) s.insert(QStringLiteral("text"), plan_.text(e.storedText));
            stored = s;
        }
        QJsonValue fresh;
        // A Null slot has no new value, so "new" stays null. Otherwise the new status is the
        // variable's approval level, not a per-slot value.
        if (e.category != WritePlan::Category::Null) {
            QJsonObject n{{"value", e.newValue}, {"status", v.approvalLevel}};
            if (v.textFamily) n.insert(QStringLiteral("text"), plan_.text(e.newText));
            fresh = n;
        }
        slotArray.append(QJsonObject{
            {"facility", v.facility >= 0 ? plan_.facilities()[std::size_t(v.facility)].facility : QString()},
            {"id", v.id},
            {"slot", DateText(e.stamp)},
            {"category", WritePlan::CategoryKey(e.category)},
            {"stored", stored},
            {"new", fresh}});
    }
    return {{"totals", countsJson(plan_.totals())},
            {"facilities", facilities},
            {"variables", variables},
            {"slots", slotArray}};
}
