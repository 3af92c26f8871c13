/*
 * Base for the additional-information field pickers: a subclass builds its form, then calls init
 * and fills the list with addLine. Choosing a line, by double click or by the check button on a
 * selected line, stores that line's id column in ReturnValue and accepts. Cancel clears the choice
 * and rejects.
 */
#include "CommonFiles/ui/settings/AInfoFieldPicker.h"

#include "CommonFiles/foundation/AppGlobals.h"
#include "CommonFiles/ui/shared/IconManager.h"

#include <QAction>
#include <QHeaderView>
#include <QToolBar>
#include <QTreeWidget>

AInfoFieldPicker::AInfoFieldPicker(QWidget* parent) : QDialog(parent) {}

void AInfoFieldPicker::init(QToolBar* toolbar, QTreeWidget* list, int idColumn) {
    list_ = list;
    idColumn_ = idColumn;
    for (QAction* a : toolbar->actions())
        a->setIconText(a->text());
    AppIcons().initToolbar(toolbar);
    connect(toolbar, &QToolBar::actionTriggered, this,
            [this](QAction* a) { toolbarClick(IconManager::ToolbarKeyOf(a)); });
    connect(list, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item) { choose(item); });
    // The last column stretches to fill the list, which is why addLine widens only the others.
    list->header()->setStretchLastSection(true);
}

void AInfoFieldPicker::addLine(const QStringList& columns) {
    list_->addTopLevelItem(new QTreeWidgetItem(columns));
    // Room between the columns: the ids run into each other at their content width.
    for (int c = 0; c + 1 < list_->columnCount(); ++c) {
        list_->resizeColumnToContents(c);
        // Example: a column whose content needs 40 pixels becomes 56.
        list_->setColumnWidth(c, list_->columnWidth(c) + 16);
    }
}

QStringList AInfoFieldPicker::Lines() const {
    QStringList out;
    for (int i = 0; i < list_->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* item = list_->topLevelItem(i);
        QStringList columns;
        for (int c = 0; c < list_->columnCount(); ++c)
            columns << item->text(c);
        // Example: columns "12" and "Weight" give the line "12\tWeight".
        out << columns.join(QLatin1Char('\t'));
    }
    return out;
}

void AInfoFieldPicker::choose(const QTreeWidgetItem* item) {
    // A null item, as from check with nothing selected, leaves both fields as they are and keeps
    // the dialog open.
    if (!item) return;
    boolCancel = false;
    ReturnValue = item->text(idColumn_);
    accept();
}

void AInfoFieldPicker::toolbarClick(const QString& key) {
    const QString k = key.toLower();
    if (k == QLatin1String("check")) {
        // Without a selected line there is nothing to hand back; the picker stays open.
        choose(list_->currentItem() && list_->currentItem()->isSelected() ? list_->currentItem() : nullptr);
    } else if (k == QLatin1String("cancel")) {
        // Cancel resets both fields, even after an earlier choice.
        boolCancel = true;
        ReturnValue.clear();
        reject();
    }
}
