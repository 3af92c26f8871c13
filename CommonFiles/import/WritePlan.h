#pragma once

#include "CommonFiles/import/SlotOutcome.h"

#include <QString>

#include <array>
#include <cstdint>
#include <vector>

// What an import would do in each slot, taken from the writer's own decision as a test import
// makes it: a new row, a changed row (stored then new), an unchanged row, a slot the lock date or
// an approval refuses, or a slot without a value (nothing written). The import hands each slot's
// SlotOutcome here; nothing in this class decides anything about a slot.
//
// Entries are kept compact (a 90-day hourly re-import of 10 variables is 21,600 of them): the
// variable is an index, texts are kept only for variables of the text family.
class WritePlan {
public:
    // A plan's categories are the outcomes of the slots it lists: every kind but Failed, which
    // stops the import instead.
    using Category = SlotOutcome::Kind;
    static constexpr int CategoryCount = 6;
    using Counts = std::array<std::int32_t, CategoryCount>;

    // "new", "changed", "unchanged", "lock date", "approval", "null": the words of the window, the
    // command line's text and its JSON (with '_' for the blank).
    static QString CategoryName(Category category);
    static QString CategoryKey(Category category);
    static const std::array<Category, CategoryCount>& Categories();

    struct Facility {
        QString facility; // file name
        QString name;
        double rangeStart = 0;
        double rangeEnd = 0;
        double lockDate = 0;
        QString skipped; // why the import passed the whole facility by ("" when it did not)
        Counts counts{};
    };
    struct Variable {
        std::int32_t facility = 0; // index into facilities()
        std::int32_t id = 0;
        std::int32_t number = 0;
        QString name;
        QString varType;
        QString units;
        std::int32_t approvalLevel = 0; // the status a write gives the row
        bool textFamily = false;
        QString failure; // why the import stopped or skipped the variable ("" when it did not)
        Counts counts{};
    };
    struct Entry {
        double stamp = 0;          // the slot's date stamp in the target
        double storedValue = 0;    // when hasStored
        double newValue = 0;       // not for Null
        std::int32_t variable = 0; // index into variables()
        std::int32_t storedStatus = 0;
        std::int32_t storedText = -1; // index into texts(), text family only
        std::int32_t newText = -1;    // index into texts(), text family only
        Category category = Category::Null;
        bool hasStored = false;
    };

    void clear();

    // The import's calls, in its order. A facility the import does not enter is still begun, then
    // skipped with the reason.
    void BeginFacility(const QString& facility, const QString& name, double rangeStart, double rangeEnd,
                       double lockDate);
    void SkipFacility(const QString& reason);
    void BeginVariable(std::int32_t id, std::int32_t number, const QString& name, const QString& varType,
                       const QString& units, std::int32_t approvalLevel, bool textFamily);
    void EndVariable(const QString& failure);
    // A slot as it was decided: what was found stored and what would be written (newValue and
    // newText mean nothing for a Null slot).
    void AddSlot(const SlotOutcome& outcome, double newValue = 0, const QString& newText = QString());

    const std::vector<Facility>& facilities() const { return facilities_; }
    const std::vector<Variable>& variables() const { return variables_; }
    const std::vector<Entry>& entries() const { return entries_; }
    const QString& text(std::int32_t index) const;
    // Every facility's counts together.
    Counts totals() const;
    static std::int32_t SlotCount(const Counts& counts);

    // The texts of an entry as an operator reads them: the value (the text for the text family),
    // with the status when it differs between stored and new.
    QString storedText(const Entry& entry) const;
    QString newText(const Entry& entry) const;

private:
    std::int32_t keepText(const QString& text);
    void count(Category category);

    std::vector<Facility> facilities_;
    std::vector<Variable> variables_;
    std::vector<Entry> entries_;
    std::vector<QString> texts_;
};
