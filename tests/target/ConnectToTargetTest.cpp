#include "CommonFiles/target/TargetConnection.h"

#include "CommonFiles/config/AppConfig.h"
#include "CommonFiles/config/QTXConfiguration.h"
#include "CommonFiles/foundation/ActivityLog.h"
#include "CommonFiles/foundation/OleDate.h"
#include "CommonFiles/target/ConnectionManager.h"
#include "platform/ado/Connection.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TargetSite.h"
#include "tests/support/RunMode.h"

#include <QRegularExpression>

namespace {

class RecordingSink : public ActivitySink {
public:
    RecordingSink() { AddActivitySink(this); }
    ~RecordingSink() override { RemoveActivitySink(this); }
    int lineCount() const override { return int(lines.size()); }
    void appendLine(const QString& line) override { lines.append(line); }
    void clearLines() override { lines.clear(); }
    QStringList lines;
};

// Stands in for the main window's connection window: records how it is used and, in modal use,
// opens the connection as the window does when it is activated.
class RecordingProgressUi : public ConnectProgressUi {
public:
    RecordingProgressUi() { SetConnectProgressUi(this); }
    ~RecordingProgressUi() override { SetConnectProgressUi(nullptr); }
    bool connectModal(ado::Connection& cn, QString& errorText, QObject*) override {
        calls << QStringLiteral("modal");
        return OpenWithActivityLines(cn, errorText);
    }
    void showNotice(QObject*) override { calls << QStringLiteral("show"); }
    void hideNotice() override { calls << QStringLiteral("hide"); }
    QStringList calls;
};

class ConnectToTargetTest : public ::testing::TestWithParam<fixtures::Engine> {
protected:
    void SetUp() override {
        site = std::make_unique<TargetSite>(GetParam());
        site->target().addFacility({QStringLiteral("PLANT1"), QStringLiteral("One")});
    }

    // A connection configured for a facility; "NOPE" has no database.
    ado::Connection configured(const QString& facility) {
        ConnectionManager m;
        EXPECT_TRUE(InitTargetConnectionManager(m));
        ado::Connection cn;
        m.ConfigCnn4FACILITY(cn, facility);
        return cn;
    }

    // The error text a direct open of the same connection reports.
    QString directOpenError(const QString& facility) {
        ado::Connection cn = configured(facility);
        try {
            cn.Open();
        } catch (const ado::AdoError& e) {
            return e.text();
        }
        return QStringLiteral("<opened>");
    }

    QString connectingLine() const {
        return "Connecting to Vesk DRAQ server '" + site->host().dataSource() + "' ...";
    }

    std::unique_ptr<TargetSite> site;
};

TEST_P(ConnectToTargetTest, ServiceModeOpensSilently) {
    RunMode mode(true);
    AppLogCapture log;
    RecordingSink sink;
    RecordingProgressUi ui;
    for (bool useDialog : {false, true}) {
        ado::Connection cn = configured(QStringLiteral("PLANT1"));
        QString error = QStringLiteral("untouched");
        EXPECT_TRUE(ConnectToTarget(cn, error, useDialog));
        EXPECT_EQ(cn.State(), ado::adStateOpen);
        EXPECT_EQ(error, QStringLiteral("untouched"));
        cn.Close();
    }
    ado::Connection bad = configured(QStringLiteral("NOPE"));
    QString error;
    EXPECT_FALSE(ConnectToTarget(bad, error, false));
    EXPECT_EQ(error, directOpenError(QStringLiteral("NOPE")));
    EXPECT_TRUE(log.messages().isEmpty()) << log.all().toStdString();
    EXPECT_TRUE(sink.lines.isEmpty());
    EXPECT_TRUE(ui.calls.isEmpty());
}

TEST_P(ConnectToTargetTest, InteractiveOpenLogsAroundTheNotice) {
    RunMode mode(false);
    AppLogCapture log;
    RecordingSink sink;
    RecordingProgressUi ui;
    ado::Connection cn = configured(QStringLiteral("PLANT1"));
    QString error;
    ASSERT_TRUE(ConnectToTarget(cn, error, false));
    EXPECT_EQ(cn.State(), ado::adStateOpen);
    EXPECT_EQ(ui.calls, (QStringList{QStringLiteral("show"), QStringLiteral("hide")}));
    const QStringList expected{connectingLine(), QStringLiteral("Connection to Vesk DRAQ was established.")};
    EXPECT_EQ(log.messages(), expected);
    EXPECT_EQ(sink.lines, expected);
}

TEST_P(ConnectToTargetTest, InteractiveFailureGivesTheErrorText) {
    RunMode mode(false);
    AppLogCapture log;
    RecordingProgressUi ui;
    ado::Connection cn = configured(QStringLiteral("NOPE"));
    QString error;
    EXPECT_FALSE(ConnectToTarget(cn, error, false));
    EXPECT_EQ(error, directOpenError(QStringLiteral("NOPE")));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d+ - \\S")).match(error).hasMatch())
        << error.toStdString();
    EXPECT_EQ(ui.calls, (QStringList{QStringLiteral("show"), QStringLiteral("hide")}));
    EXPECT_EQ(log.messages(),
              (QStringList{connectingLine(), QStringLiteral("Failed to Connect to Vesk DRAQ.")}));
    EXPECT_FALSE(error.contains(QStringLiteral("kvesk")));
    EXPECT_FALSE(log.all().contains(QStringLiteral("kvesk")));
}

TEST_P(ConnectToTargetTest, PasswordInTheDataSourceIsNeverLogged) {
    RunMode mode(false);
    AppLogCapture log;
    RecordingSink sink;
    RecordingProgressUi ui;
    AppConfig().setItem(QStringLiteral("VESKDRAQ\\VESKDRAQ_CONNECTION_DATASOURCE"),
                        QStringLiteral("postgresql://qtxdba:s3cret@127.0.0.1:1"));
    ado::Connection cn = configured(QStringLiteral("PLANT1"));
    QString error;
    EXPECT_FALSE(ConnectToTarget(cn, error, false));
    EXPECT_EQ(log.messages().value(0),
              "Connecting to Vesk DRAQ server 'postgresql://qtxdba:********@127.0.0.1:1' ...");
    EXPECT_FALSE(log.all().contains(QStringLiteral("s3cret"))) << log.all().toStdString();
    EXPECT_FALSE(sink.lines.join('\n').contains(QStringLiteral("s3cret")));
    // The error text goes into a message box, which a service writes to its log.
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(error.contains(QStringLiteral("s3cret"))) << error.toStdString();
}

TEST_P(ConnectToTargetTest, DialogVariantGoesThroughTheConnectionWindow) {
    RunMode mode(false);
    AppLogCapture log;
    RecordingSink sink;
    {
        RecordingProgressUi ui;
        ado::Connection cn = configured(QStringLiteral("NOPE"));
        QString error;
        EXPECT_FALSE(ConnectToTarget(cn, error, true));
        EXPECT_EQ(ui.calls, QStringList{QStringLiteral("modal")});
        EXPECT_EQ(error, directOpenError(QStringLiteral("NOPE")));
    }
    // Without a window the connection opens the same way: activity lines, no text log.
    ado::Connection cn = configured(QStringLiteral("PLANT1"));
    QString error;
    EXPECT_TRUE(ConnectToTarget(cn, error, true));
    EXPECT_EQ(cn.State(), ado::adStateOpen);
    EXPECT_EQ(sink.lines,
              (QStringList{connectingLine(), QStringLiteral("Failed to Connect to Vesk DRAQ."),
                           connectingLine(), QStringLiteral("Connection to Vesk DRAQ was established.")}));
    EXPECT_TRUE(log.messages().isEmpty()) << log.all().toStdString();
}

TEST_P(ConnectToTargetTest, OpeningFunctionsOpenAsAsked) {
    RunMode mode(false);
    struct Case {
        const char* name;
        TargetFeedback feedback;
        QStringList calls;
        bool logged; // the "Connecting ..." line and its outcome in the text log
    };
    const Case cases[] = {
        {"lines", TargetFeedback::Lines, {QStringLiteral("show"), QStringLiteral("hide")}, true},
        {"dialog", TargetFeedback::Dialog, {QStringLiteral("modal")}, false},
        {"silent", TargetFeedback::Silent, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AppLogCapture log;
        RecordingProgressUi ui;
        ado::Connection facility;
        QString error;
        bool managerFailed = true;
        ASSERT_TRUE(
            OpenTargetFacility(facility, QStringLiteral("PLANT1"), error, managerFailed, {c.feedback}));
        EXPECT_FALSE(managerFailed);
        EXPECT_EQ(facility.State(), ado::adStateOpen);
        EXPECT_EQ(facility.Property(QStringLiteral("Initial Catalog")), QStringLiteral("PLANT1"));
        facility.Close();
        ado::Connection missing;
        EXPECT_FALSE(OpenTargetFacility(missing, QStringLiteral("NOPE"), error, managerFailed, {c.feedback}));
        EXPECT_FALSE(managerFailed);
        EXPECT_EQ(error, directOpenError(QStringLiteral("NOPE")));
        ado::Connection root;
        ASSERT_TRUE(OpenTargetRoot(root, error, managerFailed, {c.feedback}));
        EXPECT_EQ(root.State(), ado::adStateOpen);
        root.Close();
        EXPECT_EQ(ui.calls, c.calls + c.calls + c.calls);
        EXPECT_EQ(!log.messages().isEmpty(), c.logged) << log.all().toStdString();
    }

    // Unusable stored settings: nothing is opened and nothing said; settings given in their place
    // are used.
    AppConfig().setItem(QStringLiteral("VESKDRAQ\\VESKDRAQ_CONNECTION_PROVIDER"), QStringLiteral(" "));
    AppLogCapture log;
    ado::Connection root;
    QString error = QStringLiteral("untouched");
    bool managerFailed = false;
    EXPECT_FALSE(OpenTargetRoot(root, error, managerFailed));
    EXPECT_TRUE(managerFailed);
    EXPECT_EQ(error, QStringLiteral("untouched"));
    EXPECT_EQ(root.State(), ado::adStateClosed);
    EXPECT_FALSE(OpenTargetFacility(root, QStringLiteral("PLANT1"), error, managerFailed));
    EXPECT_TRUE(managerFailed);
    EXPECT_TRUE(log.messages().isEmpty()) << log.all().toStdString();
    TargetOpenOptions given{TargetFeedback::Silent, nullptr, ReadTargetConnectionSettings(AppConfig())};
    given.settings->provider = QStringLiteral("SQLNCLI");
    EXPECT_TRUE(OpenTargetRoot(root, error, managerFailed, given));
    EXPECT_FALSE(managerFailed);
    EXPECT_EQ(root.State(), ado::adStateOpen);
    root.Close();
    site->configure();
}

INSTANTIATE_TEST_SUITE_P(Engines, ConnectToTargetTest, kEngines, engineName);

TEST(InitTargetConnectionManager, ReadsTheSettingsAndTheTypeFollowsThem) {
    TargetSite site(fixtures::Engine::SQLite);
    QTXConfiguration& config = AppConfig();
    config.setItem(QStringLiteral("VESKDRAQ\\VESKDRAQ_CONNECTION_CUSTOMIZATIONS"),
                   QStringLiteral(" Encrypt=no "));
    config.setItem(QStringLiteral("VESKDRAQ\\VESKDRAQ_CONNECTION_TIMEOUT"), QStringLiteral("12"));
    config.setItem(QStringLiteral("VESKDRAQ\\VESKDRAQ_CONNECTION_COMMAND_TIMEOUT"), QStringLiteral("34"));
    ConnectionManager m;
    ASSERT_TRUE(InitTargetConnectionManager(m));
    EXPECT_EQ(TargetDbType(), 2);
    EXPECT_EQ(m.DbType(), 2);
    EXPECT_EQ(m.DB_PROVIDER(), QStringLiteral("SQLNCLI"));
    EXPECT_EQ(m.DB_DATASOURCE(), site.host().dataSource());
    EXPECT_EQ(m.DB_CUSTOMIZATION(), QStringLiteral("Encrypt=no"));
    EXPECT_EQ(m.CONNECTION_TIMEOUT_s(), 12);
    EXPECT_EQ(m.COMMAND_TIMEOUT_s(), 34);

    // The type is the setting's, whatever Init says; an invalid one fails Init.
    config.setItem(QStringLiteral("VESKDRAQ\\VESKDRAQ_CONNECTION_DBTYPE"), QStringLiteral("3"));
    ConnectionManager refused;
    EXPECT_FALSE(InitTargetConnectionManager(refused));
    EXPECT_EQ(TargetDbType(), 3);
    EXPECT_EQ(SqlDateLiteral(OleDate::fromParts(2009, 3, 5, 13, 15)), QString());

    config.setItem(QStringLiteral("VESKDRAQ\\VESKDRAQ_CONNECTION_DBTYPE"), QStringLiteral("two"));
    EXPECT_FALSE(InitTargetConnectionManager(refused));
    EXPECT_EQ(TargetDbType(), 0);

    site.configure(1);
    EXPECT_EQ(TargetDbType(), 1);
    EXPECT_EQ(SqlDateLiteral(OleDate::fromParts(2009, 3, 5)),
              "TO_DATE('05-Mar-2009 12:00:00 AM','dd-Mon-yyyy HH:MI:SS AM')");
    site.configure(2);
    config.setItem(QStringLiteral("VESKDRAQ\\VESKDRAQ_CONNECTION_DATASOURCE"), QStringLiteral("   "));
    EXPECT_FALSE(InitTargetConnectionManager(refused));
    EXPECT_EQ(TargetDbType(), 2);
    site.configure(2);
}

struct LiteralCase {
    const char* name;
    std::int16_t type;
    double date;
    const char* expected;
};

void PrintTo(const LiteralCase& c, std::ostream* os) {
    *os << c.name;
}

class SqlDateLiteralTable : public ::testing::TestWithParam<LiteralCase> {};

TEST_P(SqlDateLiteralTable, FormatsForTheDialect) {
    const LiteralCase& c = GetParam();
    EXPECT_EQ(SqlDateLiteral(c.date, c.type), QString::fromUtf8(c.expected));
}

INSTANTIATE_TEST_SUITE_P(
    TargetConnection, SqlDateLiteralTable,
    ::testing::Values(
        LiteralCase{"OracleAfternoon", 1, OleDate::fromParts(2009, 3, 5, 13, 15),
                    "TO_DATE('05-Mar-2009 01:15:00 PM','dd-Mon-yyyy HH:MI:SS AM')"},
        LiteralCase{"OracleMidnight", 1, OleDate::fromParts(2009, 12, 31),
                    "TO_DATE('31-Dec-2009 12:00:00 AM','dd-Mon-yyyy HH:MI:SS AM')"},
        LiteralCase{"OracleNoon", 1, OleDate::fromParts(2010, 1, 2, 12, 0, 59),
                    "TO_DATE('02-Jan-2010 12:00:59 PM','dd-Mon-yyyy HH:MI:SS AM')"},
        LiteralCase{"SqlServerAfternoon", 2, OleDate::fromParts(2009, 3, 5, 13, 15), "'2009-03-05 13:15:00'"},
        LiteralCase{"SqlServerMidnight", 2, OleDate::fromParts(2009, 3, 5), "'2009-03-05 00:00:00'"},
        LiteralCase{"SqlServerRoundsToTheSecond", 2, OleDate::fromParts(2009, 3, 5, 23, 59, 59, 600),
                    "'2009-03-06 00:00:00'"},
        LiteralCase{"OtherType", 0, OleDate::fromParts(2009, 3, 5), ""}),
    [](const auto& row) { return std::string(row.param.name); });

} // namespace
