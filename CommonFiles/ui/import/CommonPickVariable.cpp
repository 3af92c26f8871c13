/*
 * Shows PickVariableList in a table and keeps the two in step. The list holds the rows, their
 * text, hidden flags and selection. populate rebuilds the table from the list, pushRowStates
 * copies hidden flags and selection to the table, and pullSelection copies the table's selection
 * back. Each step that lets the list reorder, filter or hand out its rows pulls the selection
 * first, so the operator's picks survive. The search box shows a grey placeholder until it gets
 * focus, and each key release restarts a 600 ms timer whose timeout runs the filter.
 */
#include "CommonFiles/ui/import/CommonPickVariable.h"

#include "CommonFiles/collector/CommonVarGatherer.h"
#include "CommonFiles/ui/shared/DialogToolbar.h"
#include "CommonFiles/ui/shared/IconManager.h"
#include "CommonFiles/ui/help/CommonHelpWindow.h"
#include "platform/help/HelpTopic.h"
#include "platform/help/HelpTopics.h"
#include "ui_CommonPickVariable.h"

#include <QEvent>
#include <QHeaderView>
#include <QItemSelection>
#include <QTimer>

namespace {

// The placeholder's grey: red, green and blue 192.
const QColor kPlaceholderGrey(192, 192, 192);

} // namespace

CommonPickVariable::CommonPickVariable(QWidget* parent)
    : QDialog(parent), ui_(std::make_unique<Ui::CommonPickVariable>()) {
    ui_->setupUi(this);
    // Each entry is label, key and tooltip; clicks arrive at toolbarClick by key.
    toolbar_ = AddDialogToolbar(ui_->layoutMain,
                                {{"Import", "wizard", "Start Import for selected variables"},
                                 {"Select All", "addall", "Selects All Variables"},
                                 {"Select None", "removeall", "Selects No Variables"},
                                 {"Help", "help", nullptr},
                                 {"Cancel", "cancel", "Cancels Import"}},
                                [this](const QString& key) { toolbarClick(key); });
    AppIcons().InitForm(this, QStringLiteral("selectvar"));

    QTableWidget* grid = ui_->lpVars;
    grid->setColumnCount(PickVariableList::ColumnCount);
    grid->setHorizontalHeaderLabels(PickVariableList::Headers());
    grid->verticalHeader()->hide();
    grid->verticalHeader()->setDefaultSectionSize(grid->fontMetrics().height() + 6);
    grid->horizontalHeader()->setSectionsClickable(true);
    grid->horizontalHeader()->setHighlightSections(false);
    // Header clicks sort the list, not the table. The selection is pulled first so it moves with
    // its rows, then the table is rebuilt in the new order.
    connect(grid->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int column) {
        pullSelection();
        list_.sortByHeader(column);
        populate();
    });

    // Each key release in the search box restarts this timer, so the filter runs once, 600 ms
    // after the last key.
    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(600);
    connect(Timer1, &QTimer::timeout, this, [this] { Timer1_Timer(); });
    ui_->txtSearch->installEventFilter(this);
    showPlaceholder();
    connect(ui_->btnClearSearch, &QPushButton::clicked, this, [this] { btnClearSearch_Click(); });
    // activated fires only on the operator's choice, not when PreLoadVariables sets the index in
    // code.
    connect(ui_->cboFacility, &QComboBox::activated, this, [this] { applyFilter(); });
}

CommonPickVariable::~CommonPickVariable() = default;

// Order matters: load the rows, fill their descriptive columns, rebuild the facility choices with
// entry 0 current, then fill the table.
void CommonPickVariable::PreLoadVariables(CommonVarGatherer& gatherer) {
    list_.PreLoadVariables(gatherer);
    list_.fillDescriptiveColumnsFromTarget();
    ui_->cboFacility->clear();
    ui_->cboFacility->addItems(list_.facilityEntries());
    ui_->cboFacility->setCurrentIndex(0);
    populate();
}

void CommonPickVariable::PreLoadVariables(CommonVarGatherer& gatherer,
                                          PickVariableList::FacilityReader& reader) {
    list_.PreLoadVariables(gatherer);
    list_.fillDescriptiveColumns(reader);
    ui_->cboFacility->clear();
    ui_->cboFacility->addItems(list_.facilityEntries());
    ui_->cboFacility->setCurrentIndex(0);
    populate();
}

void CommonPickVariable::populate() {
    QTableWidget* grid = ui_->lpVars;
    // Painting is off while every cell is recreated. Hidden flags and selection are applied before
    // the column widths are fitted.
    grid->setUpdatesEnabled(false);
    grid->clearContents();
    grid->setRowCount(list_.rowCount());
    for (int r = 0; r < list_.rowCount(); ++r) {
        const PickVariableList::Row& row = list_.rows()[r];
        for (int c = 0; c < PickVariableList::ColumnCount; ++c)
            grid->setItem(r, c, new QTableWidgetItem(row.text[c]));
    }
    pushRowStates();
    grid->resizeColumnsToContents();
    grid->setUpdatesEnabled(true);
}

void CommonPickVariable::pushRowStates() {
    QTableWidget* grid = ui_->lpVars;
    QItemSelection selection;
    int first = -1;
    // close ends a run of selected rows at end and adds it as one range spanning all columns. For
    // example, selected rows 1, 2, 3 and 6 become the ranges 1–3 and 6–6.
    const auto close = [&](int end) {
        if (first < 0) return;
        selection.select(grid->model()->index(first, 0),
                         grid->model()->index(end, PickVariableList::ColumnCount - 1));
        first = -1;
    };
    for (int r = 0; r < list_.rowCount(); ++r) {
        const PickVariableList::Row& row = list_.rows()[r];
        // A row's hidden state is set only where it differs from the list's.
        if (grid->isRowHidden(r) != row.hidden) grid->setRowHidden(r, row.hidden);
        if (row.selected) {
            if (first < 0) first = r;
        } else {
            close(r - 1);
        }
    }
    // Closes a run of selected rows that reaches the last row.
    close(list_.rowCount() - 1);
    // ClearAndSelect replaces the table's whole selection with the list's.
    grid->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
}

void CommonPickVariable::pullSelection() {
    QItemSelectionModel* model = ui_->lpVars->selectionModel();
    for (int r = 0; r < list_.rowCount(); ++r)
        list_.setSelected(r, model->isRowSelected(r, QModelIndex()));
}

const PickVariableList& CommonPickVariable::list() {
    pullSelection();
    return list_;
}

void CommonPickVariable::applyFilter() {
    pullSelection();
    list_.applyFilter(ui_->cboFacility->currentText(),
                      placeholderShown_ ? PickVariableList::SearchPlaceholder() : ui_->txtSearch->text());
    pushRowStates();
}

void CommonPickVariable::Timer1_Timer() {
    // Stopped so a single pause runs the filter only once.
    Timer1->stop();
    applyFilter();
}

void CommonPickVariable::showPlaceholder() {
    QPalette p = ui_->txtSearch->palette();
    p.setColor(QPalette::Text, kPlaceholderGrey);
    ui_->txtSearch->setPalette(p);
    ui_->txtSearch->setText(PickVariableList::SearchPlaceholder());
    placeholderShown_ = true;
}

void CommonPickVariable::btnClearSearch_Click() {
    // The word typed by the operator stays; anything else gives way to the grey placeholder.
    if (!placeholderShown_ && ui_->txtSearch->text() == PickVariableList::SearchPlaceholder()) return;
    showPlaceholder();
    applyFilter();
}

bool CommonPickVariable::eventFilter(QObject* watched, QEvent* event) {
    if (watched == ui_->txtSearch) {
        // The first focus clears the placeholder and turns the text black. Later focus events
        // leave typed text alone.
        if (event->type() == QEvent::FocusIn && placeholderShown_) {
            placeholderShown_ = false;
            ui_->txtSearch->clear();
            QPalette p = ui_->txtSearch->palette();
            p.setColor(QPalette::Text, Qt::black);
            ui_->txtSearch->setPalette(p);
        } else if (event->type() == QEvent::KeyRelease) {
            Timer1->stop();
            Timer1->start();
        }
    }
    // Events are always passed on, so the search box still handles its own focus and keys.
    return QDialog::eventFilter(watched, event);
}

void CommonPickVariable::toolbarClick(const QString& key) {
    if (key == QLatin1String("wizard")) {
        pullSelection();
        // Import is the one way out that clears wasCancelled_; every other exit goes through
        // reject.
        wasCancelled_ = false;
        accept();
    } else if (key == QLatin1String("addall")) {
        list_.selectAll();
        pushRowStates();
    } else if (key == QLatin1String("removeall")) {
        list_.selectNone();
        pushRowStates();
    } else if (key == QLatin1String("cancel")) {
        reject();
    } else if (key == QLatin1String("help")) {
        DisplayHelpTopic(QString::fromLatin1(HelpTopics::PickVariables));
    }
}

void CommonPickVariable::reject() {
    // Cancel, Escape and the window's close button all end in reject, so each of them sets
    // wasCancelled_.
    wasCancelled_ = true;
    QDialog::reject();
}

std::unique_ptr<CommonVarGatherer> CommonPickVariable::resultVarGatherer() {
    // Pulled first so the gatherer reflects the table's current selection.
    pullSelection();
    return list_.resultVarGatherer();
}
