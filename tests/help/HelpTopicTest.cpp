/*
 * Checks that a help topic resolves to an HTML page in the help folder under the directory named
 * by K48213_HOME, and is handed to a replaceable opener. The fixture points that variable at a
 * temporary directory holding only help/1002.html. It installs an opener that records each path
 * and returns openerResult, and TearDown removes both so no hook outlives the test. A separate
 * test requires every name in HelpTopics::All to have its page in the source tree.
 */
#include "platform/help/HelpTopic.h"
#include "platform/help/HelpTopics.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/TempDir.h"

#include <QDir>
#include <QFile>
#include <QStringList>

#include <gtest/gtest.h>

namespace {

class HelpTopicTest : public ::testing::Test {
protected:
    void SetUp() override {
        qputenv("K48213_HOME", home.path().toUtf8());
        QDir(home.path()).mkpath(QStringLiteral("help"));
        QFile page(home.file(QStringLiteral("help/1002.html")));
        ASSERT_TRUE(page.open(QIODevice::WriteOnly));
        page.write("<html></html>");
        // The lambda captures this, so flipping openerResult later in a test changes what the next
        // open reports.
        SetHelpOpener([this](const QString& file) {
            opened << file;
            return openerResult;
        });
    }
    void TearDown() override {
        SetHelpOpener({});
        qunsetenv("K48213_HOME");
    }

    TempDir home;
    QStringList opened;
    bool openerResult = true;
};

TEST_F(HelpTopicTest, OpensThePageBesideTheProgram) {
    EXPECT_TRUE(ShowHelpTopic(QStringLiteral("1002")));
    EXPECT_EQ(opened, QStringList{home.file(QStringLiteral("help/1002.html"))});
    // A browser that cannot be started is a failure the dialog reports.
    openerResult = false;
    EXPECT_FALSE(ShowHelpTopic(QStringLiteral("1002")));
}

// secret.html exists one level above help, so a topic that climbs out must be refused by name
// rather than fail for lack of a file; the opener must never be called.
TEST_F(HelpTopicTest, MissingOrHostileTopicsOpenNothing) {
    QFile outside(home.file(QStringLiteral("secret.html")));
    ASSERT_TRUE(outside.open(QIODevice::WriteOnly));
    outside.close();
    for (const char* topic : {"9999", "../secret", "..", "help/../secret", "/etc/passwd", "  ", ""}) {
        SCOPED_TRACE(topic);
        EXPECT_FALSE(ShowHelpTopic(QString::fromUtf8(topic)));
    }
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_EQ(HelpTopicFile(QStringLiteral("../secret")), QString());
    // A well-formed name yields its path even though no CONN_TEST page was written here.
    EXPECT_EQ(HelpTopicFile(QStringLiteral("CONN_TEST")), home.file(QStringLiteral("help/CONN_TEST.html")));
}

// Every topic the program opens has its page among the help pages the program ships.
TEST(HelpTopicsTest, EveryTopicHasItsPage) {
    // K48213_SOURCE_DIR must point at the source tree; the ASSERT stops the test when its help
    // folder is absent.
    const QDir pages(qEnvironmentVariable("K48213_SOURCE_DIR") + QStringLiteral("/help"));
    ASSERT_TRUE(pages.exists()) << pages.path().toStdString();
    QStringList missing;
    for (const char* topic : HelpTopics::All)
        if (!pages.exists(QString::fromLatin1(topic) + QStringLiteral(".html")))
            missing << QString::fromLatin1(topic);
    EXPECT_EQ(missing, QStringList());
}

} // namespace
