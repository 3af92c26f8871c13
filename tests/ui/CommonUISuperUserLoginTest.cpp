/*
 * Tests the super-user login dialog against a SQLite target holding one super user. Empty or wrong
 * credentials produce "Access Denied" and keep the dialog open, while matching ones close it and
 * keep the user name as typed. The empty-field failure reaches the replaceable plainWarning
 * callback, and the wrong-password failure reaches the message boxes RecordingPresenter captures.
 * Cancel and the window's close button both mark the dialog cancelled.
 */
#include "CommonFiles/foundation/AppGlobals.h"
#include "CommonFiles/foundation/QTXmsgBoxHandler.h"
#include "CommonFiles/ui/import/CommonUISuperUserLogin.h"
#include "platform/ado/Connection.h"
#include "tests/support/TargetSite.h"
#include "tests/support/RecordingPresenter.h"
#include "tests/ui/UiTestApp.h"

#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

namespace {

TEST(CommonUISuperUserLoginTest, FailedChecksKeepTheDialogOpenAndThePassCloses) {
    UiTestApp();
    TargetSite site(fixtures::Engine::SQLite);
    site.configure();
    site.target().addUser(QStringLiteral("BOSS"), QStringLiteral("Secret"), QStringLiteral("Super"));
    ado::Connection con = site.openRoot();
    RecordingPresenter boxes;

    CommonUISuperUserLogin login;
    // The dialog checks credentials over this connection, so it is set before OK is pressed.
    login.Con = &con;
    QStringList plain;
    // Replaces the plain warning with a recorder, so the first failure is captured without a
    // window.
    login.plainWarning = [&plain](QWidget*, const QString& text) { plain << text; };
    EXPECT_EQ(login.windowTitle(), "Must Provide Vesk DRAQ Super User Credentials");
    auto* user = login.findChild<QLineEdit*>("txtUserName");
    auto* password = login.findChild<QLineEdit*>("txtPassword");
    ASSERT_TRUE(user && password);
    EXPECT_EQ(password->echoMode(), QLineEdit::Password);
    for (const char* name : {"btnOK", "btnCancel", "btnHelpMe"}) {
        auto* b = login.findChild<QPushButton*>(name);
        ASSERT_NE(b, nullptr) << name;
        EXPECT_FALSE(b->icon().isNull()) << name;
    }
    EXPECT_EQ(login.findChild<QPushButton*>("btnOK")->toolTip(),
              "Attempts logon to selected facility based on specified credentials");
    login.show();

    // Both fields are empty here.
    login.btnOK_Click();
    EXPECT_EQ(plain, QStringList{"Access Denied - Invalid Username or Password"});
    EXPECT_TRUE(login.isVisible());

    user->setText("boss");
    password->setText("wrong");
    login.btnOK_Click();
    // The wrong password is reported once, through the recorded message box, and the dialog stays
    // open.
    ASSERT_EQ(boxes.boxes.size(), 1);
    EXPECT_EQ(boxes.boxes[0].prompt, "Access Denied - Invalid Username or Password");
    EXPECT_TRUE(login.isVisible());

    password->setText("SECRET");
    // Clicking the real button runs the same check as calling btnOK_Click. The name and password
    // differ in case from the stored ones, yet they pass.
    login.findChild<QPushButton*>("btnOK")->click();
    EXPECT_FALSE(login.isVisible());
    EXPECT_FALSE(login.CancelPressed());
    // The user name comes back as typed, not as stored.
    EXPECT_EQ(login.userName(), "boss");
    con.Close();
}

TEST(CommonUISuperUserLoginTest, CancelAndCloseButton) {
    UiTestApp();
    // Round 0 presses Cancel; round 1 closes the window.
    for (int how = 0; how < 2; ++how) {
        CommonUISuperUserLogin login;
        login.show();
        if (how == 0)
            login.findChild<QPushButton*>("btnCancel")->click();
        else
            login.close();
        EXPECT_TRUE(login.CancelPressed()) << how;
        EXPECT_FALSE(login.isVisible());
    }
}

} // namespace
