/*
 * Checks ConnectionString from parsing to use. The tests cover which engine a string selects and
 * which data source, catalog and user it names, and the ODBC text built for each target driver.
 * They also check that quoteValue() output always parses back whole and that masked() hides
 * passwords. The last two tests go through Connection: SQLite catalog names must map to one file
 * each inside the folder. A failed Open must raise an AdoError whose number and description fit
 * the cause, and it must leave the connection closed with one entry in Errors().
 */
#include "platform/ado/ConnectionString.h"

#include "platform/ado/AdoTypes.h"
#include "platform/ado/Connection.h"
#include "tests/support/TempDir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

#include <gtest/gtest.h>

using namespace ado;

namespace {

// One parse expectation. An empty text is expected both for a key the string lacks and for one it
// gives empty.
struct ParseCase {
    const char* name;
    const char* text;
    ConnectionString::Engine engine;
    const char* dataSource;
    const char* catalog;
    const char* user;
};

TEST(AdoConnectionString, KeysBlanksAndProvidersPickTheEngine) {
    using E = ConnectionString::Engine;
    const ParseCase cases[] = {
        {"sql server form",
         "Provider=SQLNCLI;Persist Security Info=False;Data Source=srv;Initial Catalog=FAC1;"
         "User ID=QTXDBA;Password=pw;OLE DB Services =-2;Application Name=48213;",
         E::Odbc, "srv", "FAC1", "QTXDBA"},
        {"oracle form",
         "Provider=OraOLEDB.Oracle;Persist Security Info=True;Data Source=TNS1;User ID=FAC1;Password=pw;"
         "OLE DB Services =-2;Application Name=48213;",
         E::Odbc, "TNS1", "", "FAC1"},
        {"keys in any case and blanks",
         "provider = sqloledb.1 ; DATA SOURCE = host ;initial catalog=db;USER id=u", E::Odbc, "host", "db",
         "u"},
        {"sqlite data source wins over provider",
         "Provider=SQLNCLI;Data Source=sqlite:/tmp/x;Initial Catalog=QTXROOT", E::Sqlite, "sqlite:/tmp/x",
         "QTXROOT", ""},
        {"postgresql data source wins over provider",
         "Provider=OraOLEDB.Oracle;Data Source=postgresql://127.0.0.1:5433;User ID=FAC1", E::Postgres,
         "postgresql://127.0.0.1:5433", "", "FAC1"},
        {"odbc provider to a postgresql data source",
         "Provider=MSDASQL;Data Source=postgresql://127.0.0.1:5433;Initial Catalog=FAC1;User ID=QTXDBA",
         E::Odbc, "postgresql://127.0.0.1:5433", "FAC1", "QTXDBA"},
        {"own provider names", "Provider=SQLite;Data Source=/tmp/y;User ID=FAC2", E::Sqlite, "/tmp/y", "",
         "FAC2"},
        {"postgresql provider", "Provider=PostgreSQL;Data Source=db.example:6000;Initial Catalog=QTXROOT",
         E::Postgres, "db.example:6000", "QTXROOT", ""},
        {"empty values", "Provider=SQLNCLI;Data Source=;Initial Catalog=;User ID=QTXDBA;Password=;", E::Odbc,
         "", "", "QTXDBA"},
        {"odbc driver pass-through", "Driver={PostgreSQL Unicode};Server=h;Database=d;UID=u", E::Odbc, "h",
         "d", "u"},
        {"quoted value with semicolon", "Provider=SQLite;Data Source=\"/tmp/a;b\";User ID=X", E::Sqlite,
         "/tmp/a;b", "", "X"},
    };
    // SCOPED_TRACE adds the case name to every failure message, so a failing row is identified.
    for (const ParseCase& c : cases) {
        SCOPED_TRACE(c.name);
        const ConnectionString cs = ConnectionString::parse(c.text);
        EXPECT_EQ(cs.engine(), c.engine);
        EXPECT_EQ(cs.dataSource(), c.dataSource);
        EXPECT_EQ(cs.catalog(), c.catalog);
        EXPECT_EQ(cs.userId(), c.user);
    }
}

TEST(AdoConnectionString, PostgresHostAndPort) {
    struct Case {
        const char* ds;
        const char* host;
        int port;
    };
    const Case cases[] = {{"postgresql://127.0.0.1:5433", "127.0.0.1", 5433},
                          {"postgresql://dbhost", "dbhost", 5432},
                          {"postgresql://dbhost:6000/", "dbhost", 6000},
                          {"dbhost:7000", "dbhost", 7000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ds);
        const ConnectionString cs =
            ConnectionString::parse(QStringLiteral("Provider=PostgreSQL;Data Source=%1").arg(c.ds));
        EXPECT_EQ(cs.pgHost(), c.host);
        EXPECT_EQ(cs.pgPort(), c.port);
    }
}

TEST(AdoConnectionString, OdbcStringsForTheTargetProviders) {
    // The driver names come from the environment: the Oracle one is set once for all rows, and the
    // SQL Server one is set per row in the loop.
    qputenv("K48213_ODBC_DRIVER_ORACLE", "Oracle 21 ODBC driver");
    struct Case {
        const char* driver;
        const char* text;
        const char* odbc;
    };
    // Application Name becomes APP, a missing User ID becomes Trusted_Connection=yes, and unknown
    // keys such as TDS_Version pass through. Microsoft's driver braces a value holding ';', '=' or
    // '}' and doubles the '}'. For FreeTDS, "tcp:srv\inst, 1501 " loses its prefix, instance and
    // blanks and gives Server=srv;Port=1501.
    const Case cases[] = {
        {"FreeTDS",
         "Provider=SQLNCLI;Persist Security Info=False;Data Source=srv\\inst;Initial Catalog=FAC1;User "
         "ID=QTXDBA;"
         "Password=\"p;w\";OLE DB Services =-2;Application Name=48213;TDS_Version=7.4",
         "Driver={FreeTDS};Server=srv\\inst;Database=FAC1;UID=QTXDBA;PWD={p;w};APP=48213;TDS_Version=7.4"},
        {"FreeTDS", "Provider=MSOLEDBSQL;Data Source=srv;Initial Catalog=QTXROOT",
         "Driver={FreeTDS};Server=srv;Database=QTXROOT;"
         "Trusted_Connection=yes"},
        // FreeTDS takes the port as a key of its own; an explicit port makes the instance moot.
        {"FreeTDS", "Provider=SQLNCLI;Data Source=srv,1500;Initial Catalog=A;User ID=U;Password=p",
         "Driver={FreeTDS};Server=srv;Port=1500;Database=A;UID=U;PWD=p"},
        {"FreeTDS",
         "Provider=SQLNCLI;Data Source=tcp:srv\\inst, 1501 ;Initial Catalog=A;User ID=U;Password=p",
         "Driver={FreeTDS};Server=srv;Port=1501;Database=A;UID=U;PWD=p"},
        // FreeTDS keeps "}}" doubled: a '}' travels bare where nothing else needs braces.
        {"FreeTDS", "Provider=SQLNCLI;Data Source=srv;Initial Catalog=\"NORD WERK.2\";User ID=U;Password=a}b",
         "Driver={FreeTDS};Server=srv;Database=NORD WERK.2;UID=U;PWD=a}b"},
        // Microsoft's drivers read "host,port" and "}}" as documented.
        {"ODBC Driver 18 for SQL Server",
         "Provider=SQLNCLI;Data Source=srv,1500;Initial Catalog=\"A;B\";User ID=U;Password=a}b",
         "Driver={ODBC Driver 18 for SQL Server};Server=srv,1500;Database={A;B};UID=U;PWD={a}}b}"},
        {"ODBC Driver 18 for SQL Server",
         "Provider=SQLNCLI;Data Source=srv\\inst;Initial Catalog=MÜHLE;User ID=U;Password=p",
         "Driver={ODBC Driver 18 for SQL Server};Server=srv\\inst;Database=MÜHLE;UID=U;PWD=p"},
        {"", "Provider=OraOLEDB.Oracle;Data Source=TNS1;User ID=FAC1;Password=x=y;OLE DB Services =-2",
         "Driver={Oracle 21 ODBC driver};DBQ=TNS1;UID=FAC1;PWD={x=y}"},
        {"", "Provider=ODBC;Driver={SQLite3};Database=/tmp/a.db", "Driver={SQLite3};Database=/tmp/a.db"},
        // PostgreSQL through psqlODBC: the names fold as over libpq; the OLE DB keys stay behind.
        {"",
         "Provider=MSDASQL;Persist Security Info=False;Data Source=postgresql://db.example:6000;"
         "Initial Catalog=MÜHLE WERK;User ID=QTXDBA;Password=\"p;w\";OLE DB Services =-2;"
         "Application Name=48213;sslmode=require",
         "Driver={PostgreSQL Unicode};Server=db.example;Port=6000;Database=mühle werk;UID=qtxdba;PWD={p;w};"
         "sslmode=require"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The rows with an empty name use Oracle, ODBC or MSDASQL providers, which this setting
        // does not touch.
        qputenv("K48213_ODBC_DRIVER_SQLSERVER", c.driver);
        EXPECT_EQ(ConnectionString::parse(QString::fromUtf8(c.text)).odbcString(), QString::fromUtf8(c.odbc));
    }
    // What FreeTDS cannot be told is refused with the key named, never the value.
    qputenv("K48213_ODBC_DRIVER_SQLSERVER", "FreeTDS");
    // The first password would need braces and holds '}', which FreeTDS cannot take in that form;
    // the second data source has a port that is not a number.
    for (const char* text : {"Provider=SQLNCLI;Data Source=srv;User ID=U;Password=\"se}cr;et\"",
                             "Provider=SQLNCLI;Data Source=srv,port;User ID=U;Password=p"}) {
        SCOPED_TRACE(text);
        try {
            (void)ConnectionString::parse(text).odbcString();
            ADD_FAILURE() << "accepted";
        } catch (const AdoError& e) {
            EXPECT_EQ(e.number(), LayerError::BadConnectionString);
            // A fragment of the password is looked for, so the check proves the value itself is
            // absent from the message.
            EXPECT_FALSE(e.description().contains("se}cr")) << e.description().toStdString();
        }
    }
    // Unset so that later tests do not inherit these driver names.
    qunsetenv("K48213_ODBC_DRIVER_SQLSERVER");
    qunsetenv("K48213_ODBC_DRIVER_ORACLE");
}

// The quoting every builder uses: whatever the value, it parses back whole and the keys after it
// stay the string's own.
TEST(AdoConnectionString, QuotedValuesParseBackWhole) {
    // Each value holds something that naive quoting would break: ';' and '=' that would start a
    // new key, blanks that parsing trims, leading quotes or braces that parsing would read as
    // quoting, and both kinds of quote together.
    const char* values[] = {"plain",
                            "",
                            "srv\\inst,1433",
                            "NORD WERK",
                            "WERK.2",
                            "MÜHLE Ærø ß",
                            "a;Initial Catalog=QTXROOT",
                            " leading and trailing blanks ",
                            "'leading single quote",
                            "\"leading double quote",
                            "  \"quote after blanks",
                            "{braced}",
                            "both ' and \" ;x=1",
                            "key=value",
                            "\"\"",
                            "''"};
    for (const char* v : values) {
        const QString value = QString::fromUtf8(v);
        SCOPED_TRACE(v);
        // The value is quoted twice and followed by User ID. A value that leaked past its quotes
        // would change the catalog, the user or the provider checked below.
        const QString text = "Provider=SQLite;Data Source=" + ConnectionString::quoteValue(value) +
                             ";Initial Catalog=" + ConnectionString::quoteValue(value) + ";User ID=u";
        const ConnectionString cs = ConnectionString::parse(text);
        EXPECT_EQ(cs.dataSource(), value) << text.toStdString();
        EXPECT_EQ(cs.catalog(), value);
        EXPECT_EQ(cs.userId(), "u");
        EXPECT_EQ(cs.provider(), "SQLite");
    }
    // Values that need nothing stay as they were, so existing strings do not change.
    EXPECT_EQ(ConnectionString::quoteValue("srv\\inst,1433"), "srv\\inst,1433");
    EXPECT_EQ(ConnectionString::quoteValue("NORD WERK.2"), "NORD WERK.2");
}

TEST(AdoConnectionString, SecretsAreMaskedWhereverAStringIsShown) {
    struct Case {
        const char* text;
        const char* masked;
    };
    // Password and PWD values become "###" whatever their form, a braced value whole; a string
    // that does not parse shows only "###".
    const Case cases[] = {
        {"Provider=SQLNCLI;Data Source=srv;User ID=u;Password=s3cret;",
         "Provider=SQLNCLI;Data Source=srv;User ID=u;Password=###;"},
        {"TrustServerCertificate=yes;PWD={s3;cret}", "TrustServerCertificate=yes;PWD=###"},
        {"Driver={ODBC Driver 18 for SQL Server};Server=srv;UID=u;PWD=x",
         "Driver={ODBC Driver 18 for SQL Server};Server=srv;UID=u;PWD=###"},
        {"Encrypt=no", "Encrypt=no"},
        {"Password=\"s3;cret", "###"}, // does not parse: nothing of it is shown
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ConnectionString::masked(c.text), c.masked);
    }
    // An unquoted password holding ';' leaves a segment without '=': the error names the key
    // before it, never the segment.
    try {
        (void)ConnectionString::parse("Provider=SQLNCLI;Data Source=srv;Password=ab;cd3fg;User ID=u");
        ADD_FAILURE() << "parsed";
    } catch (const AdoError& e) {
        EXPECT_FALSE(e.description().contains("cd3fg")) << e.description().toStdString();
        EXPECT_TRUE(e.description().contains("Password")) << e.description().toStdString();
    }
}

// Every name a facility may have is one file in the SQLite folder, and SQLite's upper() and lower()
// fold it as the servers do.
TEST(AdoConnectionString, SqliteNamesAreOneFileAndFoldEveryLetter) {
    // Each '/' becomes %2F and each '%' becomes %25, so "A/B%2F" gives "A%2FB%252F". ".." simply
    // gains ".sqlite", giving "...sqlite", which stays inside the folder.
    EXPECT_EQ(ConnectionString::sqliteFileName("PLANT1"), "PLANT1.sqlite");
    EXPECT_EQ(ConnectionString::sqliteFileName("A/B%2F"), "A%2FB%252F.sqlite");
    EXPECT_EQ(ConnectionString::sqliteFileName(".."), "...sqlite");
    // Every letter is lowered, Ü included, while the blank and '.' stay.
    EXPECT_EQ(ConnectionString::pgFold("MÜHLE WERK.2"), "mühle werk.2");

    // Each database is created first with raw sqlite3, because Open refuses a catalog whose file
    // does not exist. After the loop the folder must hold exactly five files, one per name; "../A"
    // escaping the folder would leave four.
    TempDir dir;
    for (const QString& name : {QStringLiteral("NORD WERK"), QStringLiteral("WERK.2"),
                                QStringLiteral("MÜHLE"), QStringLiteral("../A"), QStringLiteral("100%;X")}) {
        SCOPED_TRACE(name.toStdString());
        const QString file = dir.file(ConnectionString::sqliteFileName(name));
        sqlite3* raw = nullptr;
        ASSERT_EQ(sqlite3_open_v2(QFile::encodeName(file).constData(), &raw,
                                  SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr),
                  SQLITE_OK);
        sqlite3_exec(raw, "CREATE TABLE t (name TEXT)", nullptr, nullptr, nullptr);
        sqlite3_close(raw);

        Connection cn;
        // The folder comes through the "sqlite:" prefix under a SQL Server provider. The catalog
        // is quoted because a name such as "100%;X" holds ';'.
        cn.Open("Provider=SQLNCLI;Data Source=sqlite:" + dir.path() +
                ";Initial Catalog=" + ConnectionString::quoteValue(name));
        cn.Execute("INSERT INTO t (name) VALUES ('Mühle straße')");
        // "Mühle straße" must give "MÜHLE STRASSE", with ß as SS, and lower of that "mühle
        // strasse", so these functions fold every letter and not only ASCII ones.
        Recordset rs = cn.Execute("SELECT upper(name), lower(upper(name)), upper(NULL) FROM t");
        EXPECT_EQ(rs.Fields(0).toText(), QString::fromUtf8("MÜHLE STRASSE"));
        EXPECT_EQ(rs.Fields(1).toText(), QString::fromUtf8("mühle strasse"));
        EXPECT_TRUE(rs.Fields(2).isNull());
        cn.Close();
    }
    // Only the files made above: no name reached outside the folder.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 5);
}

// Open failures that an operator must be able to read.
TEST(AdoConnectionString, OpenFailuresAreClearErrors) {
    // Each row names what the description must mention: the rejected provider, the missing key,
    // the bad segment, or the cause.
    TempDir dir;
    struct Case {
        const char* name;
        QString text;
        int number;
        const char* mentions;
    };
    // A string with no provider must name the key "Provider". The port 99999 lies beyond 65535,
    // the largest TCP port.
    const Case cases[] = {
        {"unknown provider", "Provider=Jet.OLEDB.4.0;Data Source=x", LayerError::UnknownProvider,
         "Jet.OLEDB.4.0"},
        {"no provider", "Data Source=x;User ID=y", LayerError::UnknownProvider, "Provider"},
        {"segment without '='", "Provider=SQLite;garbage;Data Source=x", LayerError::BadConnectionString,
         "garbage"},
        {"unterminated quote", "Provider=SQLite;Data Source=\"abc", LayerError::BadConnectionString, "quote"},
        {"missing sqlite folder", "Provider=SQLite;Data Source=" + dir.file("nowhere") + ";User ID=FAC1",
         LayerError::ConnectionFailed, "does not exist"},
        {"missing sqlite database",
         "Provider=SQLNCLI;Data Source=sqlite:" + dir.path() + ";Initial Catalog=NOSUCH",
         LayerError::ConnectionFailed, "NOSUCH"},
        {"sqlite without a name", "Provider=SQLite;Data Source=" + dir.path(),
         LayerError::BadConnectionString, "Initial Catalog"},
        {"bad postgres port", "Provider=PostgreSQL;Data Source=h:99999;User ID=u",
         LayerError::BadConnectionString, "port"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Connection cn;
        cn.setConnectionString(c.text);
        try {
            cn.Open();
            ADD_FAILURE() << "opened";
        } catch (const AdoError& e) {
            EXPECT_EQ(e.number(), c.number);
            EXPECT_TRUE(e.description().contains(c.mentions)) << e.description().toStdString();
            // Only the error just raised is kept, with the same number.
            ASSERT_EQ(cn.Errors().size(), 1);
            EXPECT_EQ(cn.Errors()[0].number, c.number);
        }
        // Even a failed Open leaves the connection closed, not half open.
        EXPECT_EQ(cn.State(), adStateClosed);
    }
    // A wrong name never leaves an empty database behind.
    EXPECT_FALSE(QFileInfo::exists(dir.file("NOSUCH.sqlite")));
}

} // namespace
