// The Run History window over a journal written by RunJournal itself: a finished run and a
// killed one, drill-down from a run to its facilities, one facility's variables and its lines.
#include "CommonFiles/charts/RunHistoryChart.h"
#include "CommonFiles/chartview/ChartDrawing.h"
#include "CommonFiles/chartview/ChartView.h"
#include "CommonFiles/foundation/ActivityLog.h"
#include "CommonFiles/foundation/OleDate.h"
#include "CommonFiles/import/RunJournal.h"
#include "CommonFiles/import/WritePlan.h"
#include "CommonFiles/ui/history/CommonExplainValue.h"
#include "CommonFiles/ui/history/CommonRunHistory.h"
#include "CommonFiles/ui/import/CommonWritePlan.h"
#include "CommonFiles/ui/shared/IconManager.h"
#include "platform/help/HelpTopic.h"
#include "CommonFiles/ui/main/CommonUIPresenter.h"
#include "fixtures/TargetDatabase.h"
#include "tests/support/AppFolderScope.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempDir.h"
#include "tests/ui/UiTestApp.h"

#include <QAbstractBarSeries>
#include <QAction>
#include <QBarCategoryAxis>
#include <QBarSet>
#include <QChart>
#include <QComboBox>
#include <QFileInfo>
#include <QKeySequence>
#include <QPushButton>
#include <QToolBar>
#include <QListWidget>
#include <QTabWidget>
#include <QTableWidget>

#include <gtest/gtest.h>

#include <map>

namespace {

// Returns an empty string when the cell holds no item, so a missing cell compares as empty text
// and is never dereferenced.
QString Cell(const QTableWidget* grid, int row, int column) {
    const QTableWidgetItem* item = grid->item(row, column);
    return item ? item->text() : QString();
}

// Collects one column from the top row down, so a comparison against a list also checks the grid's
// row order.
QStringList Column(const QTableWidget* grid, int column) {
    QStringList out;
    for (int r = 0; r < grid->rowCount(); ++r)
        out.append(Cell(grid, r, column));
    return out;
}

// Builds a journal variable whose id doubles as its number, with 24 slots of which `written` were
// written and the rest counted as nulls. For example, written 20 gives nulls 4. The failure text
// stays empty unless one is passed.
RunJournal::Variable Variable(const QString& facility, int id, int written, const QString& failure = {}) {
    RunJournal::Variable v;
    v.facility = facility;
    v.id = id;
    v.number = id;
    v.name = QStringLiteral("Variable %1").arg(id);
    v.varType = QStringLiteral("H");
    v.slotCount = 24;
    v.written = written;
    v.nulls = 24 - written;
    v.failure = failure;
    return v;
}

TEST(CommonRunHistoryTest, ShowsRunsAndDrillsDownToFacilitiesVariablesAndLines) {
    UiTestApp();
    AppLogCapture log;
    TempDir dir;
    const QString path = dir.file(QStringLiteral("journal.sqlite"));
    const double from = OleDate::fromParts(2026, 1, 1);
    const double to = OleDate::fromParts(2026, 1, 2);
    {
        // Each journal lives in its own scope, so it is destroyed and its file released before the
        // next run or the window opens the same path.
        RunJournal journal(path);
        journal.BeginRun(
            {QStringLiteral("real"), QStringLiteral("service"), QStringLiteral("k48213"), from, to}, 30);
        // Both activity lines are logged while this run is open, and the test later expects
        // exactly these two as the run's lines.
        LogActivity(QStringLiteral("Import started."), 0);
        // The fifth argument is what the Facilities grid later shows in column 5, here the start.
        // The matching value in column 6 comes from EndFacility's second argument.
        journal.BeginFacility(QStringLiteral("PLANT1"), QStringLiteral("Plant One"), from, to, from, from);
        journal.RecordVariable(Variable(QStringLiteral("PLANT1"), 11, 24));
        // The two PLANT1 variables write 24 + 20 = 44 slots, the run's expected "Written" total.
        journal.RecordVariable(Variable(QStringLiteral("PLANT1"), 12, 20));
        journal.EndFacility(QStringLiteral("PLANT1"), to, QStringLiteral("done"));
        journal.BeginFacility(QStringLiteral("PLANT2"), QStringLiteral("Plant Two"), from, to, std::nullopt,
                              0);
        // A variable that wrote nothing and carries a failure text; it is the one counted under
        // the run's "Failed".
        journal.RecordVariable(
            Variable(QStringLiteral("PLANT2"), 21, 0, QStringLiteral("validation failed")));
        // With no value passed here, nothing is recorded for column 6 of PLANT2.
        journal.EndFacility(QStringLiteral("PLANT2"), std::nullopt, QStringLiteral("done"));
        LogActivity(QStringLiteral("Import was successful."), 0);
        journal.EndRun(QStringLiteral("succeeded"));
    }
    {
        // Killed inside its first facility: never ended.
        RunJournal journal(path);
        // BeginRun and BeginFacility with no EndFacility or EndRun: the journal is destroyed
        // mid-run, which the window must show as "unfinished".
        journal.BeginRun(
            {QStringLiteral("test"), QStringLiteral("command line"), QStringLiteral("ops"), from, to}, 30);
        journal.BeginFacility(QStringLiteral("PLANT1"), QStringLiteral("Plant One"), from, to, std::nullopt,
                              from);
    }
    // Confirms the journal logged no warning while either run was written, so the later checks
    // read what both runs recorded.
    ASSERT_FALSE(log.contains(QStringLiteral("WARNING : The run journal")));

    CommonRunHistory window(nullptr, path);
    window.resize(1100, 640);
    window.show();
    // Every grid, list and tab is found by object name; the assertion stops the test before any
    // null is used.
    auto* runs = window.findChild<QTableWidget*>(QStringLiteral("grdRuns"));
    auto* facilities = window.findChild<QTableWidget*>(QStringLiteral("grdFacilities"));
    auto* variables = window.findChild<QTableWidget*>(QStringLiteral("grdVariables"));
    auto* lines = window.findChild<QListWidget*>(QStringLiteral("lstRunLog"));
    auto* tabs = window.findChild<QTabWidget*>(QStringLiteral("tabRun"));
    ASSERT_TRUE(runs && facilities && variables && lines && tabs);

    // Newest first: the killed run shows as unfinished, the other with its outcome and totals.
    ASSERT_EQ(runs->rowCount(), 2);
    // Columns are looked up by title in RunHistory::RunColumns(), so the test follows that list's
    // order instead of fixed indexes.
    const int status = int(RunHistory::RunColumns().indexOf(QStringLiteral("Outcome")));
    EXPECT_EQ(Column(runs, status), (QStringList{"unfinished", "succeeded"}));
    // Column 4 is read by a fixed index and holds the run's source as passed to BeginRun.
    EXPECT_EQ(Cell(runs, 0, 4), "command line");
    EXPECT_EQ(Cell(runs, 1, int(RunHistory::RunColumns().indexOf(QStringLiteral("Written")))), "44");
    // A real run has nothing under "Would Write", so the cell shows a dash.
    EXPECT_EQ(Cell(runs, 1, int(RunHistory::RunColumns().indexOf(QStringLiteral("Would Write")))), "-");
    EXPECT_EQ(Cell(runs, 1, int(RunHistory::RunColumns().indexOf(QStringLiteral("Failed")))), "1");
    // The newest run is on show: its facility was never finished.
    EXPECT_EQ(Column(facilities, 0), QStringList{"PLANT1"});
    // Column 7 of the facility grid is its status; a facility begun but never ended reads
    // "unfinished".
    EXPECT_EQ(Cell(facilities, 0, 7), "unfinished");
    // The killed run recorded no variables, so its Variables grid is empty.
    EXPECT_EQ(variables->rowCount(), 0);

    // Choosing the older run shows its facilities, variables and lines.
    runs->setCurrentCell(1, 0);
    // Making row 1 current reloads the facility grid from the older run.
    EXPECT_EQ(Column(facilities, 0), (QStringList{"PLANT1", "PLANT2"}));
    // Both facility dates come from the journal calls above: column 5 from BeginFacility's fifth
    // argument, column 6 from EndFacility's time.
    EXPECT_EQ(Cell(facilities, 0, 5), "2026-01-01 00:00:00"); // last run before
    EXPECT_EQ(Cell(facilities, 0, 6), "2026-01-02 00:00:00"); // and after
    // PLANT2 began with no value for column 5, so it shows a dash.
    EXPECT_EQ(Cell(facilities, 1, 5), "-");
    // No facility has been picked yet, so the grid lists variables from both facilities in the
    // order they were recorded.
    EXPECT_EQ(Column(variables, 1), (QStringList{"11", "12", "21"}));
    // Only the older run logged activity, and only its two lines appear. The test checks each
    // line's ending, so whatever precedes " : " is not matched.
    ASSERT_EQ(lines->count(), 2);
    EXPECT_TRUE(lines->item(0)->text().endsWith(" : Import started."));
    EXPECT_TRUE(lines->item(1)->text().endsWith(" : Import was successful."));

    // Drill-down: a facility's variables on the Variables tab.
    emit facilities->cellDoubleClicked(1, 0);
    // Double-clicking a facility row switches to the Variables tab and selects that facility in
    // the combo box, which narrows the grid to its variables.
    EXPECT_EQ(tabs->currentWidget()->objectName(), "tabVariables");
    EXPECT_EQ(window.findChild<QComboBox*>(QStringLiteral("cboFacility"))->currentText(), "PLANT2");
    ASSERT_EQ(variables->rowCount(), 1);
    EXPECT_EQ(Cell(variables, 0, 1), "21");
    EXPECT_EQ(Cell(variables, 0, int(RunHistory::VariableColumns().indexOf(QStringLiteral("Failure")))),
              "validation failed");

    // Refresh keeps the chosen run on show.
    window.toolbarClick(QStringLiteral("refresh"));
    // Refresh reloads the runs but keeps row 1 current, so the facility grid still shows the older
    // run.
    EXPECT_EQ(runs->currentRow(), 1);
    EXPECT_EQ(Column(facilities, 0), (QStringList{"PLANT1", "PLANT2"}));
}

// What a run wrote, what a test run would have written, what the target already held and what was
// refused are told apart: a test run writes nothing, and an unchanged value is no write.
TEST(CommonRunHistoryTest, WritesWouldBeWritesUnchangedAndRefusedAreCountedApart) {
    UiTestApp();
    AppLogCapture log;
    TempDir dir;
    const QString path = dir.file(QStringLiteral("journal.sqlite"));
    const double from = OleDate::fromParts(2026, 1, 1);
    const double to = OleDate::fromParts(2026, 1, 2);
    // Writes one whole run with one PLANT1 variable. Nulls are whatever is left of the 24 slots
    // after written, lock-date and approval slots. For example, 20, 1 and 2 leave 1.
    const auto run = [&](const char* mode, int written, int unchanged, int lockDate, int approval) {
        RunJournal journal(path);
        journal.BeginRun(
            {QString::fromLatin1(mode), QStringLiteral("window"), QStringLiteral("ops"), from, to}, 30);
        journal.BeginFacility(QStringLiteral("PLANT1"), QStringLiteral("Plant One"), from, to, from, from);
        RunJournal::Variable v = Variable(QStringLiteral("PLANT1"), 11, written);
        v.varType = fixtures::VarTypeCode::Hourly;
        v.unchanged = unchanged;
        v.lockDate = lockDate;
        v.approval = approval;
        v.nulls = 24 - written - lockDate - approval;
        journal.RecordVariable(v);
        journal.EndFacility(QStringLiteral("PLANT1"), to, QStringLiteral("done"));
        journal.EndRun(QStringLiteral("succeeded"));
    };
    // A real run: written 20 with 16 unchanged, so 4 count as written and 1 + 2 = 3 as refused.
    run("real", 20, 16, 1, 2);
    // A test run: written 21 with 5 unchanged, so 16 count as "would write" and nothing as
    // written.
    run("test", 21, 5, 1, 2);

    CommonRunHistory window(nullptr, path);
    auto* runs = window.findChild<QTableWidget*>(QStringLiteral("grdRuns"));
    auto* variables = window.findChild<QTableWidget*>(QStringLiteral("grdVariables"));
    ASSERT_TRUE(runs && variables);
    // Maps a column title to its index in RunHistory::RunColumns().
    const auto column = [](const char* title) {
        return int(RunHistory::RunColumns().indexOf(QString::fromLatin1(title)));
    };
    ASSERT_EQ(runs->rowCount(), 2);
    // Newest first: the test run.
    EXPECT_EQ((QStringList{Cell(runs, 0, column("Written")), Cell(runs, 0, column("Would Write")),
                           Cell(runs, 0, column("Unchanged")), Cell(runs, 0, column("Refused"))}),
              (QStringList{"-", "16", "5", "3"}));
    // The older real run is row 1: 20 − 16 = 4 written, a dash under "Would Write", 16 unchanged
    // and 3 refused.
    EXPECT_EQ((QStringList{Cell(runs, 1, column("Written")), Cell(runs, 1, column("Would Write")),
                           Cell(runs, 1, column("Unchanged")), Cell(runs, 1, column("Refused"))}),
              (QStringList{"4", "-", "16", "3"}));

    // The test run's variables: what they would write, under that title; the type by its names.
    const auto header = [&](int c) { return variables->horizontalHeaderItem(c)->text(); };
    // RunHistory::VariableColumns(true) gives the column titles for a test run; the selected
    // newest run is the test run, so its grid uses these titles.
    const QStringList testColumns = RunHistory::VariableColumns(true);
    ASSERT_EQ(variables->rowCount(), 1);
    EXPECT_EQ(header(int(testColumns.indexOf(QStringLiteral("Would Write")))), QStringLiteral("Would Write"));
    EXPECT_EQ(Cell(variables, 0, int(testColumns.indexOf(QStringLiteral("Would Write")))), "16");
    // The hourly type code set on the variable is shown by names in two columns, not as the raw
    // code.
    EXPECT_EQ(Cell(variables, 0, int(testColumns.indexOf(QStringLiteral("Track Every")))), "Hour");
    EXPECT_EQ(Cell(variables, 0, int(testColumns.indexOf(QStringLiteral("Type")))), "Parameter");
    // Selecting the real run switches the grid to the VariableColumns(false) titles, where the
    // first count is "Written".
    runs->setCurrentCell(1, 0);
    const QStringList realColumns = RunHistory::VariableColumns(false);
    QStringList counts;
    for (const char* title : {"Written", "Unchanged", "Lock Date", "Approval"})
        counts << Cell(variables, 0, int(realColumns.indexOf(QString::fromLatin1(title))));
    // Written again shows 20 − 16 = 4; lock date and approval come through as recorded.
    EXPECT_EQ(counts, (QStringList{"4", "16", "1", "2"}));
    EXPECT_EQ(header(int(realColumns.indexOf(QStringLiteral("Written")))), QStringLiteral("Written"));

    // The bars per run, oldest at the left, stacked as the columns count: written (or would
    // write) beyond the unchanged, unchanged, refused.
    auto* bars = window.findChild<ChartView*>(QStringLiteral("chtRuns"));
    ASSERT_NE(bars, nullptr);
    ASSERT_NE(bars->chart(), nullptr);
    // Bar sets are keyed by their ChartDrawing tag, so the comparison does not depend on the order
    // of series or sets in the chart.
    std::map<int, QList<qreal>> stacked;
    for (QAbstractSeries* s : bars->chart()->series())
        for (QBarSet* set : qobject_cast<QAbstractBarSeries*>(s)->barSets()) {
            QList<qreal> values;
            for (int i = 0; i < set->count(); ++i)
                values.append(set->at(i));
            stacked[ChartDrawing::TagOf(set)] = values;
        }
    // Each set lists the oldest run first. Written holds the real run's 4 and the test run's
    // would-write 16; Unchanged holds 16 and 5; Refused holds 3 for both.
    EXPECT_EQ(stacked, (std::map<int, QList<qreal>>{{RunHistoryChart::Written, {4, 16}},
                                                    {RunHistoryChart::Unchanged, {16, 5}},
                                                    {RunHistoryChart::Refused, {3, 3}}}));
    auto* categories = qobject_cast<QBarCategoryAxis*>(bars->chart()->axes(Qt::Horizontal).value(0));
    ASSERT_NE(categories, nullptr);
    // The category labels are the runs' first-column texts, oldest (grid row 1) on the left.
    EXPECT_EQ(categories->categories(), (QStringList{Cell(runs, 1, 0), Cell(runs, 0, 0)}));
    // Clicking a run's bar chooses its row.
    runs->setCurrentCell(0, 0);
    // Point 0 is the oldest run, which is grid row 1, so the click moves the current row from 0 to
    // 1.
    emit bars->pointClicked(RunHistoryChart::Refused, *bars->pointAt(RunHistoryChart::Refused, {0, 0}));
    EXPECT_EQ(runs->currentRow(), 1);
}

// Run History, Write Plan and Explain a Value each have a Help button (F1) with a page of its own.
TEST(CommonRunHistoryTest, TheJournalsWindowsHaveTheirHelp) {
    UiTestApp();
    TempDir dir;
    QStringList pages;
    // The help opener records each opened file's base name and reports success, so help is traced
    // without opening anything.
    SetHelpOpener([&](const QString& file) {
        pages << QFileInfo(file).completeBaseName();
        return true;
    });
    AppFolderScope appFolder;
    CommonRunHistory history(nullptr, dir.file(QStringLiteral("journal.sqlite")));
    const WritePlan plan;
    CommonWritePlan writePlan(plan);
    CommonExplainValue explain(nullptr, QStringLiteral("PLANT1"), 11, OleDate::fromParts(2026, 1, 1));
    // Both dialogs carry a toolbar named "Toolbar1"; the help action is found there by its toolbar
    // key, not by its text.
    for (QDialog* window : std::initializer_list<QDialog*>{&history, &writePlan}) {
        QAction* help = nullptr;
        for (QAction* a : window->findChild<QToolBar*>(QStringLiteral("Toolbar1"))->actions())
            if (IconManager::ToolbarKeyOf(a) == QLatin1String("help")) help = a;
        // The failure message names the window whose toolbar lacks a help action.
        ASSERT_NE(help, nullptr) << window->windowTitle().toStdString();
        EXPECT_FALSE(help->icon().isNull());
        EXPECT_EQ(help->shortcut(), QKeySequence(Qt::Key_F1));
        help->trigger();
    }
    // The Explain a Value window offers help through a push button instead of a toolbar action.
    auto* button = explain.findChild<QPushButton*>(QStringLiteral("btnHelpMe"));
    ASSERT_NE(button, nullptr);
    button->click();
    // The pages arrive in trigger order: the two toolbar dialogs, then the button.
    EXPECT_EQ(pages, (QStringList{"RUNHISTORY", "WRITEPLAN", "EXPLAINVALUE"}));
    // The opener captures the local list by reference, so it is cleared before that list goes out
    // of scope.
    SetHelpOpener({});
}

TEST(CommonRunHistoryTest, AJournalNotYetWrittenShowsNoRuns) {
    UiTestApp();
    TempDir dir;
    // The journal file was never created, yet the window opens and shows no runs and no lines.
    CommonRunHistory window(nullptr, dir.file(QStringLiteral("journal.sqlite")));
    EXPECT_EQ(window.findChild<QTableWidget*>(QStringLiteral("grdRuns"))->rowCount(), 0);
    EXPECT_EQ(window.findChild<QListWidget*>(QStringLiteral("lstRunLog"))->count(), 0);
}

} // namespace
