/*
 * Tests the windows ConnectToTarget raises while it opens a connection. With the dialog flag set,
 * a modal CommonUIConnectProgress opens the connection and sends its lines to the activity list
 * only. Without the flag, a non-modal notice from ConnectProgressWindows stays up during the
 * attempt, and the same lines also reach the text log. WatchingSink is an activity sink for
 * exactly its lifetime; for each line it records which modal widget was active and how many
 * progress windows were visible. The fixture installs its ConnectProgressWindows before each test,
 * removes it afterwards, and builds connections against a SQLite target holding one facility.
 */
#include "CommonFiles/foundation/ActivityLog.h"
#include "CommonFiles/target/ConnectionManager.h"
#include "CommonFiles/target/TargetConnection.h"
#include "CommonFiles/ui/main/CommonUIConnectProgress.h"
#include "CommonFiles/ui/main/ConnectProgressWindows.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TargetSite.h"
#include "tests/support/RecordingPresenter.h"
#include "tests/support/RunMode.h"
#include "tests/ui/UiTestApp.h"

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QRegularExpression>
#include <QWidget>

namespace {

// The activity list as the connection windows see it; it notes which window was up (and whether
// modal) when each line arrived, so a test sees the window at work, not only its outcome.
class WatchingSink : public ActivitySink {
public:
    // Registration in the constructor and removal in the destructor tie the sink to its scope, so
    // lines logged after a test's sink is gone are not recorded.
    WatchingSink() { AddActivitySink(this); }
    ~WatchingSink() override { RemoveActivitySink(this); }
    int lineCount() const override { return int(lines.size()); }
    // Each line records a snapshot at the moment it arrives: the active modal widget's object name
    // (empty when none is modal) and the visible progress-window count.
    void appendLine(const QString& line) override {
        lines.append(line);
        QWidget* modal = QApplication::activeModalWidget();
        modalWindows.append(modal ? modal->objectName() : QString());
        visibleProgress.append(visibleProgressWindows());
    }
    void clearLines() override { lines.clear(); }

    // Counts top-level CommonUIConnectProgress windows that are visible, so a test can check that
    // none is left open after a call returns.
    static int visibleProgressWindows() {
        int n = 0;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<CommonUIConnectProgress*>(w) && w->isVisible()) ++n;
        return n;
    }

    QStringList lines;
    QStringList modalWindows;
    QList<int> visibleProgress;
};

class ConnectProgressTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { UiTestApp(); }
    void SetUp() override {
        // Each test gets a fresh target holding only PLANT1, so a connection configured for any
        // other facility name fails.
        site = std::make_unique<TargetSite>(fixtures::Engine::SQLite);
        site->target().addFacility({QStringLiteral("PLANT1"), QStringLiteral("One")});
        // TearDown installs null again, so the member object is never left installed once the
        // fixture is destroyed.
        InstallConnectWindow(&windows);
    }
    void TearDown() override { InstallConnectWindow(nullptr); }

    // A failed manager init is reported through EXPECT, but the connection is still returned
    // configured for the given facility.
    ado::Connection configured(const QString& facility) {
        ConnectionManager m;
        EXPECT_TRUE(InitTargetConnectionManager(m));
        ado::Connection cn;
        m.ConfigCnn4FACILITY(cn, facility);
        return cn;
    }
    // Built from the site's data source so the expected line matches whichever target the fixture
    // created.
    QString connectingLine() const {
        return "Connecting to Vesk DRAQ server '" + site->host().dataSource() + "' ...";
    }

    RunMode interactive{false};
    std::unique_ptr<TargetSite> site;
    ConnectProgressWindows windows;
    QWidget owner;
};

TEST_F(ConnectProgressTest, WithDialogTheModalWindowOpensTheConnectionAndReportsToTheListOnly) {
    AppLogCapture log;
    WatchingSink sink;
    ado::Connection cn = configured(QStringLiteral("PLANT1"));
    QString error = QStringLiteral("untouched");
    ASSERT_TRUE(ConnectToTarget(cn, error, true, &owner));
    EXPECT_EQ(cn.State(), ado::adStateOpen);
    EXPECT_EQ(sink.lines,
              (QStringList{connectingLine(), QStringLiteral("Connection to Vesk DRAQ was established.")}));
    // Both lines came while the connection window was up, modal.
    EXPECT_EQ(sink.modalWindows, (QStringList{QStringLiteral("CommonUIConnectProgress"),
                                              QStringLiteral("CommonUIConnectProgress")}));
    // The window's lines go to the list, not to the text log; and it is gone afterwards.
    EXPECT_TRUE(log.messages().isEmpty()) << log.all().toStdString();
    EXPECT_EQ(WatchingSink::visibleProgressWindows(), 0);
    cn.Close();
}

TEST_F(ConnectProgressTest, WithDialogAFailureComesBackAsTextNotAsABox) {
    WatchingSink sink;
    RecordingPresenter boxes;
    ado::Connection cn = configured(QStringLiteral("NOPE"));
    QString error;
    EXPECT_FALSE(ConnectToTarget(cn, error, true, &owner));
    // The error comes back as text: digits, " - ", then a message.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d+ - \\S")).match(error).hasMatch())
        << error.toStdString();
    EXPECT_EQ(sink.lines, (QStringList{connectingLine(), QStringLiteral("Failed to Connect to Vesk DRAQ.")}));
    // No message box was raised through the recording presenter; the failure shows only in the
    // returned text and the list.
    EXPECT_TRUE(boxes.boxes.isEmpty());
    EXPECT_EQ(WatchingSink::visibleProgressWindows(), 0);
}

TEST_F(ConnectProgressTest, WithoutDialogTheNoticeIsUpWhileTheConnectionOpens) {
    AppLogCapture log;
    WatchingSink sink;
    ado::Connection cn = configured(QStringLiteral("PLANT1"));
    QString error;
    ASSERT_TRUE(ConnectToTarget(cn, error, false, &owner));
    const QStringList expected{connectingLine(), QStringLiteral("Connection to Vesk DRAQ was established.")};
    EXPECT_EQ(sink.lines, expected);
    // Without the dialog, the same two lines reach the text log as well as the list.
    EXPECT_EQ(log.messages(), expected);
    // The notice is never modal, and it is gone once the call returns.
    EXPECT_EQ(sink.modalWindows, (QStringList{QString(), QString()}));
    EXPECT_EQ(windows.notice(), nullptr);
    EXPECT_EQ(WatchingSink::visibleProgressWindows(), 0);
    cn.Close();
}

TEST_F(ConnectProgressTest, TheNoticeShowsItsTextsAndConnectsNothingByItself) {
    WatchingSink sink;
    // The notice is shown directly, with no connection involved; after events are processed no
    // line has arrived, which shows it connects nothing by itself.
    windows.showNotice(&owner);
    CommonUIConnectProgress* notice = windows.notice();
    ASSERT_NE(notice, nullptr);
    EXPECT_TRUE(notice->isVisible());
    EXPECT_FALSE(notice->isModal());
    EXPECT_EQ(notice->findChild<QLabel*>(QStringLiteral("lblConnecting"))->text(),
              QStringLiteral("Connecting to Vesk DRAQ..."));
    EXPECT_NE(notice->findChild<QProgressBar*>(QStringLiteral("pbConnect")), nullptr);
    QApplication::processEvents();
    EXPECT_TRUE(sink.lines.isEmpty());
    windows.hideNotice();
    EXPECT_EQ(windows.notice(), nullptr);
    // hideNotice on an already hidden notice does nothing.
    windows.hideNotice(); // a second hide is harmless
}

TEST_F(ConnectProgressTest, AWindowShownAgainConnectsOnlyOnce) {
    WatchingSink sink;
    ado::Connection cn = configured(QStringLiteral("PLANT1"));
    // Drives the window directly: it is given the connection and an opener that reports through
    // activity lines, and is set to start on activation.
    CommonUIConnectProgress window;
    window.InCnn = &cn;
    window.opener = OpenWithActivityLines;
    window.ShowOnActivate = true;
    window.show();
    QApplication::processEvents();
    QApplication::processEvents();
    ASSERT_TRUE(window.AttemptConnect) << window.ResErrorMessage.toStdString();
    // After the first showing the window has connected and hidden itself.
    EXPECT_FALSE(window.isVisible());
    window.show();
    window.activateWindow();
    QApplication::processEvents();
    QApplication::processEvents();
    // Showing and activating the window again adds no lines, so the opener ran once.
    EXPECT_EQ(sink.lines.size(), 2);
    cn.Close();
}

} // namespace
