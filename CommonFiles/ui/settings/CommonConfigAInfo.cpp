/*
 * Edits the additional-information map: the write and logging switches, plus a fixed-row grid of
 * an enabled check and the source and target field ids. The constructor builds the grid and then
 * calls Form_Load, which defines the settings subtree, loads AInfoSettings and copies it into the
 * controls through showSettings. Apply runs the path the other way, readControls then
 * AInfoSettings::Apply, and reports any problem. Id cells are filled through the field pickers by
 * pickInto or emptied by clearCell; nothing reaches the configuration until Apply.
 */
#include "CommonFiles/ui/settings/CommonConfigAInfo.h"

#include "CommonFiles/config/AppConfig.h"
#include "CommonFiles/foundation/AppGlobals.h"
#include "CommonFiles/foundation/QTXmsgBoxHandler.h"
#include "CommonFiles/ui/settings/CommonConfigAInfoDRAQ.h"
#include "CommonFiles/ui/settings/CommonConfigAInfoSRC.h"
#include "CommonFiles/ui/shared/IconManager.h"
#include "CommonFiles/ui/shared/PickerButtonDelegate.h"
#include "CommonFiles/ui/help/CommonHelpWindow.h"
#include "platform/help/HelpTopic.h"
#include "platform/help/HelpTopics.h"
#include "ui_CommonConfigAInfo.h"

#include <QApplication>
#include <QHeaderView>
#include <QMenu>
#include <QToolBar>

CommonConfigAInfo::CommonConfigAInfo(const CommonVarGatherer* gatherer, QWidget* parent)
    : QDialog(parent), ui_(std::make_unique<Ui::CommonConfigAInfo>()), gatherer_(gatherer) {
    ui_->setupUi(this);
    for (QAction* a : ui_->Toolbar1->actions())
        a->setIconText(a->text());
    // Each triggered action is turned into its key by IconManager::ToolbarKeyOf and dispatched
    // through toolbarClick, so buttons are handled by key, not by action object.
    connect(ui_->Toolbar1, &QToolBar::actionTriggered, this,
            [this](QAction* a) { toolbarClick(IconManager::ToolbarKeyOf(a)); });
    QTableWidget* grid = ui_->grdMap;
    // The row count is fixed before any item exists; showSettings and readControls index rows 0 to
    // RowCount-1 and depend on it.
    grid->setRowCount(AInfoSettings::RowCount);
    // One delegate, owned by the grid, serves both id columns; its callback hands the clicked cell
    // to pickInto, which chooses the picker by column.
    auto* picker =
        new PickerButtonDelegate([this](const QModelIndex& i) { pickInto(i.row(), i.column()); }, grid);
    grid->setItemDelegateForColumn(ColSourceId, picker);
    grid->setItemDelegateForColumn(ColTargetId, picker);
    QHeaderView* header = grid->horizontalHeader();
    header->setSectionResizeMode(ColEnabled, QHeaderView::ResizeToContents);
    header->setSectionResizeMode(ColSourceId, QHeaderView::Stretch);
    header->setSectionResizeMode(ColTargetId, QHeaderView::Stretch);
    grid->verticalHeader()->setDefaultSectionSize(grid->fontMetrics().height() + 8);
    connect(grid, &QWidget::customContextMenuRequested, this, [this, grid](const QPoint& at) {
        const QModelIndex index = grid->indexAt(at);
        // No menu for the enabled column or for clicks outside a cell; dismissing the menu without
        // choosing Clear Cell changes nothing.
        if (!index.isValid() || index.column() == ColEnabled) return;
        QMenu menu(this);
        menu.addAction(ui_->mnuClearCell);
        if (menu.exec(grid->viewport()->mapToGlobal(at)) == ui_->mnuClearCell)
            clearCell(index.row(), index.column());
    });
    Form_Load();
}

CommonConfigAInfo::~CommonConfigAInfo() = default;

void CommonConfigAInfo::Form_Load() {
    AppIcons().initToolbar(ui_->Toolbar1);
    // The subtree is defined before Load, and the grid is filled even when loading fails, before
    // the failure box is shown.
    AInfoSettings::DefineTree(AppConfig());
    const bool loaded = settings_.Load(AppConfig());
    showSettings();
    if (!loaded) AppMsgBox().QtxMsgBox(QStringLiteral("Failed to refresh UI from CONFIG"), MsgBox::OkOnly);
}

void CommonConfigAInfo::showSettings() {
    ui_->enTrue->setChecked(settings_.enabled);
    ui_->enFalse->setChecked(!settings_.enabled);
    ui_->logEnable->setChecked(settings_.logNumberWrites);
    ui_->logDisable->setChecked(!settings_.logNumberWrites);
    QTableWidget* grid = ui_->grdMap;
    // Replaces every row's items; the enabled cell is a checkable item with no text.
    for (int r = 0; r < AInfoSettings::RowCount; ++r) {
        const AInfoSettings::Row& row = settings_.rows[static_cast<size_t>(r)];
        auto* check = new QTableWidgetItem();
        check->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        check->setCheckState(row.enabled ? Qt::Checked : Qt::Unchecked);
        grid->setItem(r, ColEnabled, check);
        grid->setItem(r, ColSourceId, new QTableWidgetItem(row.sourceId));
        grid->setItem(r, ColTargetId, new QTableWidgetItem(row.targetId));
    }
}

void CommonConfigAInfo::readControls() {
    settings_.enabled = ui_->enTrue->isChecked();
    settings_.logNumberWrites = ui_->logEnable->isChecked();
    QTableWidget* grid = ui_->grdMap;
    const auto text = [grid](int r, int c) {
        const QTableWidgetItem* item = grid->item(r, c);
        // A cell with no item reads as empty text.
        return item ? item->text() : QString();
    };
    for (int r = 0; r < AInfoSettings::RowCount; ++r) {
        AInfoSettings::Row& row = settings_.rows[static_cast<size_t>(r)];
        const QTableWidgetItem* check = grid->item(r, ColEnabled);
        // A missing check item counts as disabled.
        row.enabled = check && check->checkState() == Qt::Checked;
        row.sourceId = text(r, ColSourceId);
        row.targetId = text(r, ColTargetId);
    }
}

bool CommonConfigAInfo::Apply() {
    // An open cell editor holds the last edit until it is committed.
    if (QWidget* editor = QApplication::focusWidget(); editor && ui_->grdMap->isAncestorOf(editor))
        ui_->grdMap->setFocus();
    // readControls sees the final text only after focus has left any open editor.
    readControls();
    AInfoSettings::Problem problem;
    // On failure a titled problem is shown as given and an untitled one falls back to the generic
    // box; either way false leaves the dialog open.
    if (settings_.Apply(AppConfig(), problem)) return true;
    if (!problem.title.isEmpty())
        AppMsgBox().QtxMsgBox(problem.text, MsgBox::Exclamation, problem.title);
    else
        AppMsgBox().QtxMsgBox(QStringLiteral("Unable to apply settings"), MsgBox::Exclamation);
    return false;
}

void CommonConfigAInfo::pickInto(int row, int column) {
    // Rows outside the grid and the enabled column are ignored, as is any column without a picker.
    if (row < 0 || row >= AInfoSettings::RowCount) return;
    std::unique_ptr<AInfoFieldPicker> picker;
    if (column == ColSourceId)
        picker = std::make_unique<CommonConfigAInfoSRC>(this);
    else if (column == ColTargetId)
        picker = std::make_unique<CommonConfigAInfoDRAQ>(gatherer_, this);
    else
        return;
    // The picker runs modally and is destroyed on return; a cancelled pick leaves the cell
    // unchanged.
    picker->exec();
    if (picker->boolCancel) return;
    // Relies on the cell's item existing; showSettings creates one for every row and id column.
    ui_->grdMap->item(row, column)->setText(picker->ReturnValue);
}

void CommonConfigAInfo::clearCell(int row, int column) {
    if (row < 0 || row >= AInfoSettings::RowCount || column == ColEnabled) return;
    // Same bounds as pickInto; a cell without an item is skipped.
    if (QTableWidgetItem* item = ui_->grdMap->item(row, column)) item->setText(QString());
}

void CommonConfigAInfo::toolbarClick(const QString& key) {
    const QString k = key.toLower();
    if (k == QLatin1String("check")) {
        // Apply's result is dropped and the dialog stays open either way; unknown keys do nothing.
        Apply();
    } else if (k == QLatin1String("help")) {
        DisplayHelpTopic(QString::fromLatin1(HelpTopics::AdditionalInfo));
    } else if (k == QLatin1String("close")) {
        reject();
    }
}
