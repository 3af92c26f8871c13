// The service windows and the automated-import dialogs offscreen: their controls, what they read
// from and write to the configuration, and what they show for a service systemd reports (a fake
// systemctl on PATH) or a target on SQLite and PostgreSQL.
#include "CommonFiles/config/AppConfig.h"
#include "CommonFiles/config/ConfigurationKeys.h"
#include "CommonFiles/config/QTXConfiguration.h"
#include "CommonFiles/foundation/OleDate.h"
#include "CommonFiles/foundation/QTXTimer.h"
#include "CommonFiles/service/QTXntSvcCM.h"
#include "CommonFiles/service/QTXntSvcWatcher.h"
#include "CommonFiles/ui/service/CommonConfigNTSvc.h"
#include "CommonFiles/ui/service/CommonLastRunViewer.h"
#include "CommonFiles/ui/service/CommonNTActivity.h"
#include "CommonFiles/ui/service/CommonNTControl.h"
#include "fixtures/TargetDatabase.h"
#include "platform/help/HelpTopic.h"
#include "tests/support/AppFolderScope.h"
#include "tests/support/FakeSystemctl.h"
#include "tests/support/TargetSite.h"
#include "tests/support/RecordingPresenter.h"
#include "tests/ui/RecordingDesktopOpener.h"
#include "tests/ui/UiTestApp.h"

#include <QAction>
#include <QDir>
#include <QDateTimeEdit>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QRadioButton>
#include <QTableWidget>
#include <QToolBar>

#include <gtest/gtest.h>

namespace {

// Writes one item of the shared AppConfig by its backslash path; windows read these items when
// they are built, so tests set them before constructing a window.
void setKey(const char* key, const QString& value) {
    AppConfig().setItem(QString::fromLatin1(key), value);
}
// Reads an item back from AppConfig, to check what a window's Apply wrote rather than what it
// shows.
QString key(const char* k) {
    return AppConfig().item(QString::fromLatin1(k));
}

// One expected toolbar action: its text, the "key" property the window dispatches clicks on, and
// its tool tip.
struct Button {
    const char* caption;
    const char* key;
    const char* tip;
};

// Checks the toolbar named Toolbar1 against the expected buttons in order; an ASSERT failing here
// ends only this helper, and the calling test goes on.
void expectToolbar(QWidget& window, const std::vector<Button>& expected) {
    auto* bar = window.findChild<QToolBar*>(QStringLiteral("Toolbar1"));
    ASSERT_NE(bar, nullptr);
    const QList<QAction*> actions = bar->actions();
    // The count is asserted before the loop so that actions[i] is never read past the end when the
    // window has fewer buttons.
    ASSERT_EQ(actions.size(), static_cast<qsizetype>(expected.size()));
    for (size_t i = 0; i < expected.size(); ++i) {
        // Labels any failure inside this pass with the button's caption, so a mismatch names the
        // button.
        SCOPED_TRACE(expected[i].caption);
        EXPECT_EQ(actions[i]->text(), QString::fromLatin1(expected[i].caption));
        EXPECT_EQ(actions[i]->property("key").toString(), QString::fromLatin1(expected[i].key));
        EXPECT_EQ(actions[i]->toolTip(), QString::fromLatin1(expected[i].tip));
        EXPECT_FALSE(actions[i]->icon().isNull()) << "every button shows a picture";
    }
}

// Every test starts from the startup keys plus a fixed service name and refresh settings, with a
// fake systemctl, recorded message boxes, a recorded desktop opener and recorded help pages.
class ServiceWindowsTest : public ::testing::Test {
protected:
    // Runs once, before the first test of the suite.
    static void SetUpTestSuite() { UiTestApp(); }
    // The keys are defined first so the items set next exist; k48213 is the name every window
    // title, unit name (k48213.service) and log-handle file below is built from, and 1 second of
    // status refresh becomes a 1000 ms timer.
    void SetUp() override {
        DefineStartupKeys(AppConfig());
        setKey("OPTIONS\\INSTANCE_SERVICE_NAME", QStringLiteral("k48213"));
        setKey("OPTIONS\\REFRESH_STATUS_SECONDS", QStringLiteral("1"));
        setKey("OPTIONS\\REFRESH_LOG_SECONDS", QStringLiteral("2"));
        setKey("OPTIONS\\REFRESH_LOGSIZE", QStringLiteral("4096"));
        // Records only the base name of the help file, so a test compares topic numbers such as
        // 12047 instead of full paths.
        SetHelpOpener([this](const QString& file) {
            helpPages << QFileInfo(file).completeBaseName();
            return true;
        });
    }
    // Removes the help opener, whose lambda captures this fixture, so it is not called after the
    // fixture is gone.
    void TearDown() override { SetHelpOpener({}); }
    // Prompts of every box shown so far, in order; boxes accumulate until a test clears them.
    QStringList boxTexts() const {
        QStringList out;
        for (const auto& b : boxes.boxes)
            out << b.prompt;
        return out;
    }

    AppFolderScope appFolder;
    // Fake systemctl the service code finds on PATH; tests give it unit states, modes and
    // refusals, and read back the calls it got.
    FakeSystemctl systemctl;
    RecordingPresenter boxes;
    // Installs itself as the desktop opener for this test's lifetime and uninstalls on
    // destruction.
    RecordingDesktopOpener desktop;
    QStringList helpPages;
};

// An inactive unit must show as Stopped in red, Start turns it Running in green, and the status
// timer alone picks up a freeze made outside the window.
TEST_F(ServiceWindowsTest, ControlWindowShowsTheStateInColourAndStartsAndStops) {
    systemctl.setUnit(QStringLiteral("k48213.service"), QStringLiteral("inactive"));
    CommonNTControl window;
    EXPECT_TRUE(window.isModal());
    EXPECT_EQ(window.windowTitle(), QStringLiteral("NT Service Status and Control"));
    expectToolbar(window, {{"Start Service", "add", "Attempts to start service"},
                           {"Stop Service", "stop", "Attempts to stop service"},
                           {"Help", "help", "Displays Help Article"},
                           {"Close", "Close", "Closes this form"}});
    // Building the window for a known unit shows no box.
    EXPECT_EQ(boxTexts(), QStringList());
    auto* label = window.findChild<QLabel*>(QStringLiteral("UIsvcLabel"));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), QStringLiteral("Stopped"));
    EXPECT_EQ(label->palette().color(QPalette::Window), QColor(255, 0, 0));
    EXPECT_EQ(window.namePanel()->text(), QStringLiteral("k48213"));
    EXPECT_EQ(window.namePanel()->toolTip(), QStringLiteral("Name of the Service currently monitored"));
    auto* frame = window.findChild<QGroupBox*>();
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->title(), QStringLiteral("Status"));
    auto* note = window.findChild<QLabel*>(QStringLiteral("Label1"));
    ASSERT_NE(note, nullptr);
    // The note must mention polkit; the text is streamed on failure to show what it said instead.
    EXPECT_TRUE(note->text().contains(QLatin1String("polkit"))) << note->text().toStdString();

    // "ADD" works although the key is "add", as do "Stop" and "close" later: this window matches
    // toolbar keys regardless of case, unlike the activity view below.
    window.toolbarClick(QStringLiteral("ADD"));
    EXPECT_EQ(label->text(), QStringLiteral("Running"));
    EXPECT_EQ(label->palette().color(QPalette::Window), QColor(0, 255, 0));
    window.toolbarClick(QStringLiteral("Stop"));
    EXPECT_EQ(label->text(), QStringLiteral("Stopped"));

    // The timer follows a change made elsewhere (systemctl freeze).
    systemctl.setUnit(QStringLiteral("k48213.service"), QStringLiteral("active"), QStringLiteral("frozen"));
    // Fires the status timer at once instead of waiting out its 1000 ms; an active but frozen unit
    // shows as Paused, again in red.
    window.watcher().statusTimer().RaiseTimer();
    EXPECT_EQ(label->text(), QStringLiteral("Paused"));
    EXPECT_EQ(label->palette().color(QPalette::Window), QColor(255, 0, 0));

    window.toolbarClick(QStringLiteral("help"));
    EXPECT_EQ(helpPages, QStringList{QStringLiteral("12047")});
    // Shown first so that isVisible() turning false proves Close hid the window.
    window.show();
    window.toolbarClick(QStringLiteral("close"));
    EXPECT_FALSE(window.isVisible());
}

// The status refresh key is read when the window is built, so a new window is made for each value.
TEST_F(ServiceWindowsTest, ControlWindowRefreshSecondsAreClamped) {
    systemctl.setUnit(QStringLiteral("k48213.service"), QStringLiteral("active"));
    const struct {
        const char* text;
        int ms;
    } cases[] = {{"0", 1000}, {"1", 1000}, {"7", 7000}, {"500", 99000}, {"abc", 99000}};
    for (const auto& c : cases) {
        setKey("OPTIONS\\REFRESH_STATUS_SECONDS", QString::fromLatin1(c.text));
        CommonNTControl window;
        EXPECT_TRUE(window.watcher().statusTimer().Enabled()) << c.text;
        EXPECT_EQ(window.watcher().statusTimer().Interval(), c.ms) << c.text;
    }
}

// A machine where systemd is missing or cannot be reached (no systemctl at all, or one that says
// so), and a service systemd does not know: the box names the unit and the reason, the label shows
// a red N/A, the status bar the name asked for, and Start and Stop say why they did nothing.
TEST_F(ServiceWindowsTest, ControlWindowSaysWhyItCannotWatchTheService) {
    // The same reason is expected whether systemctl reports no manager or cannot be found at all.
    const QString noManager = QStringLiteral("Unable to connect to service manager (systemd could not be "
                                             "reached to ask about the unit k48213.service)");
    // mode is handed to the fake systemctl; withoutSystemctl hides it from PATH for that pass.
    const struct {
        const char* name;
        const char* mode;
        bool withoutSystemctl;
        QString reason;
    } cases[] = {
        {"not installed", "", false,
         QStringLiteral("Service not found (k48213): systemd has no unit k48213.service")},
        {"systemd unreachable", "nomanager", false, noManager},
        {"no systemctl", "", true, noManager},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Boxes are cleared each pass so that the size check below counts only this window's box.
        boxes.boxes.clear();
        systemctl.setMode(QString::fromLatin1(c.mode));
        // PATH is saved here and put back at the end of the pass, so only the third case runs
        // without systemctl.
        const QByteArray path = qgetenv("PATH");
        if (c.withoutSystemctl) qputenv("PATH", "/nonexistent");
        CommonNTControl window;
        // Construction reports the failure in exactly one box and still builds the window.
        ASSERT_EQ(boxes.boxes.size(), 1);
        EXPECT_EQ(boxes.boxes[0].prompt,
                  QStringLiteral("Failed to Initialize Service Control for the following reason : \r\n") +
                      c.reason);
        EXPECT_EQ(boxes.boxes[0].buttons, 0) << "no icon";
        auto* label = window.findChild<QLabel*>(QStringLiteral("UIsvcLabel"));
        EXPECT_EQ(label->text(), QStringLiteral("N/A"));
        EXPECT_EQ(label->palette().color(QPalette::Window), QColor(255, 0, 0));
        EXPECT_EQ(window.namePanel()->text(), QStringLiteral("k48213"));
        // With no service to watch, the status timer stays off.
        EXPECT_FALSE(window.watcher().statusTimer().Enabled());
        // The buttons ask nothing of systemd without a service, and say so.
        boxes.boxes.clear();
        window.toolbarClick(QStringLiteral("add"));
        window.toolbarClick(QStringLiteral("stop"));
        // No call to the fake mentions start, so the buttons never reached systemd.
        EXPECT_FALSE(systemctl.calls().join('\n').contains(QLatin1String("start")));
        // Each button's box repeats the same reason, followed by a period.
        EXPECT_EQ(boxTexts(), (QStringList{"Unable to start the service 'k48213': " + c.reason + ".",
                                           "Unable to stop the service 'k48213': " + c.reason + "."}));
        qputenv("PATH", path);
    }
}

// systemd refuses to start or stop (no right to): a box names the service and its unit.
TEST_F(ServiceWindowsTest, ControlWindowSaysWhenSystemdRefusesAStartOrStop) {
    // An inactive unit whose start and stop the fake systemctl refuses.
    systemctl.setUnit(QStringLiteral("k48213.service"), QStringLiteral("inactive"));
    systemctl.refuseControls();
    CommonNTControl window;
    auto* note = window.findChild<QLabel*>(QStringLiteral("Label1"));
    ASSERT_NE(note, nullptr);
    // The polkit note is hidden exactly when the process runs as administrator, so this holds
    // whether or not the tests run as root.
    EXPECT_EQ(note->isHidden(), QTXntSvcCM::RunsAsAdministrator())
        << "the note is for those who are not root";
    window.toolbarClick(QStringLiteral("add"));
    ASSERT_EQ(boxes.boxes.size(), 1);
    EXPECT_TRUE(boxes.boxes[0].prompt.startsWith(QLatin1String(
        "Unable to start the service 'k48213' (unit k48213.service): systemd refused the request or "
        "could not be reached.")))
        << boxes.boxes[0].prompt.toStdString();
    // This box uses button value 48, unlike the 0 of the initialization failure.
    EXPECT_EQ(boxes.boxes[0].buttons, 48);
    // A refused start leaves the label at Stopped.
    EXPECT_EQ(window.findChild<QLabel*>(QStringLiteral("UIsvcLabel"))->text(), QStringLiteral("Stopped"));
}

// Writes a two-line log and a k48213.log_handle file whose content is the log's path followed by
// CRLF; the activity view finds the log through that handle file.
class LogFolder {
public:
    LogFolder() {
        QFile log(dir.file("today.log"));
        log.open(QIODevice::WriteOnly);
        log.write("09:00:00 : first\r\n09:00:01 : second\r\n");
        QFile handle(dir.file("k48213.log_handle"));
        handle.open(QIODevice::WriteOnly);
        handle.write((dir.file("today.log") + "\r\n").toUtf8());
    }
    // Members are built before the constructor body runs, so dir already exists when the files are
    // written into it.
    TempDir dir;
};

// Two activity views for one service each own a watcher and a log timer; refreshing one leaves the
// other untouched until its own timer or button.
TEST_F(ServiceWindowsTest, ActivityViewsEachFollowTheLogWithTheirOwnTimers) {
    systemctl.setUnit(QStringLiteral("k48213.service"), QStringLiteral("active"));
    // 3 seconds of log refresh gives a 3000 ms log timer, and 1000 becomes the watcher's buffer
    // size.
    setKey("OPTIONS\\REFRESH_LOG_SECONDS", QStringLiteral("3"));
    setKey("OPTIONS\\REFRESH_LOGSIZE", QStringLiteral("1000"));
    LogFolder folder;
    // Created with new and held by QPointer, which turns null when the view deletes itself, so the
    // test can see the release after Close.
    QPointer<CommonNTActivity> first = new CommonNTActivity;
    QPointer<CommonNTActivity> second = new CommonNTActivity;
    EXPECT_EQ(boxTexts(), QStringList());
    EXPECT_EQ(first->windowTitle(), QStringLiteral("NT Service Activity View for 'k48213'"));
    expectToolbar(*first, {{"Refresh", "refresh", "Manually refreshes log file view"},
                           {"View Full Log", "order", "Opens full Log File"},
                           {"Help", "help", "Displays Help Article"},
                           {"Close", "close", "Closes this form"}});
    EXPECT_EQ(first->namePanel()->text(), QStringLiteral("k48213"));
    EXPECT_EQ(first->statusPanel()->text(), QStringLiteral("Running"));
    EXPECT_EQ(first->statusPanel()->toolTip(), QStringLiteral("Status of Service currently monitored"));
    auto* hidden = first->findChild<QLabel*>(QStringLiteral("HiddenStatus"));
    ASSERT_NE(hidden, nullptr);
    EXPECT_TRUE(hidden->isHidden());
    for (CommonNTActivity* w : {first.data(), second.data()}) {
        ASSERT_NE(w->watcher(), nullptr);
        // Each view shows the status once at start and keeps its status timer off.
        EXPECT_FALSE(w->watcher()->statusTimer().Enabled()) << "the status is shown once";
        EXPECT_TRUE(w->watcher()->logTimer().Enabled());
        EXPECT_EQ(w->watcher()->logTimer().Interval(), 3000);
        EXPECT_EQ(w->watcher()->bufferSize(), 1000);
        // Points each watcher at the temporary handle file instead of the one it would use by
        // default.
        w->watcher()->setLogHandleFile(folder.dir.file("k48213.log_handle"));
    }
    // Different timer objects: each view has its own log timer.
    EXPECT_NE(&first->watcher()->logTimer(), &second->watcher()->logTimer());
    auto* view = first->findChild<QPlainTextEdit*>(QStringLiteral("UI_logview"));
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(view->isReadOnly());

    first->watcher()->logTimer().RaiseTimer();
    // The view lists the log's lines in reverse order of the file, newest first, after a leading
    // newline, with CRLF shown as plain newlines.
    EXPECT_EQ(view->toPlainText(), QStringLiteral("\n09:00:01 : second\n09:00:00 : first"));
    auto* otherView = second->findChild<QPlainTextEdit*>(QStringLiteral("UI_logview"));
    EXPECT_EQ(otherView->toPlainText(), QString()) << "the other window refreshes on its own timer";
    // A manual refresh of the second view produces the same text the first got from its timer.
    second->toolbarClick(QStringLiteral("refresh"));
    EXPECT_EQ(otherView->toPlainText(), view->toPlainText());

    // View Full Log opens the file named in the handle file, as a local-file URL through the
    // desktop opener.
    first->toolbarClick(QStringLiteral("order"));
    ASSERT_EQ(desktop.opened.size(), 1);
    EXPECT_EQ(desktop.opened[0], QUrl::fromLocalFile(folder.dir.file("today.log")));
    // "Order" differs only in case from the key "order" and opens nothing.
    first->toolbarClick(QStringLiteral("Order"));
    EXPECT_EQ(desktop.opened.size(), 1) << "keys are compared exactly";
    first->toolbarClick(QStringLiteral("help"));
    EXPECT_EQ(helpPages, QStringList{QStringLiteral("12049")});

    first->show();
    first->toolbarClick(QStringLiteral("close"));
    // Close schedules the view's deletion; delivering the deferred deletes now lets the check
    // below see it happen.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(first.isNull()) << "a closed view is released with its watcher";
    ASSERT_FALSE(second.isNull());
    // Releasing the first view leaves the second view's timer running.
    EXPECT_TRUE(second->watcher()->logTimer().Enabled());
    // The second view has no parent and was never closed, so the test deletes it.
    delete second.data();
}

// Without a service to watch (here: systemd cannot be reached) the view names the service and
// shows N/A, does not refresh on its own, but Refresh and View Full Log still reach the log the
// log-handle file names, and say so when there is none or nothing can open it.
TEST_F(ServiceWindowsTest, ActivityViewWithoutAServiceStillReachesTheLog) {
    // In this mode the fake systemctl reports that the manager cannot be reached.
    systemctl.setMode(QStringLiteral("nomanager"));
    CommonNTActivity window;
    EXPECT_EQ(boxTexts(), QStringList{QStringLiteral(
                              "Failed to Initialize Service Control for the following reason : \r\nUnable to "
                              "connect to service manager (systemd could not be reached to ask about the "
                              "unit k48213.service)")});
    ASSERT_NE(window.watcher(), nullptr) << "the watcher survives";
    EXPECT_EQ(window.namePanel()->text(), QStringLiteral("k48213"));
    EXPECT_EQ(window.statusPanel()->text(), QStringLiteral("N/A"));
    // Without a service, the log timer stays off; only the buttons refresh.
    EXPECT_FALSE(window.watcher()->logTimer().Enabled());
    auto* view = window.findChild<QPlainTextEdit*>(QStringLiteral("UI_logview"));
    ASSERT_NE(view, nullptr);

    // No log-handle file yet: both buttons say so.
    TempDir empty;
    window.watcher()->setLogHandleFile(empty.file("k48213.log_handle"));
    boxes.boxes.clear();
    window.toolbarClick(QStringLiteral("refresh"));
    window.toolbarClick(QStringLiteral("order"));
    // Refresh and View Full Log each show one box, and each names the missing handle file in
    // native separators.
    ASSERT_EQ(boxes.boxes.size(), 2);
    for (const auto& b : boxes.boxes)
        EXPECT_TRUE(b.prompt.contains(QDir::toNativeSeparators(empty.file("k48213.log_handle"))))
            << b.prompt.toStdString();
    // A missing handle file opens nothing on the desktop.
    EXPECT_TRUE(desktop.opened.isEmpty());

    LogFolder folder;
    window.watcher()->setLogHandleFile(folder.dir.file("k48213.log_handle"));
    // Cleared so the empty-list check below covers only this refresh and open.
    boxes.boxes.clear();
    window.toolbarClick(QStringLiteral("refresh"));
    EXPECT_EQ(view->toPlainText(), QStringLiteral("\n09:00:01 : second\n09:00:00 : first"));
    window.toolbarClick(QStringLiteral("order"));
    EXPECT_EQ(desktop.opened, QList<QUrl>{QUrl::fromLocalFile(folder.dir.file("today.log"))});
    EXPECT_EQ(boxTexts(), QStringList());

    // Nothing to open a log with: the path, to open it by hand.
    desktop.result = false;
    window.toolbarClick(QStringLiteral("order"));
    ASSERT_EQ(boxes.boxes.size(), 1);
    EXPECT_TRUE(boxes.boxes[0].prompt.endsWith(QDir::toNativeSeparators(folder.dir.file("today.log"))))
        << boxes.boxes[0].prompt.toStdString();
}

// The dialog loads every schedule and mode key into its named controls, Close drops edits, and
// Apply stores each valid field even when another field is refused.
TEST_F(ServiceWindowsTest, AutomatedImportDialogLoadsAndAppliesItsControls) {
    setKey("OPTIONS\\AUTOMATED_IMPORT\\SCHEDULE\\DAILY", QStringLiteral("NO"));
    setKey("OPTIONS\\AUTOMATED_IMPORT\\SCHEDULE\\HOURLY", QStringLiteral("YES"));
    setKey("OPTIONS\\AUTOMATED_IMPORT\\SCHEDULE\\DAILY_HOUR", QStringLiteral("4"));
    setKey("OPTIONS\\AUTOMATED_IMPORT\\SCHEDULE\\HOURLY_MINUTE", QStringLiteral("15"));
    // Stored as month-day-year with dashes; the control shows it as 02/03/2026 04:05:06 in its
    // MM/dd/yyyy format.
    setKey("OPTIONS\\AUTOMATED_IMPORT\\DEFAULT_LAST_RUN", QStringLiteral("02-03-2026 04:05:06"));
    setKey("OPTIONS\\AUTOMATED_IMPORT\\SUBMIT_CALC_REQUEST", QStringLiteral("NO"));
    setKey("OPTIONS\\AUTOMATED_IMPORT\\REAL_OPERATION_MODE", QStringLiteral("YES"));
    setKey("OPTIONS\\AUTOMATED_IMPORT\\STARTDATE_SHIFT_MINUTE", QStringLiteral("-30"));
    CommonConfigNTSvc dialog;
    EXPECT_TRUE(dialog.isModal());
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Automated Import Configuration"));
    expectToolbar(dialog,
                  {{"Apply Settings", "check", "Applies settings (but does not save into configuration XML)"},
                   {"Save Settings", "save", "Applies Settings and Saves them into Configuration XML"},
                   {"Help", "help", "Displays Help Article"},
                   {"Close", "Close", "Closes this form"}});
    // Both lookups return null for a missing control, which the loops below assert against before
    // any use.
    auto radio = [&](const char* n) { return dialog.findChild<QRadioButton*>(QString::fromLatin1(n)); };
    auto edit = [&](const char* n) { return dialog.findChild<QLineEdit*>(QString::fromLatin1(n)); };
    for (const char* n :
         {"optDaily", "optHourly", "optMinutely", "optCalcAll", "optCalcNone", "modeReal", "modeTest"})
        ASSERT_NE(radio(n), nullptr) << n;
    for (const char* n :
         {"dayTimeHour", "dayTimeMinutes", "HourTimeMinutes", "MinutelyMinutes", "txtTimeShift"})
        ASSERT_NE(edit(n), nullptr) << n;
    auto* date = dialog.findChild<QDateTimeEdit*>(QStringLiteral("dtStart"));
    ASSERT_NE(date, nullptr);
    // HOURLY YES with DAILY NO selects the hourly option.
    EXPECT_TRUE(radio("optHourly")->isChecked());
    EXPECT_EQ(edit("dayTimeHour")->text(), QStringLiteral("4"));
    EXPECT_EQ(edit("HourTimeMinutes")->text(), QStringLiteral("15"));
    EXPECT_EQ(edit("txtTimeShift")->text(), QStringLiteral("-30"));
    EXPECT_EQ(date->displayFormat(), QStringLiteral("MM/dd/yyyy HH:mm:ss"));
    EXPECT_EQ(date->text(), QStringLiteral("02/03/2026 04:05:06"));
    // SUBMIT_CALC_REQUEST NO selects optCalcNone, and REAL_OPERATION_MODE YES selects modeReal.
    EXPECT_TRUE(radio("optCalcNone")->isChecked());
    EXPECT_TRUE(radio("modeReal")->isChecked());
    EXPECT_EQ(radio("modeTest")->text(), QStringLiteral("Test (Vesk DRAQ is NEVER modified)"));

    // Close after editing changes nothing.
    edit("dayTimeHour")->setText(QStringLiteral("9"));
    dialog.toolbarClick(QStringLiteral("close"));
    EXPECT_EQ(key(AutomatedImportSettings::KeyDailyHour), QStringLiteral("4"));

    // An unreadable hour, a negative minutely value and changed options are applied together in
    // one go.
    edit("dayTimeHour")->setText(QStringLiteral("x"));
    edit("MinutelyMinutes")->setText(QStringLiteral("-5"));
    radio("optMinutely")->setChecked(true);
    radio("optCalcAll")->setChecked(true);
    radio("modeTest")->setChecked(true);
    date->setDateTime(QDateTime(QDate(2026, 5, 6), QTime(7, 8, 9)));
    // "CHECK" works although the key is "check", so this dialog matches keys regardless of case.
    dialog.toolbarClick(QStringLiteral("CHECK"));
    // Only the unreadable hour gets a box; -5 minutes produces no box of its own.
    ASSERT_EQ(boxes.boxes.size(), 1);
    EXPECT_EQ(boxes.boxes[0].title, QStringLiteral("Validation failed"));
    EXPECT_EQ(boxes.boxes[0].prompt,
              QStringLiteral(
                  "Invalid value provided for 'OPTIONS\\AUTOMATED_IMPORT\\SCHEDULE\\DAILY_HOUR'. Will use "
                  "previous value."));
    // The refused field is refilled from its stored value 4, while the rest of the edits are still
    // written below.
    EXPECT_EQ(edit("dayTimeHour")->text(), QStringLiteral("4")) << "the stored value is shown again";
    // The -5 typed for the minutely schedule is stored as 10.
    EXPECT_EQ(key(AutomatedImportSettings::KeyMinutelyMinute), QStringLiteral("10"));
    EXPECT_EQ(key(AutomatedImportSettings::KeyMinutely), QStringLiteral("YES"));
    // Choosing Minutely stores YES for it and NO for Hourly.
    EXPECT_EQ(key(AutomatedImportSettings::KeyHourly), QStringLiteral("NO"));
    EXPECT_EQ(key(AutomatedImportSettings::KeyCalcRequest), QStringLiteral("YES"));
    EXPECT_EQ(key(AutomatedImportSettings::KeyRealMode), QStringLiteral("NO"));
    // The date picked as May 6, 2026 07:08:09 is stored back in the month-day-year dash form.
    EXPECT_EQ(key(AutomatedImportSettings::KeyDefaultLastRun), QStringLiteral("05-06-2026 07:08:09"));

    boxes.boxes.clear();
    // Unlike the unreadable hour, this number makes Apply fail as a whole, with a single box and
    // no per-key message.
    edit("HourTimeMinutes")->setText(QStringLiteral("40000"));
    dialog.toolbarClick(QStringLiteral("check"));
    EXPECT_EQ(boxTexts(), QStringList{QStringLiteral("Unable to apply settings")});

    dialog.toolbarClick(QStringLiteral("help"));
    EXPECT_EQ(helpPages, QStringList{QStringLiteral("12044")});
}

// Save writes the dialog's values into the configuration file that AppConfig points at.
TEST_F(ServiceWindowsTest, AutomatedImportDialogSavesIntoTheFile) {
    TempDir home;
    // AppConfig is pointed at a file in a temporary folder, so the save cannot touch a real
    // configuration.
    AppConfig().setPath(home.file(QStringLiteral("k48213.xml")));
    setKey("OPTIONS\\PASSWORD_PROTECT_CONFIG", QStringLiteral("NO"));
    CommonConfigNTSvc dialog;
    dialog.findChild<QLineEdit*>(QStringLiteral("dayTimeMinutes"))->setText(QStringLiteral("45"));
    dialog.toolbarClick(QStringLiteral("save"));
    EXPECT_EQ(boxTexts(), QStringList{QStringLiteral("Saved successfully")});
    // A separate configuration object, given the same startup keys before reading, proves the
    // value reached the file and not only memory.
    QTXConfiguration reread;
    reread.setPath(home.file(QStringLiteral("k48213.xml")));
    DefineStartupKeys(reread);
    ASSERT_TRUE(reread.ReadConfig());
    EXPECT_EQ(reread.item(QString::fromLatin1(AutomatedImportSettings::KeyDailyMinute)),
              QStringLiteral("45"));
}

// A stored date that cannot be read makes loading report one box with button value 0; the dialog
// is still built.
TEST_F(ServiceWindowsTest, AutomatedImportDialogWithAnUnreadableDate) {
    setKey("OPTIONS\\AUTOMATED_IMPORT\\DEFAULT_LAST_RUN", QStringLiteral("soon"));
    CommonConfigNTSvc dialog;
    EXPECT_EQ(boxTexts(), QStringList{QStringLiteral("Failed to refresh UI from CONFIG")});
    EXPECT_EQ(boxes.boxes[0].buttons, 0);
}

} // namespace
