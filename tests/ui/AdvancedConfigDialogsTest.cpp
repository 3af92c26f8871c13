// The unit-conversion and additional-information dialogs offscreen: they open on a configuration
// whose start-up defined neither subtree, edit and apply through their controls without touching
// the file, and the additional-information launch reads its field list from a real target.
#include "CommonFiles/config/AppConfig.h"
#include "CommonFiles/config/ConfigurationKeys.h"
#include "CommonFiles/config/LoadStartupConfiguration.h"
#include "CommonFiles/config/QTXConfiguration.h"
#include "CommonFiles/foundation/AppGlobals.h"
#include "CommonFiles/import/CommonUnitConvert.h"
#include "CommonFiles/settings/AInfoSettings.h"
#include "CommonFiles/settings/UnitConvertSettings.h"
#include "CommonFiles/ui/settings/AInfoFieldPicker.h"
#include "CommonFiles/ui/settings/AdvancedConfigLaunchers.h"
#include "CommonFiles/ui/main/ProgramWindows.h"
#include "CommonFiles/ui/settings/CommonConfigAdvanced.h"
#include "CommonFiles/ui/settings/CommonConfigAInfo.h"
#include "CommonFiles/ui/settings/CommonConfigAInfoDRAQ.h"
#include "CommonFiles/ui/settings/CommonConfigAInfoSRC.h"
#include "CommonFiles/ui/settings/CommonConfigUnitConvert.h"
#include "custom/CustomConfiguration.h"
#include "platform/help/HelpTopic.h"
#include "tests/support/AppFolderScope.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TargetSite.h"
#include "tests/support/RecordingPresenter.h"
#include "tests/ui/UiTestApp.h"

#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTimer>
#include <QToolBar>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <functional>

namespace {

// Gives an empty array when the file cannot be opened, so a missing file and an empty one compare
// alike.
QByteArray fileBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Returns the "key" property of each action on the "Toolbar1" toolbar, in toolbar order, and
// checks along the way that each action has an icon. With no such toolbar, the list is empty.
QStringList toolbarKeys(QWidget& window) {
    QStringList keys;
    auto* bar = window.findChild<QToolBar*>(QStringLiteral("Toolbar1"));
    if (!bar) return keys;
    for (QAction* a : bar->actions()) {
        EXPECT_FALSE(a->icon().isNull()) << a->text().toStdString();
        keys << a->property("key").toString();
    }
    return keys;
}

// Runs `step` on the next modal window of type W, once it is up (the caller then opens it).
template <class W> void onModal(std::function<void(W*)> step) {
    // The timer lives on the heap and polls every 5 ms because the caller's next call blocks
    // inside the modal's own event loop, where the timer goes on firing. On the first tick that
    // finds a W, it stops and deletes itself, so step runs once.
    auto* poll = new QTimer;
    poll->setInterval(5);
    QObject::connect(poll, &QTimer::timeout, [poll, step = std::move(step)] {
        // qobject_cast gives null for a modal of any other type, or for no modal, and polling then
        // continues.
        W* window = qobject_cast<W*>(QApplication::activeModalWidget());
        if (!window) return;
        poll->stop();
        poll->deleteLater();
        step(window);
    });
    poll->start();
}

class AdvancedConfigDialogsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { UiTestApp(); }
    void SetUp() override {
        // Records the base name of each help file the dialogs ask for, instead of opening it, and
        // reports success.
        SetHelpOpener([this](const QString& file) {
            helpPages << QFileInfo(file).completeBaseName();
            return true;
        });
        // The store the other suites go on with has the start-up keys, as the target sites of
        // this executable define them once per process.
        DefineStartupKeys(AppConfig());
        // The copy taken here is put back in TearDown.
        saved = AppConfig();
        // A first start: the program's own start-up writes the default file. Its log goes to a
        // folder of its own, so the process-wide log keeps its settings for the other suites.
        AppConfig() = QTXConfiguration();
        AppConfig().setLogHandler(&AppLog());
        path = home.file(QStringLiteral("k48213.xml"));
        // Writes the default file into this test's scratch home. written keeps its bytes so later
        // checks can show that apply did not rewrite the file.
        ASSERT_TRUE(LoadStartupConfiguration(AppConfig(), startupLog.log(), AppMsgBox(), path,
                                             &CustomConfiguration::DefineTree));
        written = fileBytes(path);
        ASSERT_FALSE(written.isEmpty());
    }
    void TearDown() override {
        // The opener captures this fixture, so it is cleared before the fixture goes away.
        SetHelpOpener({});
        // The other suites go on with the store as they left it.
        AppConfig() = saved;
    }

    QTXConfiguration saved;
    AppFolderScope home;
    ScratchLog startupLog{0};
    QString path;
    QByteArray written;
    // Collects, with title and prompt, each message box shown during a test.
    RecordingPresenter boxes;
    QStringList helpPages;
};

TEST_F(AdvancedConfigDialogsTest, StartUpDefinesNeitherSubtree) {
    EXPECT_FALSE(written.contains("UNITCONVERT")) << written.toStdString();
    EXPECT_FALSE(written.contains("AINFO")) << written.toStdString();
    EXPECT_FALSE(AppConfig().ItemExists(Keys::UnitConvertEnabled));
    EXPECT_FALSE(AppConfig().ItemExists(Keys::AInfoEnabled));
    EXPECT_FALSE(AppConfig().ItemExists(AInfoSettings::EntryKey(1, Keys::AInfoMapEnabled)));
}

TEST_F(AdvancedConfigDialogsTest, UnitDialogOpensOnTheDefaultsAndAppliesWithoutWritingTheFile) {
    CommonConfigUnitConvert dialog;
    EXPECT_TRUE(boxes.boxes.isEmpty())
        << "the dialog loads on a configuration that did not define its subtree";
    EXPECT_TRUE(dialog.isModal());
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Advanced Configuration : Unit Conversion"));
    EXPECT_EQ(toolbarKeys(dialog), (QStringList{"check", "help", "close"}));
    auto* frame = dialog.findChild<QGroupBox*>(QStringLiteral("frmEnabled"));
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->title(), QStringLiteral("Convert Result from Source Unit to Vesk DRAQ Unit"));
    auto* enTrue = dialog.findChild<QRadioButton*>(QStringLiteral("enTrue"));
    auto* enFalse = dialog.findChild<QRadioButton*>(QStringLiteral("enFalse"));
    auto* grid = dialog.findChild<QTableWidget*>(QStringLiteral("grdConversions"));
    ASSERT_TRUE(enTrue && enFalse && grid);
    EXPECT_TRUE(enTrue->isChecked());
    // The loaded defaults give 100 rows of five columns. Grid row r is slot r+1, so row 0 holds
    // slot 1's ng/l to mg/l multiplication.
    ASSERT_EQ(grid->rowCount(), 100);
    ASSERT_EQ(grid->columnCount(), 5);
    EXPECT_EQ(grid->item(0, 0)->checkState(), Qt::Checked);
    EXPECT_EQ(grid->item(0, 1)->text(), QStringLiteral("ng/l"));
    EXPECT_EQ(grid->item(0, 2)->text(), QStringLiteral("Multiplication"));
    EXPECT_EQ(grid->item(0, 3)->text(), QStringLiteral("0.000001"));
    EXPECT_EQ(grid->item(0, 4)->text(), QStringLiteral("mg/l"));
    EXPECT_EQ(grid->item(23, 2)->text(), QStringLiteral("Degrees C to F"));
    EXPECT_EQ(grid->item(99, 0)->checkState(), Qt::Unchecked);

    dialog.show();
    enFalse->setChecked(true);
    grid->item(29, 0)->setCheckState(Qt::Checked);
    // The padding is trimmed on apply, and slot 30 stores "degc".
    grid->item(29, 1)->setText(QStringLiteral(" degc "));
    grid->setCurrentCell(29, 2);
    grid->editItem(grid->item(29, 2));
    auto* choice = grid->findChild<QComboBox*>();
    ASSERT_NE(choice, nullptr) << "the algorithm cell edits through a drop-down";
    EXPECT_EQ(choice->count(), 3);
    choice->setCurrentIndex(2);
    // setCurrentIndex alone does not emit activated, so the signal is emitted here to commit the
    // drop-down choice to the cell.
    emit choice->activated(2);
    EXPECT_EQ(grid->item(29, 2)->text(), QStringLiteral("Degrees C to F"));
    // With Degrees C to F chosen, slot 30 stores the factor -2, not the 12.5 typed here.
    grid->item(29, 3)->setText(QStringLiteral("12.5"));
    grid->item(29, 4)->setText(QStringLiteral("degf"));
    grid->item(30, 0)->setCheckState(Qt::Checked);
    grid->item(30, 1)->setText(QStringLiteral("kgal"));
    // The empty factor of row 30 is stored as an empty string for slot 31.
    grid->item(30, 3)->setText(QString());
    grid->item(30, 4)->setText(QStringLiteral("gal"));
    dialog.toolbarClick(QStringLiteral("CHECK"));

    EXPECT_TRUE(boxes.boxes.isEmpty());
    // A successful apply shows no box, hides the dialog and accepts it.
    EXPECT_FALSE(dialog.isVisible()) << "apply hides the dialog";
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    const auto slot = [](int n, QLatin1String field) {
        return AppConfig().item(CommonUnitConvert::SlotKey(n, field));
    };
    EXPECT_EQ(AppConfig().item(Keys::UnitConvertEnabled), QStringLiteral("FALSE"));
    EXPECT_EQ(slot(30, Keys::UnitConvertSlotEnabled), QStringLiteral("TRUE"));
    EXPECT_EQ(slot(30, Keys::UnitConvertSlotFromUnit), QStringLiteral("degc"));
    EXPECT_EQ(slot(30, Keys::UnitConvertSlotFactor), QStringLiteral("-2"));
    EXPECT_EQ(slot(30, Keys::UnitConvertSlotToUnit), QStringLiteral("degf"));
    EXPECT_EQ(slot(31, Keys::UnitConvertSlotFactor), QString());
    EXPECT_EQ(slot(1, Keys::UnitConvertSlotFactor), QStringLiteral("0.000001"));
    EXPECT_EQ(fileBytes(path), written) << "apply never writes the configuration file";

    dialog.toolbarClick(QStringLiteral("help"));
    EXPECT_EQ(helpPages, QStringList{QStringLiteral("12132")});
}

TEST_F(AdvancedConfigDialogsTest, UnitDialogKeepsAFactorThatIsNoNumberOpen) {
    CommonConfigUnitConvert dialog;
    dialog.show();
    auto* grid = dialog.findChild<QTableWidget*>(QStringLiteral("grdConversions"));
    ASSERT_NE(grid, nullptr);
    // The bad factor sits in grid row 40, and the box names it as ROW 41, counting from one. The
    // dialog stays open and nothing is applied, so row 0's edit leaves slot 1 at ng/l.
    grid->item(40, 3)->setText(QStringLiteral("abc"));
    grid->item(0, 1)->setText(QStringLiteral("changed"));
    dialog.toolbarClick(QStringLiteral("check"));
    ASSERT_EQ(boxes.boxes.size(), 1);
    EXPECT_EQ(boxes.boxes[0].title, QString::fromLatin1(UnitConvertSettings::InvalidFactorTitle));
    EXPECT_TRUE(boxes.boxes[0].prompt.contains(QLatin1String("ROW 41")));
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(AppConfig().item(CommonUnitConvert::SlotKey(1, Keys::UnitConvertSlotFromUnit)),
              QStringLiteral("ng/l"));
    dialog.toolbarClick(QStringLiteral("close"));
    EXPECT_FALSE(dialog.isVisible());
}

TEST_F(AdvancedConfigDialogsTest, AInfoDialogChecksTheMapAndAppliesWithoutWritingTheFile) {
    CommonConfigAInfo dialog(nullptr);
    EXPECT_TRUE(boxes.boxes.isEmpty());
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Advanced Configuration : Additional Info"));
    EXPECT_EQ(toolbarKeys(dialog), (QStringList{"check", "help", "close"}));
    auto radio = [&](const char* n) { return dialog.findChild<QRadioButton*>(QString::fromLatin1(n)); };
    for (const char* n : {"enTrue", "enFalse", "logEnable", "logDisable"})
        ASSERT_NE(radio(n), nullptr) << n;
    EXPECT_TRUE(radio("enFalse")->isChecked());
    EXPECT_TRUE(radio("logDisable")->isChecked());
    auto* grid = dialog.findChild<QTableWidget*>(QStringLiteral("grdMap"));
    ASSERT_NE(grid, nullptr);
    // The defaults give 512 map rows of three columns, with the feature and number logging both
    // off.
    ASSERT_EQ(grid->rowCount(), 512);
    ASSERT_EQ(grid->columnCount(), 3);
    ASSERT_NE(dialog.findChild<QAction*>(QStringLiteral("mnuClearCell")), nullptr);

    dialog.show();
    radio("enTrue")->setChecked(true);
    radio("logEnable")->setChecked(true);
    // Rows 0, 7 and 511 are enabled, and rows 0 and 511 map to the same target, LAB_PH. The box
    // lists that target, and nothing is stored.
    for (int r : {0, 7, 511}) {
        grid->item(r, 0)->setCheckState(Qt::Checked);
        grid->item(r, 1)->setText(QStringLiteral("SRC%1").arg(r));
    }
    grid->item(0, 2)->setText(QStringLiteral("LAB_PH"));
    grid->item(7, 2)->setText(QStringLiteral("FLOW"));
    grid->item(511, 2)->setText(QStringLiteral("LAB_PH"));
    dialog.toolbarClick(QStringLiteral("check"));
    ASSERT_EQ(boxes.boxes.size(), 1);
    EXPECT_EQ(boxes.boxes[0].title, QStringLiteral("VALIDATION ERROR : Duplicate Entries detected"));
    EXPECT_EQ(
        boxes.boxes[0].prompt,
        QStringLiteral("You may not have more than 1 source fields mapped to a single target field.\nLAB_PH\n"
                       "Remove the duplicate entry and try Apply again"));
    EXPECT_EQ(AppConfig().item(Keys::AInfoEnabled), QStringLiteral("FALSE")) << "nothing stored";

    // The duplicate in a disabled row counts not; an emptied cell in an enabled row does.
    grid->item(511, 0)->setCheckState(Qt::Unchecked);
    // Unchecking row 511 removes the duplicate. Clearing row 7's target leaves an enabled row with
    // an empty field, which the box reports as ROW 8.
    dialog.clearCell(7, 2);
    EXPECT_EQ(grid->item(7, 2)->text(), QString());
    boxes.boxes.clear();
    dialog.toolbarClick(QStringLiteral("check"));
    ASSERT_EQ(boxes.boxes.size(), 1);
    EXPECT_EQ(boxes.boxes[0].title, QStringLiteral("VALIDATION ERROR : Empty Fields detected"));
    EXPECT_EQ(boxes.boxes[0].prompt,
              QStringLiteral("You may not have an empty field in your enabled map\nROW 8\n"
                             "Fill in the empty fields and try Apply again"));

    grid->item(7, 2)->setText(QStringLiteral("FLOW"));
    boxes.boxes.clear();
    dialog.toolbarClick(QStringLiteral("check"));
    EXPECT_TRUE(boxes.boxes.isEmpty());
    const auto entry = [](int n, QLatin1String field) {
        return AppConfig().item(AInfoSettings::EntryKey(n, field));
    };
    EXPECT_EQ(AppConfig().item(Keys::AInfoEnabled), QStringLiteral("TRUE"));
    EXPECT_EQ(AppConfig().item(Keys::AInfoLogNumberWrites), QStringLiteral("TRUE"));
    // Entry n holds grid row n-1. Entry 512 is stored disabled but keeps its LAB_PH target, so
    // disabled rows are written too.
    EXPECT_EQ(entry(1, Keys::AInfoMapEnabled), QStringLiteral("TRUE"));
    EXPECT_EQ(entry(1, Keys::AInfoMapSourceId), QStringLiteral("SRC0"));
    EXPECT_EQ(entry(1, Keys::AInfoMapTargetId), QStringLiteral("LAB_PH"));
    EXPECT_EQ(entry(8, Keys::AInfoMapTargetId), QStringLiteral("FLOW"));
    EXPECT_EQ(entry(512, Keys::AInfoMapEnabled), QStringLiteral("FALSE"));
    EXPECT_EQ(entry(512, Keys::AInfoMapTargetId), QStringLiteral("LAB_PH"));
    EXPECT_EQ(fileBytes(path), written) << "apply never writes the configuration file";

    // The source picker offers nothing: "check" without a line keeps it open, cancel leaves the cell.
    onModal<CommonConfigAInfoSRC>([](CommonConfigAInfoSRC* picker) {
        // The dialog was built with no target, so the source picker has no lines. "check" without
        // a selection keeps it open, and cancel leaves SRC0 in the cell.
        EXPECT_EQ(picker->Lines(), QStringList());
        picker->toolbarClick(QStringLiteral("check"));
        EXPECT_TRUE(picker->isVisible());
        picker->toolbarClick(QStringLiteral("cancel"));
    });
    dialog.pickInto(0, CommonConfigAInfo::ColSourceId);
    EXPECT_EQ(grid->item(0, 1)->text(), QStringLiteral("SRC0"));

    dialog.toolbarClick(QStringLiteral("help"));
    EXPECT_EQ(helpPages, QStringList{QStringLiteral("12598")});
}

TEST_F(AdvancedConfigDialogsTest, LaunchListsTheTargetsAdditionalInfoFieldsInThePicker) {
    TargetSite site(fixtures::Engine::SQLite);
    site.target().addFacility({QStringLiteral("PLANT1"), QStringLiteral("Plant One")});
    site.target().addFacility({QStringLiteral("plant2"), QStringLiteral("Plant Two")});
    // Only PLANT1 gets the two tables with extra columns, and plant2 contributes no lines. Lab_PH
    // and LAB_PH fold to one upper-cased field that lists both tables. varid, datestamp and
    // slotstarttime are not offered.
    site.target().exec(
        QStringLiteral("PLANT1"),
        QStringLiteral("CREATE TABLE DATATBL_I (varid INTEGER, datestamp DATETIME, Lab_PH REAL, "
                       "SAMPLER VARCHAR(20));"
                       "CREATE TABLE DATADDH_I (varid INTEGER, slotstarttime DATETIME, datestamp "
                       "DATETIME, LAB_PH REAL, FLOWNOTE VARCHAR(200));"));

    QStringList lines;
    QString chosen;
    // The outer step runs once the additional-information dialog is up. The inner step is armed
    // before pickInto, so it catches the field picker that pickInto opens.
    onModal<CommonConfigAInfo>([&](CommonConfigAInfo* dialog) {
        onModal<CommonConfigAInfoDRAQ>([&](CommonConfigAInfoDRAQ* draq) {
            lines = draq->Lines();
            auto* list = draq->findChild<QTreeWidget*>(QStringLiteral("lstFields"));
            ASSERT_NE(list, nullptr);
            ASSERT_EQ(list->topLevelItemCount(), 3);
            // Choosing the third line, FLOWNOTE, writes that name into row 4's target column.
            list->setCurrentItem(list->topLevelItem(2));
            draq->toolbarClick(QStringLiteral("check"));
        });
        dialog->pickInto(4, CommonConfigAInfo::ColTargetId);
        chosen = dialog->findChild<QTableWidget*>(QStringLiteral("grdMap"))->item(4, 2)->text();
        dialog->toolbarClick(QStringLiteral("close"));
    });
    EXPECT_TRUE(LaunchAInfoConfig(nullptr));
    EXPECT_TRUE(boxes.boxes.isEmpty());
    EXPECT_EQ(lines, (QStringList{QStringLiteral("PLANT1\tLAB_PH\tAdditional info in DATATBL_I, DATADDH_I"),
                                  QStringLiteral("PLANT1\tSAMPLER\tAdditional info in DATATBL_I"),
                                  QStringLiteral("PLANT1\tFLOWNOTE\tAdditional info in DATADDH_I")}));
    EXPECT_EQ(chosen, QStringLiteral("FLOWNOTE"));
}

TEST_F(AdvancedConfigDialogsTest, LaunchWithoutAServerSaysWhyAndOpensNothing) {
    // Points the target at a port where no server answers, with a short connection timeout.
    AppConfig().setItem(Keys::TargetDataSource, QStringLiteral("postgresql://127.0.0.1:1"));
    AppConfig().setItem(Keys::TargetConnectionTimeout, QStringLiteral("2"));
    bool opened = false;
    QTimer watch;
    // Closes an additional-information dialog if one ever opens, so a regression shows as a failed
    // check rather than a hung test.
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (QWidget* modal = QApplication::activeModalWidget(); qobject_cast<CommonConfigAInfo*>(modal)) {
            opened = true;
            modal->close();
        }
    });
    watch.start(10);
    EXPECT_FALSE(LaunchAInfoConfig(nullptr));
    EXPECT_FALSE(opened);
    ASSERT_EQ(boxes.boxes.size(), 1);
    EXPECT_EQ(boxes.boxes[0].title, QStringLiteral("Failed to connect to Vesk DRAQ"));
    EXPECT_TRUE(boxes.boxes[0].prompt.startsWith(QLatin1String("Error :\n")))
        << boxes.boxes[0].prompt.toStdString();
    // The prompt is longer than its "Error :\n" prefix, so some error text follows it.
    EXPECT_GT(boxes.boxes[0].prompt.size(), 9);
}

TEST_F(AdvancedConfigDialogsTest, LaunchUnitConfigShowsTheDialog) {
    onModal<CommonConfigUnitConvert>(
        [](CommonConfigUnitConvert* dialog) { dialog->toolbarClick(QStringLiteral("check")); });
    // The step applies, so the unit-conversion key that start-up left undefined now exists.
    EXPECT_TRUE(LaunchUnitConfig(nullptr));
    EXPECT_TRUE(AppConfig().ItemExists(Keys::UnitConvertEnabled));
}

TEST_F(AdvancedConfigDialogsTest, AdvancedOptionsOpenTheUnitDialogFromTheirButton) {
    bool unitsEnabled = false;
    bool ainfoEnabled = false;
    bool unitDialogShown = false;
    // Both launch buttons must be enabled. Clicking the unit button opens the unit dialog, which
    // the inner step closes, and reject then closes the options window.
    onModal<CommonConfigAdvanced>([&](CommonConfigAdvanced* advanced) {
        auto* units = advanced->findChild<QPushButton*>(QStringLiteral("LaunchUnitConfig"));
        auto* ainfo = advanced->findChild<QPushButton*>(QStringLiteral("LaunchAInfoConfig"));
        ASSERT_TRUE(units && ainfo);
        unitsEnabled = units->isEnabled();
        ainfoEnabled = ainfo->isEnabled();
        onModal<CommonConfigUnitConvert>([&](CommonConfigUnitConvert* dialog) {
            unitDialogShown = true;
            dialog->toolbarClick(QStringLiteral("close"));
        });
        units->click();
        advanced->reject();
    });
    // Opens the window registered for that menu key, and with it the modal the step above waits
    // for.
    EXPECT_TRUE(ProgramWindowFor(QStringLiteral("mnuVeskOptions"))->open({}));
    EXPECT_TRUE(unitsEnabled);
    EXPECT_TRUE(ainfoEnabled);
    EXPECT_TRUE(unitDialogShown);
}

} // namespace
