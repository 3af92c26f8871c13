#pragma once

#include "CommonFiles/importchoices/WritePlanReport.h"

#include <QAbstractTableModel>

#include <cstdint>
#include <vector>

// The Write Plan window's slot list: the slots a filter keeps, their texts asked of the report
// only for the rows on show, so that a plan of tens of thousands of slots opens at once.
class WritePlanSlotModel : public QAbstractTableModel {
    Q_OBJECT
public:
    WritePlanSlotModel(const WritePlan& plan, QObject* parent = nullptr);

    void setFilter(const WritePlanReport::Filter& filter);
    // The entry (index into the plan's entries) shown in a row.
    std::int32_t entryAt(int row) const { return rows_.at(std::size_t(row)); }
    // The row that shows an entry; -1 when the filter leaves it out.
    int rowOf(std::int32_t entry) const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    const WritePlan& plan_;
    WritePlanReport report_;
    QStringList columns_;
    std::vector<std::int32_t> rows_;
};
