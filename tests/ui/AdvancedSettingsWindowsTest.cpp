// The advanced options, the two configuration-password dialogs and the source cache dialog
// offscreen: their controls, what they read from and write to the configuration in memory, and
// the password dialogs driven through their own controls.
#include "CommonFiles/config/AppConfig.h"
#include "CommonFiles/config/ConfigurationKeys.h"
#include "CommonFiles/config/QTXConfiguration.h"
#include "CommonFiles/ui/main/ProgramWindows.h"
#include "CommonFiles/config/ConfigPasswordHash.h"
#include "CommonFiles/ui/settings/CommonAskForConfigPassword.h"
#include "CommonFiles/ui/settings/CommonChangeConfigPassword.h"
#include "CommonFiles/ui/settings/CommonConfigAdvanced.h"
#include "CommonFiles/ui/settings/CommonTypeConfigCache.h"
#include "CommonFiles/ui/shared/IconManager.h"
#include "platform/help/HelpTopic.h"
#include "tests/support/AppFolderScope.h"
#include "tests/support/TargetSite.h"
#include "tests/support/RecordingPresenter.h"
#include "tests/ui/ModalDriver.h"
#include "tests/ui/UiTestApp.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QToolBar>

#include <gtest/gtest.h>

#include <vector>

namespace {

// Expected caption, icon key and tooltip of one toolbar action; expectToolbar compares a list of
// these against the actions in order.
struct Button {
    const char* caption;
    const char* key;
    const char* tip;
};

// The toolbar buttons the dialogs are expected to show. The key is what IconManager::ToolbarKeyOf
// gives for the action, and it is the same string clickToolbar and toolbarClick look up.
const Button ApplyButton{"Apply Settings", "check",
                         "Applies settings (but does not save into configuration XML)"};
const Button SaveButton{"Save Settings", "save", "Applies Settings and Saves them into Configuration XML"};
const Button HelpButton{"Help", "help", "Displays Help Article"};
const Button CloseButton{"Close", "close", "Closes this form"};

// Finds the toolbar named "myToolBar" and checks that it holds exactly the expected actions, in
// the same order. A failed ASSERT here returns only from this helper, not from the calling test.
void expectToolbar(QWidget& window, const std::vector<Button>& expected) {
    auto* bar = window.findChild<QToolBar*>(QStringLiteral("myToolBar"));
    ASSERT_NE(bar, nullptr);
    const QList<QAction*> actions = bar->actions();
    // The count is checked before indexing, so a missing or extra button fails here once instead
    // of reading past the list.
    ASSERT_EQ(actions.size(), static_cast<qsizetype>(expected.size()));
    for (size_t i = 0; i < expected.size(); ++i) {
        // Tags every failure in this iteration with the button's caption, so a wrong tooltip names
        // its button.
        SCOPED_TRACE(expected[i].caption);
        EXPECT_EQ(actions[i]->text(), QString::fromLatin1(expected[i].caption));
        EXPECT_EQ(IconManager::ToolbarKeyOf(actions[i]), QString::fromLatin1(expected[i].key));
        EXPECT_EQ(actions[i]->toolTip(), QString::fromLatin1(expected[i].tip));
        EXPECT_FALSE(actions[i]->icon().isNull()) << "every button shows a picture";
    }
}

// Clicks the toolbar button with this key, as the operator does.
void clickToolbar(QWidget& window, const QString& key) {
    // Matches by icon key rather than caption, so a caption change does not break the click. Only
    // the first match is triggered.
    auto* bar = window.findChild<QToolBar*>(QStringLiteral("myToolBar"));
    ASSERT_NE(bar, nullptr);
    for (QAction* a : bar->actions())
        if (IconManager::ToolbarKeyOf(a) == key) {
            a->trigger();
            return;
        }
    // Reached only when no action has the key; the failure is non-fatal and the test goes on.
    ADD_FAILURE() << "no toolbar button " << key.toStdString();
}

// A missing child records a non-fatal failure with its name and returns null, so callers that
// dereference the result check it with ASSERT_NE first.
template <class T> T* child(QWidget& window, const char* name) {
    T* found = window.findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
}

// AppConfig() is the shared configuration the dialogs read at construction and write on apply;
// these helpers read and write one key of it.
QString stored(QLatin1String key) {
    return AppConfig().item(key);
}
void store(QLatin1String key, const QString& value) {
    AppConfig().setItem(key, value);
}

class AdvancedSettingsWindowsTest : public ::testing::Test {
protected:
    // Creates the application object once for the whole suite, before any widget is built.
    static void SetUpTestSuite() { UiTestApp(); }
    // Every test starts with protection off and the known clear password "70419" that the password
    // test types as the current password. The help opener is replaced by a recorder that keeps
    // only the file's base name and reports success.
    void SetUp() override {
        DefineStartupKeys(AppConfig());
        store(Keys::PasswordProtectConfig, QStringLiteral("NO"));
        store(Keys::PasswordProtectConfigPassword, QStringLiteral("70419"));
        SetHelpOpener([this](const QString& file) {
            helpPages << QFileInfo(file).completeBaseName();
            return true;
        });
    }
    // The opener lambda captures this fixture, so it is cleared before the fixture is destroyed
    // and no later code writes into a dead helpPages.
    void TearDown() override { SetHelpOpener({}); }
    // Prompts of the recorded message boxes, in the order they were raised.
    QStringList boxTexts() const {
        QStringList out;
        for (const auto& b : boxes.boxes)
            out << b.prompt;
        return out;
    }

    AppFolderScope appFolder;
    // Holds each message box the dialogs raise, with its prompt, title and buttons, in order;
    // tests clear it between phases.
    RecordingPresenter boxes;
    // Base names of the help files asked for, in order.
    QStringList helpPages;
};

TEST_F(AdvancedSettingsWindowsTest, AdvancedDialogLoadsEditsAndApplies) {
    // Everything is stored before the dialog is built, because the dialog reads the configuration
    // when it is constructed.
    store(Keys::InstanceServiceName, QStringLiteral("k48213"));
    store(Keys::RefreshStatusSeconds, QStringLiteral("soon")); // no number: shown as 5
    store(Keys::RefreshLogSeconds, QStringLiteral("2"));
    store(Keys::RefreshLogSize, QStringLiteral("4096.5")); // shown whole, halves to even
    store(Keys::KeepLogsFor, QStringLiteral("30"));
    store(Keys::LogVerbosity, QStringLiteral("3"));
    store(Keys::EncryptProtectConfig, QStringLiteral(" yes "));
    store(Keys::PasswordProtectInteractiveImport, QStringLiteral("NO"));
    store(Keys::SourceRecoveryAttempts, QStringLiteral("6"));
    store(Keys::SourceRecoverySeconds, QStringLiteral("10"));
    store(Keys::TargetRecoveryAttempts, QStringLiteral("6"));
    store(Keys::TargetRecoverySeconds, QStringLiteral("10"));
    store(Keys::Throttle, QStringLiteral("TRUE"));
    store(Keys::PollWait, QStringLiteral("500"));
    store(Keys::MsgBefore, QStringLiteral("TRUE"));
    store(Keys::MsgAfter, QStringLiteral("True")); // only "TRUE" selects Enabled

    CommonConfigAdvanced dialog;
    EXPECT_TRUE(dialog.isModal());
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Advanced Configuration"));
    expectToolbar(dialog, {ApplyButton, SaveButton, HelpButton, CloseButton});
    auto* tabs = child<QTabWidget>(dialog, "tabOptions");
    ASSERT_NE(tabs, nullptr);
    QStringList tabTitles;
    for (int i = 0; i < tabs->count(); ++i)
        tabTitles << tabs->tabText(i);
    EXPECT_EQ(tabTitles, (QStringList{"Monitoring", "Protection", "Recovery", "Source Caching",
                                      "Unit Conversion", "Additional Info", "Performance"}));
    // Loading the non-numeric "soon" showed the fallback 5 without a box; only applying reports
    // bad input.
    EXPECT_TRUE(boxes.boxes.isEmpty());

    auto edit = [&](const char* n) { return child<QLineEdit>(dialog, n); };
    auto box = [&](const char* n) { return child<QCheckBox>(dialog, n); };
    auto radio = [&](const char* n) { return child<QRadioButton>(dialog, n); };
    auto* level = child<QComboBox>(dialog, "o_log_level");
    ASSERT_NE(level, nullptr);
    // Every named field must exist before the value checks below dereference it.
    for (const char* n : {"o_ntservice_name", "o_display_status", "o_display_log", "o_display_bytes",
                          "o_log_keepdays", "o_source_reconnect_total", "o_source_reconnect_second",
                          "o_draq_reconnect_total", "o_draq_reconnect_second", "txtPollWait"})
        ASSERT_NE(edit(n), nullptr) << n;
    for (const char* n : {"o_protect_encrypt", "o_protect_change", "o_require_interactive"})
        ASSERT_NE(box(n), nullptr) << n;
    for (const char* n : {"optThrottleEnabled", "optThrottleDisabled", "optMsgBeforeEnabled",
                          "optMsgBeforeDisabled", "optMsgAfterEnabled", "optMsgAfterDisabled"})
        ASSERT_NE(radio(n), nullptr) << n;

    EXPECT_EQ(edit("o_ntservice_name")->text(), QStringLiteral("k48213"));
    EXPECT_EQ(edit("o_display_status")->text(), QStringLiteral("5"));
    EXPECT_EQ(edit("o_display_log")->text(), QStringLiteral("2"));
    // 4096.5 lies exactly halfway between 4096 and 4097, and the even neighbour 4096 is shown.
    EXPECT_EQ(edit("o_display_bytes")->text(), QStringLiteral("4096"));
    EXPECT_EQ(edit("o_log_keepdays")->text(), QStringLiteral("30"));
    QStringList levels;
    for (int i = 0; i < level->count(); ++i)
        levels << level->itemText(i);
    EXPECT_EQ(levels, (QStringList{"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"}));
    EXPECT_EQ(level->currentText(), QStringLiteral("3"));
    // " yes " checks the box, so the stored value is trimmed and compared without regard to case.
    EXPECT_TRUE(box("o_protect_encrypt")->isChecked());
    // Unchecked because SetUp stored "NO".
    EXPECT_FALSE(box("o_protect_change")->isChecked());
    EXPECT_FALSE(box("o_require_interactive")->isChecked());
    EXPECT_EQ(edit("o_source_reconnect_second")->text(), QStringLiteral("10"));
    EXPECT_TRUE(radio("optThrottleEnabled")->isChecked());
    EXPECT_EQ(edit("txtPollWait")->text(), QStringLiteral("500"));
    EXPECT_TRUE(radio("optMsgBeforeEnabled")->isChecked());
    // "True" leaves Enabled unchecked, while the same spelling "TRUE" turned on the throttle and
    // MsgBefore.
    EXPECT_TRUE(radio("optMsgAfterDisabled")->isChecked());

    // The cache dialog opens from here; the two others wait for their dialogs.
    auto* cache = child<QPushButton>(dialog, "LaunchCacheConfig");
    auto* units = child<QPushButton>(dialog, "LaunchUnitConfig");
    auto* ainfo = child<QPushButton>(dialog, "LaunchAInfoConfig");
    ASSERT_TRUE(cache && units && ainfo);
    EXPECT_EQ(cache->text(), QStringLiteral("Configure Caching"));
    EXPECT_EQ(units->text(), QStringLiteral("Configure Conversion"));
    EXPECT_EQ(ainfo->text(), QStringLiteral("Configure Additional Info"));
    // Only the cache button works out of the box. The unit and additional-info buttons stay
    // disabled until a launcher is set.
    EXPECT_TRUE(cache->isEnabled());
    EXPECT_FALSE(units->isEnabled());
    EXPECT_FALSE(ainfo->isEnabled());
    QStringList launched;
    // Each launcher records its name, plus "?" if the owner passed in is not this dialog, so the
    // expected list also checks the owner.
    dialog.setUnitConfigLauncher(
        [&](QWidget* owner) { launched << "units" + QString(owner == &dialog ? "" : "?"); });
    dialog.setAInfoConfigLauncher(
        [&](QWidget* owner) { launched << "ainfo" + QString(owner == &dialog ? "" : "?"); });
    EXPECT_TRUE(units->isEnabled());
    EXPECT_TRUE(ainfo->isEnabled());
    units->click();
    ainfo->click();
    EXPECT_EQ(launched, (QStringList{"units", "ainfo"}));
    // An empty launcher disables its button again.
    dialog.setUnitConfigLauncher({});
    EXPECT_FALSE(units->isEnabled());
    QString cacheTitle;
    // The handler is registered before the click that opens the cache dialog. It records the title
    // and closes the dialog through its own toolbar, so the click returns.
    WhenModal<CommonTypeConfigCache>([&](CommonTypeConfigCache& d) {
        cacheTitle = d.windowTitle();
        d.toolbarClick(QStringLiteral("close"));
    });
    cache->click();
    EXPECT_EQ(cacheTitle, QStringLiteral("Advanced Configuration : Source Input Cache"));

    // The throttle switch enables the wait and the message handling around it.
    radio("optThrottleDisabled")->click();
    // With the throttle off, the poll wait, its unit label and all four message radios are
    // disabled. findChild is dereferenced directly, because the names were asserted to exist
    // above.
    for (const char* n : {"txtPollWait", "optMsgBeforeEnabled", "optMsgBeforeDisabled", "optMsgAfterEnabled",
                          "optMsgAfterDisabled"})
        EXPECT_FALSE(dialog.findChild<QWidget*>(QString::fromLatin1(n))->isEnabled()) << n;
    EXPECT_FALSE(child<QLabel>(dialog, "lblPollWaitUnit")->isEnabled());
    // Turning the throttle back on re-enables them; a sample of the four radios is checked.
    radio("optThrottleEnabled")->click();
    for (const char* n : {"txtPollWait", "optMsgBeforeEnabled", "optMsgAfterDisabled", "lblPollWaitUnit"})
        EXPECT_TRUE(dialog.findChild<QWidget*>(QString::fromLatin1(n))->isEnabled()) << n;

    // Close after editing changes nothing.
    edit("o_log_keepdays")->setText(QStringLiteral("45"));
    // Close hides the dialog without applying, so the edited 45 is not stored. The dialog object
    // lives on, and the edits below reuse its fields.
    clickToolbar(dialog, QStringLiteral("close"));
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(stored(Keys::KeepLogsFor), QStringLiteral("30"));

    // The leading and trailing spaces are trimmed on apply: "k48213@north" is stored.
    edit("o_ntservice_name")->setText(QStringLiteral("  k48213@north  "));
    // 12.5 is halfway between 12 and 13 and is stored as the even 12, with no box.
    edit("o_display_status")->setText(QStringLiteral("12.5"));
    edit("o_display_log")->setText(QStringLiteral("often"));
    edit("o_display_bytes")->setText(QStringLiteral("100"));
    edit("o_log_keepdays")->setText(QStringLiteral("3"));
    level->setCurrentText(QStringLiteral("9"));
    box("o_protect_encrypt")->click();
    box("o_require_interactive")->click();
    edit("o_source_reconnect_total")->setText(QStringLiteral("-4"));
    edit("o_source_reconnect_second")->setText(QStringLiteral("0"));
    edit("o_draq_reconnect_total")->setText(QStringLiteral("5000000000"));
    edit("o_draq_reconnect_second")->setText(QStringLiteral("60"));
    edit("txtPollWait")->setText(QStringLiteral("12.6"));
    // The message radios are clicked while the throttle is still enabled, because a disabled
    // button ignores click(); the throttle is turned off last.
    radio("optMsgBeforeDisabled")->click();
    radio("optMsgAfterEnabled")->click();
    radio("optThrottleDisabled")->click();
    clickToolbar(dialog, QStringLiteral("check"));

    // Only two boxes are raised: the non-number "often" keeps the previous 2, and the fractional
    // poll wait 12.6 is rounded to 13. Both boxes come in field order.
    ASSERT_EQ(boxes.boxes.size(), 2);
    EXPECT_EQ(boxes.boxes[0].prompt,
              QStringLiteral(
                  "Invalid value provided for 'OPTIONS\\REFRESH_LOG_SECONDS'. Will use previous value."));
    EXPECT_EQ(boxes.boxes[1].prompt,
              QStringLiteral("Artificial Wait between Source Polling field can only accept "
                             "whole numbers. 12.6 will be rounded to nearest whole number"));
    for (const auto& b : boxes.boxes) {
        EXPECT_EQ(b.title, QStringLiteral("Validation failed"));
        EXPECT_EQ(b.buttons, 48);
    }
    // The other bad numbers are replaced without a box. Keep days 3 becomes 7, bytes 100 becomes
    // 1024, source attempts -4 becomes 0, source seconds 0 becomes 1, target attempts 5000000000
    // becomes 999, and target seconds 60 becomes 59. Protection stays "NO" because its box was
    // never touched.
    const std::vector<std::pair<QLatin1String, const char*>> expected{
        {Keys::InstanceServiceName, "k48213@north"},
        {Keys::RefreshStatusSeconds, "12"},
        {Keys::RefreshLogSeconds, "2"},
        {Keys::RefreshLogSize, "1024"},
        {Keys::KeepLogsFor, "7"},
        {Keys::LogVerbosity, "9"},
        {Keys::EncryptProtectConfig, "NO"},
        {Keys::PasswordProtectConfig, "NO"},
        {Keys::PasswordProtectInteractiveImport, "YES"},
        {Keys::SourceRecoveryAttempts, "0"},
        {Keys::SourceRecoverySeconds, "1"},
        {Keys::TargetRecoveryAttempts, "999"},
        {Keys::TargetRecoverySeconds, "59"},
        {Keys::Throttle, "FALSE"},
        {Keys::PollWait, "13"},
        {Keys::MsgBefore, "FALSE"},
        {Keys::MsgAfter, "TRUE"},
    };
    for (const auto& [k, v] : expected)
        EXPECT_EQ(stored(k), QString::fromLatin1(v)) << k.data();
    // The fields show what is stored now.
    EXPECT_EQ(edit("o_display_log")->text(), QStringLiteral("2"));
    EXPECT_EQ(edit("o_display_status")->text(), QStringLiteral("12"));
    EXPECT_EQ(edit("txtPollWait")->text(), QStringLiteral("13"));
    EXPECT_EQ(edit("o_ntservice_name")->text(), QStringLiteral("k48213@north"));
    // Stays disabled because the applied throttle is off.
    EXPECT_FALSE(edit("txtPollWait")->isEnabled());

    clickToolbar(dialog, QStringLiteral("help"));
    // Exactly one help page is asked for, by its base name.
    EXPECT_EQ(helpPages, QStringList{QStringLiteral("12045")});
}

TEST_F(AdvancedSettingsWindowsTest, AdvancedDialogSavesIntoTheFile) {
    TempDir home;
    // Points the shared configuration at a file in a temporary folder, so save writes there and
    // not to a real configuration.
    AppConfig().setPath(home.file(QStringLiteral("k48213.xml")));
    CommonConfigAdvanced dialog;
    child<QLineEdit>(dialog, "o_log_keepdays")->setText(QStringLiteral("90"));
    clickToolbar(dialog, QStringLiteral("save"));
    // The success message is the only box. The other fields still hold the values loaded in SetUp,
    // so none of them is rejected.
    EXPECT_EQ(boxTexts(), QStringList{QStringLiteral("Saved successfully")});
    // A separate configuration object reads the file back, so the check sees what reached disk
    // rather than what is in memory.
    QTXConfiguration reread;
    reread.setPath(home.file(QStringLiteral("k48213.xml")));
    // Defines the same startup keys SetUp defined for AppConfig before the file is read.
    DefineStartupKeys(reread);
    ASSERT_TRUE(reread.ReadConfig());
    EXPECT_EQ(reread.item(Keys::KeepLogsFor), QStringLiteral("90"));
}

// Turning the protection on and off through the real password dialogs: a refused entry keeps
// the dialog open with its message, Cancel leaves the switch as it was.
TEST_F(AdvancedSettingsWindowsTest, ProtectionSwitchAsksThroughThePasswordDialogs) {
    CommonConfigAdvanced dialog;
    auto* protect = child<QCheckBox>(dialog, "o_protect_change");
    ASSERT_NE(protect, nullptr);
    auto type = [](QWidget& d, const char* field, const QString& text) {
        d.findChild<QLineEdit*>(QString::fromLatin1(field))->setText(text);
    };
    auto press = [](QWidget& d, const char* button) {
        d.findChild<QPushButton*>(QString::fromLatin1(button))->click();
    };

    // Cancelled: the protection stays off. A box about a field above the switch came first.
    type(dialog, "o_log_keepdays", QStringLiteral("soon"));
    // Checking the box alone does nothing; the change is acted on only when the settings are
    // applied.
    protect->setChecked(true);
    // The sentinel stays if the password dialog never shows, so the comparison below also fails in
    // that case.
    QStringList boxesBeforePrompt{QStringLiteral("the prompt did not show")};
    // Takes a snapshot of the boxes at the moment the password dialog shows. This proves the
    // keep-days box came before it, and then the handler cancels.
    WhenModal<CommonChangeConfigPassword>([&](CommonChangeConfigPassword& d) {
        boxesBeforePrompt = boxTexts();
        press(d, "btnCancel");
    });
    clickToolbar(dialog, QStringLiteral("check"));
    EXPECT_EQ(boxesBeforePrompt,
              QStringList{QStringLiteral(
                  "Invalid value provided for 'OPTIONS\\KEEP_LOGS_FOR'. Will use previous value.")});
    // The same single box afterwards, so applying did not report the keep-days field twice.
    EXPECT_EQ(boxTexts(), boxesBeforePrompt) << "each box once";
    EXPECT_EQ(stored(Keys::PasswordProtectConfig), QStringLiteral("NO"));
    EXPECT_FALSE(protect->isChecked()) << "the box shows the switch as it is";
    // Cleared so that the refusals below are counted from zero.
    boxes.boxes.clear();

    // One refused try: what is typed into the three fields and the box text expected for it.
    struct Attempt {
        const char* current;
        const char* password;
        const char* confirmation;
        const char* refusal;
    };
    // Each try breaks one rule in turn: a wrong current password; the right one with a trailing
    // space, so the current password is not trimmed; a confirmation that differs; and a new
    // password of only 4 characters.
    const Attempt attempts[] = {
        {"70418", "abcde", "abcde", "Provided Current Password is invalid"},
        {"70419 ", "abcde", "abcde", "Provided Current Password is invalid"},
        {"70419", "abcde", "abcdf", "New passwords do not match."},
        {"70419", "abcd", "abcd", "Password must be at least 5 characters long."},
    };
    QStringList stillOpen;
    protect->setChecked(true);
    WhenModal<CommonChangeConfigPassword>([&](CommonChangeConfigPassword& d) {
        EXPECT_EQ(d.windowTitle(), QStringLiteral("Change Configuration Protection Password"));
        // Records the first password help page, checked at the end of the test.
        press(d, "btnHelpMe");
        for (const Attempt& a : attempts) {
            type(d, "pOld", QString::fromLatin1(a.current));
            type(d, "pNew1", QString::fromLatin1(a.password));
            type(d, "pnew2", QString::fromLatin1(a.confirmation));
            press(d, "btnOK");
            // A refused OK leaves the dialog open, and only then is the refusal recorded.
            if (d.isVisible()) stillOpen << QString::fromLatin1(a.refusal);
        }
        // Only this valid entry closes the dialog and lets the apply go on.
        type(d, "pOld", QStringLiteral("70419"));
        type(d, "pNew1", QStringLiteral("abcde"));
        type(d, "pnew2", QStringLiteral("abcde"));
        press(d, "btnOK");
    });
    clickToolbar(dialog, QStringLiteral("check"));
    QStringList refusals;
    for (const Attempt& a : attempts)
        refusals << QString::fromLatin1(a.refusal);
    EXPECT_EQ(stillOpen, refusals);
    // Each refusal was also shown as a box, in the same order and with the same title.
    EXPECT_EQ(boxTexts(), refusals);
    for (const auto& b : boxes.boxes) {
        EXPECT_EQ(b.title, QStringLiteral("Unable to change password"));
        EXPECT_EQ(b.buttons, 48);
    }
    // Protection is switched on only after the whole change succeeded.
    EXPECT_EQ(stored(Keys::PasswordProtectConfig), QStringLiteral("YES"));
    // Kept as its hash, which the dialogs below check against.
    EXPECT_TRUE(ConfigPasswordHash::IsHash(stored(Keys::PasswordProtectConfigPassword)));
    EXPECT_TRUE(
        ConfigPasswordHash::Matches(stored(Keys::PasswordProtectConfigPassword), QStringLiteral("abcde")));
    EXPECT_TRUE(protect->isChecked());

    // Turning it off asks for the current password; Cancel keeps the protection.
    boxes.boxes.clear();
    bool openAfterWrongPassword = false;
    protect->setChecked(false);
    WhenModal<CommonAskForConfigPassword>([&](CommonAskForConfigPassword& d) {
        EXPECT_EQ(d.windowTitle(), QStringLiteral("Configuration is password protected"));
        press(d, "btnHelpMe");
        // Upper case "ABCDE" is refused, so the check against the stored password is
        // case-sensitive.
        type(d, "pOld", QStringLiteral("ABCDE"));
        press(d, "btnOK");
        openAfterWrongPassword = d.isVisible();
        // Cancel after a refusal leaves the protection on, and the box goes back to checked.
        press(d, "btnCancel");
    });
    clickToolbar(dialog, QStringLiteral("check"));
    EXPECT_TRUE(openAfterWrongPassword);
    ASSERT_EQ(boxes.boxes.size(), 1);
    EXPECT_EQ(boxes.boxes[0].prompt, QStringLiteral("Provided Current Password is invalid"));
    EXPECT_EQ(boxes.boxes[0].title, QStringLiteral("Invalid Password"));
    EXPECT_EQ(stored(Keys::PasswordProtectConfig), QStringLiteral("YES"));
    EXPECT_TRUE(protect->isChecked());

    // Turning protection off with the right password keeps the stored hash, as the check below
    // shows.
    protect->setChecked(false);
    WhenModal<CommonAskForConfigPassword>([&](CommonAskForConfigPassword& d) {
        type(d, "pOld", QStringLiteral("abcde"));
        press(d, "btnOK");
    });
    clickToolbar(dialog, QStringLiteral("check"));
    EXPECT_EQ(stored(Keys::PasswordProtectConfig), QStringLiteral("NO"));
    EXPECT_TRUE(
        ConfigPasswordHash::Matches(stored(Keys::PasswordProtectConfigPassword), QStringLiteral("abcde")));
    EXPECT_FALSE(protect->isChecked());
    // One help page per password dialog, in the order they were pressed.
    EXPECT_EQ(helpPages, (QStringList{"12055", "12056"}));
}

// A configuration of an older program holds its password in clear: the dialog still takes it.
TEST_F(AdvancedSettingsWindowsTest, AClearPasswordOfAnOlderFileStillUnlocks) {
    // Protection is on, and the password is stored as plain text rather than as a hash.
    store(Keys::PasswordProtectConfig, QStringLiteral("YES"));
    store(Keys::PasswordProtectConfigPassword, QStringLiteral("older pass"));
    CommonConfigAdvanced dialog;
    auto* protect = child<QCheckBox>(dialog, "o_protect_change");
    ASSERT_NE(protect, nullptr);
    // The box loads checked from "YES".
    ASSERT_TRUE(protect->isChecked());
    QStringList tried;
    // The first entry has a trailing space and is refused, so the handler cancels the dialog that
    // stays open. The exact text then unlocks it.
    for (const char* given : {"older pass ", "older pass"}) {
        protect->setChecked(false);
        WhenModal<CommonAskForConfigPassword>([&](CommonAskForConfigPassword& d) {
            d.findChild<QLineEdit*>(QStringLiteral("pOld"))->setText(QString::fromLatin1(given));
            d.findChild<QPushButton*>(QStringLiteral("btnOK"))->click();
            if (d.isVisible()) d.findChild<QPushButton*>(QStringLiteral("btnCancel"))->click();
        });
        clickToolbar(dialog, QStringLiteral("check"));
        tried << stored(Keys::PasswordProtectConfig);
    }
    EXPECT_EQ(tried, (QStringList{"YES", "NO"}));
    // Only the refused try raised a box.
    EXPECT_EQ(boxTexts(), QStringList{QStringLiteral("Provided Current Password is invalid")});
}

TEST_F(AdvancedSettingsWindowsTest, CacheDialogLoadsEditsAppliesAndHides) {
    store(Keys::CacheEnabled, QStringLiteral("True")); // mixed case: loads cleared
    store(Keys::CacheLimitByDataPoints, QStringLiteral("TRUE"));
    // Lower case "true" loads unchecked just like "True"; only "TRUE" checks a box.
    store(Keys::CacheLimitByDays, QStringLiteral("true"));
    store(Keys::CacheLimitByBytes, QStringLiteral("FALSE"));
    store(Keys::CacheDataPointsSetpoint, QStringLiteral("60480"));
    store(Keys::CacheDaysSetpoint, QStringLiteral("14"));
    store(Keys::CacheBytesSetpoint, QStringLiteral("483840"));

    CommonTypeConfigCache dialog;
    EXPECT_TRUE(dialog.isModal());
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Advanced Configuration : Source Input Cache"));
    expectToolbar(dialog, {ApplyButton, HelpButton, CloseButton});
    auto edit = [&](const char* n) { return child<QLineEdit>(dialog, n); };
    auto box = [&](const char* n) { return child<QCheckBox>(dialog, n); };
    auto radio = [&](const char* n) { return child<QRadioButton>(dialog, n); };
    for (const char* n : {"setDatapoints", "setDays", "setBytes"})
        ASSERT_NE(edit(n), nullptr) << n;
    for (const char* n : {"chDatapoints", "chkDays", "chkBytes"})
        ASSERT_NE(box(n), nullptr) << n;
    ASSERT_TRUE(radio("enTrue") && radio("enFalse"));
    // "True" does not select enabled, so the false radio is the checked one.
    EXPECT_TRUE(radio("enFalse")->isChecked());
    EXPECT_TRUE(box("chDatapoints")->isChecked());
    EXPECT_FALSE(box("chkDays")->isChecked());
    EXPECT_FALSE(box("chkBytes")->isChecked());
    EXPECT_EQ(edit("setDatapoints")->text(), QStringLiteral("60480"));
    EXPECT_EQ(edit("setDays")->text(), QStringLiteral("14"));
    EXPECT_EQ(edit("setBytes")->text(), QStringLiteral("483840"));
    EXPECT_EQ(box("chDatapoints")->text(), QStringLiteral("Number of Datapoints cached is below"));

    // The dialog is shown so that applying can be seen to hide it.
    dialog.show();
    // 5000000 is replaced by 1296000 without a box. The non-number "lots" keeps the previous
    // 483840 and raises the one box, and 12.7 is rounded to 13 silently.
    edit("setDatapoints")->setText(QStringLiteral("5000000"));
    edit("setBytes")->setText(QStringLiteral("lots"));
    edit("setDays")->setText(QStringLiteral("12.7"));
    box("chkBytes")->click();
    clickToolbar(dialog, QStringLiteral("check"));
    EXPECT_FALSE(dialog.isVisible()) << "the apply hides the dialog";
    ASSERT_EQ(boxes.boxes.size(), 1);
    EXPECT_EQ(
        boxes.boxes[0].prompt,
        QStringLiteral(
            "Invalid value provided for 'SOURCE\\CACHE\\LIMIT_BY_BYTES_SETPOINT'. Will use previous value."));
    EXPECT_EQ(boxes.boxes[0].title, QStringLiteral("Validation failed"));
    EXPECT_EQ(boxes.boxes[0].buttons, 48);
    // Every switch is written from the controls. Days was loaded unchecked from "true" and is now
    // stored as "FALSE", and the bytes box that was clicked becomes "TRUE".
    EXPECT_EQ(stored(Keys::CacheEnabled), QStringLiteral("FALSE"));
    EXPECT_EQ(stored(Keys::CacheLimitByDataPoints), QStringLiteral("TRUE"));
    EXPECT_EQ(stored(Keys::CacheLimitByDays), QStringLiteral("FALSE"));
    EXPECT_EQ(stored(Keys::CacheLimitByBytes), QStringLiteral("TRUE"));
    EXPECT_EQ(stored(Keys::CacheDataPointsSetpoint), QStringLiteral("1296000"));
    EXPECT_EQ(stored(Keys::CacheBytesSetpoint), QStringLiteral("483840"));
    EXPECT_EQ(stored(Keys::CacheDaysSetpoint), QStringLiteral("13"));
    EXPECT_EQ(edit("setBytes")->text(), QStringLiteral("483840"));

    // A set point past 32 bits ends the apply; nothing out of range is stored.
    boxes.boxes.clear();
    // Shown again, since the previous apply hid it.
    dialog.show();
    radio("enTrue")->click();
    // 5000000000 is larger than a 32-bit integer can hold, unlike 5000000 above.
    edit("setDatapoints")->setText(QStringLiteral("5000000000"));
    clickToolbar(dialog, QStringLiteral("check"));
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(boxTexts(), QStringList{QStringLiteral("Unable to apply settings")});
    // The enabled switch was already stored when the set point failed. The data-point set point
    // keeps its previous 1296000.
    EXPECT_EQ(stored(Keys::CacheEnabled), QStringLiteral("TRUE"));
    EXPECT_EQ(stored(Keys::CacheDataPointsSetpoint), QStringLiteral("1296000"));

    // Help works from the hidden dialog and records its page.
    clickToolbar(dialog, QStringLiteral("help"));
    EXPECT_EQ(helpPages, QStringList{QStringLiteral("12132")});
}

TEST_F(AdvancedSettingsWindowsTest, TheMainWindowsDispatchOpensTheAdvancedDialog) {
    // Looks up the program window registered for this menu name.
    const ProgramWindow* window = ProgramWindowFor(QStringLiteral("mnuVeskOptions"));
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->windowClass, QStringLiteral("CommonConfigAdvanced"));
    QString title;
    bool unitsEnabled = false;
    // Reads the title and the unit button's state from the dialog the menu opened, then closes it,
    // so open returns.
    WhenModal<CommonConfigAdvanced>([&](CommonConfigAdvanced& d) {
        title = d.windowTitle();
        unitsEnabled = d.findChild<QPushButton*>(QStringLiteral("LaunchUnitConfig"))->isEnabled();
        d.toolbarClick(QStringLiteral("close"));
    });
    EXPECT_TRUE(window->open({}));
    EXPECT_EQ(title, QStringLiteral("Advanced Configuration"));
    EXPECT_TRUE(unitsEnabled) << "the window the menu opens has the unit dialog wired";
}

} // namespace
