// The last-run viewer against a real target on SQLite and on PostgreSQL.
#include "CommonFiles/config/AppConfig.h"
#include "CommonFiles/config/QTXConfiguration.h"
#include "CommonFiles/foundation/OleDate.h"
#include "CommonFiles/foundation/Variant.h"
#include "CommonFiles/ui/service/CommonLastRunViewer.h"
#include "fixtures/TargetDatabase.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TargetSite.h"
#include "tests/support/RecordingPresenter.h"
#include "tests/ui/UiTestApp.h"

#include <QAction>
#include <QHeaderView>
#include <QTableWidget>
#include <QToolBar>

#include <gtest/gtest.h>

namespace {

// Parameterised on fixtures::Engine, so every test runs once per engine in kEngines, each against
// a freshly configured TargetSite.
class CommonLastRunViewerTest : public ::testing::TestWithParam<fixtures::Engine> {
protected:
    // UiTestApp runs once for the whole suite rather than before each test.
    static void SetUpTestSuite() { UiTestApp(); }
    void SetUp() override {
        site = std::make_unique<TargetSite>(GetParam());
        site->configure();
        // Interface id 101 is the one addPlant gives its variables and runRows filters on;
        // LIMITFACILITY is set empty before every test.
        AppConfig().setItem(QStringLiteral("VESKDRAQ\\G2_SERVER_INTERFACE_ID"), QStringLiteral("101"));
        AppConfig().setItem(QStringLiteral("OPTIONS\\NOIU\\LIMITFACILITY"), QString());
    }
    // Each facility gets one variable, varid and varnum 7, on interface 101; the empty-collector
    // test shows that a facility with no variable on the configured interface yields no grid row.
    void addPlant(const char* file, const char* name) {
        site->target().addFacility({QString::fromLatin1(file), QString::fromLatin1(name)});
        site->target().addVariable(QString::fromLatin1(file), {.varid = 7, .varnum = 7, .interfaceId = 101});
    }
    QTableWidget* grid(CommonLastRunViewer& v) {
        return v.findChild<QTableWidget*>(QStringLiteral("fpSpread"));
    }
    // Unlike the about-box helper, this one takes 0-based row and column numbers as QTableWidget
    // does.
    static QString cell(QTableWidget* g, int row, int column) {
        QTableWidgetItem* item = g->item(row, column);
        return item ? item->text() : QString();
    }
    // FILENAME -> (LASTRUN as general date, AUDITUSER, WORKSTATION) of collector 101.
    QMap<QString, QStringList> runRows() {
        // Reads g2_server_run straight from the database, so checks see what the save stored
        // rather than what the grid shows; keyed by FILENAME, a facility with no record is absent
        // and a null LASTRUN becomes an empty string.
        QMap<QString, QStringList> out;
        for (const auto& r : site->target().query(
                 QStringLiteral("QTXROOT"), QStringLiteral("select FILENAME, LASTRUN, AUDITUSER, WORKSTATION "
                                                           "from g2_server_run where INTERFACE_ID=101")))
            out.insert(r[0].toText(), {r[1].isNull() ? QString() : OleDate::toGeneralDate(r[1].toDate()),
                                       r[2].toText(), r[3].toText()});
        return out;
    }
    QStringList boxTexts() const {
        // Prompts of every message box the RecordingPresenter captured, in the order they were
        // shown.
        QStringList out;
        for (const auto& b : boxes.boxes)
            out << b.prompt;
        return out;
    }

    std::unique_ptr<TargetSite> site;
    RecordingPresenter boxes;
};

TEST_P(CommonLastRunViewerTest, ShowsEveryFacilityAndSavesTheEditedDatesOnly) {
    addPlant("PLANT1", "North Plant");
    addPlant("PLANT2", "South Plant");
    addPlant("PLANT3", "East Plant");
    // PLANT1 carries every audit column, PLANT2 only some, and PLANT3 gets no last-run record at
    // all.
    site->target().addLastRun({.interfaceId = 101,
                               .filename = QStringLiteral("PLANT1"),
                               .lastRun = Variant::fromDate(OleDate::fromParts(2024, 3, 5, 13, 15)),
                               .auditUser = "ADMIN",
                               .workstation = "WS1",
                               .netUser = "jsmith",
                               .ip = "10.0.0.5",
                               .localPath = "/opt/k48213"});
    site->target().addLastRun({.interfaceId = 101,
                               .filename = QStringLiteral("PLANT2"),
                               .lastRun = Variant::fromDate(OleDate::fromParts(2024, 3, 1)),
                               .auditUser = "OPERATOR",
                               .workstation = "WS2"});
    // The capture starts before the viewer is built, so everything it logs while opening its
    // connections is collected.
    AppLogCapture log;
    CommonLastRunViewer viewer;
    EXPECT_EQ(boxTexts(), QStringList());
    EXPECT_EQ(viewer.windowTitle(), QStringLiteral("Last Run Dates"));
    QTableWidget* g = grid(viewer);
    ASSERT_NE(g, nullptr);
    QStringList headers;
    for (int c = 0; c < g->columnCount(); ++c)
        headers << g->horizontalHeaderItem(c)->text();
    EXPECT_EQ(headers, QStringList({"Facility", "Facility ID", "Last Run Date", "Audit User", "Workstation",
                                    "Netuser", "IP", "Local Path"}));
    ASSERT_EQ(g->rowCount(), 3);
    // Row order is not assumed; each plant's row is found by its facility id in column 1.
    int row1 = -1, row2 = -1, row3 = -1;
    for (int r = 0; r < 3; ++r) {
        if (cell(g, r, 1) == "PLANT1") row1 = r;
        if (cell(g, r, 1) == "PLANT2") row2 = r;
        if (cell(g, r, 1) == "PLANT3") row3 = r;
    }
    ASSERT_GE(row1, 0);
    ASSERT_GE(row2, 0);
    ASSERT_GE(row3, 0);
    QStringList first;
    for (int c = 0; c < 8; ++c)
        first << cell(g, row1, c);
    EXPECT_EQ(first, QStringList({"North Plant", "PLANT1", "03/05/2024 13:15:00", "ADMIN", "WS1", "jsmith",
                                  "10.0.0.5", "/opt/k48213"}));
    // PLANT3 has no run record, so every column from the date onward is empty.
    for (int c = 2; c < 8; ++c)
        EXPECT_EQ(cell(g, row3, c), QString()) << "no last-run record, column " << c;
    // The cursor starts on the first row in the Last Run Date column.
    EXPECT_EQ(g->currentRow(), 0);
    EXPECT_EQ(g->currentColumn(), 2);
    // Only the date column is editable; the audit user column beside it is read-only.
    EXPECT_FALSE(g->item(row1, 3)->flags() & Qt::ItemIsEditable);
    EXPECT_TRUE(g->item(row1, 2)->flags() & Qt::ItemIsEditable);

    // PLANT1 gets a new date, PLANT2's cell is cleared (left alone), PLANT3 holds no date: the save
    // fails while PLANT1 is still written, its audit columns untouched.
    g->item(row1, 2)->setText(QStringLiteral("03/09/2024 06:00:00"));
    g->item(row2, 2)->setText(QString());
    g->item(row3, 2)->setText(QStringLiteral("next Tuesday"));
    // Toolbar keys match regardless of case: "SAVE" here and "save" below both reach the save
    // action.
    viewer.toolbarClick(QStringLiteral("SAVE"));
    // One unreadable date gives a single failure box, yet PLANT1 is written, so rows are saved one
    // at a time rather than all or none.
    EXPECT_EQ(boxTexts(), QStringList{QStringLiteral("Unable to save last run dates")});
    QMap<QString, QStringList> rows = runRows();
    EXPECT_EQ(rows.value("PLANT1"), QStringList({"03/09/2024 06:00:00", "ADMIN", "WS1"}));
    // PLANT2 keeps its stored date, which was set with no time, and the general-date text shows no
    // time part for it.
    EXPECT_EQ(rows.value("PLANT2"), QStringList({"03/01/2024", "OPERATOR", "WS2"}));
    EXPECT_FALSE(rows.contains("PLANT3"));

    boxes.boxes.clear();
    // A year-first date with hours and minutes is accepted and read back in month/day/year
    // general-date form with seconds added.
    g->item(row3, 2)->setText(QStringLiteral("2024-03-10 00:30"));
    viewer.toolbarClick(QStringLiteral("save"));
    EXPECT_EQ(boxTexts(), QStringList{QStringLiteral("Saved successfully")});
    EXPECT_EQ(runRows().value("PLANT3").value(0), QStringLiteral("03/10/2024 00:30:00"));
    // The window opens its connections without a word in the activity list.
    EXPECT_FALSE(log.messages().join('\n').contains(QLatin1String("Vesk DRAQ")))
        << log.messages().join('\n').toStdString();
}

// Switching the collector id to 202 after addPlant leaves no facility with a variable on that
// interface: the grid is empty and no box opens, but saving an empty grid still reports failure.
TEST_P(CommonLastRunViewerTest, ACollectorWithoutFacilitiesOpensEmptyAndCannotSave) {
    addPlant("PLANT1", "North Plant");
    AppConfig().setItem(QStringLiteral("VESKDRAQ\\G2_SERVER_INTERFACE_ID"), QStringLiteral("202"));
    CommonLastRunViewer viewer;
    EXPECT_EQ(boxTexts(), QStringList());
    EXPECT_EQ(grid(viewer)->rowCount(), 0);
    viewer.toolbarClick(QStringLiteral("save"));
    EXPECT_EQ(boxTexts(), QStringList{QStringLiteral("Unable to save last run dates")});
}

TEST_P(CommonLastRunViewerTest, AnUnreachableTargetOpensEmptyAndSaysWhy) {
    addPlant("PLANT1", "North Plant");
    // The data source points at a SQLite folder that does not exist, or at port 1 on the loopback
    // host for PostgreSQL, and the short timeout keeps the failed connection attempt brief.
    AppConfig().setItem(QStringLiteral("VESKDRAQ\\VESKDRAQ_CONNECTION_DATASOURCE"),
                        site->isSqlite() ? QStringLiteral("sqlite:/nonexistent/k48213/folder")
                                         : QStringLiteral("postgresql://127.0.0.1:1"));
    AppConfig().setItem(QStringLiteral("VESKDRAQ\\VESKDRAQ_CONNECTION_TIMEOUT"), QStringLiteral("3"));
    CommonLastRunViewer viewer;
    EXPECT_EQ(grid(viewer)->rowCount(), 0);
    ASSERT_EQ(boxes.boxes.size(), 1);
    EXPECT_TRUE(
        boxes.boxes[0].prompt.startsWith(QLatin1String("Unable to read last run dates from Vesk DRAQ\r\n")))
        << boxes.boxes[0].prompt.toStdString();
    // The prompt is longer than the fixed heading, so some reason follows the line break.
    EXPECT_GT(boxes.boxes[0].prompt.size(),
              QStringLiteral("Unable to read last run dates from Vesk DRAQ\r\n").size());
    boxes.boxes.clear();
    viewer.toolbarClick(QStringLiteral("save"));
    EXPECT_EQ(boxTexts(), QStringList{QStringLiteral("Unable to save last run dates")});
}

// engineName gives each instantiation a name taken from its engine.
INSTANTIATE_TEST_SUITE_P(Engines, CommonLastRunViewerTest, kEngines, engineName);

} // namespace
