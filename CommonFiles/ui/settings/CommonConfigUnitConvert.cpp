/*
 * Edits the unit-conversion table: an enabled switch and a fixed-row grid of enabled, from unit,
 * algorithm, factor and to unit. Form_Load defines the settings subtree, loads UnitConvertSettings
 * and fills the grid. Apply reads the grid back, lets the settings check and store it, and accepts
 * the dialog unless a problem text came back. Algorithm cells hold names from AlgorithmNames,
 * edited through a ChoiceDelegate; readControls maps each name back to its index.
 */
#include "CommonFiles/ui/settings/CommonConfigUnitConvert.h"

#include "CommonFiles/config/AppConfig.h"
#include "CommonFiles/foundation/AppGlobals.h"
#include "CommonFiles/foundation/QTXmsgBoxHandler.h"
#include "CommonFiles/ui/shared/ChoiceDelegate.h"
#include "CommonFiles/ui/shared/IconManager.h"
#include "CommonFiles/ui/settings/SettingsDialogSupport.h"
#include "platform/help/HelpTopic.h"
#include "platform/help/HelpTopics.h"
#include "ui_CommonConfigUnitConvert.h"

#include <QApplication>
#include <QHeaderView>
#include <QToolBar>

namespace {

// Plain text item; the grid takes ownership once it is set.
QTableWidgetItem* textItem(const QString& text) {
    return new QTableWidgetItem(text);
}
} // namespace

CommonConfigUnitConvert::CommonConfigUnitConvert(QWidget* parent)
    : QDialog(parent), ui_(std::make_unique<Ui::CommonConfigUnitConvert>()) {
    ui_->setupUi(this);
    for (QAction* a : ui_->Toolbar1->actions())
        a->setIconText(a->text());
    connect(ui_->Toolbar1, &QToolBar::actionTriggered, this,
            [this](QAction* a) { toolbarClick(IconManager::ToolbarKeyOf(a)); });
    QTableWidget* grid = ui_->grdConversions;
    grid->setRowCount(UnitConvertSettings::RowCount);
    // The delegate offers the same name list that showSettings writes and readControls looks up,
    // so all three must agree.
    grid->setItemDelegateForColumn(ColAlgorithm,
                                   new ChoiceDelegate(UnitConvertSettings::AlgorithmNames(), grid));
    QHeaderView* header = grid->horizontalHeader();
    header->setSectionResizeMode(ColEnabled, QHeaderView::ResizeToContents);
    header->setSectionResizeMode(ColFromUnit, QHeaderView::Stretch);
    header->setSectionResizeMode(ColAlgorithm, QHeaderView::ResizeToContents);
    header->setSectionResizeMode(ColFactor, QHeaderView::Stretch);
    header->setSectionResizeMode(ColToUnit, QHeaderView::Stretch);
    grid->verticalHeader()->setDefaultSectionSize(grid->fontMetrics().height() + 8);
    Form_Load();
}

CommonConfigUnitConvert::~CommonConfigUnitConvert() = default;

void CommonConfigUnitConvert::Form_Load() {
    AppIcons().initToolbar(ui_->Toolbar1);
    UnitConvertSettings::DefineTree(AppConfig());
    // The subtree is defined before Load, and the grid is filled even when loading fails, before
    // the failure box is shown.
    const bool loaded = settings_.Load(AppConfig());
    showSettings();
    if (!loaded) AppMsgBox().QtxMsgBox(QStringLiteral("Failed to refresh UI from CONFIG"), MsgBox::OkOnly);
}

void CommonConfigUnitConvert::showSettings() {
    ui_->enTrue->setChecked(settings_.enabled);
    ui_->enFalse->setChecked(!settings_.enabled);
    const QStringList names = UnitConvertSettings::AlgorithmNames();
    QTableWidget* grid = ui_->grdConversions;
    for (int r = 0; r < UnitConvertSettings::RowCount; ++r) {
        const UnitConvertSettings::Row& row = settings_.rows[static_cast<size_t>(r)];
        auto* check = new QTableWidgetItem();
        check->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        check->setCheckState(row.enabled ? Qt::Checked : Qt::Unchecked);
        grid->setItem(r, ColEnabled, check);
        grid->setItem(r, ColFromUnit, textItem(row.fromUnit));
        // The algorithm value indexes the names; a value past the list shows an empty cell, since
        // QStringList::value returns a default string.
        grid->setItem(r, ColAlgorithm, textItem(names.value(static_cast<int>(row.algorithm))));
        grid->setItem(r, ColFactor, textItem(row.factor));
        grid->setItem(r, ColToUnit, textItem(row.toUnit));
    }
}

void CommonConfigUnitConvert::readControls() {
    settings_.enabled = ui_->enTrue->isChecked();
    const QStringList names = UnitConvertSettings::AlgorithmNames();
    QTableWidget* grid = ui_->grdConversions;
    const auto text = [grid](int r, int c) {
        const QTableWidgetItem* item = grid->item(r, c);
        return item ? item->text() : QString();
    };
    for (int r = 0; r < UnitConvertSettings::RowCount; ++r) {
        UnitConvertSettings::Row& row = settings_.rows[static_cast<size_t>(r)];
        const QTableWidgetItem* check = grid->item(r, ColEnabled);
        row.enabled = check && check->checkState() == Qt::Checked;
        row.fromUnit = text(r, ColFromUnit);
        // Text not in the list, such as an empty cell, gives -1 and falls back to algorithm 0; for
        // example, the second name maps to 1 and a blank cell to 0.
        const qsizetype algorithm = names.indexOf(text(r, ColAlgorithm));
        row.algorithm = static_cast<UnitConvertSettings::Algorithm>(algorithm < 0 ? 0 : algorithm);
        row.factor = text(r, ColFactor);
        row.toUnit = text(r, ColToUnit);
    }
}

bool CommonConfigUnitConvert::Apply() {
    // An open cell editor holds the last edit until it is committed.
    if (QWidget* editor = QApplication::focusWidget(); editor && ui_->grdConversions->isAncestorOf(editor))
        ui_->grdConversions->setFocus();
    readControls();
    QString problem;
    const bool ok = settings_.Apply(AppConfig(), problem);
    // A problem text is shown under the invalid-factor title, and the dialog stays open whatever
    // ok says.
    if (!problem.isEmpty()) {
        AppMsgBox().QtxMsgBox(problem, MsgBox::Exclamation,
                              QString::fromLatin1(UnitConvertSettings::InvalidFactorTitle));
        return false;
    }
    // With no problem text, a false ok still shows the generic box, yet the dialog is accepted and
    // Apply returns false.
    if (!ok) AppMsgBox().QtxMsgBox(QStringLiteral("Unable to apply settings"), MsgBox::Exclamation);
    accept();
    return ok;
}

void CommonConfigUnitConvert::toolbarClick(const QString& key) {
    const QString k = key.toLower();
    if (k == QLatin1String("check")) {
        // Unlike the additional-info dialog, check closes this one through Apply's accept unless a
        // problem text was reported.
        Apply();
    } else if (k == QLatin1String("help")) {
        ShowSettingsHelp(QString::fromLatin1(HelpTopics::UnitConversion));
    } else if (k == QLatin1String("close")) {
        // Close rejects without applying; unknown keys do nothing.
        reject();
    }
}
