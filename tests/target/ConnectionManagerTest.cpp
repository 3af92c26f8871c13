/*
 * Tests how ConnectionManager turns its Init settings and a facility name into a connection string
 * and a masked template. It also checks which names it refuses, that a refused Init keeps the
 * earlier settings, and that host keywords from an environment variable follow the customization.
 * Table-driven suites feed StringCase, InitCase and QuotingCase rows through gtest parameters. The
 * database suite builds a fresh TargetSite for each engine in SetUp. Against that site it checks
 * the data-source replacement map filled by RefreshDsHASH, and that hostile facility names or
 * directories open no other database.
 */
#include "CommonFiles/target/ConnectionManager.h"

#include "CommonFiles/target/TargetConnection.h"
#include "platform/ado/Connection.h"
#include "platform/ado/ConnectionString.h"
#include "tests/support/TargetSite.h"

#include <QDir>
#include <QFileInfo>

namespace {

// The built string puts this right after Provider, while the template puts it after Data Source,
// so the expected strings below differ in order and not only in the masked parts.
const QString kPsiFalse = QStringLiteral("Persist Security Info=False");
// Every built string and template carries this suffix; a customization is appended after its final
// semicolon with no separator of its own.
const QString kTail = QStringLiteral("OLE DB Services =-2;Application Name=48213;");

// The type rows use 1 and 2: with 1 the facility becomes the User ID and there is no Initial
// Catalog, with 2 it becomes the Initial Catalog under User ID=QTXDBA. Empty result and templ mean
// the name is refused: BuildConnectionString returns an empty string and the template stays as it
// was.
struct StringCase {
    const char* name;
    std::int16_t type;
    bool persist;
    const char* customization;
    bool replace;
    const char* user;
    QString result;
    QString templ;
};

// Lets gtest print a row by its name instead of dumping the struct's bytes.
void PrintTo(const StringCase& c, std::ostream* os) {
    *os << c.name;
}

class ConnectionStringTable : public ::testing::TestWithParam<StringCase> {};

// The padded " PROV " and " SRV1 " come back as PROV and SRV1, so Init trims them. The replace
// switch is set before building, and the template is read after BuildConnectionString, because the
// template reflects the last successful build.
TEST_P(ConnectionStringTable, BuildsResultAndTemplate) {
    const StringCase& c = GetParam();
    ConnectionManager m;
    ASSERT_TRUE(m.Init(c.type, QStringLiteral(" PROV "), QStringLiteral(" SRV1 "),
                       QString::fromUtf8(c.customization), c.persist, 15, 30));
    m.setDataSourceReplace(c.replace);
    EXPECT_EQ(m.BuildConnectionString(QString::fromUtf8(c.user)), c.result);
    EXPECT_EQ(m.TemplateCnnString(), c.templ);
}

// Template for a type 2 facility: @@@ stands where the built string has the upper-cased facility
// and ### where it has the password.
const QString kSqlRootTemplate = "Provider=PROV;Data Source=SRV1;" + kPsiFalse +
                                 ";Initial Catalog=@@@;User ID=QTXDBA;Password=###;" + kTail;

// Worked rows: "plant1" becomes Initial Catalog=PLANT1. The customization "  Packet
// Size=4096;Encrypt=no  " is trimmed and appended after kTail. With replace on and no map loaded
// (RefreshDsHASH is never called), PLANT9 gets an empty Data Source and so does its template. The
// lower-case root "qtxroot" still gets SRV1, so the root name bypasses the map whatever its case.
// A semicolon or a leading quote makes the value double-quoted and keeps it one key, while a line
// feed or an empty name gives empty result and template.
INSTANTIATE_TEST_SUITE_P(
    ConnectionManager, ConnectionStringTable,
    ::testing::Values(
        StringCase{"SqlServerRoot", 2, false, "", false, "QTXROOT",
                   "Provider=PROV;" + kPsiFalse +
                       ";Data Source=SRV1;Initial Catalog=QTXROOT;User ID=QTXDBA;Password=kvesk;" + kTail,
                   kSqlRootTemplate},
        StringCase{"SqlServerFacilityUpperCased", 2, false, "", false, "plant1",
                   "Provider=PROV;" + kPsiFalse +
                       ";Data Source=SRV1;Initial Catalog=PLANT1;User ID=QTXDBA;Password=kvesk;" + kTail,
                   kSqlRootTemplate},
        StringCase{"OracleFacilityIsItsOwnAccount", 1, false, "", false, "Plant1",
                   "Provider=PROV;" + kPsiFalse + ";Data Source=SRV1;User ID=PLANT1;Password=kvesk;" + kTail,
                   "Provider=PROV;Data Source=SRV1;" + kPsiFalse + ";User ID=@@@;Password=###;" + kTail},
        StringCase{
            "PersistSecurityInfoTrue", 1, true, "", false, "QTXROOT",
            "Provider=PROV;Persist Security Info=True;Data Source=SRV1;User ID=QTXROOT;Password=kvesk;" +
                kTail,
            "Provider=PROV;Data Source=SRV1;Persist Security Info=True;User ID=@@@;Password=###;" + kTail},
        StringCase{"CustomizationFollowsTheLastSemicolon", 2, false, "  Packet Size=4096;Encrypt=no  ", false,
                   "QTXROOT",
                   "Provider=PROV;" + kPsiFalse +
                       ";Data Source=SRV1;Initial Catalog=QTXROOT;User ID=QTXDBA;Password=kvesk;" + kTail +
                       "Packet Size=4096;Encrypt=no",
                   kSqlRootTemplate + "Packet Size=4096;Encrypt=no"},
        StringCase{"LowerCaseRootNeverUsesTheMap", 2, false, "", true, "qtxroot",
                   "Provider=PROV;" + kPsiFalse +
                       ";Data Source=SRV1;Initial Catalog=QTXROOT;User ID=QTXDBA;Password=kvesk;" + kTail,
                   kSqlRootTemplate},
        StringCase{"FacilityMissingFromTheMapHasNoDataSource", 2, false, "", true, "PLANT9",
                   "Provider=PROV;" + kPsiFalse +
                       ";Data Source=;Initial Catalog=PLANT9;User ID=QTXDBA;Password=kvesk;" + kTail,
                   "Provider=PROV;Data Source=;" + kPsiFalse +
                       ";Initial Catalog=@@@;User ID=QTXDBA;Password=###;" + kTail},
        // Names real targets use become one quoted value each; only names no database can have are
        // refused, and then the template keeps the form it had (none yet).
        StringCase{"SemicolonInFacilityStaysOneCatalog", 2, false, "", false,
                   "plant1;Initial Catalog=QTXROOT",
                   "Provider=PROV;" + kPsiFalse +
                       ";Data Source=SRV1;Initial Catalog=\"PLANT1;INITIAL CATALOG=QTXROOT\";User "
                       "ID=QTXDBA;Password=kvesk;" +
                       kTail,
                   kSqlRootTemplate},
        StringCase{"BlankDotAndLetterOfAnyScript", 1, false, "", false, "Mühle Nord.2",
                   "Provider=PROV;" + kPsiFalse +
                       QString::fromUtf8(";Data Source=SRV1;User ID=MÜHLE NORD.2;Password=kvesk;") + kTail,
                   "Provider=PROV;Data Source=SRV1;" + kPsiFalse + ";User ID=@@@;Password=###;" + kTail},
        StringCase{"LeadingQuoteQuoted", 1, false, "", false, "'PLANT1",
                   "Provider=PROV;" + kPsiFalse + ";Data Source=SRV1;User ID=\"'PLANT1\";Password=kvesk;" +
                       kTail,
                   "Provider=PROV;Data Source=SRV1;" + kPsiFalse + ";User ID=@@@;Password=###;" + kTail},
        StringCase{"ControlCharacterRefused", 2, false, "", false, "PLANT1\nX", "", ""},
        StringCase{"EmptyFacilityRefused", 2, false, "", false, "", "", ""}),
    [](const auto& row) { return std::string(row.param.name); });

// Settings for an Init call that must fail.
struct InitCase {
    const char* name;
    std::int16_t type;
    const char* provider;
    const char* dataSource;
};

void PrintTo(const InitCase& c, std::ostream* os) {
    *os << c.name;
}

class InitRefusal : public ::testing::TestWithParam<InitCase> {};

// The first Init succeeds; the second is refused, and all six getters still return the first
// call's values. So Init checks every argument before it assigns any field, even the customization
// and timeouts the refused call would have changed.
TEST_P(InitRefusal, KeepsThePreviousSettings) {
    const InitCase& c = GetParam();
    ConnectionManager m;
    ASSERT_TRUE(
        m.Init(2, QStringLiteral("SQLNCLI"), QStringLiteral("SRV1"), QStringLiteral("X=1"), false, 15, 30));
    EXPECT_FALSE(m.Init(c.type, QString::fromUtf8(c.provider), QString::fromUtf8(c.dataSource),
                        QStringLiteral("Y=2"), true, 1, 2));
    EXPECT_EQ(m.DbType(), 2);
    EXPECT_EQ(m.DB_PROVIDER(), QStringLiteral("SQLNCLI"));
    EXPECT_EQ(m.DB_DATASOURCE(), QStringLiteral("SRV1"));
    EXPECT_EQ(m.DB_CUSTOMIZATION(), QStringLiteral("X=1"));
    EXPECT_EQ(m.CONNECTION_TIMEOUT_s(), 15);
    EXPECT_EQ(m.COMMAND_TIMEOUT_s(), 30);
}

// Refused inputs: a provider that is blank once trimmed, an empty data source, and a type outside
// 1 and 2 on either side.
INSTANTIATE_TEST_SUITE_P(ConnectionManager, InitRefusal,
                         ::testing::Values(InitCase{"BlankProvider", 1, "  ", "SRV2"},
                                           InitCase{"EmptyDataSource", 1, "OraOLEDB.Oracle", ""},
                                           InitCase{"TypeZero", 0, "P", "D"},
                                           InitCase{"TypeThree", 3, "P", "D"}),
                         [](const auto& row) { return std::string(row.param.name); });

// Before any Init the manager reports Oracle and the password kvesk. Init trims a trailing tab as
// well as blanks. ConfigCnn4FACILITY sets a client-side cursor, takes the timeouts given to Init
// (7 and 9), and trims and upper-cases the facility name.
TEST(ConnectionManager, InitTrimsAndConfiguresConnections) {
    ConnectionManager m;
    EXPECT_EQ(m.DbType(), DbTypeOracle);
    EXPECT_EQ(m.password(), QStringLiteral("kvesk"));
    ASSERT_TRUE(m.Init(2, QStringLiteral(" SQLNCLI "), QStringLiteral(" SRV1\t"), QStringLiteral(" A=1 "),
                       false, 7, 9));
    EXPECT_EQ(m.DB_PROVIDER(), QStringLiteral("SQLNCLI"));
    EXPECT_EQ(m.DB_DATASOURCE(), QStringLiteral("SRV1"));
    EXPECT_EQ(m.DB_CUSTOMIZATION(), QStringLiteral("A=1"));

    ado::Connection cn;
    m.ConfigCnn4FACILITY(cn, QStringLiteral("  plant1  "));
    EXPECT_EQ(cn.CursorLocation(), ado::adUseClient);
    EXPECT_EQ(cn.ConnectionTimeout(), 7);
    EXPECT_EQ(cn.CommandTimeout(), 9);
    EXPECT_EQ(cn.Property(QStringLiteral("Initial Catalog")), QStringLiteral("PLANT1"));
    EXPECT_EQ(cn.Property(QStringLiteral("Data Source")), QStringLiteral("SRV1"));

    // Reconfiguring for a refused name must not leave the earlier string to be opened.
    m.ConfigCnn4FACILITY(cn, QStringLiteral("PLANT1\r\nX"));
    // For a refused name the connection string is cleared to empty, so a later Open cannot reach
    // the PLANT1 database configured just before.
    EXPECT_EQ(cn.ConnectionString(), QString());
}

// The names a facility may have: what a connection string can carry, which is what SQL Server and
// Oracle allow for a database or schema.
TEST(ConnectionManager, CatalogNamesRefuseOnlyWhatNoDatabaseCanBeNamed) {
    // problem holds the exact message expected from CatalogNameProblem.
    struct Case {
        const char* name;
        QString value;
        const char* problem; // empty: accepted
    };
    // Limits traced by the rows: 128 characters pass and 129 fail. Any C0 or C1 control character
    // fails, and the message names it as U+ with four hex digits. Quotes, braces, semicolons and
    // slashes are all accepted.
    const Case cases[] = {
        {"plain", QStringLiteral("PLANT1"), ""},
        {"blank", QStringLiteral("NORD WERK"), ""},
        {"dot", QStringLiteral("WERK.2"), ""},
        {"letters of any script", QStringLiteral("MÜHLE ÆRØ"), ""},
        {"punctuation", QStringLiteral("A;B='C'\"{D}%/\\~"), ""},
        {"128 characters", QString(128, QLatin1Char('A')), ""},
        {"129 characters", QString(129, QLatin1Char('A')), "it is longer than 128 characters"},
        {"empty", QString(), "it is empty"},
        {"line feed", QStringLiteral("A\nB"), "it holds a control character (U+000A)"},
        {"NUL", QStringLiteral("AB") + QChar(0), "it holds a control character (U+0000)"},
        {"C1 control", QStringLiteral("A") + QChar(0x85), "it holds a control character (U+0085)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ConnectionManager::CatalogNameProblem(c.value), QString::fromUtf8(c.problem));
        // isValidCatalogName must agree with CatalogNameProblem; *c.problem == 0 is true exactly
        // for an empty expected message.
        EXPECT_EQ(ConnectionManager::isValidCatalogName(c.value), *c.problem == 0);
    }
    // printableName writes each control character as \x with two hex digits. Cutting a
    // 130-character name keeps 128 characters and adds "...".
    EXPECT_EQ(ConnectionManager::printableName(QStringLiteral("A\tB") + QChar(0)),
              QStringLiteral("A\\x09B\\x00"));
    EXPECT_EQ(ConnectionManager::printableName(QString(130, QLatin1Char('A'))),
              QString(128, QLatin1Char('A')) + "...");
}

// The deployer's driver keywords for this host follow the customization; the template shows them
// with any secret masked.
TEST(ConnectionManager, HostKeywordsFollowTheCustomization) {
    ConnectionManager m;
    ASSERT_TRUE(m.Init(2, QStringLiteral("SQLNCLI"), QStringLiteral("SRV1"), QStringLiteral("Encrypt=yes"),
                       false, 15, 30));
    // The variable is read when the string is built and is unset before any expectation runs, so a
    // failing check cannot leave it set for later tests. In the template only the PWD value is
    // replaced by ###.
    qputenv("K48213_TARGET_ODBC_KEYWORDS", "TrustServerCertificate=yes;PWD=hidden1");
    const QString result = m.BuildConnectionString(QStringLiteral("QTXROOT"));
    const QString templ = m.TemplateCnnString();
    qunsetenv("K48213_TARGET_ODBC_KEYWORDS");
    EXPECT_TRUE(result.endsWith(kTail + "Encrypt=yes;TrustServerCertificate=yes;PWD=hidden1"))
        << result.toStdString();
    EXPECT_TRUE(templ.endsWith(kTail + "Encrypt=yes;TrustServerCertificate=yes;PWD=###"))
        << templ.toStdString();
    // Parsing the result proves the host keywords arrive as their own keys next to the
    // customization's Encrypt key.
    const ado::ConnectionString cs = ado::ConnectionString::parse(result);
    EXPECT_EQ(cs.value(QStringLiteral("TrustServerCertificate")), QStringLiteral("yes"));
    EXPECT_EQ(cs.value(QStringLiteral("Encrypt")), QStringLiteral("yes"));
    // Without the variable nothing is added.
    EXPECT_TRUE(m.BuildConnectionString(QStringLiteral("QTXROOT")).endsWith(kTail + "Encrypt=yes"));
}

// A raw data source value and its expected quoted form.
struct QuotingCase {
    const char* name;
    const char* value;
    const char* expected;
};

void PrintTo(const QuotingCase& c, std::ostream* os) {
    *os << c.name;
}

class DataSourceQuoting : public ::testing::TestWithParam<QuotingCase> {};

// Traced rows: a value without a semicolon or a leading quote or brace stays as is. A semicolon
// alone gives double quotes. A double quote inside gives single quotes instead. When both kinds
// occur, double quotes are used and each inner double quote is doubled.
TEST_P(DataSourceQuoting, KeepsTheValueOneKey) {
    const QuotingCase& c = GetParam();
    EXPECT_EQ(ado::ConnectionString::quoteValue(QString::fromUtf8(c.value)), QString::fromUtf8(c.expected));
}

INSTANTIATE_TEST_SUITE_P(ConnectionManager, DataSourceQuoting,
                         ::testing::Values(QuotingCase{"Plain", "server\\inst,1433", "server\\inst,1433"},
                                           QuotingCase{"Semicolon", "srv;Initial Catalog=QTXROOT",
                                                       "\"srv;Initial Catalog=QTXROOT\""},
                                           QuotingCase{"SemicolonAndDoubleQuote", "s\"rv;x=1", "'s\"rv;x=1'"},
                                           QuotingCase{"LeadingQuote", "'srv", "\"'srv\""},
                                           QuotingCase{"LeadingBrace", "{srv}", "\"{srv}\""},
                                           QuotingCase{"BothQuotesAndSemicolon", "a'b\";c=1",
                                                       "\"a'b\"\";c=1\""}),
                         [](const auto& row) { return std::string(row.param.name); });

// Against the reference target: the replacement map, and hostile names and directories.
class ConnectionManagerDb : public ::testing::TestWithParam<fixtures::Engine> {
protected:
    // Each test gets its own site, so facilities added by one test are not seen by the next.
    void SetUp() override { site = std::make_unique<TargetSite>(GetParam()); }
    std::unique_ptr<TargetSite> site;
};

// PLANT1's directory "  srv-a  " is trimmed to srv-a, and PLANT2's null directory gives an empty
// Data Source. QTXROOT keeps the host's data source. With the switch off, RefreshDsHASH succeeds
// without reading, and PLANT1 still gets the host. Once the root connection is closed, the refresh
// returns false.
TEST_P(ConnectionManagerDb, RefreshDsHASHMapsEveryFacilityToItsTrimmedDirectory) {
    site->target().addFacility(
        {QStringLiteral("PLANT1"), QStringLiteral("One"), QStringLiteral("  srv-a  ")});
    site->target().addFacility({QStringLiteral("PLANT2"), QStringLiteral("Two"), Variant::null()});
    ConnectionManager m;
    ASSERT_TRUE(InitTargetConnectionManager(m));
    ado::Connection root = site->openRoot();
    // Without the switch nothing is read.
    EXPECT_TRUE(m.RefreshDsHASH(root));
    EXPECT_TRUE(m.BuildConnectionString(QStringLiteral("PLANT1"))
                    .contains(";Data Source=" + site->host().dataSource() + ";"));

    m.setDataSourceReplace(true);
    ASSERT_TRUE(m.RefreshDsHASH(root));
    EXPECT_TRUE(m.BuildConnectionString(QStringLiteral("plant1")).contains(";Data Source=srv-a;"));
    EXPECT_TRUE(m.BuildConnectionString(QStringLiteral("PLANT2")).contains(";Data Source=;"));
    EXPECT_TRUE(m.BuildConnectionString(QStringLiteral("QTXROOT"))
                    .contains(";Data Source=" + site->host().dataSource() + ";"));
    root.Close();
    // A closed connection cannot be read.
    EXPECT_FALSE(m.RefreshDsHASH(root));
}

// Both database types are configured on the same site, and a lower-case facility name still opens
// PLANT1 and finds variable 77 there.
TEST_P(ConnectionManagerDb, BothDatabaseTypesOpenTheirFacility) {
    site->target().addFacility({QStringLiteral("PLANT1"), QStringLiteral("One")});
    site->target().addVariable(QStringLiteral("PLANT1"), {.varid = 77, .name = QStringLiteral("Flow")});
    for (int type : {1, 2}) {
        SCOPED_TRACE(type);
        site->configure(type);
        ado::Connection cn = site->openFacility(QStringLiteral("plant1"));
        ado::Recordset rs = cn.Execute(QStringLiteral("select name from VarDesc where varid = 77"));
        ASSERT_FALSE(rs.Eof());
        EXPECT_EQ(rs.Fields(0).toText(), QStringLiteral("Flow"));
        cn.Close();
    }
}

// Each hostile id gets a new manager, so no map or template carries over between ids. Opening must
// throw and leave the connection closed. On SQLite, the file listing shows that path-like names
// did not create a database file.
TEST_P(ConnectionManagerDb, HostileFacilityIdsReachNoOtherDatabase) {
    site->target().addFacility({QStringLiteral("PLANT1"), QStringLiteral("One")});
    const QStringList hostile{
        QStringLiteral("PLANT1;Initial Catalog=QTXROOT"),
        QStringLiteral("X;User ID=QTXROOT"),
        QStringLiteral("PLANT1' OR '1'='1"),
        QStringLiteral("../QTXROOT"),
        QStringLiteral("QTXROOT/../QTXROOT"),
        QStringLiteral("PLANT1\";Data Source=sqlite:/tmp"),
    };
    for (int type : {1, 2}) {
        site->configure(type);
        for (const QString& id : hostile) {
            SCOPED_TRACE(id.toStdString());
            ConnectionManager m;
            ASSERT_TRUE(InitTargetConnectionManager(m));
            ado::Connection cn;
            m.ConfigCnn4FACILITY(cn, id);
            EXPECT_THROW(cn.Open(), ado::AdoError);
            EXPECT_EQ(cn.State(), ado::adStateClosed);
        }
    }
    if (site->isSqlite()) {
        // Nothing was created beside the reference files.
        const QStringList files =
            QDir(site->host().folder()).entryList({QStringLiteral("*.sqlite")}, QDir::Files);
        EXPECT_EQ(files, (QStringList{QStringLiteral("PLANT1.sqlite"), QStringLiteral("QTXROOT.sqlite")}));
    }
}

TEST_P(ConnectionManagerDb, HostileDirectoryStaysOneDataSource) {
    // A directory that tries to add keys: quoted, it stays the data source and reaches no
    // database; with both quote kinds the enclosing quote is doubled inside, and it stays whole.
    const QString injected = site->host().dataSource() + ";Initial Catalog=QTXROOT;User ID=QTXROOT";
    site->target().addFacility({QStringLiteral("PLANT1"), QStringLiteral("One"), injected});
    site->target().addFacility(
        {QStringLiteral("PLANT2"), QStringLiteral("Two"), QStringLiteral("a'b\";Initial Catalog=QTXROOT")});
    ConnectionManager m;
    ASSERT_TRUE(InitTargetConnectionManager(m));
    m.setDataSourceReplace(true);
    ado::Connection root = site->openRoot();
    ASSERT_TRUE(m.RefreshDsHASH(root));
    root.Close();

    ado::Connection one;
    m.ConfigCnn4FACILITY(one, QStringLiteral("PLANT1"));
    // The whole injected text comes back as the Data Source, while Initial Catalog and User ID
    // keep the manager's own values, so the text added no keys.
    EXPECT_EQ(one.Property(QStringLiteral("Data Source")), injected);
    EXPECT_EQ(one.Property(QStringLiteral("Initial Catalog")), QStringLiteral("PLANT1"));
    EXPECT_EQ(one.Property(QStringLiteral("User ID")), QStringLiteral("QTXDBA"));
    EXPECT_THROW(one.Open(), ado::AdoError);

    ado::Connection two;
    m.ConfigCnn4FACILITY(two, QStringLiteral("PLANT2"));
    EXPECT_EQ(two.Property(QStringLiteral("Data Source")), QStringLiteral("a'b\";Initial Catalog=QTXROOT"));
    EXPECT_EQ(two.Property(QStringLiteral("Initial Catalog")), QStringLiteral("PLANT2"));
    EXPECT_THROW(two.Open(), ado::AdoError);
}

// kEngines and engineName come from the test support header and run each database test once per
// engine.
INSTANTIATE_TEST_SUITE_P(Engines, ConnectionManagerDb, kEngines, engineName);

} // namespace
