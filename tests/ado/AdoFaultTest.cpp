// Lost servers, timeouts and locked files: errors with a number and a description, never a hang.
#include "tests/support/AdoEngines.h"

#include "platform/ado/Command.h"
#include "platform/ado/Connection.h"
#include "platform/ado/Recordset.h"
#include "tests/support/PgCluster.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace ado;

namespace {

// Evaluated during static initialization, so PgEnvironment::ensure() is called before any test of
// this file runs.
const bool pgRegistered = PgEnvironment::ensure();

// Value-parameterized fixture: each TEST_P below runs once for every engine passed to
// INSTANTIATE_TEST_SUITE_P, here the libpq and the ODBC path to PostgreSQL, both served by the
// shared PgCluster.
class AdoServerLossTest : public ::testing::TestWithParam<AdoEngine> {};

TEST_P(AdoServerLossTest, StoppedServerGivesAnErrorAndANewOpenWorksAfterRestart) {
    AdoTestDatabase db(GetParam());
    Connection cn;
    // Five seconds bounds the Open that is tried while the server is down further on.
    cn.setConnectionTimeout(5);
    cn.Open(db.connectionString());
    // The fresh database starts with an empty readings table; this first query proves the
    // connection works before the server goes away.
    EXPECT_EQ(cn.Execute("SELECT COUNT(*) FROM readings").Fields(0).toInt32(), 0);

    // Stopping the shared cluster cuts every connection to it, not only cn; the start() further
    // down must follow before the test ends so the next tests find a server.
    PgCluster::shared().stop();
    try {
        cn.Execute("SELECT COUNT(*) FROM readings");
        ADD_FAILURE() << "no error from a stopped server";
    } catch (const AdoError& e) {
        // A lost server still yields a real error: a nonzero number, a description, and exactly
        // one entry in the connection's Errors holding the same number.
        EXPECT_NE(e.number(), 0);
        EXPECT_FALSE(e.description().isEmpty());
        ASSERT_EQ(cn.Errors().size(), 1);
        EXPECT_EQ(cn.Errors()[0].number, e.number());
    }
    // The lost session closes the connection by itself; the Close that follows is then made on a
    // connection already closed.
    EXPECT_EQ(cn.State(), adStateClosed);
    cn.Close();

    // Opening while the server is down fails cleanly as well.
    EXPECT_THROW(cn.Open(), AdoError);
    EXPECT_EQ(cn.State(), adStateClosed);

    PgCluster::shared().start();
    // The same Connection object reopens with its remembered string, and the insert and count of 1
    // show it reaches the same database as before.
    cn.Open();
    EXPECT_EQ(cn.State(), adStateOpen);
    cn.Execute("INSERT INTO readings (name) VALUES ('after restart')");
    EXPECT_EQ(cn.Execute("SELECT COUNT(*) FROM readings").Fields(0).toInt32(), 1);
}

// One second of command timeout against a twenty-second sleep: the statement must be cancelled
// long before the sleep ends.
TEST_P(AdoServerLossTest, StatementBeyondTheCommandTimeoutFails) {
    AdoTestDatabase db(GetParam());
    Connection cn;
    cn.setCommandTimeout(1);
    cn.Open(db.connectionString());
    try {
        cn.Execute("SELECT pg_sleep(20)");
        ADD_FAILURE() << "the statement ran past its timeout";
    } catch (const AdoError& e) {
        // Any of three markers is accepted: PostgreSQL's SQLSTATE 57014 (query_canceled), or a
        // message speaking of a cancel or a timeout.
        EXPECT_TRUE(e.description().contains("57014") ||
                    e.description().contains("cancel", Qt::CaseInsensitive) ||
                    e.description().contains("timeout", Qt::CaseInsensitive))
            << e.description().toStdString();
    }
    // Unlike a lost server, a cancelled statement leaves the connection open and usable for the
    // next statement.
    EXPECT_EQ(cn.State(), adStateOpen);
    EXPECT_EQ(cn.Execute("SELECT 1").Fields(0).toInt32(), 1);
}

// The third argument names each instantiation after engineName, so each test's name ends in the
// engine it ran on.
INSTANTIATE_TEST_SUITE_P(Servers, AdoServerLossTest,
                         ::testing::Values(AdoEngine::Postgres, AdoEngine::OdbcPostgres),
                         [](const ::testing::TestParamInfo<AdoEngine>& row) {
                             return engineName(row.param).toStdString();
                         });

// A server that accepts the connection but never answers: Open gives up after ConnectionTimeout.
TEST(AdoTimeouts, ConnectionTimeoutBoundsOpenOnASilentServer) {
    // A socket that listens but never accepts: the kernel completes the TCP handshake from the
    // backlog, so the client connects and then never receives a byte.
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // addr's port is 0, so bind picks a free port; getsockname reads it back into addr for the
    // connection string.
    socklen_t len = sizeof(addr);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)), 0);
    ASSERT_EQ(::listen(fd, 4), 0);
    ASSERT_EQ(::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len), 0);
    Connection cn;
    // Two seconds is all Open may wait; the silent server would otherwise hold it indefinitely.
    cn.setConnectionTimeout(2);
    try {
        cn.Open(QStringLiteral("Provider=PostgreSQL;Data Source=127.0.0.1:%1;Initial Catalog=x;User ID=u")
                    .arg(ntohs(addr.sin_port)));
        ADD_FAILURE() << "opened";
    } catch (const AdoError& e) {
        // No server ever answered, so the number is the layer's own LayerError::ConnectionFailed
        // rather than a server's.
        EXPECT_EQ(e.number(), LayerError::ConnectionFailed);
        EXPECT_TRUE(e.description().contains("timeout", Qt::CaseInsensitive))
            << e.description().toStdString();
    }
    ::close(fd);
}

// holder keeps SQLite's write lock in an open transaction; writer, with a one-second command
// timeout, must give up with SQLITE_BUSY instead of waiting for it.
TEST(AdoTimeouts, SqliteWaitsForALockOnlyAsLongAsTheCommandTimeout) {
    AdoTestDatabase db(AdoEngine::Sqlite);
    Connection holder, writer;
    holder.Open(db.connectionString());
    writer.setCommandTimeout(1);
    writer.Open(db.connectionString());
    holder.BeginTrans();
    // The insert inside BeginTrans holds the database's write lock until CommitTrans.
    holder.Execute("INSERT INTO READINGS (NAME) VALUES ('held')");
    try {
        writer.Execute("INSERT INTO READINGS (NAME) VALUES ('blocked')");
        ADD_FAILURE() << "wrote through a lock";
    } catch (const AdoError& e) {
        // Masking with 0xff keeps the primary result code, so extended busy codes also compare
        // equal to 5.
        EXPECT_EQ(e.number() & 0xff, 5) << e.description().toStdString(); // SQLITE_BUSY
    }
    // After the commit the lock is free; the count of 2 is 'held' and 'after', the blocked row
    // never having been written.
    holder.CommitTrans();
    writer.Execute("INSERT INTO READINGS (NAME) VALUES ('after')");
    EXPECT_EQ(writer.Execute("SELECT COUNT(*) FROM READINGS").Fields(0).toInt32(), 2);
}

// The recursive CTE has no end, so only the one-second command timeout stops it; the SELECT 1
// afterwards shows the connection survived the interrupt.
TEST(AdoTimeouts, SqliteStatementRunningPastTheCommandTimeoutIsInterrupted) {
    AdoTestDatabase db(AdoEngine::Sqlite);
    Connection cn;
    cn.setCommandTimeout(1);
    cn.Open(db.connectionString());
    try {
        cn.Execute("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n) SELECT MAX(i) FROM n");
        ADD_FAILURE() << "ran forever";
    } catch (const AdoError& e) {
        EXPECT_TRUE(e.description().contains("timeout", Qt::CaseInsensitive))
            << e.description().toStdString();
    }
    EXPECT_EQ(cn.Execute("SELECT 1").Fields(0).toInt32(), 1);
}

TEST(AdoSqlite, OpenSetsJournalSynchronousAndForeignKeys) {
    AdoTestDatabase db(AdoEngine::Sqlite);
    Connection cn;
    cn.Open(db.connectionString());
    struct Case {
        const char* pragma;
        Variant expected;
    };
    const Case cases[] = {{"PRAGMA journal_mode", Variant("wal")},
                          {"PRAGMA synchronous", Variant(1)},
                          {"PRAGMA foreign_keys", Variant(1)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pragma);
        EXPECT_EQ(cn.Execute(c.pragma).Fields(0), c.expected);
    }
}

// A forward-only read decodes its cells on a path of its own (numbers and stamps stored without
// a Variant, a stamp's day kept from the row before): every cell must read as the static read
// gives it, including texts that only look like stamps of the same day.
TEST(AdoSqlite, ForwardOnlyReadDecodesEveryCellAsTheStaticReadDoes) {
    AdoTestDatabase db(AdoEngine::Sqlite);
    Connection cn;
    cn.Open(db.connectionString());
    // Valid stamps mixed with near misses: minute 61, a slash in the hour, a T separator, second
    // 60, hour 24, shortened forms, four fraction digits, a zone suffix, month 13, a day in 1899,
    // plain text, a bad fraction digit and a null. The first rows share one day, which exercises
    // the day kept from the row before.
    const char* const stamps[] = {"2024-03-01 10:15:30.250",
                                  "2024-03-01 10:16:30.250",
                                  "2024-03-01 10:61:30.250",
                                  "2024-03-01 1/:15:30.250",
                                  "2024-03-01T10:15:30.250",
                                  "2024-03-01 23:59:60.999",
                                  "2024-03-01 24:00:00.000",
                                  "2024-03-02 00:00:00.000",
                                  "2024-03-02 00:00",
                                  "2024-03-02 00:00:00",
                                  "2024-03-02 00:00:00.2505",
                                  "2024-03-02 00:00:00.5+01:00",
                                  "2024-13-02 00:00:00.000",
                                  "1899-12-29 18:00:00.000",
                                  "not a date",
                                  "2024-03-02 00:00:00.00x",
                                  nullptr};
    // n numbers the inserted rows and drives their values: VALUE is null on rows 0, 3, 6 and so
    // on, otherwise n * 1.5 (row 4 gets 6.0), and COUNTER is n.
    int n = 0;
    for (const char* stamp : stamps) {
        Command c;
        c.setActiveConnection(cn);
        c.setCommandText("INSERT INTO READINGS (NAME, VALUE, COUNTER, STAMP) VALUES ('r', ?, ?, ?)");
        c.appendParameter(c.CreateParameter("v", adDouble, adParamInput, 0,
                                            n % 3 == 0 ? Variant::null() : Variant(n * 1.5)));
        c.appendParameter(c.CreateParameter("c", adInteger, adParamInput, 0, Variant(n)));
        // The stamp is bound as adVarChar so SQLite stores the text exactly as written; the
        // nullptr entry becomes a SQL NULL.
        c.appendParameter(
            c.CreateParameter("s", adVarChar, adParamInput, 40, stamp ? Variant(stamp) : Variant::null()));
        c.Execute();
        ++n;
    }
    const char* const sql = "SELECT STAMP, VALUE, COUNTER, NAME FROM READINGS ORDER BY ID";
    // The static recordset is the reference; the forward-only one reads the same query and must
    // agree with it cell by cell.
    Recordset whole;
    whole.Open(sql, cn, adOpenStatic, adLockReadOnly);
    Recordset streamed;
    streamed.Open(sql, cn, adOpenForwardOnly, adLockReadOnly);
    int rows = 0;
    // Both recordsets advance together, and streamed must not reach Eof before whole does.
    for (; !whole.Eof(); whole.MoveNext(), streamed.MoveNext(), ++rows) {
        ASSERT_FALSE(streamed.Eof());
        for (int f = 0; f < whole.FieldCount(); ++f) {
            SCOPED_TRACE(testing::Message() << "row " << rows << " field " << f);
            const Variant expected = whole.Fields(f);
            EXPECT_EQ(streamed.Fields(f), expected);
            double number = -1;
            EXPECT_EQ(streamed.FieldNumber(f, number), expected.type());
            if (expected.isDateType() || expected.type() == Variant::Type::Double) {
                EXPECT_EQ(number, expected.toDouble());
            }
        }
    }
    // Both reach the end together, and every inserted row was read: n is 17, sixteen stamps and
    // the null.
    EXPECT_TRUE(streamed.Eof());
    EXPECT_EQ(rows, n);
    // The stamps that are not stamps stay texts on both paths; the valid ones are dates.
    Recordset again;
    again.Open(sql, cn, adOpenStatic, adLockReadOnly);
    // Row 0 holds a valid stamp and reads as a date; row 2, with minute 61, must stay text.
    EXPECT_TRUE(again.Fields(0).isDateType());
    again.MoveNext();
    again.MoveNext();
    EXPECT_TRUE(again.Fields(0).isText());
}

// The connection keeps each statement's columns with the prepared statement; a schema change
// makes SQLite prepare it again, and the next read must show the table as it now is.
TEST(AdoSqlite, CachedStatementShowsTheColumnsOfASchemaChangedSinceItsLastRun) {
    AdoTestDatabase db(AdoEngine::Sqlite);
    Connection cn;
    cn.Open(db.connectionString());
    cn.Execute("CREATE TABLE WIDE (A INTEGER)");
    cn.Execute("INSERT INTO WIDE (A) VALUES (1)");
    const char* const sql = "SELECT * FROM WIDE";
    // The first run prepares the statement and keeps its single column.
    EXPECT_EQ(cn.Execute(sql).FieldCount(), 1);
    // The added column has a default, so the existing row reads 'b' in it.
    cn.Execute("ALTER TABLE WIDE ADD COLUMN B TEXT DEFAULT 'b'");
    Recordset after = cn.Execute(sql);
    ASSERT_EQ(after.FieldCount(), 2);
    EXPECT_EQ(after.FieldName(1), QStringLiteral("B"));
    // "b" finds column B: field names are looked up regardless of case.
    EXPECT_EQ(after.Fields("b").toText(), QStringLiteral("b"));
    // A third run of the same text keeps the new shape, so the refreshed columns are what the
    // connection now holds.
    EXPECT_EQ(cn.Execute(sql).FieldCount(), 2);
}

// On SQLite a stored procedure is a row of ado_procedures holding a name and a body; call passes x
// = 20 and reads the output parameter back.
TEST(AdoSqlite, ProcedureBodyChangedThroughTheConnectionIsSeen) {
    AdoTestDatabase db(AdoEngine::Sqlite);
    Connection cn;
    cn.Open(db.connectionString());
    auto call = [&] {
        Command c;
        c.setActiveConnection(cn);
        c.setCommandText("answer");
        c.setCommandType(adCmdStoredProc);
        c.appendParameter(c.CreateParameter("x", adInteger, adParamInput, 0, 20));
        c.appendParameter(c.CreateParameter("Result", adInteger, adParamOutput));
        c.Execute();
        // Created as "Result", looked up as "result": parameter names match regardless of case.
        return c.Parameters("result").Value();
    };
    // Stored as 'ANSWER' and called as "answer"; the body gives 20 + 1 = 21.
    cn.Execute("INSERT INTO ado_procedures VALUES ('ANSWER', 'SELECT :x + 1 AS result')");
    EXPECT_EQ(call(), Variant(21));
    Command upd;
    upd.setActiveConnection(cn);
    // The body is replaced by an ordinary parameterized UPDATE on the same connection; the new
    // body has two statements, and the output comes from the RESULT column of the second, 20 * 2 =
    // 40, so the old body must not be reused.
    upd.setCommandText("UPDATE ado_procedures SET body = ? WHERE name = ?");
    upd.appendParameter(
        upd.CreateParameter("b", adVarChar, adParamInput, 0, "SELECT 1 AS other; SELECT :X * 2 AS RESULT"));
    upd.appendParameter(upd.CreateParameter("n", adVarChar, adParamInput, 0, "answer"));
    upd.Execute();
    EXPECT_EQ(call(), Variant(40));
}

} // namespace

namespace {

// How each server path matches outputs: libpq by column name, psqlODBC by position (the order of
// the function's OUT parameters must follow the command's output parameters, as the reference
// functions do).
TEST(AdoOutputMatching, LibpqByNameOdbcByPosition) {
    // swapped(10) returns y = 11 and x = 12 in that column order. libpq matches outputs by name,
    // giving x = 12 and y = 11; psqlODBC matches by position, so the first output parameter x
    // takes the first OUT column's 11.
    for (AdoEngine engine : {AdoEngine::Postgres, AdoEngine::OdbcPostgres}) {
        SCOPED_TRACE(engineName(engine).toStdString());
        AdoTestDatabase db(engine);
        db.exec("CREATE FUNCTION swapped(a integer, OUT y integer, OUT x integer) LANGUAGE sql AS "
                "$$ SELECT a + 1, a + 2 $$");
        Connection cn;
        cn.Open(db.connectionString());
        Command c;
        c.setActiveConnection(cn);
        c.setCommandText("swapped");
        c.setCommandType(adCmdStoredProc);
        c.appendParameter(c.CreateParameter("a", adInteger, adParamInput, 0, 10));
        c.appendParameter(c.CreateParameter("x", adInteger, adParamOutput));
        c.appendParameter(c.CreateParameter("y", adInteger, adParamOutput));
        c.Execute();
        if (engine == AdoEngine::Postgres) {
            EXPECT_EQ(c.Parameters("x").Value(), Variant(12));
            EXPECT_EQ(c.Parameters("y").Value(), Variant(11));
        } else {
            EXPECT_EQ(c.Parameters("x").Value(), Variant(11));
            EXPECT_EQ(c.Parameters("y").Value(), Variant(12));
        }
    }
}

} // namespace
