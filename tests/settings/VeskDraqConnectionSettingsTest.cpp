// The target connection settings: the load and time-out rules by table, and the connection test
// and apply against real targets (SQLite files, the private PostgreSQL cluster) and an address
// where no server listens.
#include "CommonFiles/settings/VeskDraqConnectionSettings.h"

#include "CommonFiles/config/AppConfig.h"
#include "CommonFiles/config/ConfigurationKeys.h"
#include "CommonFiles/config/QTXConfiguration.h"
#include "tests/settings/SettingsTestSupport.h"
#include "tests/support/TargetSite.h"
#include "tests/support/RecordingPresenter.h"
#include "tests/support/RunMode.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <ostream>

namespace {

using S = VeskDraqConnectionSettings;

// One row of the time-out table: name labels the generated test, typed is the text handed to
// TimeoutOf, and used is the whole number the rule must return, or nullopt when the text must be
// refused.
struct TimeoutCase {
    const char* name;
    const char* typed;
    std::optional<int> used; // nullopt: refused
};
// gtest finds this overload for TimeoutCase parameters and prints only the row's name when a row
// fails, instead of dumping the raw bytes of the struct.
void PrintTo(const TimeoutCase& c, std::ostream* os) {
    *os << c.name;
}

class TimeoutRule : public ::testing::TestWithParam<TimeoutCase> {};

TEST_P(TimeoutRule, RoundsHalvesToEvenAndHoldsToOneToNinetyNine) {
    const TimeoutCase& c = GetParam();
    const std::optional<std::int32_t> got = S::TimeoutOf(QString::fromUtf8(c.typed));
    // Presence is checked first with ASSERT, so a row where only one side refused stops here
    // before an empty optional is dereferenced.
    ASSERT_EQ(got.has_value(), c.used.has_value());
    if (got) {
        EXPECT_EQ(*got, *c.used);
    }
}

// The lambda turns each row's name into the test's name suffix, so every name must be unique and
// made only of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    EdgeCases, TimeoutRule,
    ::testing::Values(
        TimeoutCase{"plain_20", "20", 20}, TimeoutCase{"past_bound_150_is_99", "150", 99},
        TimeoutCase{"zero_is_1", "0", 1}, TimeoutCase{"negative_is_1", "-7", 1},
        TimeoutCase{"half_rounds_to_even_down", "6.5", 6}, TimeoutCase{"half_rounds_to_even_up", "7.5", 8},
        TimeoutCase{"fraction_0_4_is_1", "0.4", 1}, TimeoutCase{"past_32_bits_is_99", "4294967296", 99},
        TimeoutCase{"far_past_32_bits_is_99", "1e30", 99},
        TimeoutCase{"past_32_bits_negative_is_1", "-99999999999", 1},
        TimeoutCase{"blanks_around", " 12 ", 12}, TimeoutCase{"text_refused", "abc", std::nullopt},
        TimeoutCase{"empty_refused", "", std::nullopt}, TimeoutCase{"comma_refused", "1,5", std::nullopt},
        TimeoutCase{"unit_refused", "15s", std::nullopt}),
    [](const auto& row) { return std::string(row.param.name); });

// Each row stores the type and both time-outs as text and checks what Load shows. " 1.0 " reads as
// 1, which is OracleIndex. "20.5" shows 20 and "31.5" shows 32, by half to even. "abc", "" and
// "99999999999" fall back to 15 or 30. "Oracle" and "3" both land on SqlServerIndex. "150", "0"
// and "-5" are shown unchanged, so Load does not apply the 1..99 hold that TimeoutOf does.
TEST(VeskDraqConnectionSettings, LoadReadsTheTypeAsANumberAndTheTimeOutsAsWholeNumbers) {
    const struct {
        const char* type;
        const char* connection;
        const char* command;
        int index;
        const char* shownConnection;
        const char* shownCommand;
    } cases[] = {
        {"1", "15", "30", S::OracleIndex, "15", "30"},
        {" 1.0 ", "20.5", "31.5", S::OracleIndex, "20", "32"},
        {"2", "abc", "", S::SqlServerIndex, "15", "30"},
        {"Oracle", "99999999999", "-5", S::SqlServerIndex, "15", "-5"},
        {"3", "150", "0", S::SqlServerIndex, "150", "0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        // Each row gets a fresh store, so no row's keys carry over into the next.
        QTXConfiguration config;
        DefineStartupKeys(config);
        config.setItem(Keys::TargetDbType, QString::fromLatin1(c.type));
        config.setItem(Keys::TargetConnectionTimeout, QString::fromLatin1(c.connection));
        config.setItem(Keys::TargetCommandTimeout, QString::fromLatin1(c.command));
        config.setItem(Keys::TargetProvider, QStringLiteral("MyProvider"));
        S settings;
        // A fresh S per row, so the fields checked below come only from this row's Load.
        ASSERT_TRUE(settings.Load(config));
        EXPECT_EQ(settings.dbTypeIndex, c.index);
        EXPECT_EQ(settings.provider, QStringLiteral("MyProvider")) << "loading never rewrites the provider";
        // This test never sets the data source key, so this text is whatever DefineStartupKeys
        // left in the store.
        EXPECT_EQ(settings.datasource, QStringLiteral("type_in_name_of_your_datasource"));
        EXPECT_EQ(settings.connectionTimeout, QString::fromLatin1(c.shownConnection));
        EXPECT_EQ(settings.commandTimeout, QString::fromLatin1(c.shownCommand));
    }
}

// A store with no keys defined makes Load return false instead of filling the fields with
// defaults.
TEST(VeskDraqConnectionSettings, LoadFailsOnAStoreWithoutTheKeys) {
    QTXConfiguration empty;
    S settings;
    EXPECT_FALSE(settings.Load(empty));
}

// Each ChooseDbType call replaces provider with the chosen type's own provider, discarding the
// typed "MSOLEDBSQL", and also sets dbTypeIndex.
TEST(VeskDraqConnectionSettings, ChoosingATypeWritesItsProviderOverWhatWasTyped) {
    S settings;
    settings.provider = QStringLiteral("MSOLEDBSQL");
    settings.ChooseDbType(S::SqlServerIndex);
    EXPECT_EQ(settings.provider, QStringLiteral("SQLNCLI"));
    settings.ChooseDbType(S::OracleIndex);
    EXPECT_EQ(settings.provider, QStringLiteral("OraOLEDB.Oracle"));
    EXPECT_EQ(settings.dbTypeIndex, S::OracleIndex);
}

// A target on each engine; the settings start from what TargetSite configured (SQL Server, its
// data source) and the messages are collected in order.
class TargetConnectionTest : public ::testing::TestWithParam<fixtures::Engine> {
protected:
    // The site is built first, so Load reads the AppConfig that TargetSite set up for this engine.
    // The optional lets the site be built from the test parameter here rather than in the
    // constructor.
    void SetUp() override {
        site.emplace(GetParam());
        ASSERT_TRUE(settings.Load(AppConfig()));
    }
    // Returns a callback that appends each message to messages in the order it is sent, so tests
    // can compare the whole sequence at once.
    ShowSettingsMessage collect() {
        return [this](const SettingsMessage& m) { messages.append(m); };
    }
    // The message a passing connection test sends: its text, the value 64 for its buttons, and its
    // title.
    static SettingsMessage success() {
        return {QStringLiteral("Connection to Vesk DRAQ was successful."), 64,
                QStringLiteral("Connection successful")};
    }
    // Reads a key back from AppConfig, to check what Apply wrote or left alone.
    static QString stored(QLatin1String key) { return AppConfig().item(key); }

    RunMode interactive{false};
    RecordingPresenter boxes; // nothing else may show a box
    std::optional<TargetSite> site;
    S settings;
    QList<SettingsMessage> messages;
};

// Traced through Apply: the blanks around provider and customization are trimmed, "150" is held to
// 99 and "0" to 1 (the same rule as TimeoutOf), SQL Server is stored as type "2", and the data
// source stored is the one Load read from the site.
TEST_P(TargetConnectionTest, ApplyTestsTheTypedValuesThenStoresThemHeldToTheirRules) {
    settings.provider = QStringLiteral("  SQLNCLI  ");
    settings.customization = QStringLiteral(" Encrypt=no ");
    settings.connectionTimeout = QStringLiteral("150");
    settings.commandTimeout = QStringLiteral("0");
    ASSERT_TRUE(settings.Apply(AppConfig(), nullptr, collect()));
    EXPECT_EQ(messages, QList<SettingsMessage>{success()});
    EXPECT_EQ(stored(Keys::TargetDbType), QStringLiteral("2"));
    EXPECT_EQ(stored(Keys::TargetProvider), QStringLiteral("SQLNCLI"));
    EXPECT_EQ(stored(Keys::TargetDataSource), site->host().dataSource());
    EXPECT_EQ(stored(Keys::TargetCustomizations), QStringLiteral("Encrypt=no"));
    EXPECT_EQ(stored(Keys::TargetConnectionTimeout), QStringLiteral("99"));
    EXPECT_EQ(stored(Keys::TargetCommandTimeout), QStringLiteral("1"));
    EXPECT_EQ(settings.connectionTimeout, QStringLiteral("99")) << "the field shows what was stored";
    EXPECT_TRUE(boxes.boxes.isEmpty());
}

// "12.5" rounds half to even to 12 and is stored. "abc" is refused, so a validation message with
// value 48 is sent before the success message, and the field is reset to the stored "25". The
// connection test still runs and passes.
TEST_P(TargetConnectionTest, ATimeOutThatIsNoNumberIsRefusedAndItsStoredValueUsed) {
    AppConfig().setItem(Keys::TargetCommandTimeout, QStringLiteral("25"));
    settings.connectionTimeout = QStringLiteral("12.5");
    settings.commandTimeout = QStringLiteral("abc");
    ASSERT_TRUE(settings.Apply(AppConfig(), nullptr, collect()));
    EXPECT_EQ(messages,
              (QList<SettingsMessage>{
                  {QStringLiteral(
                       "Invalid value provided for 'VESKDRAQ\\VESKDRAQ_CONNECTION_COMMAND_TIMEOUT'. Will "
                       "use previous value."),
                   48, QStringLiteral("Validation failed")},
                  success()}));
    EXPECT_EQ(settings.commandTimeout, QStringLiteral("25")) << "the stored value is shown again";
    EXPECT_EQ(stored(Keys::TargetCommandTimeout), QStringLiteral("25"));
    EXPECT_EQ(stored(Keys::TargetConnectionTimeout), QStringLiteral("12"));
}

// TestConnection uses the fields, not the store, and writes nothing back. Port 1 on loopback
// serves as an address where no server listens.
TEST_P(TargetConnectionTest, TheTestUsesTheTypedValuesNotTheStoredOnes) {
    const QString good = site->host().dataSource();
    AppConfig().setItem(Keys::TargetDataSource, QStringLiteral("postgresql://127.0.0.1:1"));
    settings.datasource = good;
    EXPECT_TRUE(settings.TestConnection(AppConfig(), nullptr, collect()));
    EXPECT_EQ(messages, QList<SettingsMessage>{success()});
    EXPECT_EQ(stored(Keys::TargetDataSource), QStringLiteral("postgresql://127.0.0.1:1"))
        << "a test stores nothing";

    // And the other way round: a stored good value does not rescue a typed bad one.
    messages.clear();
    AppConfig().setItem(Keys::TargetDataSource, good);
    settings.datasource = QStringLiteral("postgresql://127.0.0.1:1");
    // With the bad address typed, the test fails even though the store holds a good one, and sends
    // exactly one message that begins "Connection Error :\n".
    EXPECT_FALSE(settings.TestConnection(AppConfig(), nullptr, collect()));
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].text.startsWith(QStringLiteral("Connection Error :\n")))
        << messages[0].text.toStdString();
}

// Runs every TargetConnectionTest once per engine in kEngines, and engineName names each instance.
INSTANTIATE_TEST_SUITE_P(Engines, TargetConnectionTest, kEngines, engineName);

// Everything the store holds, to show that a failed apply changed nothing.
QStringList connectionKeys() {
    // Reads the six target keys in a fixed order, so two snapshots compare equal only when none of
    // the keys changed.
    QStringList out;
    for (QLatin1String k :
         {Keys::TargetDbType, Keys::TargetProvider, Keys::TargetDataSource, Keys::TargetCustomizations,
          Keys::TargetConnectionTimeout, Keys::TargetCommandTimeout})
        out << AppConfig().item(k);
    return out;
}

// A host that takes the connection and then never answers: only the typed time-out ends the wait.
class SilentServer {
public:
    // The port is left zero, so bind takes any free loopback port and getsockname reads back which
    // one. Because the port is listening, the kernel completes connections into the backlog of 4
    // without any accept, so a client connects but never gets a reply.
    SilentServer() {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof(addr);
        // If any step fails, a test failure is recorded but construction goes on, and address_ is
        // still built from whatever port addr holds.
        if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0 ||
            ::listen(fd_, 4) != 0 || ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
            ADD_FAILURE() << "no listening socket";
        // ntohs turns the port from network byte order into the number written in the address.
        address_ = "postgresql://127.0.0.1:" + std::to_string(ntohs(addr.sin_port));
    }
    ~SilentServer() {
        // The socket is closed only if socket() succeeded.
        if (fd_ >= 0) ::close(fd_);
    }
    // The pointer stays valid only while this object lives; the cases table below uses it within
    // the lifetime of silent.
    const char* address() const { return address_.c_str(); }

private:
    int fd_ = -1;
    std::string address_;
};

// Four failing applies: a refused connection, a host that never answers, a blank provider, and an
// empty data source. Each must send exactly one message with value 48 and the title "Connection
// test failed", and must leave all six stored keys as they were.
TEST(VeskDraqConnectionApply, NothingIsStoredWhenTheTestFails) {
    RunMode interactive(false);
    RecordingPresenter boxes;
    TargetSite site(fixtures::Engine::SQLite);
    const QStringList before = connectionKeys();
    const SilentServer silent;
    const struct {
        const char* name;
        const char* provider;
        const char* datasource;
        const char* message;
    } cases[] = {
        // No server listens there: the open is refused within the (short) time-out.
        {"no server", "SQLNCLI", "postgresql://127.0.0.1:1", "Connection Error :\n"},
        {"a host that never answers", "SQLNCLI", silent.address(), "Connection Error :\n"},
        {"blank provider", "   ", nullptr, "Connection Init Failed"},
        {"empty data source", "SQLNCLI", "", "Connection Init Failed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        S settings;
        ASSERT_TRUE(settings.Load(AppConfig()));
        settings.provider = QString::fromLatin1(c.provider);
        // A null data source keeps the value Load read from the site, so the blank-provider row
        // fails on the provider alone.
        if (c.datasource) settings.datasource = QString::fromLatin1(c.datasource);
        // Valid time-outs that would be stored if the test passed.
        settings.connectionTimeout = QStringLiteral("1");
        settings.commandTimeout = QStringLiteral("44");
        QList<SettingsMessage> messages;
        EXPECT_FALSE(
            settings.Apply(AppConfig(), nullptr, [&](const SettingsMessage& m) { messages.append(m); }));
        ASSERT_EQ(messages.size(), 1);
        EXPECT_TRUE(messages[0].text.startsWith(QString::fromLatin1(c.message)))
            << messages[0].text.toStdString();
        EXPECT_EQ(messages[0].buttons, 48);
        EXPECT_EQ(messages[0].title, QStringLiteral("Connection test failed"));
        // A snapshot equal to the one taken before the loop shows this failed apply stored
        // nothing.
        EXPECT_EQ(connectionKeys(), before);
    }
    EXPECT_TRUE(boxes.boxes.isEmpty());
}

// Both the typed and the stored connection time-out are non-numbers. Apply sends only the
// validation message and returns false without a connection test; the field shows the stored
// "soon" and no key changes.
TEST(VeskDraqConnectionApply, AStoredTimeOutThatIsNoNumberEitherEndsTheTestAfterTheValidationBox) {
    RunMode interactive(false);
    TargetSite site(fixtures::Engine::SQLite);
    AppConfig().setItem(Keys::TargetConnectionTimeout, QStringLiteral("soon"));
    const QStringList before = connectionKeys();
    S settings;
    ASSERT_TRUE(settings.Load(AppConfig()));
    settings.connectionTimeout = QStringLiteral("later");
    QList<SettingsMessage> messages;
    EXPECT_FALSE(settings.Apply(AppConfig(), nullptr, [&](const SettingsMessage& m) { messages.append(m); }));
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(messages[0].title, QStringLiteral("Validation failed"));
    EXPECT_EQ(settings.connectionTimeout, QStringLiteral("soon"));
    EXPECT_EQ(connectionKeys(), before);
}

} // namespace
