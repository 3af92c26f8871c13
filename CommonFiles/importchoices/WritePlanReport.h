#pragma once

#include "CommonFiles/import/WritePlan.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <vector>

// How a write plan reads: the summary per facility and per variable and the slot list as rows of
// texts under column titles, the slot list filtered by category and variable, and the plan as
// JSON. The Write Plan window and k48213ctl's import --plan show what this gives them.
class WritePlanReport {
public:
    explicit WritePlanReport(const WritePlan& plan) : plan_(plan) {}

    // The counts' columns: "Slots" then one per category, in WritePlan::Categories() order.
    static QStringList CountColumns();
    static QStringList CountCells(const WritePlan::Counts& counts);

    static QStringList FacilityColumns();
    QStringList FacilityRow(const WritePlan::Facility& facility) const;
    static QStringList VariableColumns();
    QStringList VariableRow(const WritePlan::Variable& variable) const;
    static QStringList SlotColumns();
    QStringList SlotRow(const WritePlan::Entry& entry) const;
    // One line for the whole plan: "N slots: a new, b changed, ...".
    static QString CountsLine(const WritePlan::Counts& counts);

    // Which slots a list shows: one category or all, one variable (its index) or all.
    struct Filter {
        std::optional<WritePlan::Category> category;
        std::optional<std::int32_t> variable;
        // Only what a real run would change or is stopped from changing: changed, lock date,
        // approval (the command line's list; new slots are in the counts).
        bool changesOnly = false;
    };
    // The entries' indexes the filter keeps, in the plan's order.
    std::vector<std::int32_t> Select(const Filter& filter) const;

    // The plan with stable keys: "totals", "facilities", "variables", "slots".
    QJsonObject ToJson() const;

    // "yyyy-MM-dd HH:mm:ss", the dates of the report.
    static QString DateText(double date);
    // "yyyy-MM-dd HH:mm", the ranges and lock dates of the summary.
    static QString MinuteText(double date);

private:
    const WritePlan& plan_;
};
