// The settings dialogs offscreen: each loads its controls (found by their names), is edited
// through them and applies, against a real SQLite target and source; and the main window's
// settings commands open them.
#include "CommonFiles/config/AppConfig.h"
#include "CommonFiles/config/ConfigurationKeys.h"
#include "CommonFiles/config/QTXConfiguration.h"
#include "CommonFiles/foundation/ActivityLog.h"
#include "CommonFiles/target/TargetConnection.h"
#include "CommonFiles/ui/settings/CommonConfigCollector.h"
#include "CommonFiles/ui/settings/CommonConfigVeskDRAQ.h"
#include "CommonFiles/ui/settings/CommonTestSource.h"
#include "CommonFiles/ui/main/ConnectProgressWindows.h"
#include "CommonFiles/ui/settings/CustomConfig.h"
#include "CommonFiles/ui/main/ProgramWindows.h"
#include "custom/CustomConfiguration.h"
#include "platform/help/HelpTopic.h"
#include "tests/support/AppFolderScope.h"
#include "tests/support/SourceSite.h"
#include "tests/support/TargetSite.h"
#include "tests/support/RecordingPresenter.h"
#include "tests/support/RunMode.h"
#include "tests/ui/UiTestApp.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolBar>

#include <gtest/gtest.h>

namespace {

// Registered as an activity sink while it lives, so the program's activity lines are collected in
// lines for the test to inspect.
class ListSink : public ActivitySink {
public:
    ListSink() { AddActivitySink(this); }
    ~ListSink() override { RemoveActivitySink(this); }
    int lineCount() const override { return int(lines.size()); }
    void appendLine(const QString& line) override { lines.append(line); }
    void clearLines() override { lines.clear(); }
    QStringList lines;
};

// One expected action: its text and its "key" property; these dialogs' tool tips are not checked.
struct Button {
    const char* caption;
    const char* key;
};

// The bar is looked up by name, because the target dialog has two toolbars; an ASSERT failing here
// ends only this helper.
void expectToolbar(QWidget& window, const char* name, const std::vector<Button>& expected) {
    auto* bar = window.findChild<QToolBar*>(QString::fromLatin1(name));
    ASSERT_NE(bar, nullptr) << name;
    const QList<QAction*> actions = bar->actions();
    ASSERT_EQ(actions.size(), static_cast<qsizetype>(expected.size()));
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(expected[i].caption);
        EXPECT_EQ(actions[i]->text(), QString::fromLatin1(expected[i].caption));
        EXPECT_EQ(actions[i]->property("key").toString(), QString::fromLatin1(expected[i].key));
        EXPECT_FALSE(actions[i]->icon().isNull()) << "every button shows a picture";
    }
}

// The Apply, Save, Help and Close bar shared by the three settings dialogs, with lowercase keys.
const std::vector<Button> kSettingsButtons = {
    {"Apply Settings", "check"}, {"Save Settings", "save"}, {"Help", "help"}, {"Close", "close"}};

// Returns the action on the named bar whose key equals key exactly, or nullptr when none does;
// tests trigger it directly instead of clicking.
QAction* toolbarAction(QWidget& window, const char* bar, const char* key) {
    for (QAction* a : window.findChild<QToolBar*>(QString::fromLatin1(bar))->actions())
        if (a->property("key").toString() == QLatin1String(key)) return a;
    return nullptr;
}

class SettingsWindowsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { UiTestApp(); }
    // Each test gets a new SQLite target and source, a configuration file path in its own
    // temporary folder, and the connect windows installed so connection attempts go through them.
    void SetUp() override {
        site.emplace(fixtures::Engine::SQLite);
        source.emplace(fixtures::Engine::SQLite);
        AppConfig().setPath(home.file(QStringLiteral("k48213.xml")));
        AppConfig().setItem(Keys::PasswordProtectConfig, QStringLiteral("NO"));
        InstallConnectWindow(&windows);
        SetHelpOpener([this](const QString& file) {
            helpPages << QFileInfo(file).completeBaseName();
            return true;
        });
    }
    // The connect window is uninstalled before the fixture's windows member is destroyed.
    void TearDown() override {
        InstallConnectWindow(nullptr);
        SetHelpOpener({});
    }
    QStringList boxTexts() const {
        QStringList out;
        for (const auto& b : boxes.boxes)
            out << b.prompt;
        return out;
    }
    // Reads the saved file into a fresh configuration with the startup keys and the custom tree
    // defined, so its items can be read back; EXPECT rather than ASSERT because the helper returns
    // a value.
    QTXConfiguration reread() const {
        QTXConfiguration file;
        file.setPath(home.file(QStringLiteral("k48213.xml")));
        DefineStartupKeys(file);
        CustomConfiguration::DefineTree(file);
        EXPECT_TRUE(file.ReadConfig());
        return file;
    }

    RunMode interactive{false};
    AppFolderScope home;
    std::optional<TargetSite> site;
    std::optional<SourceSite> source;
    ConnectProgressWindows windows;
    RecordingPresenter boxes;
    QStringList helpPages;
};

// The dialog loads the stored connection values, tests what is typed and not what is stored, and
// Apply and Save store nothing when the typed source cannot be reached.
TEST_F(SettingsWindowsTest, TargetConnectionDialogTestsTheTypedValuesAndAppliesThem) {
    AppConfig().setItem(Keys::TargetCommandTimeout, QStringLiteral("25"));
    CommonConfigVeskDRAQ dialog;
    EXPECT_TRUE(dialog.isModal());
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Connection To Vesk DRAQ"));
    expectToolbar(dialog, "myToolBar", kSettingsButtons);
    expectToolbar(dialog, "Toolbar1", {{"Test Connection", "connect"}});
    auto* type = dialog.findChild<QComboBox*>(QStringLiteral("dbType"));
    auto edit = [&](const char* n) { return dialog.findChild<QLineEdit*>(QString::fromLatin1(n)); };
    ASSERT_NE(type, nullptr);
    for (const char* n : {"provider", "datasource", "customization", "connection_timeout", "command_timeout"})
        ASSERT_NE(edit(n), nullptr) << n;
    EXPECT_EQ(type->itemText(0), QStringLiteral("Oracle"));
    EXPECT_EQ(type->itemText(1), QStringLiteral("Microsoft SQL Server"));
    // The second type, Microsoft SQL Server, is selected, with SQLNCLI as its provider.
    EXPECT_EQ(type->currentIndex(), 1);
    EXPECT_EQ(edit("provider")->text(), QStringLiteral("SQLNCLI"));
    EXPECT_EQ(edit("datasource")->text(), site->host().dataSource());
    EXPECT_EQ(edit("connection_timeout")->text(), QStringLiteral("15"));
    EXPECT_EQ(edit("command_timeout")->text(), QStringLiteral("25"));
    EXPECT_TRUE(boxTexts().isEmpty());

    // Choosing a type writes its provider over what was typed.
    QTest::keyClick(type, Qt::Key_Up);
    EXPECT_EQ(edit("provider")->text(), QStringLiteral("OraOLEDB.Oracle"));
    edit("provider")->setText(QStringLiteral("MSOLEDBSQL"));
    // Moving back to index 1 overwrites the typed MSOLEDBSQL with SQLNCLI.
    QTest::keyClick(type, Qt::Key_Down);
    EXPECT_EQ(type->currentIndex(), 1);
    EXPECT_EQ(edit("provider")->text(), QStringLiteral("SQLNCLI"));

    // The test button uses the typed data source; nothing is stored by it.
    ListSink list;
    const QString good = site->host().dataSource();
    // An unreachable source is stored so that a success can only come from the good source still
    // in the datasource field.
    AppConfig().setItem(Keys::TargetDataSource, QStringLiteral("postgresql://127.0.0.1:1"));
    toolbarAction(dialog, "Toolbar1", "connect")->trigger();
    EXPECT_EQ(boxTexts(), QStringList{QStringLiteral("Connection to Vesk DRAQ was successful.")});
    EXPECT_EQ(list.lines.value(0),
              QStringLiteral("Connecting to Vesk DRAQ server '") + good + QStringLiteral("' ..."))
        << "the connection window did the work";
    EXPECT_EQ(AppConfig().item(Keys::TargetDataSource), QStringLiteral("postgresql://127.0.0.1:1"));

    boxes.boxes.clear();
    // The customization is trimmed on Apply, the timeout of 150 is held at 99 and shown so, and
    // "abc" is refused; Apply then runs a connection test, whose success box follows the refusal
    // box.
    edit("customization")->setText(QStringLiteral("  Encrypt=no  "));
    edit("connection_timeout")->setText(QStringLiteral("150"));
    edit("command_timeout")->setText(QStringLiteral("abc"));
    toolbarAction(dialog, "myToolBar", "check")->trigger();
    EXPECT_EQ(boxTexts(),
              (QStringList{QStringLiteral(
                               "Invalid value provided for 'VESKDRAQ\\VESKDRAQ_CONNECTION_COMMAND_TIMEOUT'. "
                               "Will use previous value."),
                           QStringLiteral("Connection to Vesk DRAQ was successful.")}));
    EXPECT_EQ(edit("command_timeout")->text(), QStringLiteral("25")) << "the stored value is shown again";
    EXPECT_EQ(edit("connection_timeout")->text(), QStringLiteral("99"));
    EXPECT_EQ(AppConfig().item(Keys::TargetConnectionTimeout), QStringLiteral("99"));
    // Apply stored the typed data source, replacing the unreachable one set above.
    EXPECT_EQ(AppConfig().item(Keys::TargetDataSource), good);
    EXPECT_EQ(AppConfig().item(Keys::TargetCustomizations), QStringLiteral("Encrypt=no"));

    // A data source with no server behind it: nothing is applied.
    boxes.boxes.clear();
    // With an unreachable source, Save (matched as "SAVE" regardless of case) shows the connection
    // error and then the failure, and leaves the timeout at 99 instead of 2.
    edit("datasource")->setText(QStringLiteral("postgresql://127.0.0.1:1"));
    edit("connection_timeout")->setText(QStringLiteral("2"));
    dialog.toolbarClick(QStringLiteral("SAVE"));
    ASSERT_EQ(boxes.boxes.size(), 2);
    EXPECT_TRUE(boxes.boxes[0].prompt.startsWith(QStringLiteral("Connection Error :\n")));
    EXPECT_EQ(boxes.boxes[0].title, QStringLiteral("Connection test failed"));
    EXPECT_EQ(boxes.boxes[1].prompt, QStringLiteral("Unable to apply settings"));
    EXPECT_EQ(AppConfig().item(Keys::TargetConnectionTimeout), QStringLiteral("99"));
    // No file is written when the connection test fails.
    EXPECT_FALSE(QFileInfo::exists(home.file(QStringLiteral("k48213.xml"))));

    boxes.boxes.clear();
    edit("datasource")->setText(good);
    // Save first tests the connection, then writes the file, which now holds the timeout of 2.
    toolbarAction(dialog, "myToolBar", "save")->trigger();
    EXPECT_EQ(boxTexts(), (QStringList{QStringLiteral("Connection to Vesk DRAQ was successful."),
                                       QStringLiteral("Saved successfully")}));
    EXPECT_EQ(reread().item(Keys::TargetConnectionTimeout), QStringLiteral("2"));

    toolbarAction(dialog, "myToolBar", "help")->trigger();
    EXPECT_EQ(helpPages, QStringList{QStringLiteral("12037")});
    dialog.show();
    toolbarAction(dialog, "myToolBar", "close")->trigger();
    EXPECT_FALSE(dialog.isVisible());
}

// Two collectors in the target plus a placeholder with id 0 fill the list, and the stored
// interface id picks the current one.
TEST_F(SettingsWindowsTest, CollectorDialogListsTheCollectorsAndDesignatesTheChosenOne) {
    site->target().addCollector({.interfaceId = 101, .name = QStringLiteral("North site")});
    site->target().addCollector({.interfaceId = 7, .name = QStringLiteral("alpha")});
    AppConfig().setItem(Keys::InterfaceId, QStringLiteral("101"));
    CommonConfigCollector dialog;
    EXPECT_TRUE(dialog.isModal());
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Collector Configuration"));
    expectToolbar(dialog, "myToolBar", kSettingsButtons);
    auto* frame = dialog.findChild<QGroupBox*>();
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->title(), QStringLiteral("Which Vesk DRAQ G2 Interface Am I ?"));
    auto* list = dialog.findChild<QComboBox*>(QStringLiteral("dbCollector"));
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->count(), 3);
    EXPECT_EQ(list->itemText(0), QStringLiteral("{{{    Not yet assigned    }}}"));
    EXPECT_EQ(list->itemData(0).toInt(), 0);
    // alpha comes before North site even though it was added after it.
    EXPECT_EQ(list->itemText(1), QStringLiteral("alpha"));
    EXPECT_EQ(list->itemData(1).toInt(), 7);
    // The stored id 101 selects North site, the third entry.
    EXPECT_EQ(list->currentText(), QStringLiteral("North site"));
    EXPECT_TRUE(boxTexts().isEmpty());

    ListSink activity;
    // Up moves from North site to alpha, whose id 7 is what Save stores.
    QTest::keyClick(list, Qt::Key_Up);
    EXPECT_EQ(list->currentText(), QStringLiteral("alpha"));
    toolbarAction(dialog, "myToolBar", "save")->trigger();
    // Saving logs the newly designated collector to the activity sinks.
    EXPECT_EQ(activity.lines.contains(QStringLiteral("This Collector is now designated as : alpha")), true);
    EXPECT_EQ(boxTexts().last(), QStringLiteral("Saved successfully"));
    EXPECT_EQ(reread().item(Keys::InterfaceId), QStringLiteral("7"));

    toolbarAction(dialog, "myToolBar", "help")->trigger();
    EXPECT_EQ(helpPages, QStringList{QStringLiteral("12042")});
}

// The source dialog's Test uses the typed values and applies nothing; Save trims the site id but
// keeps the password exactly as typed.
TEST_F(SettingsWindowsTest, SourceDialogTestsTheTypedValuesAndAppliesThem) {
    AppConfig().setItem(SourceKeys::SiteId, QStringLiteral("nowhere"));
    CustomConfig dialog;
    EXPECT_TRUE(dialog.isModal());
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Source Configuration"));
    expectToolbar(dialog, "myToolBar", kSettingsButtons);
    auto edit = [&](const char* n) { return dialog.findChild<QLineEdit*>(QString::fromLatin1(n)); };
    for (const char* n : {"txtSiteID", "txtUsername", "txtPassword", "txtURL"})
        ASSERT_NE(edit(n), nullptr) << n;
    auto* frame = dialog.findChild<QGroupBox*>();
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->title(), QStringLiteral("Senvista Connection"));
    EXPECT_EQ(edit("txtSiteID")->text(), QStringLiteral("nowhere"));
    EXPECT_EQ(edit("txtUsername")->text(), QStringLiteral("username"));
    EXPECT_EQ(edit("txtURL")->text(), source->host().dataSource());
    auto* test = dialog.findChild<QPushButton*>(QStringLiteral("btnTestConnection"));
    ASSERT_NE(test, nullptr);
    EXPECT_EQ(test->text(), QStringLiteral("Test"));

    // The stored site nowhere does not exist in the source, so the test fails and says which site.
    QTest::mouseClick(test, Qt::LeftButton);
    EXPECT_EQ(boxTexts(),
              QStringList{QStringLiteral("Test Connection Failed. The site 'nowhere' does not exist.")});
    // The busy cursor is removed after the test, including when it fails.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr) << "the hourglass is gone";

    boxes.boxes.clear();
    // This site id, with its apostrophe, is found in the source.
    edit("txtSiteID")->setText(QStringLiteral("O'Hare"));
    QTest::mouseClick(test, Qt::LeftButton);
    EXPECT_EQ(boxTexts(), QStringList{QStringLiteral("Test Connection Successful")});
    EXPECT_EQ(AppConfig().item(SourceKeys::SiteId), QStringLiteral("nowhere")) << "a test applies nothing";

    boxes.boxes.clear();
    // The spaces around the site id are trimmed on save, while those in the password are kept.
    edit("txtSiteID")->setText(QStringLiteral(" O'Hare "));
    edit("txtPassword")->setText(QStringLiteral(" pass word "));
    toolbarAction(dialog, "myToolBar", "save")->trigger();
    EXPECT_EQ(boxTexts(), QStringList{QStringLiteral("Saved successfully")});
    const QTXConfiguration file = reread();
    EXPECT_EQ(file.item(SourceKeys::SiteId), QStringLiteral("O'Hare"));
    EXPECT_EQ(file.item(SourceKeys::SqlPassword), QStringLiteral(" pass word "));

    toolbarAction(dialog, "myToolBar", "help")->trigger();
    EXPECT_EQ(helpPages, QStringList{QStringLiteral("12096")});
    dialog.show();
    toolbarAction(dialog, "myToolBar", "close")->trigger();
    EXPECT_FALSE(dialog.isVisible());
}

// The read test starts with fixed defaults and reads from the source only the tag, range and dates
// typed into its controls.
TEST_F(SettingsWindowsTest, SourceReadTestReadsWhatIsTypedIntoItsControls) {
    CommonTestSource dialog;
    EXPECT_TRUE(dialog.isModal());
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Source Read Test"));
    auto edit = [&](const char* n) { return dialog.findChild<QLineEdit*>(QString::fromLatin1(n)); };
    for (const char* n :
         {"stag", "stat", "HighRange", "LowRange", "DeadBand", "FilterTag", "FilterOp", "FilterValue"})
        ASSERT_NE(edit(n), nullptr) << n;
    auto* start = dialog.findChild<QDateTimeEdit*>(QStringLiteral("dateS"));
    auto* end = dialog.findChild<QDateTimeEdit*>(QStringLiteral("dateE"));
    ASSERT_NE(start, nullptr);
    ASSERT_NE(end, nullptr);
    EXPECT_EQ(start->displayFormat(), QStringLiteral("MM/dd/yyyy HH:mm:ss"));
    EXPECT_EQ(start->text(), QStringLiteral("01/14/2002 00:00:00"));
    EXPECT_EQ(end->text(), QStringLiteral("01/15/2002 00:00:00"));
    EXPECT_EQ(edit("stag")->text(), QStringLiteral("BIO_FIT_6001_1"));
    EXPECT_EQ(edit("stat")->text(), QStringLiteral("AVERAGE"));
    auto button = [&](const char* n) { return dialog.findChild<QPushButton*>(QString::fromLatin1(n)); };
    EXPECT_EQ(button("Command1")->text(), QStringLiteral("Test Read Double"));
    EXPECT_EQ(button("Command2")->text(), QStringLiteral("Test Read String"));
    EXPECT_EQ(button("Command3")->text(), QStringLiteral("Close"));

    // The default inputs fail validation before anything is read.
    QTest::mouseClick(button("Command1"), Qt::LeftButton);
    EXPECT_EQ(boxTexts(), QStringList{QStringLiteral("Input Validation Failed. Try different input.")});

    boxes.boxes.clear();
    edit("stag")->clear();
    // Typed key by key, as a user would; the tag and high range give a double read shown as 15 in
    // a box titled Double Result.
    QTest::keyClicks(edit("stag"), QStringLiteral("KQ:1:101"));
    QTest::keyClicks(edit("HighRange"), QStringLiteral("25"));
    QTest::mouseClick(button("Command1"), Qt::LeftButton);
    ASSERT_EQ(boxes.boxes.size(), 1);
    EXPECT_EQ(boxes.boxes[0].prompt, QStringLiteral("15"));
    EXPECT_EQ(boxes.boxes[0].title, QStringLiteral("Double Result"));

    boxes.boxes.clear();
    // A dead band that is not a number is refused by name, and nothing is read.
    QTest::keyClicks(edit("DeadBand"), QStringLiteral("abc"));
    QTest::mouseClick(button("Command2"), Qt::LeftButton);
    EXPECT_EQ(boxTexts(), QStringList{QStringLiteral(
                              "Input Validation Failed. 'Dead Band' must be a number or left empty.")});

    boxes.boxes.clear();
    edit("DeadBand")->clear();
    // Reading over a day in 2003 returns the text [NULL].
    start->setDateTime(QDateTime(QDate(2003, 1, 1), QTime(0, 0)));
    end->setDateTime(QDateTime(QDate(2003, 1, 2), QTime(0, 0)));
    QTest::mouseClick(button("Command1"), Qt::LeftButton);
    EXPECT_EQ(boxTexts(), QStringList{QStringLiteral("[NULL]")});

    dialog.show();
    // The third button closes the dialog.
    QTest::mouseClick(button("Command3"), Qt::LeftButton);
    EXPECT_FALSE(dialog.isVisible());
}

// Each settings command of the main window maps to its dialog class, and opening it shows that
// dialog modally over the owner passed in.
TEST_F(SettingsWindowsTest, TheMainWindowsSettingsCommandsOpenTheirDialogs) {
    QWidget owner;
    const std::pair<const char*, const char*> commands[] = {{"mnuVeskSettings", "CommonConfigVeskDRAQ"},
                                                            {"mnuCollector", "CommonConfigCollector"},
                                                            {"mnuSourceSettings", "CustomConfig"},
                                                            {"mnuTestSource", "CommonTestSource"}};
    for (const auto& [command, windowClass] : commands) {
        SCOPED_TRACE(windowClass);
        const ProgramWindow* window = ProgramWindowFor(QString::fromLatin1(command));
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(window->windowClass, QString::fromLatin1(windowClass));
        // The dialog may let events run while it loads (the collector list connects first): the
        // closer waits until the dialog itself is the modal window.
        QString shown;
        // A local timer polls every 10 ms while open() blocks in the dialog's event loop.
        QTimer closer;
        closer.setInterval(10);
        // Acts only once the active modal window is the expected class, then records its class and
        // its parent's name, closes it and stops polling.
        QObject::connect(&closer, &QTimer::timeout, [&] {
            QWidget* modal = QApplication::activeModalWidget();
            if (!modal || QLatin1String(modal->metaObject()->className()) != QLatin1String(windowClass))
                return;
            shown = QString::fromLatin1(modal->metaObject()->className()) + " over " +
                    modal->parentWidget()->objectName();
            modal->close();
            closer.stop();
        });
        closer.start();
        owner.setObjectName(QStringLiteral("owner"));
        // open() runs the dialog modally and returns after the closer has closed it.
        EXPECT_TRUE(window->open({&owner, nullptr}));
        // The recorded parent name shows the dialog was opened over the owner widget.
        EXPECT_EQ(shown, QString::fromLatin1(windowClass) + " over owner");
    }
}

} // namespace
