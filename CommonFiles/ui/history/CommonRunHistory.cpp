/*
 * Shows the run journal through RunHistory. Load reads the run list, fills the run grid and chart,
 * and picks a run. ShowRun loads that run's facilities, variables and log lines. fillVariables,
 * ShowValues and ExplainChosenVariable all work from the Variables grid's current row. shownRun_
 * is the run on show and lets ShowRun skip a repeat; held_ holds what the Values chart and its
 * tooltips use. Signal blockers around the grid and combo refills keep their change handlers from
 * firing midway, and each refill is followed by one explicit call instead.
 */
#include "CommonFiles/ui/history/CommonRunHistory.h"
#include "CommonFiles/ui/shared/TextGrid.h"

#include "CommonFiles/charts/RunHistoryChart.h"
#include "CommonFiles/chartview/ChartView.h"
#include "CommonFiles/explain/SlotExplainer.h"
#include "CommonFiles/foundation/AppGlobals.h"
#include "CommonFiles/foundation/OleDate.h"
#include "CommonFiles/foundation/QTXmsgBoxHandler.h"
#include "CommonFiles/ui/history/CommonExplainValue.h"
#include "CommonFiles/ui/help/CommonHelpWindow.h"
#include "CommonFiles/ui/shared/IconManager.h"
#include "ui_CommonRunHistory.h"
#include "platform/help/HelpTopics.h"

#include <QApplication>
#include <QDir>
#include <QFontDatabase>
#include <QHeaderView>
#include <QTableWidgetItem>
#include <QToolBar>

namespace {

// Keeps the first 16 characters of OleDate::toIsoMs' text, for the range shown in the Values
// label.
QString minuteText(double date) {
    return OleDate::toIsoMs(date).left(16);
}

// Columns of the items the handlers read: the run id and the facility sit in column 0 of their
// grids, and a variable's facility in column 0 with its id in column 1.
constexpr int RunIdColumn = 0;
constexpr int FacilityColumn = 0;
constexpr int VariableFacilityColumn = 0;
constexpr int VariableIdColumn = 1;

} // namespace

CommonRunHistory::CommonRunHistory(QWidget* parent, const QString& journalPath)
    : QDialog(parent), ui_(std::make_unique<Ui::CommonRunHistory>()), history_(journalPath) {
    ui_->setupUi(this);
    for (QAction* a : ui_->Toolbar1->actions())
        a->setIconText(a->text());
    for (QTableWidget* grid : {ui_->grdRuns, ui_->grdFacilities, ui_->grdVariables}) {
        grid->horizontalHeader()->setStretchLastSection(true);
        grid->verticalHeader()->setVisible(false);
    }
    ui_->lstRunLog->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    ui_->splitRuns->setStretchFactor(0, 2);
    ui_->splitRuns->setStretchFactor(1, 3);
    // Toolbar actions reach toolbarClick by the key IconManager gives the action, the same entry
    // point callers can use directly.
    connect(ui_->Toolbar1, &QToolBar::actionTriggered, this,
            [this](QAction* a) { toolbarClick(IconManager::ToolbarKeyOf(a)); });
    // row is -1 when the grid loses its current cell; a row without an id item is ignored too. The
    // run id is parsed from the cell's text, so that column must hold the plain number.
    connect(ui_->grdRuns, &QTableWidget::currentCellChanged, this, [this](int row, int, int, int) {
        const QTableWidgetItem* id = row >= 0 ? ui_->grdRuns->item(row, RunIdColumn) : nullptr;
        if (id) ShowRun(id->text().toLongLong());
    });
    connect(ui_->grdFacilities, &QTableWidget::cellDoubleClicked, this, [this](int row, int) {
        const QTableWidgetItem* facility = ui_->grdFacilities->item(row, FacilityColumn);
        if (facility) ShowFacility(facility->text());
    });
    connect(ui_->cboFacility, &QComboBox::currentIndexChanged, this, [this](int) { fillVariables(); });
    // The Explain button and action are enabled only while a variable row is current. The Values
    // chart is redrawn only when its tab is showing; the tab-change handler below redraws it when
    // the tab is opened later.
    connect(ui_->grdVariables, &QTableWidget::currentCellChanged, this, [this](int row, int, int, int) {
        ui_->cmdExplain->setEnabled(row >= 0);
        ui_->actExplainValue->setEnabled(row >= 0);
        if (ui_->tabRun->currentWidget() == ui_->tabValues) ShowValues();
    });
    connect(ui_->tabRun, &QTabWidget::currentChanged, this, [this](int) {
        if (ui_->tabRun->currentWidget() == ui_->tabValues) ShowValues();
    });
    ui_->splitRunList->setStretchFactor(0, 3);
    ui_->splitRunList->setStretchFactor(1, 2);
    ui_->chtRuns->setTipper([this](const ChartSeries&, const ChartPoint& point) {
        return RunHistoryChart::RunTip(history_.runs(), point);
    });
    // point.item is taken as a row index of grdRuns, and items outside the grid's rows are
    // ignored. Setting the current cell fires currentCellChanged, which shows that run.
    connect(ui_->chtRuns, &ChartView::pointClicked, this, [this](int, const ChartPoint& point) {
        if (point.item >= 0 && point.item < ui_->grdRuns->rowCount())
            ui_->grdRuns->setCurrentCell(point.item, RunIdColumn);
    });
    ui_->chtValues->setTipper([this](const ChartSeries& series, const ChartPoint& point) {
        return RunHistoryChart::ValueTip(held_, series, point);
    });
    connect(ui_->cmdExplain, &QPushButton::clicked, this, [this] { ExplainChosenVariable(); });
    connect(ui_->actExplainValue, &QAction::triggered, this, [this] { ExplainChosenVariable(); });
    AppIcons().initToolbar(ui_->Toolbar1);
    Load();
}

CommonRunHistory::~CommonRunHistory() = default;

void CommonRunHistory::Load() {
    QString error;
    // A failed read does not stop the refill: the dialog is filled from whatever runs history_
    // holds, and the error is reported once the grids are done.
    const bool ok = history_.LoadRuns(0, error);
    ui_->lblJournal->setText(QStringLiteral("Runs in ") + QDir::toNativeSeparators(history_.path()));
    // The run on show stays on show when it is still in the journal.
    QList<QStringList> rows;
    int chosen = 0;
    for (const RunJournalReader::Run& r : history_.runs()) {
        // Finds the row of the run shown before the reload. When that run is gone, or nothing was
        // shown yet (shownRun_ 0), row 0 is chosen.
        if (r.id == shownRun_) chosen = int(rows.size());
        rows.append(RunHistory::RunRow(r));
    }
    // Reset so the ShowRun call below does not return early on the same id, and the reloaded run
    // data gets shown.
    shownRun_ = 0;
    ui_->chtRuns->setModel(RunHistoryChart::Runs(history_.runs()));
    {
        // Blocks currentCellChanged while the grid is refilled and its cell set, so ShowRun runs
        // only once, explicitly, below.
        const QSignalBlocker block(ui_->grdRuns);
        FillTextGrid(ui_->grdRuns, RunHistory::RunColumns(), rows);
        if (!rows.isEmpty()) ui_->grdRuns->setCurrentCell(chosen, RunIdColumn);
    }
    if (!rows.isEmpty()) {
        ShowRun(history_.runs().value(chosen).id);
    } else {
        // With no runs, the grids, combo and log that belong to a run are emptied so nothing from
        // the previous load stays on show.
        FillTextGrid(ui_->grdFacilities, RunHistory::FacilityColumns(), {});
        FillTextGrid(ui_->grdVariables, RunHistory::VariableColumns(), {});
        ui_->cboFacility->clear();
        ui_->lstRunLog->clear();
    }
    if (!ok)
        AppMsgBox().QtxMsgBox(QStringLiteral("Unable to read the run journal ") +
                                  QDir::toNativeSeparators(history_.path()) + QStringLiteral("\r\n") + error,
                              MsgBox::Exclamation);
}

void CommonRunHistory::ShowRun(std::int64_t id) {
    // Asking for the run already shown does nothing; Load resets shownRun_ to force a fresh read.
    if (id == shownRun_) return;
    QString error;
    history_.LoadRun(id, error);
    shownRun_ = id;
    QList<QStringList> rows;
    for (const RunJournalReader::Facility& f : history_.facilities())
        rows.append(RunHistory::FacilityRow(f));
    FillTextGrid(ui_->grdFacilities, RunHistory::FacilityColumns(), rows);
    {
        // Blocked so clearing and refilling the combo does not call fillVariables for every
        // change; it is called once afterwards. The "(all)" entry carries empty data, which
        // fillVariables reads as every facility.
        const QSignalBlocker block(ui_->cboFacility);
        ui_->cboFacility->clear();
        ui_->cboFacility->addItem(QStringLiteral("(all)"), QString());
        for (const RunJournalReader::Facility& f : history_.facilities())
            ui_->cboFacility->addItem(f.facility, f.facility);
    }
    fillVariables();
    ui_->lstRunLog->clear();
    ui_->lstRunLog->addItems(history_.lines());
    if (ui_->tabRun->currentWidget() == ui_->tabValues) ShowValues();
}

bool CommonRunHistory::chosenVariable(QString& facility, std::int64_t& id) const {
    const int row = ui_->grdVariables->currentRow();
    // Both the facility and the id item must exist on the current row. Row -1 or a half-filled row
    // gives false and leaves the outputs untouched.
    const QTableWidgetItem* facilityItem =
        row >= 0 ? ui_->grdVariables->item(row, VariableFacilityColumn) : nullptr;
    const QTableWidgetItem* idItem = row >= 0 ? ui_->grdVariables->item(row, VariableIdColumn) : nullptr;
    if (!facilityItem || !idItem) return false;
    facility = facilityItem->text();
    id = idItem->text().toLongLong();
    return true;
}

void CommonRunHistory::ShowValues() {
    QString facility;
    std::int64_t id = 0;
    // Cleared first so the tooltips never describe a previous variable, including when no variable
    // is chosen.
    held_ = {};
    if (!chosenVariable(facility, id)) {
        ui_->lblValues->setText(QStringLiteral(
            "Choose a variable on the Variables tab to see what the target holds for it over the "
            "run's range."));
        ui_->chtValues->setModel(ChartModel{});
        return;
    }
    // The facility's range in the run; the run's own when the facility has none (the lock date
    // kept it from importing).
    const RunJournalReader::Run& run = history_.run();
    double from = 0, to = 0;
    OleDate::parse(run.rangeStart, from);
    OleDate::parse(run.rangeEnd, to);
    // The run's range is the default. A facility row with both ends set replaces it, and if
    // several rows match, the last one wins.
    for (const RunJournalReader::Facility& f : history_.facilities())
        if (f.facility == facility && !f.rangeStart.isEmpty() && !f.rangeEnd.isEmpty()) {
            OleDate::parse(f.rangeStart, from);
            OleDate::parse(f.rangeEnd, to);
        }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The target read is synchronous under a wait cursor. A failure comes back in held_.error,
    // which the label then shows in place of the slot counts.
    held_ = HeldValues::Read(facility, std::int32_t(id), from, to);
    QApplication::restoreOverrideCursor();
    const QList<RunJournalReader::Span> spans = history_.spansOf(facility, id);
    std::int64_t nulls = 0, refused = 0, found = 0;
    for (const HeldValues::Slot& slot : held_.values)
        found += slot.found ? 1 : 0;
    // Each span adds its count to nulls when its outcome is "null", and to refused for any other
    // outcome. For example, a null span of 3 and a refused span of 2 give "no value for 3 and
    // refused 2".
    for (const RunJournalReader::Span& s : spans)
        (s.outcome == QLatin1String("null") ? nulls : refused) += s.count;
    ui_->lblValues->setText(
        facility + QLatin1Char('~') + QString::number(id) + QStringLiteral(" from ") + minuteText(from) +
        QStringLiteral(" to ") + minuteText(to) + QStringLiteral(": ") +
        (held_.error.isEmpty()
             ? QString::number(held_.values.size()) + QStringLiteral(" slots read from the target, ") +
                   QString::number(found) + QStringLiteral(" of them with a value")
             : QStringLiteral("the target could not be read: ") + held_.error) +
        QStringLiteral("; the run had no value for ") + QString::number(nulls) +
        QStringLiteral(" and refused ") + QString::number(refused) + QStringLiteral("."));
    ui_->chtValues->setModel(RunHistoryChart::Values(facility, id, held_, spans, from, to));
}

void CommonRunHistory::ShowFacility(const QString& facility) {
    // An empty facility, or one missing from the combo, falls back to index 0, the "(all)" entry.
    // fillVariables is called directly because currentIndexChanged does not fire when the index
    // stays the same.
    const int index = facility.isEmpty() ? 0 : ui_->cboFacility->findData(facility);
    ui_->cboFacility->setCurrentIndex(index < 0 ? 0 : index);
    fillVariables();
    ui_->tabRun->setCurrentWidget(ui_->tabVariables);
}

void CommonRunHistory::fillVariables() {
    // Empty data (the "(all)" entry or an empty combo) lists every variable of the run; otherwise
    // only that facility's. The column set depends on whether the run is a test run.
    const QString facility = ui_->cboFacility->currentData().toString();
    QList<QStringList> rows;
    for (const RunJournalReader::Variable& v :
         facility.isEmpty() ? history_.variables() : history_.variablesOf(facility))
        rows.append(RunHistory::VariableRow(v));
    FillTextGrid(ui_->grdVariables, RunHistory::VariableColumns(history_.run().isTest()), rows);
}

CommonExplainValue* CommonRunHistory::ExplainChosenVariable() {
    const int row = ui_->grdVariables->currentRow();
    const QTableWidgetItem* facilityItem =
        row >= 0 ? ui_->grdVariables->item(row, VariableFacilityColumn) : nullptr;
    const QTableWidgetItem* idItem = row >= 0 ? ui_->grdVariables->item(row, VariableIdColumn) : nullptr;
    if (!facilityItem || !idItem) return nullptr;
    const QString facility = facilityItem->text();
    // The grid shows the type's names; the slot is found from the code the journal keeps.
    QString varType;
    for (const RunJournalReader::Variable& v : history_.variables())
        if (v.facility == facility && QString::number(v.id) == idItem->text()) varType = v.varType;
    // The run's range for the facility ends where the last slot worth asking about ends.
    double rangeEnd = OleDate::now();
    for (const RunJournalReader::Facility& f : history_.facilities())
        if (f.facility == facility && !f.rangeEnd.isEmpty()) OleDate::parse(f.rangeEnd, rangeEnd);
    const double slot = SlotExplainer::LastSlotBefore(varType, rangeEnd);
    // Parented to this dialog and deleted when closed. It is shown before Explain, so the window
    // is already up while Explain runs under its wait cursor.
    auto* window = new CommonExplainValue(this, facility, idItem->text().toInt(), slot);
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setModal(true);
    window->show();
    window->Explain();
    return window;
}

void CommonRunHistory::toolbarClick(const QString& key) {
    // Keys are compared in lower case, so "Refresh" and "refresh" both reload; any other key does
    // nothing.
    const QString k = key.toLower();
    if (k == QLatin1String("refresh")) {
        Load();
    } else if (k == QLatin1String("help")) {
        DisplayHelpTopic(QString::fromLatin1(HelpTopics::RunHistory));
    } else if (k == QLatin1String("close")) {
        hide();
        reject();
    }
}
