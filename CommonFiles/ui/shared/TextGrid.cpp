/*
 * Rebuilds the grid from scratch, and sorting stays off afterwards.
 */
#include "CommonFiles/ui/shared/TextGrid.h"

#include <QTableWidget>
#include <QTableWidgetItem>

void FillTextGrid(QTableWidget* grid, const QStringList& columns, const QList<QStringList>& rows) {
    // Sorting while items go in would move rows under the loop's feet.
    grid->setSortingEnabled(false);
    grid->clear();
    grid->setColumnCount(int(columns.size()));
    grid->setHorizontalHeaderLabels(columns);
    grid->setRowCount(int(rows.size()));
    for (int r = 0; r < rows.size(); ++r)
        for (int c = 0; c < rows[r].size(); ++c) {
            auto* item = new QTableWidgetItem(rows[r][c]);
            bool number = false;
            // toLongLong accepts "42" or "-7" but not "3.5" or "", so only whole numbers are
            // right-aligned.
            rows[r][c].toLongLong(&number);
            if (number) item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            grid->setItem(r, c, item);
        }
    grid->resizeColumnsToContents();
}
