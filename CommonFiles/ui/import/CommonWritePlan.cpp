/*
 * Builds the Write Plan window over a plan it does not own. The summary grids and both filter
 * lists are filled once, in the constructor. The slot list is a WritePlanSlotModel whose filter
 * comes from the category and variable lists. Choosing a row, clicking a chart point and changing
 * the filter all lead into listRowChosen and refreshChart. chartVariable_ names the charted
 * variable, and chartStale_ marks a chart to redraw before it is next seen. The chart is built
 * only while its box is checked, the Slots tab is current and the window is visible.
 */
#include "CommonFiles/ui/import/CommonWritePlan.h"
#include "CommonFiles/ui/shared/TextGrid.h"

#include "CommonFiles/charts/WritePlanChart.h"
#include "CommonFiles/chartview/ChartView.h"
#include "CommonFiles/import/WritePlan.h"
#include "CommonFiles/importchoices/WritePlanReport.h"
#include "CommonFiles/ui/help/CommonHelpWindow.h"
#include "CommonFiles/ui/shared/IconManager.h"
#include "CommonFiles/ui/import/WritePlanSlotModel.h"
#include "ui_CommonWritePlan.h"
#include "platform/help/HelpTopics.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QTableWidgetItem>
#include <QToolBar>

CommonWritePlan::CommonWritePlan(const WritePlan& plan, QWidget* parent)
    : QDialog(parent), ui_(std::make_unique<Ui::CommonWritePlan>()), plan_(plan) {
    ui_->setupUi(this);
    // Each toolbar button shows its whole caption as its icon text.
    for (QAction* a : ui_->Toolbar1->actions())
        a->setIconText(a->text());
    for (QTableWidget* grid : {ui_->grdFacilities, ui_->grdVariables}) {
        grid->horizontalHeader()->setStretchLastSection(true);
        grid->verticalHeader()->setVisible(false);
    }
    ui_->splitSummary->setStretchFactor(0, 1);
    ui_->splitSummary->setStretchFactor(1, 3);

    const WritePlanReport report(plan_);
    ui_->lblTotals->setText(QStringLiteral("What a real import of this range would do: ") +
                            WritePlanReport::CountsLine(plan_.totals()) +
                            QStringLiteral(". The test import wrote nothing."));
    QList<QStringList> rows;
    for (const WritePlan::Facility& f : plan_.facilities())
        rows.append(report.FacilityRow(f));
    FillTextGrid(ui_->grdFacilities, WritePlanReport::FacilityColumns(), rows);
    rows.clear();
    for (const WritePlan::Variable& v : plan_.variables())
        rows.append(report.VariableRow(v));
    FillTextGrid(ui_->grdVariables, WritePlanReport::VariableColumns(), rows);

    // Item data is the category's name, empty for (all). applyFilter matches this data against
    // CategoryName, so (all) sets no category.
    ui_->cboCategory->addItem(QStringLiteral("(all)"), QString());
    for (const WritePlan::Category c : WritePlan::Categories())
        ui_->cboCategory->addItem(WritePlan::CategoryName(c), WritePlan::CategoryName(c));
    // Item data is the variable's index in the plan, -1 for (all); ShowSlots finds items by this
    // index.
    ui_->cboVariable->addItem(QStringLiteral("(all)"), -1);
    for (std::size_t i = 0; i < plan_.variables().size(); ++i) {
        const WritePlan::Variable& v = plan_.variables()[i];
        // A variable whose facility index is below 0 gets an empty facility before the '~'.
        const QString facility =
            v.facility >= 0 ? plan_.facilities()[std::size_t(v.facility)].facility : QString();
        ui_->cboVariable->addItem(
            facility + QLatin1Char('~') + QString::number(v.id) + QStringLiteral("  ") + v.name, int(i));
    }

    slots_ = new WritePlanSlotModel(plan_, this);
    ui_->grdSlots->setModel(slots_);
    ui_->grdSlots->verticalHeader()->setVisible(false);
    ui_->grdSlots->horizontalHeader()->setStretchLastSection(true);
    // The chart starts on the first variable that has slots; chartStale_ starts true, so the first
    // show draws it.
    chartVariable_ = WritePlanChart::FirstVariableWithSlots(plan_);
    ui_->splitSlots->setStretchFactor(0, 3);
    ui_->splitSlots->setStretchFactor(1, 2);
    ui_->splitSlots->setSizes({330, 270});
    ui_->chtPlan->setTipper([this](const ChartSeries& series, const ChartPoint& point) {
        return WritePlanChart::Tip(plan_, series, point);
    });
    // Runs before the columns are fitted, so they fit the first rows. It also runs before the
    // modelReset connection exists, so this first reset does not reach listRowChosen.
    applyFilter();
    ui_->grdSlots->resizeColumnsToContents();

    connect(ui_->Toolbar1, &QToolBar::actionTriggered, this,
            [this](QAction* a) { toolbarClick(IconManager::ToolbarKeyOf(a)); });
    connect(ui_->cboCategory, &QComboBox::currentIndexChanged, this, [this](int) { applyFilter(); });
    connect(ui_->cboVariable, &QComboBox::currentIndexChanged, this, [this](int) { applyFilter(); });
    // The grid's rows were appended in the plan's variable order, so a row number is the
    // variable's index.
    connect(ui_->grdVariables, &QTableWidget::cellDoubleClicked, this,
            [this](int row, int) { ShowSlots(QString(), row); });
    // Connected after setModel, because the view makes a new selection model for each model it is
    // given.
    connect(ui_->grdSlots->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex&, const QModelIndex&) { listRowChosen(); });
    // The model is reset by every filter: the list then has no row chosen.
    connect(slots_, &QAbstractItemModel::modelReset, this, [this] { listRowChosen(); });
    connect(ui_->chtPlan, &ChartView::pointClicked, this,
            [this](int, const ChartPoint& point) { ChooseEntry(point.item); });
    connect(ui_->chkChart, &QCheckBox::toggled, this, [this](bool on) { setChartShown(on); });
    // Changing tab can bring the chart into sight or out of it.
    connect(ui_->tabPlan, &QTabWidget::currentChanged, this, [this](int) { refreshChart(); });
    AppIcons().initToolbar(ui_->Toolbar1);
}

std::int32_t CommonWritePlan::chosenEntry() const {
    const QModelIndex current = ui_->grdSlots->currentIndex();
    return current.isValid() ? slots_->entryAt(current.row()) : -1;
}

void CommonWritePlan::ChooseEntry(std::int32_t entry) {
    // An entry outside the plan is ignored.
    if (entry < 0 || std::size_t(entry) >= plan_.entries().size()) return;
    // When the filter hides the slot, all categories of its variable are listed; ShowSlots also
    // switches to the Slots tab.
    if (slots_->rowOf(entry) < 0) ShowSlots(QString(), plan_.entries()[std::size_t(entry)].variable);
    const int row = slots_->rowOf(entry);
    if (row < 0) return;
    const QModelIndex index = slots_->index(row, 0);
    // Setting the current index sends currentRowChanged, so listRowChosen updates the chart.
    ui_->grdSlots->setCurrentIndex(index);
    ui_->grdSlots->scrollTo(index);
}

void CommonWritePlan::listRowChosen() {
    const std::int32_t entry = chosenEntry();
    // With no row chosen (-1), the chart's variable stays as it is.
    const bool otherVariable = entry >= 0 && plan_.entries()[std::size_t(entry)].variable != chartVariable_;
    if (otherVariable) {
        chartVariable_ = plan_.entries()[std::size_t(entry)].variable;
        chartStale_ = true;
    }
    // A stale chart, or one out of sight, goes through refreshChart, which either redraws it or
    // leaves it marked stale.
    if (chartStale_ || !chartOnShow()) {
        refreshChart();
        return;
    }
    // The same variable: only the chosen slot's mark moves.
    ui_->chtPlan->updateSeries(
        WritePlanChart::Selection(plan_, entry >= 0 ? std::optional<std::int32_t>(entry) : std::nullopt));
}

bool CommonWritePlan::chartOnShow() const {
    return ui_->chkChart->isChecked() && ui_->tabPlan->currentWidget() == ui_->tabSlots && isVisible();
}

void CommonWritePlan::setChartShown(bool shown) {
    if (ui_->chkChart->isChecked() != shown) ui_->chkChart->setChecked(shown); // comes back here
    ui_->chtPlan->setVisible(shown);
    refreshChart();
}

void CommonWritePlan::refreshChart() {
    // Off, or out of sight: drawn when it comes into sight.
    if (!chartOnShow()) {
        chartStale_ = true;
        return;
    }
    const std::int32_t entry = chosenEntry();
    // The chosen slot is marked only when a list row is chosen.
    ui_->chtPlan->setModel(WritePlanChart::Build(
        plan_, chartVariable_, entry >= 0 ? std::optional<std::int32_t>(entry) : std::nullopt));
    chartStale_ = false;
}

void CommonWritePlan::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // A chart that went stale while hidden is drawn once the window is shown again.
    if (chartStale_) refreshChart();
}

CommonWritePlan::~CommonWritePlan() = default;

void CommonWritePlan::ShowSlots(const QString& category, int variable) {
    // An empty category picks row 0, (all). A category or variable the lists do not hold also
    // falls back to row 0.
    const int c = category.isEmpty() ? 0 : ui_->cboCategory->findData(category);
    const int v = ui_->cboVariable->findData(variable);
    {
        // Both lists are blocked, so setting them runs applyFilter once, below, and not once per
        // list.
        const QSignalBlocker blockCategory(ui_->cboCategory);
        const QSignalBlocker blockVariable(ui_->cboVariable);
        ui_->cboCategory->setCurrentIndex(c < 0 ? 0 : c);
        ui_->cboVariable->setCurrentIndex(v < 0 ? 0 : v);
    }
    applyFilter();
    // When the Slots tab was not current, this sends currentChanged, which refreshes the chart.
    ui_->tabPlan->setCurrentWidget(ui_->tabSlots);
}

void CommonWritePlan::applyFilter() {
    WritePlanReport::Filter filter;
    const QString category = ui_->cboCategory->currentData().toString();
    for (const WritePlan::Category c : WritePlan::Categories())
        if (WritePlan::CategoryName(c) == category) filter.category = c;
    const int variable = ui_->cboVariable->currentData().toInt();
    if (variable >= 0) filter.variable = variable;
    // A chosen variable is the chart's; with all of them listed the chart keeps its own.
    if (variable >= 0 && variable != chartVariable_) {
        chartVariable_ = variable;
        chartStale_ = true;
    }
    // setFilter resets the model, and modelReset calls listRowChosen; chartVariable_ and
    // chartStale_ must already be set by then for the chart to follow.
    slots_->setFilter(filter);
    // For example, "120 of 5000 slots".
    ui_->lblSlotCount->setText(QString::number(slots_->rowCount()) + QStringLiteral(" of ") +
                               QString::number(plan_.entries().size()) + QStringLiteral(" slots"));
}

void CommonWritePlan::toolbarClick(const QString& key) {
    // Lower-casing the key lets "Help" and "help" both match.
    if (key.toLower() == QLatin1String("help")) {
        DisplayHelpTopic(QString::fromLatin1(HelpTopics::WritePlan));
    } else if (key.toLower() == QLatin1String("close")) {
        hide();
        reject();
    }
}
