/*
 * Holds in rows_ the entry indexes that the report's Select keeps for the current filter, starting
 * with an empty filter. Each cell's text is built by the report only when a view asks for it.
 */
#include "CommonFiles/ui/import/WritePlanSlotModel.h"

#include <algorithm>

WritePlanSlotModel::WritePlanSlotModel(const WritePlan& plan, QObject* parent)
    : QAbstractTableModel(parent), plan_(plan), report_(plan), columns_(WritePlanReport::SlotColumns()) {
    rows_ = report_.Select({});
}

int WritePlanSlotModel::rowOf(std::int32_t entry) const {
    // The rows keep the plan's order.
    const auto it = std::lower_bound(rows_.begin(), rows_.end(), entry);
    return it != rows_.end() && *it == entry ? int(it - rows_.begin()) : -1;
}

void WritePlanSlotModel::setFilter(const WritePlanReport::Filter& filter) {
    // A full reset: views drop their current index, which the Write Plan window handles through
    // modelReset.
    beginResetModel();
    rows_ = report_.Select(filter);
    endResetModel();
}

int WritePlanSlotModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(rows_.size());
}

int WritePlanSlotModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(columns_.size());
}

QVariant WritePlanSlotModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= int(rows_.size())) return {};
    if (role == Qt::DisplayRole) {
        const WritePlan::Entry& e = plan_.entries()[std::size_t(rows_[std::size_t(index.row())])];
        // The whole row's texts are built for each cell; a column past their end gives an empty
        // value.
        return report_.SlotRow(e).value(index.column());
    }
    // Ids and values line up on their last digit.
    if (role == Qt::TextAlignmentRole && (index.column() == 1 || index.column() == 2))
        return int(Qt::AlignRight | Qt::AlignVCenter);
    return {};
}

QVariant WritePlanSlotModel::headerData(int section, Qt::Orientation orientation, int role) const {
    // Only the horizontal header has texts.
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal) return {};
    return columns_.value(section);
}
