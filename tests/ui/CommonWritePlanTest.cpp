// The Write Plan window over a plan made the way an import makes it: the summary per facility and
// variable, the slot list filtered by category and variable, and the chart that shares its choice.
#include "CommonFiles/charts/ChartTime.h"
#include "CommonFiles/charts/WritePlanChart.h"
#include "CommonFiles/chartview/ChartDrawing.h"
#include "CommonFiles/chartview/ChartView.h"
#include "CommonFiles/foundation/Variant.h"
#include "CommonFiles/import/WritePlan.h"
#include "CommonFiles/ui/import/CommonWritePlan.h"
#include "tests/ui/UiTestApp.h"

#include <QAbstractItemModel>
#include <QAction>
#include <QAbstractAxis>
#include <QChart>
#include <QTest>
#include <QXYSeries>
#include <QComboBox>
#include <QLabel>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QToolBar>

#include <gtest/gtest.h>

#include <map>

namespace {

QString Cell(const QTableWidget* grid, int row, int column) {
    const QTableWidgetItem* item = grid->item(row, column);
    return item ? item->text() : QString();
}

// A column of the slot list, as shown.
QStringList SlotColumn(const QTableView* view, int column) {
    QStringList out;
    const QAbstractItemModel* model = view->model();
    for (int r = 0; r < model->rowCount(); ++r)
        out.append(model->data(model->index(r, column)).toString());
    return out;
}

// A slot's outcome as the writer hands it back.
SlotOutcome Decided(SlotOutcome::Kind kind, double stamp, double storedValue = 0,
                    std::int32_t storedStatus = 0, const QString& storedText = QString()) {
    SlotOutcome o;
    o.kind = kind;
    o.stamp = stamp;
    o.storedValue = storedValue;
    o.storedStatus = storedStatus;
    o.storedText = storedText;
    return o;
}

WritePlan Plan() {
    WritePlan plan;
    plan.BeginFacility(QStringLiteral("PLANT1"), QStringLiteral("Plant One"), 0, 1, 0);
    plan.BeginVariable(11, 1, QStringLiteral("Flow"), QStringLiteral("HNB_P4H3F519"), QStringLiteral("L/s"),
                       1, false);
    using K = SlotOutcome::Kind;
    plan.AddSlot(Decided(K::New, 1.0 / 24), 1.5, QStringLiteral("1.5"));
    plan.AddSlot(Decided(K::Changed, 2.0 / 24, 2.5, 1), 3.5, QStringLiteral("3.5"));
    plan.AddSlot(Decided(K::Approval, 3.0 / 24, 9, 3), 4, QStringLiteral("4"));
    plan.AddSlot(SlotOutcome::NullAt(4.0 / 24));
    plan.EndVariable(QString());
    plan.BeginVariable(12, 2, QStringLiteral("Remark"), QStringLiteral("DT"), QString(), 1, true);
    plan.AddSlot(Decided(K::Unchanged, 0, 1, 1, QStringLiteral("dry")), 1, QStringLiteral("dry"));
    plan.EndVariable(QString());
    plan.BeginFacility(QStringLiteral("PLANT2"), QStringLiteral("Plant Two"), 0, 1, 2);
    plan.SkipFacility(QStringLiteral("the range violates the lock date"));
    return plan;
}

// The drawn chart, series by series: "HH:mm value" per point ("HH:mm" along the bottom).
std::map<int, QStringList> Drawn(const ChartView* view) {
    std::map<int, QStringList> out;
    for (QAbstractSeries* s : view->chart()->series()) {
        const int tag = ChartDrawing::TagOf(s);
        const ChartSeries* model = view->model().byTag(tag);
        const bool floor = model && model->kind == ChartSeries::Kind::Floor;
        for (const QPointF& p : qobject_cast<QXYSeries*>(s)->points())
            out[tag].append(ChartTime::Text(p.x()).mid(11, 5) +
                            (floor ? QString() : QLatin1Char(' ') + Variant::numberText(p.y())));
    }
    return out;
}

// Clicks the drawn point of a series as a user would.
void ClickPoint(ChartView* view, int tag, QPointF value) {
    for (QAbstractSeries* s : view->chart()->series())
        if (ChartDrawing::TagOf(s) == tag) {
            const QPointF inChart = view->chart()->mapToPosition(value, s);
            const QPoint at = view->mapFromScene(view->chart()->mapToScene(inChart));
            QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
            return;
        }
    ADD_FAILURE() << "no series " << tag;
}

} // namespace

TEST(CommonWritePlanTest, ShowsTheSummaryAndFiltersTheSlots) {
    UiTestApp();
    const WritePlan plan = Plan();
    CommonWritePlan window(plan);
    window.show();

    auto* totals = window.findChild<QLabel*>(QStringLiteral("lblTotals"));
    auto* facilities = window.findChild<QTableWidget*>(QStringLiteral("grdFacilities"));
    auto* variables = window.findChild<QTableWidget*>(QStringLiteral("grdVariables"));
    auto* slotView = window.findChild<QTableView*>(QStringLiteral("grdSlots"));
    auto* category = window.findChild<QComboBox*>(QStringLiteral("cboCategory"));
    auto* variable = window.findChild<QComboBox*>(QStringLiteral("cboVariable"));
    auto* count = window.findChild<QLabel*>(QStringLiteral("lblSlotCount"));
    auto* tabs = window.findChild<QTabWidget*>(QStringLiteral("tabPlan"));
    for (QObject* o : std::initializer_list<QObject*>{totals, facilities, variables, slotView, category,
                                                      variable, count, tabs})
        ASSERT_NE(o, nullptr);
    EXPECT_EQ(window.windowTitle(), "Write Plan");
    EXPECT_TRUE(
        totals->text().contains("5 slots: 1 new, 1 changed, 1 unchanged, 0 lock date, 1 approval, 1 null"))
        << totals->text().toStdString();

    // Facilities: both, the skipped one with its reason; counts under their titles.
    ASSERT_EQ(facilities->rowCount(), 2);
    EXPECT_EQ(Cell(facilities, 0, 0), "PLANT1");
    EXPECT_EQ(facilities->horizontalHeaderItem(4)->text(), "Slots");
    EXPECT_EQ(Cell(facilities, 0, 4), "5");
    EXPECT_EQ(Cell(facilities, 0, 11), "Plant One");
    EXPECT_EQ(Cell(facilities, 1, facilities->columnCount() - 1), "the range violates the lock date");
    ASSERT_EQ(variables->rowCount(), 2);
    EXPECT_EQ(Cell(variables, 0, 1), "11");
    // The type by the names the variable picker shows, not the target's code.
    EXPECT_EQ(variables->horizontalHeaderItem(4)->text(), "Track Every");
    EXPECT_EQ(Cell(variables, 0, 4), "Hour");
    EXPECT_EQ(Cell(variables, 0, 5), "Parameter");
    EXPECT_EQ(variables->horizontalHeaderItem(6)->text(), "Slots");
    EXPECT_EQ(Cell(variables, 0, 6), "4");
    EXPECT_EQ(Cell(variables, 1, 3), "Remark");

    // The slot list: every slot, then by category, by variable, and both.
    struct Case {
        const char* name;
        QString category; // "" all
        int variable;     // -1 all
        QStringList categories;
    };
    const QList<Case> cases{
        {"all", "", -1, {"new", "changed", "approval", "null", "unchanged"}},
        {"changed", "changed", -1, {"changed"}},
        {"the text variable", "", 1, {"unchanged"}},
        {"approval of the flow", "approval", 0, {"approval"}},
        {"nothing refused by the lock date", "lock date", -1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        window.ShowSlots(c.category, c.variable);
        EXPECT_EQ(tabs->currentWidget()->objectName(), "tabSlots");
        EXPECT_EQ(SlotColumn(slotView, 5), c.categories);
        EXPECT_EQ(count->text(), QString::number(c.categories.size()) + " of 5 slots");
    }
    // Choosing in the boxes filters as well; stored then new, with the status that would change.
    window.ShowSlots(QString(), -1);
    category->setCurrentIndex(category->findText("approval"));
    EXPECT_EQ(SlotColumn(slotView, 6), QStringList{"9 [status 3]"});
    EXPECT_EQ(SlotColumn(slotView, 7), QStringList{"4 [status 1]"});
    category->setCurrentIndex(0);
    variable->setCurrentIndex(variable->findData(1));
    EXPECT_EQ(SlotColumn(slotView, 6), QStringList{"dry"});

    // Double-clicking a variable shows its slots.
    window.ShowSlots(QString(), -1);
    tabs->setCurrentIndex(0);
    emit variables->cellDoubleClicked(0, 0);
    EXPECT_EQ(tabs->currentWidget()->objectName(), "tabSlots");
    EXPECT_EQ(SlotColumn(slotView, 1), (QStringList{"11", "11", "11", "11"}));

    // Help, then Close.
    auto* bar = window.findChild<QToolBar*>(QStringLiteral("Toolbar1"));
    ASSERT_NE(bar, nullptr);
    ASSERT_EQ(bar->actions().size(), 2);
    for (QAction* a : bar->actions())
        EXPECT_FALSE(a->icon().isNull());
    bar->actions().last()->trigger();
    EXPECT_FALSE(window.isVisible());
}

// The chart of one variable: what the target holds and what a real import would write, the changed
// slot highlighted, the refused one marked, the slot without a value along the bottom. A slot
// chosen in the list is the one chosen in the chart, a point clicked in the chart chooses its slot
// in the list, and a slot of another variable brings that variable's chart.
TEST(CommonWritePlanTest, TheChartShowsAVariablesSlotsAndSharesTheChoiceWithTheList) {
    UiTestApp();
    const WritePlan plan = Plan();
    CommonWritePlan window(plan);
    window.resize(1100, 760);
    window.show();
    window.ShowSlots(QString(), -1);
    auto* view = window.findChild<ChartView*>(QStringLiteral("chtPlan"));
    auto* list = window.findChild<QTableView*>(QStringLiteral("grdSlots"));
    ASSERT_TRUE(view && list);
    QApplication::processEvents();
    ASSERT_NE(view->chart(), nullptr);
    using T = WritePlanChart::Tag;
    EXPECT_EQ(Drawn(view), (std::map<int, QStringList>{
                               {T::Stored, {"02:00 2.5", "03:00 9"}},
                               {T::New, {"01:00 1.5", "02:00 3.5", "03:00 4"}},
                               {T::Changed, {"02:00 3.5"}},
                               {T::Approval, {"03:00 4"}},
                               {T::Null, {"04:00"}},
                           }));
    EXPECT_TRUE(view->chart()->title().contains("PLANT1~11  Flow")) << view->chart()->title().toStdString();
    // The axes say what they count in: the variable's units, and the slots' local day.
    EXPECT_EQ(view->chart()->axes(Qt::Vertical).value(0)->titleText(), "Value (L/s)");
    EXPECT_EQ(view->chart()->axes(Qt::Horizontal).value(0)->titleText(), "Slot, local time (1899-12-30)");

    // List to chart: the chosen slot is marked where the chart draws it.
    const auto rowOfCategory = [&](const QString& category) {
        for (int r = 0; r < list->model()->rowCount(); ++r)
            if (list->model()->index(r, 5).data().toString() == category) return r;
        return -1;
    };
    list->setCurrentIndex(list->model()->index(rowOfCategory("changed"), 0));
    EXPECT_EQ(window.chosenEntry(), 1);
    EXPECT_EQ(Drawn(view)[T::Selected], QStringList{"02:00 3.5"});

    // Chart to list: clicking the refused point chooses its row.
    view->repaint();
    ClickPoint(view, T::Approval, QPointF(ChartTime::X(3.0 / 24), 4.0));
    EXPECT_EQ(window.chosenEntry(), 2);
    EXPECT_EQ(list->currentIndex().siblingAtColumn(5).data().toString(), "approval");
    EXPECT_EQ(Drawn(view)[T::Selected], QStringList{"03:00 4"});

    // A slot of the text variable brings its chart, every slot along the bottom.
    list->setCurrentIndex(list->model()->index(rowOfCategory("unchanged"), 0));
    EXPECT_EQ(window.chartVariable(), 1);
    EXPECT_EQ(Drawn(view)[T::New], QStringList{"00:00"});
    EXPECT_EQ(Drawn(view)[T::Selected], QStringList{"00:00"});
    EXPECT_EQ(Drawn(view).count(T::Stored), 0u);

    // A desktop that turns dark: the chart is drawn again in its colours, the choice kept.
    QPalette dark = window.palette();
    dark.setColor(QPalette::Base, QColor(30, 30, 30));
    dark.setColor(QPalette::Text, QColor(235, 235, 235));
    window.setPalette(dark);
    QApplication::processEvents();
    EXPECT_EQ(view->chart()->backgroundBrush().color(), QColor(30, 30, 30));
    EXPECT_EQ(view->chart()->titleBrush().color(), QColor(235, 235, 235));
    EXPECT_EQ(view->chart()->axes(Qt::Vertical).value(0)->labelsBrush().color(), QColor(235, 235, 235));
    EXPECT_EQ(Drawn(view)[T::Selected], QStringList{"00:00"});

    // Off, the chart is hidden and the choice stays the list's.
    window.setChartShown(false);
    EXPECT_FALSE(view->isVisible());
    list->setCurrentIndex(list->model()->index(rowOfCategory("new"), 0));
    EXPECT_EQ(window.chosenEntry(), 0);
}
