/*
 * Records facilities, variables and slot outcomes in import order, and keeps per-variable and
 * per-facility counts as slots arrive. BeginFacility and BeginVariable append a new item.
 * SkipFacility, EndVariable and AddSlot act on the last item appended, so calls must follow the
 * import's order. Entries refer to their variable by index, and to texts by index into one shared
 * list that is filled only for text-family variables. storedText and newText turn an entry back
 * into what an operator reads.
 */
#include "CommonFiles/import/WritePlan.h"

#include "CommonFiles/foundation/Variant.h"

QString WritePlan::CategoryName(Category category) {
    return SlotOutcome::Name(category);
}

QString WritePlan::CategoryKey(Category category) {
    // Spaces become underscores for JSON keys, so "lock date" gives "lock_date". The other names
    // pass through unchanged.
    return CategoryName(category).replace(QLatin1Char(' '), QLatin1Char('_'));
}

const std::array<WritePlan::Category, WritePlan::CategoryCount>& WritePlan::Categories() {
    // Failed is left out. The six kinds listed here have enum values 0 to 5, which are exactly the
    // indexes of a Counts array.
    static const std::array<Category, CategoryCount> all{Category::New,       Category::Changed,
                                                         Category::Unchanged, Category::LockDate,
                                                         Category::Approval,  Category::Null};
    return all;
}

void WritePlan::clear() {
    facilities_.clear();
    variables_.clear();
    entries_.clear();
    texts_.clear();
}

void WritePlan::BeginFacility(const QString& facility, const QString& name, double rangeStart,
                              double rangeEnd, double lockDate) {
    facilities_.push_back({facility, name, rangeStart, rangeEnd, lockDate, QString(), {}});
}

void WritePlan::SkipFacility(const QString& reason) {
    // If no facility has been begun, the reason is dropped.
    if (!facilities_.empty()) facilities_.back().skipped = reason;
}

void WritePlan::BeginVariable(std::int32_t id, std::int32_t number, const QString& name,
                              const QString& varType, const QString& units, std::int32_t approvalLevel,
                              bool textFamily) {
    Variable v;
    // This is -1 when no facility was begun. count then updates only the variable's own counts.
    v.facility = std::int32_t(facilities_.size()) - 1;
    v.id = id;
    v.number = number;
    v.name = name;
    v.varType = varType;
    v.units = units;
    v.approvalLevel = approvalLevel;
    v.textFamily = textFamily;
    variables_.push_back(std::move(v));
}

void WritePlan::EndVariable(const QString& failure) {
    if (!variables_.empty()) variables_.back().failure = failure;
}

std::int32_t WritePlan::keepText(const QString& text) {
    texts_.push_back(text);
    // Returns the new text's index into texts_, which stays valid until clear.
    return std::int32_t(texts_.size()) - 1;
}

// Reached only from AddSlot after its checks, so a variable exists and the kind is not Failed; the
// index therefore lies between 0 and 5.
void WritePlan::count(Category category) {
    const auto i = std::size_t(category);
    ++variables_.back().counts[i];
    if (variables_.back().facility >= 0) ++facilities_[std::size_t(variables_.back().facility)].counts[i];
}

void WritePlan::AddSlot(const SlotOutcome& outcome, double newValue, const QString& newText) {
    // A slot outside a variable, or one nothing was decided for, is a caller's mistake; it has
    // nowhere to be counted.
    if (variables_.empty() || outcome.kind == Category::Failed) return;
    Entry e;
    e.stamp = outcome.stamp;
    e.variable = std::int32_t(variables_.size()) - 1;
    e.category = outcome.kind;
    e.hasStored = outcome.hasStored();
    if (e.hasStored) {
        e.storedValue = outcome.storedValue;
        e.storedStatus = outcome.storedStatus;
    }
    // A Null slot keeps newValue at 0 and both text indexes at -1.
    if (outcome.kind != Category::Null) {
        e.newValue = newValue;
        if (variables_.back().textFamily) {
            // A text-family slot with a stored row adds two strings to texts_; without a stored
            // row it adds one.
            if (e.hasStored) e.storedText = keepText(outcome.storedText);
            e.newText = keepText(newText);
        }
    }
    entries_.push_back(e);
    count(outcome.kind);
}

const QString& WritePlan::text(std::int32_t index) const {
    static const QString none;
    // An index of -1, or any index out of range, gives the shared empty string, so callers need no
    // check.
    return index >= 0 && std::size_t(index) < texts_.size() ? texts_[std::size_t(index)] : none;
}

WritePlan::Counts WritePlan::totals() const {
    Counts all{};
    // Only facility counts are summed, so slots under a variable begun before any facility are
    // left out of the totals.
    for (const Facility& f : facilities_)
        for (std::size_t i = 0; i < all.size(); ++i)
            all[i] += f.counts[i];
    return all;
}

std::int32_t WritePlan::SlotCount(const Counts& counts) {
    std::int32_t n = 0;
    for (const std::int32_t c : counts)
        n += c;
    return n;
}

QString WritePlan::storedText(const Entry& e) const {
    if (!e.hasStored) return QString();
    const Variable& v = variables_[std::size_t(e.variable)];
    QString out = v.textFamily ? text(e.storedText) : Variant::numberText(e.storedValue);
    // The status is part of what a write changes: a row that keeps its value but not its status
    // is a changed row.
    if (e.storedStatus != v.approvalLevel)
        out += QStringLiteral(" [status ") + QString::number(e.storedStatus) + QLatin1Char(']');
    return out;
}

QString WritePlan::newText(const Entry& e) const {
    if (e.category == Category::Null) return QString();
    const Variable& v = variables_[std::size_t(e.variable)];
    QString out = v.textFamily ? text(e.newText) : Variant::numberText(e.newValue);
    // A write always gives the row the variable's approval level, so a status tag appears only
    // when that level differs from the stored status. For example, stored status 1 with level 2
    // shows "[status 1]" on the stored side and "[status 2]" on the new side.
    if (e.hasStored && e.storedStatus != v.approvalLevel)
        out += QStringLiteral(" [status ") + QString::number(v.approvalLevel) + QLatin1Char(']');
    return out;
}
