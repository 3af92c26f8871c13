/*
 * Drives the variable picker against a SQLite target that holds two facilities and three
 * variables. SetUp fills the target and a CommonVarGatherer with the same facilities and variable
 * ids, preloads the picker from that gatherer and shows it. The tests then reach the grid, the
 * search box, the facility combo, the debounce timer and the toolbar through object names and
 * toolbar keys. The last full test reads the chosen rows back as a new gatherer after the wizard
 * key.
 */
#include "CommonFiles/collector/CommonVarGatherer.h"
#include "CommonFiles/ui/import/CommonPickVariable.h"
#include "tests/support/TargetSite.h"
#include "tests/ui/UiTestApp.h"

#include <QAction>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QToolBar>

#include <gtest/gtest.h>

namespace {

class CommonPickVariableTest : public ::testing::Test {
protected:
    void SetUp() override {
        UiTestApp();
        site = std::make_unique<TargetSite>(fixtures::Engine::SQLite);
        site->configure();
        auto& t = site->target();
        t.addFacility({"NORTH", QStringLiteral("North")});
        t.addFacility({"SOUTH", QStringLiteral("South")});
        // In NORTH, varid and varnum are crossed, so the grid's id order 2, 1, 3 shows rows sorted
        // by facility and then by variable number, not by id.
        t.addVariables("NORTH", {{.varid = 1, .varnum = 2, .name = QStringLiteral("Pump flow")},
                                 {.varid = 2, .varnum = 1, .name = QStringLiteral("Chlorine")}});
        t.addVariables("SOUTH", {{.varid = 3, .varnum = 1, .name = QStringLiteral("Level")}});
        // The gatherer's facility names and its variables by id mirror the target, giving
        // PreLoadVariables the same three rows.
        all.FacilID2FacilNameHash()->Add("NORTH", Variant(QStringLiteral("North")));
        all.FacilID2FacilNameHash()->Add("SOUTH", Variant(QStringLiteral("South")));
        all.ADHOCAddVariable("NORTH", 1);
        all.ADHOCAddVariable("NORTH", 2);
        all.ADHOCAddVariable("SOUTH", 3);
        picker = std::make_unique<CommonPickVariable>();
        picker->PreLoadVariables(all);
        picker->show();
        grid = picker->findChild<QTableWidget*>("lpVars");
        search = picker->findChild<QLineEdit*>("txtSearch");
        ASSERT_TRUE(grid && search);
    }
    // Column 1 holds the variable id; hidden rows are the ones filtered out and are skipped.
    QStringList shownIds() {
        QStringList out;
        for (int r = 0; r < grid->rowCount(); ++r)
            if (!grid->isRowHidden(r)) out << grid->item(r, 1)->text();
        return out;
    }
    QStringList selectedIds() {
        QStringList out;
        for (int r = 0; r < grid->rowCount(); ++r)
            if (grid->selectionModel()->isRowSelected(r, QModelIndex())) out << grid->item(r, 1)->text();
        return out;
    }

    std::unique_ptr<TargetSite> site;
    CommonVarGatherer all;
    std::unique_ptr<CommonPickVariable> picker;
    QTableWidget* grid = nullptr;
    QLineEdit* search = nullptr;
};

TEST_F(CommonPickVariableTest, ListFacilitiesAndToolbar) {
    EXPECT_EQ(picker->windowTitle(), "Pick Vesk DRAQ Variables to Import Into");
    // The header text keeps its leading space as written.
    ASSERT_EQ(grid->columnCount(), 14);
    EXPECT_EQ(grid->horizontalHeaderItem(3)->text(), " Var #");
    EXPECT_EQ(grid->horizontalHeaderItem(13)->text(), "Dec Pl");
    // Row 0 is Chlorine, NORTH's variable number 1.
    EXPECT_EQ(grid->item(0, 5)->text(), "Chlorine");
    // Facility id, then the variable number.
    EXPECT_EQ(shownIds(), (QStringList{"2", "1", "3"}));
    auto* facility = picker->findChild<QComboBox*>("cboFacility");
    ASSERT_NE(facility, nullptr);
    QStringList entries;
    for (int i = 0; i < facility->count(); ++i)
        entries << facility->itemText(i);
    EXPECT_EQ(entries.first(), "All");
    // "All" plus one entry per facility makes three.
    EXPECT_EQ(entries.size(), 3);
    QStringList keys;
    for (QAction* a : picker->toolbar()->actions()) {
        keys << a->data().toString();
        EXPECT_FALSE(a->icon().isNull()) << a->text().toStdString();
    }
    EXPECT_EQ(keys, (QStringList{"wizard", "addall", "removeall", "help", "cancel"}));

    facility->setCurrentIndex(entries.indexOf("South"));
    // setCurrentIndex does not emit activated, which Qt sends only for user choices, so the test
    // emits it to run the facility filter.
    emit facility->activated(facility->currentIndex());
    EXPECT_EQ(shownIds(), QStringList{"3"});
}

TEST_F(CommonPickVariableTest, SearchBoxPlaceholderPauseAndClear) {
    EXPECT_EQ(search->text(), "Search");
    // The placeholder is real text drawn in grey; the FocusIn event, sent directly so the handler
    // runs for certain, clears it and turns the text black.
    EXPECT_EQ(search->palette().color(QPalette::Text), QColor(192, 192, 192));
    search->setFocus();
    QApplication::processEvents();
    QFocusEvent focus(QEvent::FocusIn);
    QApplication::sendEvent(search, &focus);
    EXPECT_EQ(search->text(), "");
    EXPECT_EQ(search->palette().color(QPalette::Text), QColor(Qt::black));

    QTest::keyClicks(search, "pump");
    // Nothing is filtered while typing goes on.
    EXPECT_EQ(shownIds().size(), 3);
    // Typing restarts Timer1; the filter runs only when its 600 ms pass, and the timer then stops,
    // so "pump" leaves only Pump flow, id 1.
    auto* timer = picker->findChild<QTimer*>("Timer1");
    ASSERT_NE(timer, nullptr);
    EXPECT_EQ(timer->interval(), 600);
    EXPECT_TRUE(timer->isActive());
    QTRY_COMPARE_WITH_TIMEOUT(shownIds(), QStringList{"1"}, 3000);
    EXPECT_FALSE(timer->isActive());

    // Clearing brings back the placeholder and shows every row again.
    picker->findChild<QPushButton*>("btnClearSearch")->click();
    EXPECT_EQ(search->text(), "Search");
    EXPECT_EQ(shownIds().size(), 3);
}

TEST_F(CommonPickVariableTest, SelectAllNoneSortAndResult) {
    search->setText("pump");
    picker->Timer1_Timer(); // placeholder still shown: the box's text is the placeholder's
    // Running the timer slot by hand still hides nothing while the placeholder state is in effect.
    EXPECT_EQ(shownIds().size(), 3);
    picker->toolbarClick("addall");
    // Add all selects every row, listed here in display order.
    EXPECT_EQ(selectedIds(), (QStringList{"2", "1", "3"}));
    picker->toolbarClick("removeall");
    EXPECT_EQ(selectedIds(), QStringList());

    // Name header: ascending, then descending.
    grid->horizontalHeader()->sectionClicked(5);
    EXPECT_EQ(shownIds(), (QStringList{"2", "3", "1"}));
    grid->horizontalHeader()->sectionClicked(5);
    EXPECT_EQ(shownIds(), (QStringList{"1", "3", "2"}));

    // After the descending sort, row 1 is Level, SOUTH's variable 3, which the result must hold.
    grid->selectRow(1);
    picker->toolbarClick("wizard");
    EXPECT_FALSE(picker->WasCancelled());
    // The returned gatherer holds only the selected rows: one variable here.
    std::unique_ptr<CommonVarGatherer> result = picker->resultVarGatherer();
    ASSERT_TRUE(result);
    EXPECT_EQ(result->TotalVariable(), 1);
    result->MoveFirst();
    EXPECT_EQ(result->Current_Facility(), "SOUTH");
    EXPECT_EQ(result->Current_Variable(), 3);
}

TEST_F(CommonPickVariableTest, CloseButtonCancels) {
    // Closing the window, rather than pressing the cancel key, still counts as cancelled.
    picker->close();
    EXPECT_TRUE(picker->WasCancelled());
}

} // namespace
