// Choosing the collector: the list from a real target (SQLite, PostgreSQL) with this product's
// collectors by name, the configured one selected, the version check and the designation line on
// apply, and what a target that cannot be reached shows.
#include "CommonFiles/settings/CollectorDesignationSettings.h"

#include "CommonFiles/config/AppConfig.h"
#include "CommonFiles/config/ConfigurationKeys.h"
#include "CommonFiles/config/QTXConfiguration.h"
#include "CommonFiles/foundation/ActivityLog.h"
#include "tests/settings/SettingsTestSupport.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TargetSite.h"
#include "tests/support/RecordingPresenter.h"
#include "tests/support/RunMode.h"

#include <gtest/gtest.h>

namespace {

using S = CollectorDesignationSettings;

// Registers in its constructor and unregisters in its destructor, so it sees only lines written
// while it is in scope and leaves no sink registered afterwards.
class ListSink : public ActivitySink {
public:
    ListSink() { AddActivitySink(this); }
    ~ListSink() override { RemoveActivitySink(this); }
    int lineCount() const override { return int(lines.size()); }
    void appendLine(const QString& line) override { lines.append(line); }
    void clearLines() override { lines.clear(); }
    QStringList lines;
};

// Runs each test once per engine in kEngines; SetUp builds a fresh target for that engine holding
// three collectors of this product and one of another.
class CollectorDesignationTest : public ::testing::TestWithParam<fixtures::Engine> {
protected:
    void SetUp() override {
        // site is optional because TargetSite is constructed from the engine, which is only read
        // here from the test parameter.
        site.emplace(GetParam());
        auto& t = site->target();
        t.addCollector(
            {.interfaceId = 101, .name = QStringLiteral("North site"), .luVersion = QStringLiteral("1.1.0")});
        t.addCollector(
            {.interfaceId = 7, .name = QStringLiteral("alpha"), .luVersion = QStringLiteral("0.9.0")});
        // A null version and a name with a quote and a semicolon check that both come through as
        // plain text.
        t.addCollector(
            {.interfaceId = 12, .name = QStringLiteral("O'Brien; DROP"), .luVersion = Variant::null()});
        // Another product's collector is not offered.
        t.addCollector({.interfaceId = 55, .name = QStringLiteral("Bravo"), .luId = 99999});
    }
    // Hands Load a callback that keeps each settings message, so a test can check whether any was
    // produced.
    ShowSettingsMessage collect() {
        return [this](const SettingsMessage& m) { messages.append(m); };
    }
    static QStringList names(const S& s) {
        QStringList out;
        for (const S::Entry& e : s.entries)
            out << e.name;
        return out;
    }

    // Members are built in declaration order, so the run mode, log capture and presenter exist
    // before SetUp creates the target.
    RunMode interactive{false};
    AppLogCapture log;
    RecordingPresenter boxes;
    std::optional<TargetSite> site;
    QList<SettingsMessage> messages;
};

TEST_P(CollectorDesignationTest, ListsThisProductsCollectorsByNameAndSelectsTheConfiguredOne) {
    const struct {
        const char* configured;
        const char* selected;
    } cases[] = {{"101", "North site"},
                 {"7", "alpha"},
                 {"7.0", "alpha"},
                 {"55", "{{{    Not yet assigned    }}}"},
                 {"0", "{{{    Not yet assigned    }}}"},
                 {"abc", "{{{    Not yet assigned    }}}"},
                 {"99999999999", "{{{    Not yet assigned    }}}"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.configured);
        AppConfig().setItem(Keys::InterfaceId, QString::fromLatin1(c.configured));
        S settings;
        ASSERT_TRUE(settings.Load(AppConfig(), collect()));
        // The placeholder comes first with id 0, and the rest follow by name. Lowercase alpha
        // comes ahead of North site, so the order is not raw code-value order.
        EXPECT_EQ(names(settings),
                  (QStringList{QStringLiteral("{{{    Not yet assigned    }}}"), QStringLiteral("alpha"),
                               QStringLiteral("North site"), QStringLiteral("O'Brien; DROP")}));
        EXPECT_EQ(settings.entries[0].id, 0);
        EXPECT_EQ(settings.entries[1].id, 7);
        EXPECT_EQ(settings.entries[1].version, QStringLiteral("0.9.0"));
        EXPECT_EQ(settings.entries[3].version, QString()) << "a null version is empty text";
        EXPECT_EQ(settings.entries[settings.selected].name, QString::fromLatin1(c.selected));
    }
    EXPECT_TRUE(messages.isEmpty());
}

TEST_P(CollectorDesignationTest, ApplyStoresTheIdChecksTheVersionAndTellsTheListOnly) {
    AppConfig().setItem(Keys::InterfaceId, QStringLiteral("101"));
    S settings;
    ASSERT_TRUE(settings.Load(AppConfig(), collect()));
    // Created after Load, so its lines come only from the Apply calls below.
    ListSink list;
    // Cleared so the check against the text log sees only output from Apply.
    log.clear();

    settings.selected = 1; // alpha, another program version
    settings.Apply(AppConfig());
    EXPECT_EQ(AppConfig().item(Keys::InterfaceId), QStringLiteral("7"));
    // A collector whose version differs gets exactly one box, whose prompt quotes that version in
    // parentheses.
    ASSERT_EQ(boxes.boxes.size(), 1);
    EXPECT_EQ(boxes.boxes[0].title, QStringLiteral("Version Validation Failed"));
    EXPECT_TRUE(boxes.boxes[0].prompt.contains(QStringLiteral("(0.9.0)")))
        << boxes.boxes[0].prompt.toStdString();
    const QString designated = QStringLiteral("This Collector is now designated as : alpha");
    EXPECT_EQ(list.lines.last(), designated);
    EXPECT_FALSE(log.contains(designated)) << "the designation is not written to the text log";

    // The program's own version, and a collector without one, give no warning.
    for (int entry : {2, 3}) {
        boxes.boxes.clear();
        settings.selected = entry;
        settings.Apply(AppConfig());
        EXPECT_TRUE(boxes.boxes.isEmpty()) << entry;
        EXPECT_EQ(list.lines.last(),
                  QStringLiteral("This Collector is now designated as : ") + settings.entries[entry].name);
    }
    // The last loop entry, the collector without a version, leaves id 12 stored.
    EXPECT_EQ(AppConfig().item(Keys::InterfaceId), QStringLiteral("12"));

    settings.selected = 0;
    settings.Apply(AppConfig());
    // The placeholder stores id 0 and still writes the designation line, with no version box.
    EXPECT_EQ(AppConfig().item(Keys::InterfaceId), QStringLiteral("0"));
    EXPECT_EQ(list.lines.last(),
              QStringLiteral("This Collector is now designated as : {{{    Not yet assigned    }}}"));
    EXPECT_TRUE(boxes.boxes.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Engines, CollectorDesignationTest, kEngines, engineName);

TEST(CollectorDesignation, ATargetThatCannotBeReachedLeavesTheFirstEntryAndSaysWhy) {
    RunMode interactive(false);
    RecordingPresenter boxes;
    // The SQLite site is used for its configuration. Each case then overrides the provider, a
    // timeout of 1 and, when given, the data source.
    TargetSite site(fixtures::Engine::SQLite);
    AppConfig().setItem(Keys::InterfaceId, QStringLiteral("101"));
    const struct {
        const char* name;
        const char* provider;
        const char* datasource;
        const char* text;
        const char* title;
    } cases[] = {
        {"no server", "SQLNCLI", "postgresql://127.0.0.1:1", "Error :\n", "Failed to connect to Vesk DRAQ"},
        {"no provider", " ", nullptr, "Unable to init Vesk DRAQ Connection Manager", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from configure() and sets its own provider and timeout. The second case
        // keeps the data source configure() left.
        site.configure();
        AppConfig().setItem(Keys::TargetProvider, QString::fromLatin1(c.provider));
        AppConfig().setItem(Keys::TargetConnectionTimeout, QStringLiteral("1"));
        // The first data source points at port 1 on the loopback address, the case named no
        // server.
        if (c.datasource) AppConfig().setItem(Keys::TargetDataSource, QString::fromLatin1(c.datasource));
        QList<SettingsMessage> messages;
        S settings;
        // Load fails and reports through the callback, not a box: one message, checked by its text
        // prefix and title, with an empty title in the second case.
        EXPECT_FALSE(settings.Load(AppConfig(), [&](const SettingsMessage& m) { messages.append(m); }));
        ASSERT_EQ(messages.size(), 1);
        EXPECT_TRUE(messages[0].text.startsWith(QString::fromLatin1(c.text)))
            << messages[0].text.toStdString();
        EXPECT_EQ(messages[0].title, QString::fromLatin1(c.title));
        // Only the placeholder entry is left, and it stays selected.
        ASSERT_EQ(settings.entries.size(), 1);
        EXPECT_EQ(settings.selected, 0);
    }
    EXPECT_TRUE(boxes.boxes.isEmpty());
}

} // namespace
