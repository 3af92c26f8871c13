/*
 * Tests the main window CommonUI with RecordingServices in place of the import and log services.
 * Menus and toolbar are checked by object name, caption, key and icon. Each command is traced
 * through the calls the services record, the help pages the help opener receives and the message
 * boxes RecordingPresenter captures. Before each test the fixture points configuration at a file
 * in a scoped app folder and sets a non-zero interface id. It also swaps the end-program, about,
 * window and activity-window hooks for recorders. The last tests drive real dialogs through
 * StartInteractive, WhenModal and a polling timer.
 */
#include "CommonFiles/config/AppConfig.h"
#include "CommonFiles/config/ConfigurationKeys.h"
#include "CommonFiles/config/QTXConfiguration.h"
#include "CommonFiles/foundation/ActivityLog.h"
#include "CommonFiles/foundation/AppGlobals.h"
#include "CommonFiles/foundation/QTXLoggerTXT.h"
#include "CommonFiles/foundation/QTXmsgBoxHandler.h"
#include "CommonFiles/startup/ImportLauncher.h"
#include "CommonFiles/ui/settings/CommonAskForConfigPassword.h"
#include "CommonFiles/ui/settings/CommonConfigAdvanced.h"
#include "CommonFiles/import/WritePlan.h"
#include "CommonFiles/ui/main/CommonUI.h"
#include "CommonFiles/ui/main/CommonUIPresenter.h"
#include "CommonFiles/ui/main/DefinitionUploadWindow.h"
#include "CommonFiles/ui/main/ProgramWindows.h"
#include "CommonFiles/ui/shared/IconManager.h"
#include "CommonFiles/ui/main/MainWindowServices.h"
#include "platform/help/HelpTopic.h"
#include "tests/support/AppFolderScope.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TargetSite.h"
#include "tests/support/RecordingPresenter.h"
#include "tests/support/RunMode.h"
#include "tests/ui/ModalDriver.h"
#include "tests/ui/RecordingDesktopOpener.h"
#include "tests/ui/UiTestApp.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QTest>
#include <QRegularExpression>
#include <QToolBar>

#include <gtest/gtest.h>

#include <utility>

namespace {

// The import and the log as the window reaches them: imports are recorded, activity lines go
// through the program's own LogActivity into the attached list.
class RecordingServices : public MainWindowServices {
public:
    // A test import moves nextPlan into plan; the exchange leaves nextPlan null, so a second test
    // import keeps the earlier plan.
    void importAll(bool testMode) override {
        calls << (testMode ? "ImportAll(test)" : "ImportAll");
        if (testMode && nextPlan) plan = std::exchange(nextPlan, nullptr);
    }
    void importSelectedVariables(bool testMode) override {
        calls << (testMode ? "ImportSelectedVariables(test)" : "ImportSelectedVariables");
        if (testMode && nextPlan) plan = std::exchange(nextPlan, nullptr);
    }
    // Goes through the program's own LogActivity, so lines reach attached lists and the text log
    // alike.
    void logActivity(const QString& text, int level) override { LogActivity(text, level); }
    void attachActivityList(ActivitySink* list) override { AddActivitySink(list); }
    void detachActivityList(ActivitySink* list) override { RemoveActivitySink(list); }
    void loadAdditionalInfoMap() override { calls << "LoadMap"; }
    // Null until a test import takes a plan; the Write Plan command checks this.
    std::shared_ptr<const WritePlan> lastWritePlan() const override { return plan; }
    QStringList calls;
    std::shared_ptr<const WritePlan> plan;
    std::shared_ptr<const WritePlan> nextPlan; // what the next test import makes
};

class CommonUITest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { UiTestApp(); }
    void SetUp() override {
        site = std::make_unique<TargetSite>(fixtures::Engine::SQLite);
        AppConfig().setPath(home.file(QStringLiteral("k48213.xml")));
        // A non-zero id; the load test later sets "0" to get the collector warning.
        AppConfig().setItem(QStringLiteral("VESKDRAQ\\G2_SERVER_INTERFACE_ID"), QStringLiteral("7"));
        // Records each opened help file's base name, so help commands are checked by page without
        // opening anything.
        SetHelpOpener([this](const QString& file) {
            helpPages << QFileInfo(file).completeBaseName();
            return true;
        });
        window = std::make_unique<CommonUI>(services);
        window->setEndProgram([this] { ++ended; });
        window->setShowAbout([this] { ++aboutShown; });
        // The windows open modal; here the command only records which one it asked for.
        window->setShowWindow([this](const ProgramWindow& shown) {
            services.calls << "window " + shown.windowClass;
            return true;
        });
        window->setOpenActivityWindow([this] { services.calls << "activity window"; });
    }
    void TearDown() override {
        window.reset(); // the window removes its list from the activity subscribers
        SetHelpOpener({});
    }
    // Finds an action anywhere in the window by its object name.
    QAction* action(const QString& name) { return window->findChild<QAction*>(name); }
    QListWidget* list() { return window->findChild<QListWidget*>(QStringLiteral("lstActivityLog")); }
    QStringList listLines() {
        QStringList out;
        for (int i = 0; i < list()->count(); ++i)
            out << list()->item(i)->text();
        return out;
    }
    QStringList boxTexts() const {
        QStringList out;
        for (const auto& b : boxes.boxes)
            out << b.prompt;
        return out;
    }

    RunMode interactive{false};
    AppFolderScope home;
    std::unique_ptr<TargetSite> site;
    AppLogCapture log;
    RecordingPresenter boxes;
    RecordingDesktopOpener desktop;
    RecordingServices services;
    QStringList helpPages;
    int ended = 0;
    int aboutShown = 0;
    std::unique_ptr<CommonUI> window;
};

TEST_F(CommonUITest, CaptionNamesTheProductVersionAndMode) {
    EXPECT_EQ(
        CommonUIPresenter::Caption(),
        QStringLiteral(
            "K48213 Vesk DRAQ Direct Server-Side Interface to Senvista Database v1.1.0 - Interactive Mode"));
}

TEST_F(CommonUITest, MenuTreeHasEveryItemWithItsCaptionInItsPlace) {
    // A null caption means the text depends on SupportHost and is checked after the loop; an empty
    // caption marks a separator.
    struct Item {
        const char* name;
        const char* caption;
        const char* parent;
    };
    const QString host = CommonUIPresenter::SupportHost();
    const Item items[] = {
        {"mnuFileImportAll", "Import &All", "mnuFile"},
        {"mnuFileImportVariables", "Import For Selected &Variables", "mnuFile"},
        {"mnuSper12e", "", "mnuFile"},
        {"mnuExit", "E&xit", "mnuFile"},
        {"mnuVeskSettings", "&Connection to Vesk DRAQ", "mnuSettings"},
        {"mnuCollector", "Co&llector Configuration", "mnuSettings"},
        {"mnuSourceSettings", "&Source Configuration", "mnuSettings"},
        {"mnuNtConfig", "Automated &Import Configuration", "mnuSettings"},
        {"mnuVeskOptions", "&Advanced Configuration", "mnuSettings"},
        {"mnuPlace", "", "mnuSettings"},
        {"mnuSaveConfig", "Sa&ve All Configuration", "mnuSettings"},
        {"mnuNTActLog", "&Activity Log View", "mnuNTmain"},
        {"mnuNTstatus", "&Status And Control", "mnuNTmain"},
        {"mnuLastRun", "&Last Run Dates", "mnuNTmain"},
        {"mnuRunHistory", "&Run History", "mnuNTmain"},
        {"mnuTestSource", "&Source Read Test", "mnuTest"},
        {"mnuSep1", "", "mnuTest"},
        {"mnuTestVeskDRAQCnn", "Test Connection to Vesk DRAQ", "mnuTest"},
        {"mnuTestImportAll", "Test Import All", "mnuTest"},
        {"mnuTestSelectedVars", "Test Import For Selected &Variables", "mnuTest"},
        {"mnuTestWritePlan", "Write &Plan of the Last Test Import", "mnuTest"},
        {"mnuUploadDef", "Upload definition file to Vesk DRAQ", "mnuUtilities"},
        {"mnuSupReleaseNotes", nullptr, "mnuSupport"},
        {"mnuSupUpdates", nullptr, "mnuSupport"},
        {"mnuContent", "&Contents", "mnuHelp"},
        {"mnuStepbyStep", "Step-by-step Configuration Instructions", "mnuChapters"},
        {"mnuChapIntro", "Introduction", "mnuChapters"},
        {"mnuHelpHowTo", "How To's", "mnuChapters"},
        {"mnuHelpMain", "Main Menu", "mnuChapters"},
        {"mnuRNinterface", "Interface", "mnuHelpRN"},
        {"mnuRNType", "Type", "mnuHelpRN"},
        {"mnuRNplatform", "Platform", "mnuHelpRN"},
        {"mnuChapInterTopics", "Interface Specific Topics", "mnuChapters"},
        {"mnuHelpsp3", "", "mnuHelp"},
        {"mnuAbout", "&About", "mnuHelp"},
    };
    for (const Item& i : items) {
        SCOPED_TRACE(i.name);
        auto* parent = window->findChild<QMenu*>(QString::fromLatin1(i.parent));
        ASSERT_NE(parent, nullptr);
        QAction* a = nullptr;
        for (QAction* candidate : parent->actions())
            if (candidate->objectName() == QLatin1String(i.name)) a = candidate;
        ASSERT_NE(a, nullptr) << "not in " << i.parent;
        if (i.caption) {
            EXPECT_EQ(a->text(), QString::fromLatin1(i.caption));
        }
        // An action is a separator exactly when its caption is empty; a null caption stands in as
        // "x", so those items count as ordinary commands.
        EXPECT_EQ(a->isSeparator(), QString::fromLatin1(i.caption ? i.caption : "x").isEmpty());
    }
    EXPECT_EQ(action(QStringLiteral("mnuSupReleaseNotes"))->text(),
              "View Most Recent Release Notes on " + host);
    EXPECT_EQ(action(QStringLiteral("mnuSupUpdates"))->text(), "Check for New Updates on " + host);

    // The menus themselves, in the bar's order, and the submenus.
    QStringList bar;
    // Each menu-bar entry is written as object name = title, in bar order.
    for (QAction* a : window->menuBar()->actions())
        bar << a->menu()->objectName() + "=" + a->menu()->title();
    EXPECT_EQ(bar, (QStringList{"mnuFile=&File", "mnuSettings=&Configuration", "mnuNTmain=&Automated Import",
                                "mnuTest=&Test", "mnuUtilities=&Utilities", "mnuSupport=&Support",
                                "mnuHelp=&Help"}));
    EXPECT_EQ(window->findChild<QMenu*>(QStringLiteral("mnuChapters"))->title(), QStringLiteral("Cha&pters"));
    EXPECT_EQ(window->findChild<QMenu*>(QStringLiteral("mnuHelpRN"))->title(),
              QStringLiteral("Release Notes"));
}

TEST_F(CommonUITest, EveryMenuCommandDoesItsAction) {
    struct Command {
        const char* name;
        QStringList calls;
        QString helpPage;
        QString box;
    };
    // Each command lists the service calls, help page and message box it should produce; empty
    // means none.
    const Command commands[] = {
        {"mnuFileImportAll", {"ImportAll"}, {}, {}},
        {"mnuFileImportVariables", {"ImportSelectedVariables"}, {}, {}},
        {"mnuTestImportAll", {"ImportAll(test)"}, {}, {}},
        {"mnuTestSelectedVars", {"ImportSelectedVariables(test)"}, {}, {}},
        {"mnuTestSource", {"LoadMap", "window CommonTestSource"}, {}, {}},
        {"mnuContent", {}, "12036", {}},
        {"mnuStepbyStep", {}, "12069", {}},
        {"mnuChapIntro", {}, "8B4Q4N", {}},
        {"mnuHelpHowTo", {}, "8P4G3F", {}},
        {"mnuHelpMain", {}, "7G6Q5A", {}},
        {"mnuRNinterface", {}, "12067", {}},
        {"mnuRNType", {}, "12068", {}},
        {"mnuRNplatform", {}, "12033", {}},
        {"mnuChapInterTopics", {}, "6D2A1H", {}},
        {"mnuVeskSettings", {"window CommonConfigVeskDRAQ"}, {}, {}},
        {"mnuCollector", {"window CommonConfigCollector"}, {}, {}},
        {"mnuSourceSettings", {"window CustomConfig"}, {}, {}},
        {"mnuNtConfig", {"window CommonConfigNTSvc"}, {}, {}},
        {"mnuVeskOptions", {"window CommonConfigAdvanced"}, {}, {}},
        {"mnuNTstatus", {"window CommonNTControl"}, {}, {}},
        {"mnuLastRun", {"window CommonLastRunViewer"}, {}, {}},
        {"mnuRunHistory", {"window CommonRunHistory"}, {}, {}},
        {"mnuNTActLog", {"activity window"}, {}, {}},
        {"mnuUploadDef", {"window CommonDefUpload"}, {}, {}},
        {"mnuTestWritePlan",
         {},
         {},
         "No test import has run yet. Test Import All or Test Import For Selected Variables makes the write "
         "plan this window shows."},
    };
    for (const Command& c : commands) {
        SCOPED_TRACE(c.name);
        // The recorders are cleared per command, so each comparison sees only that command's
        // effects.
        services.calls.clear();
        helpPages.clear();
        boxes.boxes.clear();
        QAction* a = action(QString::fromLatin1(c.name));
        ASSERT_NE(a, nullptr);
        a->trigger();
        EXPECT_EQ(services.calls, c.calls);
        EXPECT_EQ(helpPages, c.helpPage.isEmpty() ? QStringList() : QStringList{c.helpPage});
        EXPECT_EQ(boxTexts(), c.box.isEmpty() ? QStringList() : QStringList{c.box});
    }
    EXPECT_EQ(aboutShown, 0);
    action(QStringLiteral("mnuAbout"))->trigger();
    EXPECT_EQ(aboutShown, 1);
    EXPECT_EQ(ended, 0);
    action(QStringLiteral("mnuExit"))->trigger();
    EXPECT_EQ(ended, 1);
    // Closing the window also runs the end-program hook, bringing the count from 1 to 2.
    window->close();
    EXPECT_EQ(ended, 2);
}

// A window this build cannot show is named by its caption in the message that says so.
TEST_F(CommonUITest, AWindowThatCannotBeShownIsNamedInTheMessage) {
    // Every window now fails to show. A plan is set so Write Plan gets past its no-test-import
    // message and reaches the show step.
    window->setShowWindow([](const ProgramWindow&) { return false; });
    services.plan = std::make_shared<WritePlan>();
    const std::pair<const char*, const char*> commands[] = {
        {"mnuVeskSettings", "Connection to Vesk DRAQ"},
        {"mnuCollector", "Collector Configuration"},
        {"mnuSourceSettings", "Source Configuration"},
        {"mnuNtConfig", "Automated Import Configuration"},
        {"mnuVeskOptions", "Advanced Configuration"},
        {"mnuNTstatus", "Status And Control"},
        {"mnuLastRun", "Last Run Dates"},
        {"mnuRunHistory", "Run History"},
        {"mnuTestSource", "Source Read Test"},
        {"mnuTestWritePlan", "Write Plan"},
        {"mnuUploadDef", "Upload definition file to Vesk DRAQ"},
    };
    for (const auto& [command, caption] : commands) {
        SCOPED_TRACE(command);
        boxes.boxes.clear();
        action(QString::fromLatin1(command))->trigger();
        EXPECT_EQ(boxTexts(),
                  QStringList{QStringLiteral("'") + QString::fromLatin1(caption) +
                              QStringLiteral("' is not available in this version of the program.")});
    }
}

// A test import that made a plan says so in the list, and the Test menu opens it; a run that made
// none (cancelled) says nothing.
TEST_F(CommonUITest, ATestImportsPlanIsOfferedAndOpened) {
    window->Form_Load();
    // One facility, one variable, one new slot and one null slot give the offer line's "2 slots: 1
    // new, … 1 null".
    auto plan = std::make_shared<WritePlan>();
    plan->BeginFacility(QStringLiteral("PLANT1"), QStringLiteral("Plant 1"), 0, 1, 0);
    plan->BeginVariable(1, 1, QStringLiteral("Flow"), QStringLiteral("H"), QStringLiteral("L/s"), 0, false);
    SlotOutcome written;
    written.kind = SlotOutcome::Kind::New;
    plan->AddSlot(written, 1.5, QStringLiteral("1.5"));
    plan->AddSlot(SlotOutcome::NullAt(1.0 / 24));

    services.nextPlan = plan;
    action(QStringLiteral("mnuTestImportAll"))->trigger();
    const QString offer = QStringLiteral("Write plan: 2 slots: 1 new, 0 changed, 0 unchanged, 0 lock date, "
                                         "0 approval, 1 null (Test > Write Plan).");
    EXPECT_TRUE(listLines().contains(offer)) << listLines().join('\n').toStdString();
    // A test import that made no plan (cancelled before its run) offers nothing more.
    action(QStringLiteral("mnuTestSelectedVars"))->trigger();
    EXPECT_EQ(listLines().count(offer), 1);
    services.calls.clear();
    // A plan now exists, so Write Plan opens CommonWritePlan with no message.
    action(QStringLiteral("mnuTestWritePlan"))->trigger();
    EXPECT_EQ(services.calls, QStringList{"window CommonWritePlan"});
    EXPECT_TRUE(boxes.boxes.isEmpty());
}

TEST_F(CommonUITest, ToolbarHasSevenButtonsWithPicturesAndExactKeys) {
    auto* bar = window->findChild<QToolBar*>(QStringLiteral("myToolBar"));
    ASSERT_NE(bar, nullptr);
    window->Form_Load();
    struct Button {
        const char* caption;
        const char* key;
        const char* tip;
    };
    const Button buttons[] = {
        {"Import All", "wizard", "Imports Data For a Specified Date Range"},
        {"Import For Vars", "selectvar", "Imports Data For a Set of Variables"},
        {"Activity Log View", "setup", nullptr},
        {nullptr, nullptr, nullptr},
        {"Help", "help", "Displays Interface Documentation and Help"},
        {"About ...", "vdraq", "Displays Information about this interface version"},
        {"Exit", "exit", "Exists Application"},
    };
    const QList<QAction*> actions = bar->actions();
    // Seven actions, with the separator fourth.
    ASSERT_EQ(actions.size(), 7);
    for (int i = 0; i < 7; ++i) {
        SCOPED_TRACE(i);
        const Button& b = buttons[i];
        if (!b.caption) {
            EXPECT_TRUE(actions[i]->isSeparator());
            continue;
        }
        EXPECT_EQ(actions[i]->text(), QString::fromLatin1(b.caption));
        // The toolbar button shows the same text as the action's caption.
        EXPECT_EQ(actions[i]->iconText(), QString::fromLatin1(b.caption)); // what the button shows
        EXPECT_EQ(IconManager::ToolbarKeyOf(actions[i]), QString::fromLatin1(b.key));
        if (b.tip) {
            EXPECT_EQ(actions[i]->toolTip(), QString::fromLatin1(b.tip));
        }
        EXPECT_FALSE(actions[i]->icon().isNull());
    }

    // Clicking the buttons: each does its command.
    services.calls.clear();
    actions[0]->trigger();
    actions[1]->trigger();
    EXPECT_EQ(services.calls, (QStringList{"ImportAll", "ImportSelectedVariables"}));
    actions[4]->trigger();
    EXPECT_EQ(helpPages, QStringList{"12036"});
    actions[5]->trigger();
    EXPECT_EQ(aboutShown, 1);
    actions[6]->trigger();
    EXPECT_EQ(ended, 1);

    // The key is compared exactly.
    services.calls.clear();
    // Keys differing in case, with a leading space, or empty trigger nothing: the match is exact.
    for (const char* key : {"Wizard", "WIZARD", "selectVar", " wizard", "Exit", "HELP", ""})
        window->presenter().toolbarClick(QString::fromLatin1(key));
    EXPECT_TRUE(services.calls.isEmpty());
    EXPECT_EQ(ended, 1);
    EXPECT_EQ(helpPages.size(), 1);
}

TEST_F(CommonUITest, LoadWritesWhereTheConfigurationCameFromAndGuidesWithoutCollector) {
    window->Form_Load();
    // The first list line and the first log message both name the configuration file.
    const QString loaded = "Configuration loaded from " + home.file(QStringLiteral("k48213.xml"));
    EXPECT_EQ(listLines(), QStringList{loaded});
    EXPECT_EQ(log.messages().value(0), loaded);
    EXPECT_FALSE(window->windowIcon().isNull());

    // With id 0 a second window, sharing the same services, adds two guidance lines after the
    // loaded line.
    AppConfig().setItem(QStringLiteral("VESKDRAQ\\G2_SERVER_INTERFACE_ID"), QStringLiteral("0"));
    CommonUI second(services);
    second.Form_Load();
    QStringList lines;
    auto* l = second.findChild<QListWidget*>(QStringLiteral("lstActivityLog"));
    for (int i = 0; i < l->count(); ++i)
        lines << l->item(i)->text();
    EXPECT_EQ(lines, (QStringList{
                         loaded,
                         "WARNING : No designation has been made for this collector instance. Use "
                         "'Configuration\\Collector Configuration' to set it.",
                         "Go to 'Help\\Chapters\\Step-by-step Configuration Instructions' for configuration "
                         "help"}));
    // The guidance lines go to the list only.
    EXPECT_FALSE(log.all().contains(QLatin1String("No designation")));
}

TEST_F(CommonUITest, ActivityListFollowsTheVerbosityAndEmptiesAfter20000Lines) {
    window->Form_Load();
    // At verbosity 0 a level-1 line is left out; mid(1) skips the loaded line.
    AppLog().setVerbosity(0);
    LogActivity(QStringLiteral("level 0"), 0);
    LogActivity(QStringLiteral("level 1"), 1);
    EXPECT_EQ(listLines().mid(1), QStringList{"level 0"});
    AppLog().setVerbosity(1);
    LogActivity(QStringLiteral("level 1 again"), 1);
    EXPECT_EQ(listLines().mid(1), (QStringList{"level 0", "level 1 again"}));
    // The new line is selected.
    EXPECT_EQ(list()->currentRow(), list()->count() - 1);

    // Clicking a line shows it in the status bar.
    QListWidgetItem* first = list()->item(1);
    list()->setCurrentItem(first);
    emit list()->itemClicked(first);
    EXPECT_EQ(window->statusPanel()->text(), QStringLiteral("level 0"));
    EXPECT_EQ(window->statusPanel()->toolTip(), QStringLiteral("Most Recent Activity"));

    // On screen, the list follows its new lines.
    window->resize(600, 300);
    window->show();
    // After 300 lines on screen, the last line is in view and the first has scrolled out.
    for (int i = 0; i < 300; ++i)
        LogActivity(QStringLiteral("line %1").arg(i), 0);
    QApplication::processEvents();
    QListWidgetItem* last = list()->item(list()->count() - 1);
    EXPECT_TRUE(list()->viewport()->rect().intersects(list()->visualItemRect(last)));
    EXPECT_FALSE(list()->viewport()->rect().intersects(list()->visualItemRect(list()->item(0))));
    window->hide();

    // File logging is switched off so the filler lines go only to the list.
    AppLog().setEnabled(false); // 20000 lines in the list, not in the file
    while (list()->count() < 20000)
        LogActivity(QStringLiteral("filler"), 0);
    EXPECT_EQ(list()->count(), 20000);
    // The line that would be the 20001st empties the list and is not added itself; the next line
    // starts it afresh.
    LogActivity(QStringLiteral("line 20001"), 0);
    EXPECT_EQ(list()->count(), 0);
    LogActivity(QStringLiteral("after"), 0);
    EXPECT_EQ(listLines(), QStringList{"after"});
}

TEST_F(CommonUITest, ConnectionTestReportsOnlyFailures) {
    window->Form_Load();
    // A successful test connection raises no message and adds its two lines after the loaded line.
    action(QStringLiteral("mnuTestVeskDRAQCnn"))->trigger();
    EXPECT_TRUE(boxes.boxes.isEmpty());
    const QString connecting = "Connecting to Vesk DRAQ server '" + site->host().dataSource() + "' ...";
    EXPECT_EQ(listLines().mid(1), (QStringList{connecting, "Connection to Vesk DRAQ was established."}));

    // An unreachable target: the error in a warning.
    AppConfig().setItem(QStringLiteral("VESKDRAQ\\VESKDRAQ_CONNECTION_DATASOURCE"),
                        home.file(QStringLiteral("no/such/folder")));
    // The data source now points at a folder that does not exist, so the connection fails.
    action(QStringLiteral("mnuTestVeskDRAQCnn"))->trigger();
    ASSERT_EQ(boxes.boxes.size(), 1);
    // The prompt is "Error :" and CRLF, then digits, " - " and the message.
    EXPECT_TRUE(boxes.boxes[0].prompt.startsWith(QLatin1String("Error :\r\n")))
        << boxes.boxes[0].prompt.toStdString();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^Error :\\r\\n\\d+ - \\S"))
                    .match(boxes.boxes[0].prompt)
                    .hasMatch());
    EXPECT_EQ(boxes.boxes[0].buttons, 48);
    EXPECT_EQ(boxes.boxes[0].title, QStringLiteral("Failed to connect to Vesk DRAQ"));
    EXPECT_EQ(listLines().last(), QStringLiteral("Failed to Connect to Vesk DRAQ."));

    // Settings the manager refuses.
    boxes.boxes.clear();
    // A blank provider makes the connection manager refuse to initialise, which gives its own
    // message.
    AppConfig().setItem(QStringLiteral("VESKDRAQ\\VESKDRAQ_CONNECTION_PROVIDER"), QStringLiteral("  "));
    action(QStringLiteral("mnuTestVeskDRAQCnn"))->trigger();
    ASSERT_EQ(boxes.boxes.size(), 1);
    EXPECT_EQ(boxes.boxes[0].prompt, QStringLiteral("Unable to init Vesk DRAQ Connection Manager"));
    EXPECT_EQ(boxes.boxes[0].buttons, 48);
}

TEST_F(CommonUITest, SaveAllConfigurationSavesOrSaysWhyNot) {
    const QString file = home.file(QStringLiteral("k48213.xml"));
    // Unprotected: the save writes the file and reports success; the file is then removed so the
    // protected case can check it is absent.
    AppConfig().setItem(QStringLiteral("OPTIONS\\PASSWORD_PROTECT_CONFIG"), QStringLiteral("NO"));
    action(QStringLiteral("mnuSaveConfig"))->trigger();
    ASSERT_EQ(boxes.boxes.size(), 1);
    EXPECT_EQ(boxes.boxes[0].prompt, QStringLiteral("Saved successfully"));
    EXPECT_EQ(boxes.boxes[0].buttons, 64);
    EXPECT_TRUE(QFileInfo(file).isFile());
    QFile::remove(file);

    // Protected: without the password nothing is written.
    boxes.boxes.clear();
    AppConfig().setItem(QStringLiteral("OPTIONS\\PASSWORD_PROTECT_CONFIG"), QStringLiteral("YES"));
    // The password prompt is replaced for this one save and reset right after.
    SetConfigPasswordPrompt([] { return true; });
    action(QStringLiteral("mnuSaveConfig"))->trigger();
    SetConfigPasswordPrompt({});
    ASSERT_EQ(boxes.boxes.size(), 1);
    EXPECT_EQ(boxes.boxes[0].prompt, QStringLiteral("Unable to save configuration"));
    EXPECT_EQ(boxes.boxes[0].buttons, 48);
    EXPECT_FALSE(QFileInfo(file).exists());
    // Protection is switched back off for later tests.
    AppConfig().setItem(QStringLiteral("OPTIONS\\PASSWORD_PROTECT_CONFIG"), QStringLiteral("NO"));
}

TEST_F(CommonUITest, SupportLinksAskFirstAndCancelOpensNothing) {
    const QString host = CommonUIPresenter::SupportHost();
    struct Link {
        const char* name;
        QString title;
        QString text;
        QString address;
    };
    const QString crlf = QStringLiteral("\r\n");
    const QString note = "Note : No information will be transmitted to or from VESK Company" + crlf + crlf;
    const Link links[] = {
        {"mnuSupReleaseNotes", QStringLiteral("Online Release Notes"),
         "After clicking OK, you will be redirected to online Vesk DRAQ Knowledgebase " + crlf + "(" + host +
             ") where the latest release notes article resides." + crlf + crlf + note,
         "http://" + host + "/instantkb/article.aspx?id=12067"},
        {"mnuSupUpdates", QStringLiteral("Check New Update Packages"),
         "After clicking OK, you will be redirected to the support area of " + host + crlf +
             "to check for new update packages for this interface" + crlf + crlf + note,
         "http://" + host + "/support_product_jump.aspx?id=48213"},
    };
    for (const Link& l : links) {
        SCOPED_TRACE(l.name);
        boxes.boxes.clear();
        desktop.opened.clear();
        // Cancel on the confirming message opens nothing.
        boxes.answer = QTXmsgBoxHandler::vbCancel;
        action(QString::fromLatin1(l.name))->trigger();
        ASSERT_EQ(boxes.boxes.size(), 1);
        EXPECT_EQ(boxes.boxes[0].prompt, l.text);
        EXPECT_EQ(boxes.boxes[0].buttons, 33);
        EXPECT_EQ(boxes.boxes[0].title, l.title);
        EXPECT_TRUE(desktop.opened.isEmpty());

        // OK opens the link's address through the desktop opener.
        boxes.answer = QTXmsgBoxHandler::vbOK;
        action(QString::fromLatin1(l.name))->trigger();
        EXPECT_EQ(desktop.opened, QList<QUrl>{QUrl(l.address)});

        // No browser could be started (a server without a desktop): the address to copy.
        boxes.boxes.clear();
        // The opener reports failure, which adds a second message giving the address to copy.
        desktop.result = false;
        action(QString::fromLatin1(l.name))->trigger();
        desktop.result = true;
        ASSERT_EQ(boxes.boxes.size(), 2);
        EXPECT_EQ(boxes.boxes[1].title, QStringLiteral("No web browser"));
        EXPECT_EQ(boxes.boxes[1].buttons, 48);
        EXPECT_EQ(boxes.boxes[1].prompt,
                  QStringLiteral("No web browser could be started on this computer. Open "
                                 "this address in a browser yourself:\r\n\r\n") +
                      l.address);
    }
}

} // namespace

namespace {

TEST_F(CommonUITest, InteractiveStartAsksThePasswordBeforeAProtectedSave) {
    // The fixture's window is destroyed first; the started window is then found among the visible
    // top-level widgets.
    window.reset();
    static ImportLauncher imports; // the started window keeps using it
    ASSERT_TRUE(StartInteractive(imports));
    CommonUI* started = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* ui = qobject_cast<CommonUI*>(w); ui && ui->isVisible()) started = ui;
    ASSERT_NE(started, nullptr);
    EXPECT_EQ(started->windowTitle(), CommonUIPresenter::Caption());
    // The end-program hook is replaced with one that does nothing.
    started->setEndProgram([] {});

    // The menu's advanced options open the real dialog.
    QString opened;
    // WhenModal runs the handler once the advanced dialog opens modally, and closes it by its
    // "close" key.
    WhenModal<CommonConfigAdvanced>([&](CommonConfigAdvanced& d) {
        opened = d.windowTitle();
        d.toolbarClick(QStringLiteral("close"));
    });
    started->findChild<QAction*>(QStringLiteral("mnuVeskOptions"))->trigger();
    EXPECT_EQ(opened, QStringLiteral("Advanced Configuration"));

    const QString file = home.file(QStringLiteral("k48213.xml"));
    // The password contains a quote character; the wrong one typed below differs only in its
    // quote.
    AppConfig().setItem(QStringLiteral("OPTIONS\\PASSWORD_PROTECT_CONFIG_PASSWORD"),
                        QStringLiteral("s3cr\"et"));
    AppConfig().setItem(QStringLiteral("OPTIONS\\PASSWORD_PROTECT_CONFIG"), QStringLiteral("YES"));
    AppConfig().setItem(QStringLiteral("OPTIONS\\INSTANCE_SERVICE_NAME"), QStringLiteral("k48213@north"));
    auto typeAndPress = [](CommonAskForConfigPassword& d, const QString& password, const char* button) {
        d.findChild<QLineEdit*>(QStringLiteral("pOld"))->setText(password);
        d.findChild<QPushButton*>(QString::fromLatin1(button))->click();
    };

    // A wrong password keeps the dialog open and writes nothing; Cancel then saves nothing.
    bool openAfterWrongPassword = false;
    bool fileAfterWrongPassword = true;
    // Inside the modal dialog: a wrong password leaves it open with no file written, then Cancel
    // ends the save.
    WhenModal<CommonAskForConfigPassword>([&](CommonAskForConfigPassword& d) {
        typeAndPress(d, QStringLiteral("s3cr'et"), "btnOK");
        openAfterWrongPassword = d.isVisible();
        fileAfterWrongPassword = QFileInfo::exists(file);
        typeAndPress(d, QStringLiteral("s3cr\"et"), "btnCancel");
    });
    started->findChild<QAction*>(QStringLiteral("mnuSaveConfig"))->trigger();
    EXPECT_TRUE(openAfterWrongPassword);
    EXPECT_FALSE(fileAfterWrongPassword);
    // The wrong password gives its own message, and the cancelled save then reports it could not
    // save.
    EXPECT_EQ(boxTexts(),
              (QStringList{"Provided Current Password is invalid", "Unable to save configuration"}));
    EXPECT_FALSE(QFileInfo::exists(file));

    // The right password saves.
    boxes.boxes.clear();
    WhenModal<CommonAskForConfigPassword>(
        [&](CommonAskForConfigPassword& d) { typeAndPress(d, QStringLiteral("s3cr\"et"), "btnOK"); });
    started->findChild<QAction*>(QStringLiteral("mnuSaveConfig"))->trigger();
    EXPECT_EQ(boxTexts(), QStringList{QStringLiteral("Saved successfully")});
    ASSERT_TRUE(QFileInfo::exists(file));
    // A fresh configuration object, given the startup keys before reading, rereads the saved file
    // to confirm both values were written.
    QTXConfiguration reread;
    reread.setPath(file);
    DefineStartupKeys(reread);
    ASSERT_TRUE(reread.ReadConfig());
    EXPECT_EQ(reread.item(QStringLiteral("OPTIONS\\INSTANCE_SERVICE_NAME")), QStringLiteral("k48213@north"));
    EXPECT_EQ(reread.item(QStringLiteral("OPTIONS\\PASSWORD_PROTECT_CONFIG")), QStringLiteral("YES"));

    // The prompt hook and protection are reset so later tests save without a password.
    SetConfigPasswordPrompt({});
    AppConfig().setItem(QStringLiteral("OPTIONS\\PASSWORD_PROTECT_CONFIG"), QStringLiteral("NO"));
    started->hide();
}

TEST_F(CommonUITest, UploadAsksForThePackageInTheProgramsOwnDialogAndCancelStoresNothing) {
    // The upload opens the target first; then the file dialog, which the operator cancels.
    QString title;
    QStringList filters;
    // The file dialog runs its own modal loop inside the upload call, so a 20 ms timer finds it,
    // records its title and filters, and rejects it.
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* dialog = qobject_cast<QFileDialog*>(w); dialog && dialog->isVisible()) {
                title = dialog->windowTitle();
                filters = dialog->nameFilters();
                dialog->reject();
            }
    });
    poll.start(20);
    // Cancelling the file dialog makes the upload return false.
    EXPECT_FALSE(UploadDefinitionFromWindow(window.get()));
    poll.stop();
    EXPECT_EQ(title, QStringLiteral("Please Locate your new Definition File."));
    EXPECT_EQ(filters, QStringList{QStringLiteral("G2_Server_LU Files (*.g2_Server_lu)")});
    EXPECT_EQ(boxTexts(), QStringList{QStringLiteral("Failed to upload")});
    EXPECT_TRUE(log.contains(QStringLiteral("Upload Failed."))) << log.all().toStdString();
    // No override cursor is left set after the failed upload.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    // The target's definition table still holds no rows.
    EXPECT_EQ(
        site->target().query(QStringLiteral("QTXROOT"), "SELECT COUNT(*) FROM g2_server_lu")[0][0].toInt32(),
        0);
}

} // namespace
