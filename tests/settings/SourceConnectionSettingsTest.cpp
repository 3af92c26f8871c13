// The source settings: load and apply, and the connection test with the values as typed against
// real sources (SQLite, PostgreSQL) and an address where no server listens.
#include "CommonFiles/settings/SourceConnectionSettings.h"

#include "custom/CustomSource.h"
#include "platform/ado/ConnectionString.h"
#include "tests/settings/SettingsTestSupport.h"
#include "tests/support/SourceSite.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TargetSite.h"
#include "tests/support/RecordingPresenter.h"
#include "tests/support/RunMode.h"

#include <gtest/gtest.h>

namespace {

using S = SourceConnectionSettings;

// Passwords that must reach the connection exactly as typed.
struct PasswordCase {
    const char* name;
    QString password;
};
std::vector<PasswordCase> hostilePasswords() {
    return {
        {"plain", QStringLiteral("tilvorna")},
        {"double quote and separator", QStringLiteral("x\";Data Source=elsewhere")},
        {"single quotes", QStringLiteral("'it''s'")},
        {"both quotes", QStringLiteral("a'b\"c")},
        {"blanks around and inside", QStringLiteral("  two words  ")},
        {"non-ASCII letters", QStringLiteral("Müller-Größe-Ωμέγα-日本")},
        {"braces", QStringLiteral("{x}y")},
        {"1000 characters", QString(1000, QLatin1Char('p')) + QStringLiteral(";'\"")},
    };
}

TEST(SourceConnectionSettings, ThePasswordReachesTheConnectionStringIntactAndIsMaskedWhenShown) {
    for (const PasswordCase& c : hostilePasswords()) {
        SCOPED_TRACE(c.name);
        const QString text = CustomSource::SourceConnStringFor(QStringLiteral("srv,1433"),
                                                               QStringLiteral("reader"), c.password, false);
        const auto parsed = ado::ConnectionString::parse(text);
        EXPECT_EQ(parsed.password(), c.password);
        EXPECT_EQ(parsed.userId(), QStringLiteral("reader"));
        EXPECT_EQ(parsed.dataSource(), QStringLiteral("srv,1433"));
        EXPECT_EQ(parsed.catalog(), QStringLiteral("VIRev"));
        EXPECT_FALSE(
            CustomSource::SourceConnStringFor(QStringLiteral("srv"), QStringLiteral("u"), c.password, true)
                .contains(c.password));
    }
}

class SourceConnectionTest : public ::testing::TestWithParam<fixtures::Engine> {
protected:
    void SetUp() override {
        site.emplace(GetParam());
        ASSERT_TRUE(settings.Load(AppConfig()));
        log.clear();
    }
    ShowSettingsMessage collect() {
        return [this](const SettingsMessage& m) { messages.append(m); };
    }
    static SettingsMessage successBox() { return {QStringLiteral("Test Connection Successful"), 0, {}}; }

    RunMode interactive{false};
    AppLogCapture log;
    RecordingPresenter boxes;
    std::optional<SourceSite> site;
    S settings;
    QList<SettingsMessage> messages;
};

TEST_P(SourceConnectionTest, TheTypedValuesAreTestedBeforeTheyAreApplied) {
    AppConfig().setItem(SourceKeys::SqlUrl, QStringLiteral("postgresql://127.0.0.1:1"));
    AppConfig().setItem(SourceKeys::SiteId, QStringLiteral("nowhere"));
    settings.url = site->host().dataSource();
    settings.siteId = QStringLiteral("NW01");
    EXPECT_TRUE(settings.TestConnection(collect()));
    EXPECT_EQ(messages, QList<SettingsMessage>{successBox()});
    EXPECT_EQ(log.lines().size(), 1);
    EXPECT_EQ(log.lines()[0].level, 0);
    EXPECT_EQ(log.lines()[0].text, QStringLiteral("Test Connection Successful"));
    EXPECT_EQ(AppConfig().item(SourceKeys::SqlUrl), QStringLiteral("postgresql://127.0.0.1:1"))
        << "nothing stored";
    EXPECT_TRUE(boxes.boxes.isEmpty());
}

TEST_P(SourceConnectionTest, ASiteIdIsLookedUpBoundSoAQuoteIsOnlyPartOfTheName) {
    const struct {
        const char* siteId;
        bool exists;
    } cases[] = {{"O'Hare", true}, {"NW01", true},          {"nw01 ", false},
                 {"", false},      {"x' OR '1'='1", false}, {"NW01'; DROP TABLE SYSTEMS; --", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.siteId);
        messages.clear();
        log.clear();
        settings.siteId = QString::fromUtf8(c.siteId);
        EXPECT_EQ(settings.TestConnection(collect()), c.exists);
        if (c.exists) {
            EXPECT_EQ(messages, QList<SettingsMessage>{successBox()});
            continue;
        }
        EXPECT_EQ(messages,
                  (QList<SettingsMessage>{{QStringLiteral("Test Connection Failed. The site '") +
                                               settings.siteId + QStringLiteral("' does not exist."),
                                           48,
                                           {}}}));
        EXPECT_EQ(log.messages(), QStringList{QStringLiteral("Test Connection Failed. ") + settings.siteId +
                                              QStringLiteral(" does not exist.")});
    }
    // The statement left the table in place.
    settings.siteId = QStringLiteral("NW01");
    EXPECT_TRUE(settings.TestConnection(collect()));
}

TEST_P(SourceConnectionTest, OddPasswordsConnectAsTyped) {
    for (const PasswordCase& c : hostilePasswords()) {
        SCOPED_TRACE(c.name);
        messages.clear();
        settings.password = c.password;
        EXPECT_TRUE(settings.TestConnection(collect()));
        EXPECT_EQ(messages, QList<SettingsMessage>{successBox()});
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, SourceConnectionTest, kEngines, engineName);

TEST(SourceConnectionFailure, NoServerFailsWithTheMessageAndLogsTheErrorWithoutThePassword) {
    RunMode interactive(false);
    AppLogCapture log;
    SourceSite site(fixtures::Engine::SQLite);
    const struct {
        const char* name;
        QString url;
    } cases[] = {
        {"no server", QStringLiteral("postgresql://127.0.0.1:1")},
        {"no server, password in the address",
         QStringLiteral("postgresql://username:Geheim-Ü'1@127.0.0.1:1")},
        {"no such folder", QStringLiteral("sqlite:/nonexistent/k48213")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        S settings;
        ASSERT_TRUE(settings.Load(AppConfig()));
        settings.url = c.url;
        settings.password = QStringLiteral("Geheim-Ü'1");
        QList<SettingsMessage> messages;
        EXPECT_FALSE(settings.TestConnection([&](const SettingsMessage& m) { messages.append(m); }));
        EXPECT_EQ(messages, (QList<SettingsMessage>{{QStringLiteral("Test Connection Failed"), 48, {}}}));
        ASSERT_EQ(log.lines().size(), 1);
        EXPECT_EQ(log.lines()[0].level, 0);
        EXPECT_TRUE(log.lines()[0].text.startsWith(QStringLiteral("ERROR ("))) << log.all().toStdString();
        EXPECT_FALSE(log.all().contains(QStringLiteral("Geheim"))) << log.all().toStdString();
    }
}

TEST(SourceConnectionSettings, LoadShowsTheStoredTextsAndApplyStoresThemTrimmedButThePassword) {
    SourceSite site(fixtures::Engine::SQLite);
    S settings;
    ASSERT_TRUE(settings.Load(AppConfig()));
    EXPECT_EQ(settings.siteId, QStringLiteral("NW01"));
    EXPECT_EQ(settings.userName, QStringLiteral("username"));
    EXPECT_EQ(settings.password, QStringLiteral("tilvorna"));
    EXPECT_EQ(settings.url, site.host().dataSource());
    settings.siteId = QStringLiteral(" O'Hare ");
    settings.userName = QStringLiteral("\treader ");
    settings.password = QStringLiteral("  secret with blanks  ");
    settings.url = QStringLiteral(" srv,1433 ");
    ASSERT_TRUE(settings.Apply(AppConfig()));
    EXPECT_EQ(AppConfig().item(SourceKeys::SiteId), QStringLiteral("O'Hare"));
    EXPECT_EQ(AppConfig().item(SourceKeys::SqlUserName), QStringLiteral("reader"));
    EXPECT_EQ(AppConfig().item(SourceKeys::SqlPassword), QStringLiteral("  secret with blanks  "));
    EXPECT_EQ(AppConfig().item(SourceKeys::SqlUrl), QStringLiteral("srv,1433"));

    QTXConfiguration empty;
    EXPECT_FALSE(settings.Load(empty));
    EXPECT_FALSE(settings.Apply(empty));
}

} // namespace
