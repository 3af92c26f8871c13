#include "CommonFiles/ui/help/CommonHelpWindow.h"
#include "CommonFiles/ui/main/MessageBoxPresenter.h"
#include "platform/help/HelpTopic.h"
#include "tests/support/AppFolderScope.h"
#include "tests/support/TempDir.h"
#include "tests/support/TargetSite.h"
#include "tests/support/RecordingPresenter.h"
#include "tests/ui/RecordingDesktopOpener.h"
#include "tests/ui/UiTestApp.h"

#include <QAction>
#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>
#include <QToolBar>

#include <gtest/gtest.h>

namespace {

void writePage(const QString& path, const QByteArray& body) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(body);
}

// The application folder points at a temporary folder for one test.
class HelpFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        UiTestApp();
        qputenv("K48213_HOME", home.path().toUtf8());
        besideProgram = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("help"));
    }
    void TearDown() override {
        qunsetenv("K48213_HOME");
        for (const QString& f : createdBesideProgram)
            QFile::remove(f);
    }
    QString pageBesideProgram(const QString& name) {
        const QString path = QDir(besideProgram).filePath(name);
        createdBesideProgram << path;
        return path;
    }

    TempDir home;
    QString besideProgram;
    QStringList createdBesideProgram;
};

TEST_F(HelpFolderTest, ApplicationFolderFirstThenTheProgramsThenTheInstalledOne) {
    const QStringList folders = HelpFolders();
    ASSERT_GE(folders.size(), 2);
    EXPECT_EQ(folders.first(), home.file(QStringLiteral("help")));
    EXPECT_EQ(folders.last(), InstalledHelpFolder());
    EXPECT_TRUE(folders.contains(besideProgram));

    // A page only beside the program is found there; once the application folder has it too,
    // the application folder's wins.
    writePage(pageBesideProgram(QStringLiteral("T9001.html")), "<html><body>program</body></html>");
    EXPECT_EQ(HelpTopicFile(QStringLiteral("T9001")),
              QDir(besideProgram).filePath(QStringLiteral("T9001.html")));
    writePage(home.file(QStringLiteral("help/T9001.html")), "<html><body>home</body></html>");
    EXPECT_EQ(HelpTopicFile(QStringLiteral("T9001")), home.file(QStringLiteral("help/T9001.html")));
    // Nowhere: the application folder's place, which ShowHelpTopic finds empty.
    EXPECT_EQ(HelpTopicFile(QStringLiteral("T9002")), home.file(QStringLiteral("help/T9002.html")));
    EXPECT_FALSE(ShowHelpTopic(QStringLiteral("T9002")));
}

// Pages that are nowhere: the Help command says so, naming every folder it looked in, instead of
// doing nothing.
TEST_F(HelpFolderTest, AMissingPageIsReportedWithTheFoldersSearched) {
    RecordingPresenter boxes;
    SetHelpOpener([](const QString&) { return true; });
    EXPECT_FALSE(DisplayHelpTopic(QStringLiteral("T9003")));
    ASSERT_EQ(boxes.boxes.size(), 1);
    const QString text = boxes.boxes[0].prompt;
    EXPECT_TRUE(
        text.startsWith(QLatin1String("Unable to display help\r\n\r\nThe help page T9003.html is in none "
                                      "of the help folders searched:")))
        << text.toStdString();
    for (const QString& folder : HelpFolders())
        EXPECT_TRUE(text.contains(QStringLiteral("\r\n  ") + QDir::toNativeSeparators(folder)))
            << folder.toStdString();
    EXPECT_EQ(boxes.boxes[0].buttons, 48);
    // The Help menu's command goes the same way.
    boxes.boxes.clear();
    writePage(home.file(QStringLiteral("help/T9004.html")), "<html></html>");
    EXPECT_TRUE(DisplayHelpTopic(QStringLiteral("T9004")));
    EXPECT_TRUE(boxes.boxes.isEmpty());
    // A page that is there but cannot be shown says that instead.
    SetHelpOpener([](const QString&) { return false; });
    EXPECT_FALSE(DisplayHelpTopic(QStringLiteral("T9004")));
    ASSERT_EQ(boxes.boxes.size(), 1);
    EXPECT_TRUE(boxes.boxes[0].prompt.endsWith(QLatin1String("T9004.html could not be shown.")))
        << boxes.boxes[0].prompt.toStdString();
    SetHelpOpener({});
}

// The program's own help pages, shown in the help window.
class HelpWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        UiTestApp();
        InstallHelpWindow(&presenter);
    }
    void TearDown() override {
        SetHelpOpener({});
        if (CommonHelpWindow* w = ExistingHelpWindow()) w->hide();
    }
    static QString shownFile() {
        CommonHelpWindow* w = ExistingHelpWindow();
        return w ? QFileInfo(w->currentPage().toLocalFile()).fileName() : QString();
    }
    static QAction* action(const char* name) {
        return ExistingHelpWindow()->findChild<QAction*>(QString::fromLatin1(name));
    }

    AppFolderScope appFolder;
    MessageBoxPresenter presenter;
};

TEST_F(HelpWindowTest, ShowsTheTopicAndFollowsLinksBackAndForward) {
    RecordingDesktopOpener desktop;
    ASSERT_TRUE(ShowHelpTopic(QStringLiteral("12069")));
    CommonHelpWindow* window = ExistingHelpWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(shownFile(), QStringLiteral("12069.html"));
    EXPECT_TRUE(window->windowTitle().startsWith(QLatin1String("K48213 collector - ")))
        << window->windowTitle().toStdString();

    // Every toolbar button shows a picture.
    auto* bar = window->findChild<QToolBar*>(QStringLiteral("tbHelp"));
    ASSERT_NE(bar, nullptr);
    for (QAction* a : bar->actions())
        EXPECT_FALSE(a->icon().isNull()) << a->objectName().toStdString();

    auto* browser = window->findChild<QTextBrowser*>(QStringLiteral("txtHelp"));
    ASSERT_NE(browser, nullptr);
    EXPECT_FALSE(action("actBack")->isEnabled());
    // A relative link to another page opens it in the window.
    emit browser->anchorClicked(QUrl(QStringLiteral("12036.html")));
    EXPECT_EQ(shownFile(), QStringLiteral("12036.html"));
    EXPECT_TRUE(action("actBack")->isEnabled());
    action("actBack")->trigger();
    EXPECT_EQ(shownFile(), QStringLiteral("12069.html"));
    ASSERT_TRUE(action("actForward")->isEnabled());
    action("actForward")->trigger();
    EXPECT_EQ(shownFile(), QStringLiteral("12036.html"));

    // A link to a page that does not exist leaves the page as it is; a web address goes to the
    // desktop.
    emit browser->anchorClicked(QUrl(QStringLiteral("no-such-page.html")));
    EXPECT_EQ(shownFile(), QStringLiteral("12036.html"));
    emit browser->anchorClicked(QUrl(QStringLiteral("https://example.org/x")));
    EXPECT_EQ(shownFile(), QStringLiteral("12036.html"));
    EXPECT_EQ(desktop.opened, QList<QUrl>{QUrl(QStringLiteral("https://example.org/x"))});

    // A second topic reuses the one window.
    ASSERT_TRUE(ShowHelpTopic(QStringLiteral("12067")));
    EXPECT_EQ(ExistingHelpWindow(), window);
    EXPECT_EQ(shownFile(), QStringLiteral("12067.html"));
    action("actContents")->trigger();
    EXPECT_EQ(shownFile(), QStringLiteral("12036.html"));
}

TEST_F(HelpWindowTest, EveryTopicTheProgramOpensHasAPageWithATitle) {
    for (const char* topic :
         {"12036", "12069",  "8B4Q4N", "8P4G3F", "7G6Q5A",     "12067",     "12068",
          "12033", "6D2A1H", "12047",  "12049",  "12044",      "12058",     "12213",
          "12059", "12057",  "12037",  "12042",  "12045",      "12055",     "12056",
          "12132", "12598",  "12096",  "12230",  "RUNHISTORY", "WRITEPLAN", "EXPLAINVALUE"}) {
        ASSERT_TRUE(ShowHelpTopic(QString::fromLatin1(topic))) << topic;
        EXPECT_EQ(shownFile(), QString::fromLatin1(topic) + ".html");
        EXPECT_NE(ExistingHelpWindow()->windowTitle(), QStringLiteral("K48213 Help")) << topic;
    }
}

// Help asked for from a modal dialog: the window is held by the dialog, so that it takes input
// above it (a window beside an application-modal dialog is blocked until the dialog closes), and
// it stays open, free again, when the dialog closes. Escape puts it away.
TEST_F(HelpWindowTest, HelpFromAModalDialogIsUsableWhileTheDialogIsOpen) {
    QDialog outer;
    outer.setWindowTitle(QStringLiteral("outer"));
    bool checked = false;
    QTimer::singleShot(0, [&] {
        ASSERT_TRUE(ShowHelpTopic(QStringLiteral("12045")));
        CommonHelpWindow* help = ExistingHelpWindow();
        EXPECT_EQ(help->parentWidget(), &outer);
        EXPECT_TRUE(help->isWindow());
        EXPECT_TRUE(help->isVisible());
        // A prompt opened over the dialog takes the help window over, and hands it back.
        QDialog inner(&outer);
        QTimer::singleShot(0, [&] {
            ASSERT_TRUE(ShowHelpTopic(QStringLiteral("12056")));
            EXPECT_EQ(help->parentWidget(), &inner);
            inner.reject();
        });
        inner.exec();
        EXPECT_EQ(help->parentWidget(), &outer);
        EXPECT_TRUE(help->isVisible());
        checked = true;
        outer.reject();
    });
    outer.exec();
    ASSERT_TRUE(checked);
    CommonHelpWindow* help = ExistingHelpWindow();
    ASSERT_NE(help, nullptr) << "the help window outlives the dialog";
    EXPECT_EQ(help->parentWidget(), nullptr);
    EXPECT_TRUE(help->isVisible());
    EXPECT_EQ(shownFile(), QStringLiteral("12056.html"));
    help->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(help, 2000));
    QTest::keyClick(help, Qt::Key_Escape);
    EXPECT_FALSE(help->isVisible());
}

TEST_F(HelpWindowTest, HelpButtonOfABoxOpensItsTopicAndKeepsTheBoxOpen) {
    std::unique_ptr<QMessageBox> box =
        presenter.buildBox(QStringLiteral("Warning :"), 16432, QStringLiteral("Version Validation Failed"),
                           QStringLiteral("help.chm"), 12230);
    box->show();
    QAbstractButton* help = box->button(QMessageBox::Help);
    ASSERT_NE(help, nullptr);
    help->click();
    EXPECT_EQ(shownFile(), QStringLiteral("12230.html"));
    EXPECT_TRUE(box->isVisible());
    EXPECT_EQ(box->clickedButton(), nullptr);
}

} // namespace
