// The interactive import through its real dialogs, offscreen: the operator's choices in the
// variable picker, the date-range dialog and the super-user login decide what reaches the target.
#include "CommonFiles/foundation/OleDate.h"
#include "CommonFiles/startup/CommonGlobals.h"
#include "CommonFiles/startup/ImportLauncher.h"
#include "CommonFiles/ui/import/CommonPickVariable.h"
#include "CommonFiles/ui/import/CommonUIDatePicker.h"
#include "CommonFiles/ui/import/CommonUIDatePickerUTC.h"
#include "CommonFiles/importchoices/DateRangePresets.h"
#include "CommonFiles/ui/import/CommonUISuperUserLogin.h"
#include "CommonFiles/ui/import/ImportDialogWindows.h"
#include "tests/support/ImportRunSupport.h"
#include "tests/support/FakeClock.h"
#include "tests/ui/UiTestApp.h"

#include <QApplication>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTableWidget>
#include <QTimer>

#include <deque>
#include <functional>

using writertest::LogMessages;
using writertest::SetConfig;

namespace {

// Answers the modal dialogs as they come up, one step per dialog, in order.
class ModalDriver {
public:
    using Step = std::function<void(QWidget* dialog)>;
    // Every 20 ms the timer looks for an active modal dialog and runs the next step on it. Because
    // the import call runs each dialog in its own event loop, the timer keeps firing while the
    // code under test is blocked in the dialog.
    explicit ModalDriver(std::deque<Step> steps) : steps_(std::move(steps)) {
        timer_.setInterval(20);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            QWidget* modal = QApplication::activeModalWidget();
            // last_ stops a dialog that is still open on the next tick from taking a second step.
            // Because it is a QPointer, it becomes null when that dialog is destroyed, so a new
            // dialog at the same address is not mistaken for the old one.
            if (!modal || modal == last_ || !modal->isVisible()) return;
            last_ = modal;
            if (steps_.empty()) {
                // A dialog nobody expected: close it rather than wait for ever.
                seen.append(QStringLiteral("unexpected ") +
                            QString::fromLatin1(modal->metaObject()->className()));
                modal->close();
                return;
            }
            // The step is taken off the queue before it runs, so a step that opens or closes
            // dialogs sees the queue already advanced.
            Step step = std::move(steps_.front());
            steps_.pop_front();
            seen.append(QString::fromLatin1(modal->metaObject()->className()));
            // The step must close or accept the dialog itself; otherwise the import stays blocked
            // inside it.
            step(modal);
        });
        timer_.start();
    }
    // Class names of the dialogs in the order they appeared, with unexpected ones marked, which
    // the tests compare against the expected sequence.
    QStringList seen;
    // True once every step has been used; it does not tell whether extra dialogs came up, which
    // `seen` records.
    bool done() const { return steps_.empty(); }

private:
    std::deque<Step> steps_;
    QTimer timer_;
    QPointer<QWidget> last_;
};

// Column 1 of the picker's grid holds the varid text. Matching rows are selected whole through
// column 0, and an empty list leaves nothing selected.
void chooseVariables(QWidget* dialog, const QStringList& varids) {
    auto* picker = qobject_cast<CommonPickVariable*>(dialog);
    ASSERT_NE(picker, nullptr) << dialog->metaObject()->className();
    auto* grid = picker->findChild<QTableWidget*>(QStringLiteral("lpVars"));
    ASSERT_NE(grid, nullptr);
    // Clears any rows the dialog selected when it opened, so that only the listed varids are
    // chosen.
    grid->clearSelection();
    for (int r = 0; r < grid->rowCount(); ++r)
        if (varids.contains(grid->item(r, 1)->text()))
            grid->selectionModel()->select(grid->model()->index(r, 0),
                                           QItemSelectionModel::Select | QItemSelectionModel::Rows);
    // The "wizard" toolbar key is the proceed action, as in the icon table where wizard is the
    // Import All picture.
    picker->toolbarClick(QStringLiteral("wizard"));
}

void choosePreset(QWidget* dialog, const QString& preset) {
    auto* picker = qobject_cast<CommonUIDatePicker*>(dialog);
    ASSERT_NE(picker, nullptr) << dialog->metaObject()->className();
    auto* presets = picker->findChild<QComboBox*>(QStringLiteral("cboRelDateSetting"));
    // findText returns -1 when the preset is not offered, which the assertion turns into a clear
    // failure.
    const int index = presets->findText(preset);
    ASSERT_GE(index, 0);
    presets->setCurrentIndex(index);
    // setCurrentIndex does not emit activated, which Qt sends only for user choices, so it is sent
    // here to make the dialog recompute its range from the preset.
    emit presets->activated(index);
    picker->toolbarClick(QStringLiteral("wizard"));
}

class ImportDialogsEndToEndTest : public ImportRunFixture {
public:
    // The application object is set up before the fixture, and every test starts with one site,
    // one facility PLANT1 with approval level 1, one collector, three hourly variables, their
    // readings and a super user.
    void SetUp() override {
        UiTestApp();
        ImportRunFixture::SetUp();
        PointConfigurationAt(QStringLiteral("SITE1"));
        // HIDE_UI set to FALSE makes the import show the date-range dialog instead of choosing
        // dates silently.
        SetConfig("OPTIONS\\NOIU\\ASKFORDATES\\HIDE_UI", "FALSE");
        source().addSite(QStringLiteral("SITE1"), QStringLiteral("SITE1_DATA"));
        target().addFacility({QStringLiteral("PLANT1"), QStringLiteral("Plant One"), Variant::null(),
                              Variant::fromDate(writertest::Date(2024, 1, 1))});
        target().addApprovalLevel(QStringLiteral("PLANT1"), 1);
        fixtures::CollectorSpec c;
        c.interfaceId = CollectorId;
        c.name = QStringLiteral("North");
        target().addCollector(c);
        // Variables get varids 7, 8 and 9 and SCADA tags KQ:1:101 to KQ:1:103. The source readings
        // use the same tag numbers 101 + i, which links each reading set to its variable.
        for (int i = 0; i < 3; ++i) {
            fixtures::VariableSpec v;
            v.varid = 7 + i;
            v.varnum = 100 + i;
            v.name = QStringLiteral("Flow %1").arg(i);
            v.vartype = fixtures::VarTypeCode::Hourly;
            v.scadatag = QStringLiteral("KQ:1:%1").arg(101 + i);
            v.interfaceId = CollectorId;
            target().addVariable(QStringLiteral("PLANT1"), v);
            std::vector<fixtures::Reading> readings;
            // 180 one-minute readings from 2024-03-01 00:00 to 02:59 cover three hourly slots
            // (00:00, 01:00 and 02:00), with value 2.0 + i per variable.
            for (int m = 0; m < 180; ++m)
                readings.push_back({OleDate::addMinutes(writertest::Date(2024, 3, 1), m), 2.0 + i, false});
            source().addReadings("SITE1_DATA", 1, 101 + i, readings);
        }
        target().addUser(QStringLiteral("BOSS"), QStringLiteral("Secret"), QStringLiteral("Super"));
        // Installs the real dialogs on the launcher, so its calls open the modal windows that
        // ModalDriver answers.
        InstallImportDialogs(imports, nullptr);
    }
    void TearDown() override {
        // The dialogs are removed before the fixture's own teardown runs.
        imports.setDialogs({});
        ImportRunFixture::TearDown();
    }
    // A test request runs the whole dialog flow and logs the range but writes no rows, as the UTC
    // test checks.
    static ImportRequest testRequest() {
        ImportRequest r;
        r.test = true;
        return r;
    }
    ImportLauncher imports;
    // The hourly rows written, "varid stamp".
    QStringList written() {
        QStringList out;
        for (const QList<Variant>& r :
             target().query(QStringLiteral("PLANT1"), "select varid, slotstarttime from DATADDH"))
            out.append(r[0].toText() + " " + StampText(r[1]));
        // Sorted so the comparison does not depend on the row order each database engine returns.
        out.sort();
        return out;
    }
};

TEST_P(ImportDialogsEndToEndTest, SelectedVariablesWithAPresetRangeWriteExactlyTheirSlots) {
    // "LAST HOUR" at 02:30 is 01:00 to 02:00: one hourly slot.
    FakeClock clock(writertest::Date(2024, 3, 1, 2, 30));
    // Steps in dialog order: the variable picker comes first (keep 7 and 9, leave out 8), then the
    // date picker with the preset.
    ModalDriver driver({[](QWidget* d) {
                            chooseVariables(d, {"7", "9"});
                        },
                        [](QWidget* d) { choosePreset(d, QStringLiteral("LAST HOUR")); }});
    imports.ImportSelectedVariables(ImportRequest{});
    EXPECT_TRUE(driver.done());
    EXPECT_EQ(driver.seen, (QStringList{"CommonPickVariable", "CommonUIDatePicker"}));
    // Exactly one slot per chosen variable. Variable 8 and the 00:00 and 02:00 slots are absent
    // even though readings exist for them.
    EXPECT_EQ(written(), (QStringList{"7 2024-03-01 01:00:00", "9 2024-03-01 01:00:00"}));
    const QStringList log = LogMessages();
    for (const char* line :
         {"User selected 2 variable(s) in 1 facility(s) that are linked to Collector 101",
          "User Selected Variable Detail : PLANT1~7", "User Selected Variable Detail : PLANT1~9",
          "Waiting for user to select import date range ...",
          "Date Range selected : from 03/01/2024 01:00:00 to 03/01/2024 02:00:00", "Import was successful."})
        EXPECT_TRUE(log.contains(QString::fromLatin1(line))) << line;
}

// Each case is run on the same fixture with a fresh log. "Import started." must be absent, so
// cancelling stops the import before it begins, whether the dialog is cancelled or closed.
TEST_P(ImportDialogsEndToEndTest, CancelInEitherDialogWritesNothing) {
    FakeClock clock(writertest::Date(2024, 3, 1, 2, 30));
    struct Case {
        const char* name;
        bool selected;
        std::deque<ModalDriver::Step> steps;
    };
    // ImportAll does not open the variable picker, so in the last case the first dialog is the
    // date picker.
    const QList<Case> cases{
        {"picker's Cancel", true, {[](QWidget* d) {
             qobject_cast<CommonPickVariable*>(d)->toolbarClick("cancel");
         }}},
        {"picker's close button", true, {[](QWidget* d) { d->close(); }}},
        {"date dialog's Cancel after choosing",
         true,
         {[](QWidget* d) { chooseVariables(d, {"8"}); },
          [](QWidget* d) { qobject_cast<CommonUIDatePicker*>(d)->toolbarClick("cancel"); }}},
        {"date dialog's close button, Import All", false, {[](QWidget* d) { d->close(); }}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writertest::StartNewLog();
        // The driver copies the case's steps, so the const case list stays unchanged between
        // iterations.
        ModalDriver driver(c.steps);
        if (c.selected)
            imports.ImportSelectedVariables(ImportRequest{});
        else
            imports.ImportAll(ImportRequest{});
        EXPECT_TRUE(driver.done());
        EXPECT_EQ(written(), QStringList());
        const QStringList log = LogMessages();
        EXPECT_TRUE(log.contains("Import cancelled by user.")) << log.join('\n').toStdString();
        EXPECT_FALSE(log.contains("Import started."));
    }
}

// No clock is faked here because with nothing selected the run ends at the picker, before any date
// range is needed.
TEST_P(ImportDialogsEndToEndTest, NothingChosenIsNothingToImport) {
    ModalDriver driver({[](QWidget* d) { chooseVariables(d, {}); }});
    imports.ImportSelectedVariables(ImportRequest{});
    EXPECT_TRUE(driver.done());
    EXPECT_TRUE(LogMessages().contains("Nothing to import into at this time."));
    EXPECT_EQ(written(), QStringList());
}

// With PASSWORD_PROTECT_INTERACTIVE_IMPORT set, ImportAll opens the super-user login before the
// date picker.
TEST_P(ImportDialogsEndToEndTest, ProtectedImportAsksTheSuperUserFirst) {
    FakeClock clock(writertest::Date(2024, 3, 1, 2, 30));
    SetConfig("OPTIONS\\PASSWORD_PROTECT_INTERACTIVE_IMPORT", "YES");
    const auto typeIn = [](QWidget* d, const QString& user, const QString& password) {
        auto* login = qobject_cast<CommonUISuperUserLogin*>(d);
        ASSERT_NE(login, nullptr) << d->metaObject()->className();
        // The fields are found by object name and filled directly, then btnOK_Click is called as
        // the OK button would.
        login->findChild<QLineEdit*>("txtUserName")->setText(user);
        login->findChild<QLineEdit*>("txtPassword")->setText(password);
        login->btnOK_Click();
    };
    {
        // Closed with the window's button: cancelled, nothing read or written.
        writertest::StartNewLog();
        // Closing the login window counts as cancelling, and nothing is read or written.
        ModalDriver driver({[](QWidget* d) { d->close(); }});
        imports.ImportAll(ImportRequest{});
        EXPECT_TRUE(driver.done());
        const QStringList log = LogMessages();
        EXPECT_TRUE(log.contains("Waiting for user to provide Vesk DRAQ Super User credentials ..."));
        EXPECT_TRUE(log.contains("Import cancelled by user."));
        EXPECT_EQ(written(), QStringList());
    }
    {
        writertest::StartNewLog();
        // The user and password are typed in lower case while the stored values differ in case,
        // and they are still accepted. The log names the user as stored, 'BOSS'.
        ModalDriver driver({[&](QWidget* d) { typeIn(d, "boss", "secret"); },
                            [](QWidget* d) { choosePreset(d, QStringLiteral("LAST HOUR")); }});
        imports.ImportAll(ImportRequest{});
        EXPECT_TRUE(driver.done());
        const QStringList log = LogMessages();
        EXPECT_TRUE(log.contains("Vesk DRAQ user 'BOSS' credentials were provided."));
        EXPECT_TRUE(log.contains("Import was successful."));
        // All three variables at the one LAST HOUR slot: three rows.
        EXPECT_EQ(written().size(), 3);
    }
}

// G2_INDIRECT_TYPE switches ImportAll to the UTC date picker. With time-zone entry 0 selected, the
// times entered, the UTC labels and the logged range all read 01:00 to 02:00.
TEST_P(ImportDialogsEndToEndTest, IndirectCollectorsRangeIsHandedOverInUtc) {
    SetConfig("VESKDRAQ\\G2_INDIRECT_TYPE", "TRUE");
    // The pickers read as UTC: the labels show them unchanged and the import gets exactly those.
    QString shownStart, shownEnd;
    ModalDriver driver({[&](QWidget* d) {
        auto* picker = qobject_cast<CommonUIDatePickerUTC*>(d);
        ASSERT_NE(picker, nullptr) << d->metaObject()->className();
        auto* zones = picker->findChild<QComboBox*>("cboTimeZone");
        // As with the presets, activated is emitted by hand so the picker reacts to the zone
        // choice.
        zones->setCurrentIndex(0);
        emit zones->activated(0);
        picker->findChild<QDateTimeEdit*>("dtStart")->setDateTime(
            PickerDateTime(writertest::Date(2024, 3, 1, 1)));
        picker->findChild<QDateTimeEdit*>("dtEnd")->setDateTime(
            PickerDateTime(writertest::Date(2024, 3, 1, 2)));
        shownStart = picker->findChild<QLabel*>("UTC_Start")->text();
        shownEnd = picker->findChild<QLabel*>("UTC_End")->text();
        picker->toolbarClick("wizard");
    }});
    imports.ImportAll(testRequest());
    EXPECT_TRUE(driver.done());
    EXPECT_EQ(driver.seen, QStringList{"CommonUIDatePickerUTC"});
    // The labels are read before proceeding, while the dialog still shows the entered times.
    EXPECT_EQ(shownStart, "03/01/2024 01:00:00");
    EXPECT_EQ(shownEnd, "03/01/2024 02:00:00");
    EXPECT_TRUE(
        LogMessages().contains("Date Range selected : from 03/01/2024 01:00:00 to 03/01/2024 02:00:00"));
    EXPECT_EQ(written(), QStringList()); // a test import
}

// Each test runs once per database engine, and the suffix names the engine in the test name.
INSTANTIATE_TEST_SUITE_P(Engines, ImportDialogsEndToEndTest,
                         ::testing::Values(fixtures::Engine::SQLite, fixtures::Engine::PostgreSQL),
                         [](const auto& row) {
                             return std::string(row.param == fixtures::Engine::SQLite ? "SQLite"
                                                                                      : "PostgreSQL");
                         });

} // namespace
