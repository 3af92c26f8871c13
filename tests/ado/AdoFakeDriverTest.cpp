// What SQL Server's and Oracle's ODBC drivers do where psqlODBC is lenient, played back by the
// scripted driver (tests/support/fakeodbc): every case here fails on a layer that only works
// because psqlODBC forgives it.
#include "tests/support/AdoEngines.h"

#include "platform/ado/Command.h"
#include "platform/ado/Connection.h"
#include "platform/ado/Recordset.h"
#include "tests/support/FakeOdbcDriver.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <functional>

using namespace ado;

namespace {

Connection openOn(const AdoTestDatabase& db, int connectionTimeout = 15, int commandTimeout = 30) {
    Connection cn;
    cn.setConnectionTimeout(connectionTimeout);
    cn.setCommandTimeout(commandTimeout);
    cn.Open(db.connectionString());
    return cn;
}

int count(Connection& cn, const QString& sql) {
    return cn.Execute(sql).Fields(0).toInt32();
}

// A write procedure without SET NOCOUNT ON reports the row count of its first statement before
// the error of its second: SQLExecute succeeds and only SQLMoreResults says SQL_ERROR.
TEST(AdoFakeSqlServer, ErrorsAfterTheFirstResultFailTheCallAndEveryOneIsReported) {
    AdoTestDatabase db(AdoEngine::FakeSqlServer);
    db.exec("CREATE TABLE LIMITED (N INTEGER CHECK (N < 10));"
            "INSERT INTO fake_procedures (name, params, body) VALUES ('PUTTWO', 'first, second',"
            " 'INSERT INTO LIMITED (N) VALUES (@first); INSERT INTO LIMITED (N) VALUES (@second)')");
    Connection cn = openOn(db);

    Command put;
    put.setActiveConnection(cn);
    put.setCommandText("PUTTWO");
    put.setCommandType(adCmdStoredProc);
    put.appendParameter(put.CreateParameter("first", adInteger, adParamInput, 0, 1));
    put.appendParameter(put.CreateParameter("second", adInteger, adParamInput, 0, 20));
    try {
        put.Execute();
        ADD_FAILURE() << "the second statement's error was lost";
    } catch (const AdoError& e) {
        EXPECT_EQ(e.number(), 547);
        EXPECT_TRUE(e.description().contains("PUTTWO")) << e.description().toStdString();
        ASSERT_EQ(cn.Errors().size(), 1);
        EXPECT_EQ(cn.Errors()[0].number, 547);
    }

    // A batch of plain statements: every failing statement is reported, and the batch's later
    // statements ran, as the server runs them.
    try {
        cn.Execute("INSERT INTO LIMITED (N) VALUES (2); INSERT INTO LIMITED (N) VALUES (30);"
                   " INSERT INTO LIMITED (N) VALUES (40); INSERT INTO LIMITED (N) VALUES (3)");
        ADD_FAILURE() << "the batch's errors were lost";
    } catch (const AdoError& e) {
        EXPECT_EQ(e.number(), 547);
        ASSERT_EQ(cn.Errors().size(), 2);
        EXPECT_EQ(cn.Errors()[1].number, 547);
        EXPECT_EQ(e.description().count("conflicted"), 2) << e.description().toStdString();
    }
    EXPECT_EQ(cn.State(), adStateOpen);
    EXPECT_EQ(count(cn, "SELECT COUNT(*) FROM LIMITED"), 3); // 1, 2 and 3
}

// SQL Server serves one active result per connection: a call that fails with results still
// pending must drain and close them, or every later statement fails with "Connection is busy".
TEST(AdoFakeSqlServer, AFailedCallLeavesNoResultPending) {
    AdoTestDatabase db(AdoEngine::FakeSqlServer);
    db.exec("CREATE TABLE LIMITED (N INTEGER CHECK (N < 10)); INSERT INTO LIMITED VALUES (1);"
            "INSERT INTO READINGS (NAME, STAMP) VALUES ('good', '2024-01-01 00:00:00.000');"
            "INSERT INTO READINGS (NAME, STAMP) VALUES ('bad', 'not a date');"
            "INSERT INTO fake_procedures (name, params, body) VALUES ('FAILFIRST', 'n',"
            " 'INSERT INTO LIMITED (N) VALUES (@n); SELECT N FROM LIMITED')");
    Connection cn = openOn(db);
    struct Case {
        const char* name;
        std::function<void()> fail;
    };
    const Case cases[] = {
        {"first statement of a batch fails, a result follows",
         [&] { cn.Execute("INSERT INTO LIMITED (N) VALUES (50); SELECT N FROM LIMITED"); }},
        {"a row fails to convert in the middle of a result",
         [&] { cn.Execute("SELECT NAME, STAMP FROM READINGS"); }},
        {"a procedure's first statement fails",
         [&] {
             Command c;
             c.setActiveConnection(cn);
             c.setCommandText("FAILFIRST");
             c.setCommandType(adCmdStoredProc);
             c.appendParameter(c.CreateParameter("n", adInteger, adParamInput, 0, 60));
             c.Execute();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_THROW(c.fail(), AdoError);
        EXPECT_EQ(cn.State(), adStateOpen);
        EXPECT_EQ(count(cn, "SELECT COUNT(*) FROM LIMITED"), 1);
    }
}

// SQL Server refuses OUTPUT without INTO on a table with a trigger (error 334), and sites put
// audit triggers on the collector's tables. The id handed back is the row's own, not the one the
// trigger's insert was given.
TEST(AdoFakeSqlServer, InsertIntoATableWithATriggerHandsBackTheNewId) {
    AdoTestDatabase db(AdoEngine::FakeSqlServer);
    db.exec("CREATE TABLE READINGS_AUDIT (AUDITID INTEGER PRIMARY KEY AUTOINCREMENT, NAME VARCHAR(50));"
            "INSERT INTO sqlite_sequence (name, seq) VALUES ('READINGS_AUDIT', 1000);"
            "CREATE TRIGGER READINGS_AUDITED AFTER INSERT ON READINGS BEGIN"
            " INSERT INTO READINGS_AUDIT (NAME) VALUES (NEW.NAME); END;"
            "INSERT INTO READINGS (NAME) VALUES ('before')");
    Connection cn = openOn(db);
    Recordset rs;
    rs.Open("SELECT * FROM READINGS WHERE NAME = 'new'", cn, adOpenKeyset, adLockOptimistic);
    rs.AddNew();
    rs.setField("NAME", "new");
    rs.setField("VALUE", 2.5);
    rs.Update();
    EXPECT_EQ(rs.Fields("ID"), Variant(std::int64_t(2)));
    EXPECT_EQ(rs.Fields("VALUE"), Variant(2.5));
    rs.Close();
    EXPECT_EQ(count(cn, "SELECT COUNT(*) FROM READINGS_AUDIT WHERE AUDITID > 1000"), 2);
}

// ADO's ConnectionTimeout bounds Open. SQL Server's driver takes the connection-timeout
// attribute as a bound on every request other than a query's execution, so a result that is
// slow to arrive would fail the fetch; the layer sets only the login timeout.
TEST(AdoFakeSqlServer, ConnectionTimeoutBoundsTheLoginOnly) {
    AdoTestDatabase db(AdoEngine::FakeSqlServer);
    FakeOdbcDriver::writeScript(db.sqliteFolder(), "connect-delay 3\n"
                                                   "fetch-delay 8 SLOW ROWS\n"
                                                   "execute-delay 8 LONG QUERY\n");
    struct Case {
        const char* name;
        int connectionTimeout;
        int commandTimeout;
        const char* sql;
        const char* error; // expected in the description; nullptr: succeeds
    };
    const Case cases[] = {
        {"login slower than the connection timeout", 2, 30, nullptr, "Login timeout expired"},
        {"no connection timeout", 0, 30, "SELECT 1", nullptr},
        {"rows slower than the connection timeout", 5, 30, "SELECT 'SLOW ROWS', NAME FROM READINGS", nullptr},
        {"query slower than the command timeout", 5, 4, "SELECT 'LONG QUERY' FROM READINGS",
         "Query timeout expired"},
        {"query within the command timeout", 5, 10, "SELECT 'LONG QUERY' FROM READINGS", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Connection cn;
        cn.setConnectionTimeout(c.connectionTimeout);
        cn.setCommandTimeout(c.commandTimeout);
        try {
            cn.Open(db.connectionString());
            if (c.sql) cn.Execute(c.sql);
            EXPECT_EQ(c.error, nullptr) << "no error";
        } catch (const AdoError& e) {
            ASSERT_NE(c.error, nullptr) << e.description().toStdString();
            EXPECT_TRUE(e.description().contains(c.error)) << e.description().toStdString();
        }
    }
}

// Oracle reports a dropped session as HY000 with ORA-03113 (then ORA-03114), and its answer to
// SQL_ATTR_CONNECTION_DEAD does not change: the error numbers alone must close the connection
// so that the caller's recovery opens a new one.
TEST(AdoFakeDrivers, LostSessionClosesTheConnection) {
    struct Case {
        AdoEngine engine;
        int number;
    };
    for (const Case& c : {Case{AdoEngine::FakeOracle, 3113}, Case{AdoEngine::FakeSqlServer, 10054}}) {
        SCOPED_TRACE(engineName(c.engine).toStdString());
        AdoTestDatabase db(c.engine);
        FakeOdbcDriver::writeScript(db.sqliteFolder(), "lose-connection KILLME\n");
        Connection cn = openOn(db);
        try {
            cn.Execute("SELECT COUNT(*) FROM READINGS WHERE NAME <> 'KILLME'");
            ADD_FAILURE() << "no error";
        } catch (const AdoError& e) {
            EXPECT_EQ(e.number(), c.number) << e.description().toStdString();
        }
        EXPECT_EQ(cn.State(), adStateClosed);
        cn.Open();
        EXPECT_EQ(count(cn, "SELECT COUNT(*) FROM READINGS"), 0);
    }
}

// Every facility schema of an Oracle target holds the same tables. Asked without a schema,
// Oracle's driver gives the keys of all of them; the key of another schema's table (here one
// with a column that is null in this row) would make the row impossible to find.
TEST(AdoFakeOracle, KeysAreTheConnectedSchemas) {
    AdoTestDatabase db(AdoEngine::FakeOracle);
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open((db.sqliteFolder() + "/OTHER.sqlite").toUtf8().constData(), &other), SQLITE_OK);
    const int rc =
        sqlite3_exec(other, "CREATE TABLE READINGS (ID INTEGER, NOTE TEXT, PRIMARY KEY (ID, NOTE))", nullptr,
                     nullptr, nullptr);
    sqlite3_close(other);
    ASSERT_EQ(rc, SQLITE_OK);
    db.exec("INSERT INTO READINGS (NAME, VALUE) VALUES ('a', 1)");

    Connection cn = openOn(db);
    Recordset rs;
    rs.Open("SELECT * FROM READINGS", cn, adOpenStatic, adLockPessimistic);
    rs.setField("VALUE", 2.0);
    rs.Update();
    rs.Close();
    EXPECT_EQ(cn.Execute("SELECT VALUE FROM READINGS").Fields(0), Variant(2.0));
}

} // namespace
