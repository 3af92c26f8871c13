#pragma once

#include <QList>
#include <QStringList>

class QTableWidget;

// Fills a read-only grid with rows of text under the given column captions; cells that hold a
// whole number are right-aligned so that counts line up on their last digit.
void FillTextGrid(QTableWidget* grid, const QStringList& columns, const QList<QStringList>& rows);
