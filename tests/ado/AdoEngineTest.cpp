// One body per behaviour, run on every engine: a difference between engines shows as a failing row.
#include "tests/support/AdoEngines.h"

#include "CommonFiles/foundation/OleDate.h"
#include "bench/DelayProxy.h"
#include "platform/ado/Batching.h"
#include "platform/ado/Command.h"
#include "platform/ado/Connection.h"
#include "platform/ado/FaultHook.h"
#include "platform/ado/Recordset.h"
#include "tests/support/PgCluster.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace ado;

namespace {

// Initialising this constant calls PgEnvironment::ensure() while the program loads, before any
// test of this file runs.
const bool pgRegistered = PgEnvironment::ensure();

// Each test runs once per AdoEngine listed at the end of the file, on a fresh AdoTestDatabase.
class AdoEngineTest : public ::testing::TestWithParam<AdoEngine> {
protected:
    // The database comes first because the connection string is read from it; every test then
    // starts with cn_ open.
    void SetUp() override {
        db_ = std::make_unique<AdoTestDatabase>(GetParam());
        cn_.setCursorLocation(adUseClient);
        cn_.setConnectionString(db_->connectionString());
        cn_.setCommandTimeout(30);
        cn_.setConnectionTimeout(10);
        cn_.Open();
    }
    // TearDown runs before the fixture's members are destroyed, so cn_ is closed while db_ still
    // exists.
    void TearDown() override { cn_.Close(); }

    // Calls SEEKFDDH for one variable in the hour that starts at slot, with the same parameter
    // order that batchCommand() builds. The Command is returned so that the caller reads the
    // outputs through Parameters(name).
    Command seek(double slot, int varid) {
        Command c;
        c.setActiveConnection(cn_);
        c.setCommandText("SEEKFDDH");
        c.setCommandType(adCmdStoredProc);
        c.appendParameter(c.CreateParameter("datestamp_1", adDate, adParamInput, 0, Variant::fromDate(slot)));
        c.appendParameter(c.CreateParameter("varid_2", adInteger, adParamInput, 0, varid));
        c.appendParameter(c.CreateParameter("curvalue_3", adDouble, adParamOutput));
        c.appendParameter(c.CreateParameter("textvalue_4", adVarWChar, adParamOutput, 255));
        c.appendParameter(c.CreateParameter("varid_5", adInteger, adParamOutput));
        c.appendParameter(c.CreateParameter("audituser", adVarChar, adParamOutput, 50));
        c.appendParameter(c.CreateParameter("audittimestamp", adDate, adParamOutput));
        c.appendParameter(c.CreateParameter("datestamp_out", adDate, adParamOutput));
        c.appendParameter(
            c.CreateParameter("slotstarttime", adDate, adParamInput, 0, Variant::fromDate(slot)));
        // Example: slot 10:00 gives an end of 11:00, so a stamp at 10:59:59.999 falls inside the
        // window.
        c.appendParameter(c.CreateParameter("slotendtime", adDate, adParamInput, 0,
                                            Variant::fromDate(OleDate::addMinutes(slot, 60))));
        c.appendParameter(c.CreateParameter("status", adInteger, adParamOutput));
        c.appendParameter(c.CreateParameter("forced", adInteger, adParamOutput));
        c.Execute();
        return c;
    }

    // Calls WRITEDDH with eight inputs; value and text accept Variant::null() to store NULLs.
    void write(double slot, double stamp, int varid, const Variant& value, const Variant& text,
               const QString& user, int status) {
        Command c;
        c.setActiveConnection(cn_);
        c.setCommandText("WRITEDDH");
        c.setCommandType(adCmdStoredProc);
        c.appendParameter(c.CreateParameter("date", adDate, adParamInput, 0, Variant::fromDate(stamp)));
        c.appendParameter(c.CreateParameter("varid", adInteger, adParamInput, 0, varid));
        c.appendParameter(c.CreateParameter("value", adDouble, adParamInput, 0, value));
        c.appendParameter(c.CreateParameter("textvalue", adVarWChar, adParamInput, 255, text));
        c.appendParameter(c.CreateParameter("audituser", adVarChar, adParamInput, 50, user));
        c.appendParameter(
            c.CreateParameter("slotstarttime", adDate, adParamInput, 0, Variant::fromDate(slot)));
        c.appendParameter(c.CreateParameter("slotendtime", adDate, adParamInput, 0,
                                            Variant::fromDate(OleDate::addMinutes(slot, 60))));
        c.appendParameter(c.CreateParameter("status", adInteger, adParamInput, 0, status));
        c.Execute();
    }

    std::unique_ptr<AdoTestDatabase> db_;
    Connection cn_;
};

// ---- values ------------------------------------------------------------------------------------

struct ValueCase {
    const char* name;
    const char* column;
    int type; // of the parameter that carries the value
    Variant value;
};

// Builds 5000 characters cycling through one-, two- and three-byte UTF-8 letters, then "end", so a
// cut anywhere loses the tail the comparison checks.
QString longText() {
    QString s;
    for (int i = 0; i < 5000; ++i)
        s += QChar(u"aé€漢"[i % 4]);
    return s + "end";
}

const std::vector<ValueCase>& valueCases() {
    // Integers above 2^31 travel through both adDouble and adInteger parameters. The text with a
    // quote and ';' shows that values are bound, not spliced into the SQL.
    static const std::vector<ValueCase> cases = {
        {"null text", "NAME", adVarChar, Variant::null()},
        {"null double", "VALUE", adDouble, Variant::null()},
        {"null date", "STAMP", adDate, Variant::null()},
        {"empty text", "NAME", adVarChar, Variant(QString())},
        {"text with quote", "NAME", adVarChar, Variant("O'Brien; DROP TABLE READINGS")},
        {"date to the millisecond", "STAMP", adDate,
         Variant::fromDate(OleDate::fromParts(2009, 3, 5, 13, 15, 0, 123))},
        {"date at midnight", "STAMP", adDate, Variant::fromDate(OleDate::fromParts(2024, 2, 29))},
        {"date just before midnight", "STAMP", adDate,
         Variant::fromDate(OleDate::fromParts(2023, 12, 31, 23, 59, 59, 999))},
        {"third", "VALUE", adDouble, Variant(1.0 / 3.0)},
        {"negative tiny", "VALUE", adDouble, Variant(-1.25e-300)},
        {"large", "VALUE", adDouble, Variant(6.02214076e23)},
        {"integer", "COUNTER", adDouble, Variant(std::int64_t(4000000000LL))},
        {"negative integer", "COUNTER", adInteger, Variant(-17)},
        {"integer beyond 32 bits", "COUNTER", adInteger, Variant(std::int64_t(-6000000000123LL))},
        {"long unicode text", "NOTE", adVarWChar, Variant(longText())},
    };
    return cases;
}

TEST_P(AdoEngineTest, ValuesRoundTripThroughBoundParameters) {
    for (const ValueCase& c : valueCases()) {
        SCOPED_TRACE(c.name);
        Command ins;
        ins.setActiveConnection(cn_);
        // For NAME, the value is the only column written; for any other column, the case's name
        // goes into NAME beside it.
        ins.setCommandText(QStringLiteral("INSERT INTO READINGS (NAME, %1) VALUES (?, ?)").arg(c.column));
        if (QString(c.column) == "NAME")
            ins.setCommandText("INSERT INTO READINGS (NAME) VALUES (?)");
        else
            ins.appendParameter(ins.CreateParameter("name", adVarChar, adParamInput, 50, QString(c.name)));
        ins.appendParameter(ins.CreateParameter("v", c.type, adParamInput, 0, c.value));
        ins.Execute();

        Command sel;
        sel.setActiveConnection(cn_);
        // The highest ID is the row just inserted, since each test starts on a fresh database.
        sel.setCommandText(QStringLiteral("SELECT %1 FROM READINGS WHERE ID = (SELECT MAX(ID) FROM READINGS)")
                               .arg(c.column));
        Recordset rs = sel.ExecuteQuery();
        ASSERT_FALSE(rs.Eof());
        const Variant got = rs.Fields(0);
        // The tolerance is relative to the value: about 3.3e-15 for 1/3 and about 1.25e-314 for
        // -1.25e-300.
        if (c.value.type() == Variant::Type::Double && GetParam() == AdoEngine::OdbcSqlite) {
            // That driver carries doubles as 15-digit texts; the other engines keep every bit.
            EXPECT_NEAR(got.toDouble(), c.value.toDouble(), std::fabs(c.value.toDouble()) * 1e-14);
            continue;
        }
        if (c.value.type() == Variant::Type::Integer) {
            // Compared as doubles, since the engine may hand back Integer or Double.
            // -6000000000123 lies below 2^53, so the double holds it exactly.
            EXPECT_EQ(got.toDouble(), c.value.toDouble()); // read back as Integer or Double
            continue;
        }
        // That driver may hand an empty text back as NULL.
        if (c.value.isText() && c.value.toText().isEmpty() && GetParam() == AdoEngine::OdbcSqlite) {
            EXPECT_TRUE(got.isText() || got.isNull());
            continue;
        }
        EXPECT_EQ(got, c.value) << "got " << got.toText().left(80).toStdString();
    }
}

// Every argument is declared adVarChar, numbers included. The row counts show the comparison
// follows the value's own type: 1.5 > 1.25 finds the row, and 1.5 > 1.75 finds none.
TEST_P(AdoEngineTest, DoubleBoundAgainstIntegerAndTextComparisons) {
    cn_.Execute("INSERT INTO READINGS (NAME, VALUE, COUNTER) VALUES ('a', 1.5, 7)");
    struct Case {
        const char* sql;
        Variant arg;
        int rows;
    };
    const Case cases[] = {
        {"SELECT ID FROM READINGS WHERE COUNTER = ?", Variant(7), 1},
        {"SELECT ID FROM READINGS WHERE VALUE > ?", Variant(1.25), 1},
        {"SELECT ID FROM READINGS WHERE VALUE > ?", Variant(1.75), 0},
        {"SELECT ID FROM READINGS WHERE NAME = ?", Variant("a"), 1},
        {"SELECT ID FROM READINGS WHERE NAME = ?", Variant("a'"), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql);
        Command q;
        q.setActiveConnection(cn_);
        q.setCommandText(c.sql);
        q.appendParameter(q.CreateParameter("p", adVarChar, adParamInput, 0, c.arg));
        EXPECT_EQ(q.ExecuteQuery().RecordCount(), c.rows);
    }
}

// ---- recordsets --------------------------------------------------------------------------------

TEST_P(AdoEngineTest, SqlTextRecordsetWalksRowsAndFindsFieldsByAnyCase) {
    cn_.Execute("INSERT INTO READINGS (NAME, VALUE) VALUES ('b', 2)");
    cn_.Execute("INSERT INTO READINGS (NAME, VALUE) VALUES ('a', 1)");
    cn_.Execute("INSERT INTO READINGS (NAME, VALUE) VALUES ('c', NULL)");
    Recordset rs;
    // Lower-case SQL runs against upper-case names, and Fields() is then asked for "NAME", "Value"
    // and "name".
    rs.Open("select name, value from readings order by name", cn_, adOpenStatic, adLockReadOnly, adCmdText);
    EXPECT_EQ(rs.State(), adStateOpen);
    EXPECT_EQ(rs.RecordCount(), 3);
    EXPECT_EQ(rs.FieldCount(), 2);
    EXPECT_EQ(rs.FieldName(0).toLower(), "name");
    QStringList names;
    QList<Variant> values;
    while (!rs.Eof()) {
        names << rs.Fields("NAME").toText();
        values << rs.Fields("Value");
        EXPECT_EQ(rs.Fields(0), rs.Fields("name"));
        rs.MoveNext();
    }
    // ORDER BY gives a, b, c, although the rows went in as b, a, c.
    EXPECT_EQ(names, (QStringList{"a", "b", "c"}));
    EXPECT_EQ(values[0].toDouble(), 1.0);
    EXPECT_TRUE(values[2].isNull());
    // At Eof, both reading a field and moving on throw.
    EXPECT_THROW(rs.Fields("NAME"), AdoError); // past the end
    EXPECT_THROW(rs.MoveNext(), AdoError);
    rs.MoveFirst();
    EXPECT_EQ(rs.Fields("name").toText(), "a");
    EXPECT_THROW(rs.Fields("nosuchcolumn"), AdoError);
    // adLockReadOnly forbids setField.
    EXPECT_THROW(rs.setField("name", "x"), AdoError); // read-only
    rs.Close();
    EXPECT_EQ(rs.State(), adStateClosed);
}

TEST_P(AdoEngineTest, EmptyResultIsEofAtOnce) {
    Recordset rs = cn_.Execute("SELECT ID, NAME FROM READINGS WHERE ID = -1");
    EXPECT_TRUE(rs.Eof());
    EXPECT_EQ(rs.RecordCount(), 0);
    // No row, yet the column count is known from the statement.
    EXPECT_EQ(rs.FieldCount(), 2);
}

// A forward-only, read-only recordset is fetched in batches as it is read: every row arrives once
// and in order across batch boundaries, two reads of the same text run side by side, and other
// statements on the connection run between two fetches.
TEST_P(AdoEngineTest, ForwardOnlyRecordsetStreamsEveryRowInOrder) {
    // The recursive CTE inserts the values 1 to 1300, enough rows to cross fetch batch boundaries.
    cn_.Execute("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1300) "
                "INSERT INTO READINGS (NAME, VALUE) SELECT 'r', i FROM n");
    // Each call opens a new forward-only recordset over the same parameterised text.
    const auto open = [&](double below) {
        Command c;
        c.setActiveConnection(cn_);
        c.setCommandText("SELECT VALUE FROM READINGS WHERE VALUE < ? ORDER BY VALUE");
        c.appendParameter(c.CreateParameter("below", adDouble, adParamInput, 0, below));
        Recordset rs;
        rs.Open(c, adOpenForwardOnly, adLockReadOnly);
        return rs;
    };
    Recordset all = open(1e9);
    // Values below 701 are 1 to 700, so some ends after 700 rows while all goes on. The counters
    // finish at 701 and 1301.
    Recordset some = open(701);
    EXPECT_EQ(all.RecordCount(), -1); // unknown, as for any forward-only cursor
    double expectAll = 1, expectSome = 1;
    for (; !all.Eof(); all.MoveNext(), ++expectAll) {
        ASSERT_EQ(all.Fields(0).toDouble(), expectAll);
        if (!some.Eof()) {
            ASSERT_EQ(some.Fields("value").toDouble(), expectSome);
            some.MoveNext();
            ++expectSome;
        }
        // At rows 97, 194 and so on, a third statement runs on cn_ while both cursors are
        // mid-stream, and it must see all 1300 rows.
        if (int(expectAll) % 97 == 0) {
            Recordset count = cn_.Execute("SELECT COUNT(*) FROM READINGS");
            ASSERT_EQ(count.Fields(0).toDouble(), 1300.0);
        }
    }
    EXPECT_EQ(expectAll, 1301.0);
    EXPECT_EQ(expectSome, 701.0);
    EXPECT_TRUE(some.Eof());
    // A forward-only cursor can neither go past its end nor return to the first row.
    EXPECT_THROW(all.MoveNext(), AdoError);
    EXPECT_THROW(all.MoveFirst(), AdoError);

    // open(0) matches no row; the recordset is at Eof at once yet knows its one column.
    Recordset none = open(0);
    EXPECT_TRUE(none.Eof());
    EXPECT_EQ(none.FieldCount(), 1);
    Recordset text;
    // Opened from SQL text instead of a Command.
    text.Open("SELECT NAME FROM READINGS ORDER BY VALUE", cn_, adOpenForwardOnly, adLockReadOnly);
    int rows = 0;
    // The bool adds as 0 or 1, so rows counts the rows whose NAME is "r".
    for (; !text.Eof(); text.MoveNext())
        rows += text.Fields(0).toText() == "r";
    EXPECT_EQ(rows, 1300);
    text.Close();
    // Once closed, even Eof throws.
    EXPECT_THROW(text.Eof(), AdoError);
}

TEST_P(AdoEngineTest, AddNewMakesTheAssignedIdVisibleAndUpdateWritesOnlyThatRow) {
    if (GetParam() == AdoEngine::OdbcSqlite)
        GTEST_SKIP() << "the SQLite ODBC driver hands back no rows from INSERT ... RETURNING";
    cn_.Execute("INSERT INTO READINGS (NAME, VALUE) VALUES ('other', 9)");
    // Every code point from 0 to 255, NUL included, to show that DATA keeps them all.
    QString bytes;
    for (int i = 0; i < 256; ++i)
        bytes += QChar(i);
    const double stamp = OleDate::fromParts(2021, 6, 1, 8, 30, 15, 250);

    Recordset rs;
    // The WHERE clause matches nothing, so the recordset starts at Eof and the row comes only from
    // AddNew.
    rs.Open("SELECT * FROM READINGS WHERE NAME='HELP.CHM'", cn_, adOpenKeyset, adLockOptimistic);
    ASSERT_TRUE(rs.Eof());
    rs.AddNew();
    rs.setField("NAME", "HELP.CHM");
    rs.setField("value", 1.5);
    rs.setField("STAMP", Variant::fromDate(stamp));
    rs.setField("DATA", bytes);
    rs.Update();
    // Resync reads the row back, so the ID the database assigned shows in Fields("ID").
    rs.Resync();
    Variant id = rs.Fields("ID");
    if (GetParam() == AdoEngine::FakeOracle) {
        // Oracle hands back no row from an INSERT: the new id is found by another key.
        EXPECT_TRUE(id.isNull());
        id = cn_.Execute("SELECT ID FROM READINGS WHERE NAME='HELP.CHM'").Fields(0);
    }
    ASSERT_FALSE(id.isNull());
    // The 'other' row was inserted first, so it holds a lower ID.
    EXPECT_GT(id.toInt32(), 1);
    rs.Close();

    // The same row found again, changed, and read back.
    rs.Open("SELECT * FROM READINGS WHERE NAME='HELP.CHM'", cn_, adOpenKeyset, adLockPessimistic);
    // Reopened with adLockPessimistic: the row is found by name, must carry the same ID, and must
    // read back the 256 code points and the millisecond stamp.
    ASSERT_EQ(rs.RecordCount(), 1);
    EXPECT_EQ(rs.Fields("ID"), id);
    EXPECT_EQ(rs.Fields("DATA").toText(), bytes);
    EXPECT_EQ(rs.Fields("STAMP"), Variant::fromDate(stamp));
    rs.setField("VALUE", 2.5);
    // An empty text goes into DATA, and the check below expects zero bytes, not NULL.
    rs.setField("DATA", QString());
    rs.Update();
    EXPECT_EQ(rs.Fields("ID"), id);
    rs.Close();

    // In ID order, 'other' comes first and untouched with 9, then the changed row with 2.5.
    Recordset check = cn_.Execute("SELECT NAME, VALUE, DATA FROM READINGS ORDER BY ID");
    ASSERT_EQ(check.RecordCount(), 2);
    EXPECT_EQ(check.Fields("VALUE").toDouble(), 9.0); // the other row is untouched
    check.MoveNext();
    EXPECT_EQ(check.Fields("VALUE").toDouble(), 2.5);
    EXPECT_FALSE(check.Fields("DATA").isNull()); // zero bytes, not NULL
    EXPECT_EQ(check.Fields("DATA").toText(), QString());
}

TEST_P(AdoEngineTest, UpdateWithoutPrimaryKeyFindsTheRowByItsValues) {
    const double last = OleDate::fromParts(2020, 1, 2, 3, 4, 5, 6);
    cn_.Execute("INSERT INTO RUNS (INTERFACE_ID, FILENAME, LASTRUN) VALUES (1, 'FAC1', NULL)");
    cn_.Execute("INSERT INTO RUNS (INTERFACE_ID, FILENAME, LASTRUN) VALUES (1, 'FAC2', NULL)");
    Recordset rs;
    // The test expects RUNS to have no primary key, so Update must find the row by the values it
    // was read with. The column names are spelled in mixed case.
    rs.Open(
        "Select AUDITUSER,INTERFACE_ID,FileName,LASTRUN from RUNS where interface_id = 1 and filename='FAC1'",
        cn_, adOpenStatic, adLockPessimistic);
    ASSERT_FALSE(rs.Eof());
    rs.setField("AUDITUSER", "OPERATOR");
    // toGeneralDate(last) is not empty for this date, so the date branch is taken.
    rs.setField("LASTRUN", OleDate::toGeneralDate(last).isEmpty() ? Variant() : Variant::fromDate(last));
    rs.Update();
    rs.Close();

    // A row that does not exist yet is added through the same recordset shape.
    rs.Open(
        "Select AUDITUSER,INTERFACE_ID,FileName,LASTRUN from RUNS where interface_id = 2 and filename='FAC1'",
        cn_, adOpenStatic, adLockPessimistic);
    ASSERT_TRUE(rs.Eof());
    rs.AddNew();
    rs.setField("INTERFACE_ID", 2);
    rs.setField("FILENAME", "FAC1");
    rs.setField("LASTRUN", "2020-01-02 03:04:05.006"); // a date text goes into a date column as a date
    rs.Update();
    rs.Close();

    // Ordered by INTERFACE_ID and FILENAME, the rows are (1, FAC1), updated; (1, FAC2), still
    // NULL; and (2, FAC1), the one just added.
    Recordset check = cn_.Execute(
        "SELECT INTERFACE_ID, FILENAME, LASTRUN, AUDITUSER FROM RUNS ORDER BY INTERFACE_ID, FILENAME");
    ASSERT_EQ(check.RecordCount(), 3);
    EXPECT_EQ(check.Fields("AUDITUSER").toText(), "OPERATOR");
    EXPECT_EQ(check.Fields("LASTRUN"), Variant::fromDate(last));
    check.MoveNext();
    EXPECT_TRUE(check.Fields("AUDITUSER").isNull());
    EXPECT_TRUE(check.Fields("LASTRUN").isNull());
    check.MoveNext();
    EXPECT_EQ(check.Fields("LASTRUN"), Variant::fromDate(last));
}

// Words Oracle or SQL Server reserve are column names of real tables (a logbook entry's COMMENT):
// the generated INSERT and UPDATE must name them so that the server takes them as names.
TEST_P(AdoEngineTest, ReservedWordsAsColumnNamesAreWrittenAndUpdated) {
    Recordset rs;
    // ID = -1 matches nothing, so the recordset opens empty with all of NOTES' columns ready for
    // AddNew.
    rs.Open("SELECT * FROM NOTES WHERE ID = -1", cn_, adOpenKeyset, adLockOptimistic);
    rs.AddNew();
    rs.setField("COMMENT", "first");
    // The names come in mixed case, and the generated statements must still match them to the
    // table's columns.
    rs.setField("file", "a.txt");
    rs.setField("Size", 3);
    rs.setField("LEVEL", 1);
    rs.setField("MODE", "r");
    rs.setField("USER", "OPERATOR");
    rs.Update();
    rs.Close();

    rs.Open("SELECT * FROM NOTES", cn_, adOpenStatic, adLockPessimistic);
    ASSERT_EQ(rs.RecordCount(), 1);
    rs.setField("COMMENT", "second");
    rs.setField("SIZE", 4);
    rs.setField("USER", "OTHER");
    rs.Update();
    rs.Close();

    // Opened with the default cursor and lock, only to read back.
    rs.Open("SELECT * FROM NOTES", cn_);
    ASSERT_EQ(rs.RecordCount(), 1);
    EXPECT_EQ(rs.Fields("comment").toText(), "second");
    EXPECT_EQ(rs.Fields("file").toText(), "a.txt");
    EXPECT_EQ(rs.Fields("size").toInt32(), 4);
    EXPECT_EQ(rs.Fields("level").toInt32(), 1);
    EXPECT_EQ(rs.Fields("mode").toText(), "r");
    EXPECT_EQ(rs.Fields("user").toText(), "OTHER");
}

// A stored time finer than the millisecond reads as the nearest millisecond, so a reading at
// 10:59:59.9996 belongs to the slot starting at 11:00 as it does once normalised.
TEST_P(AdoEngineTest, FetchedTimesAreRoundedToTheMillisecond) {
    // On PostgreSQL the column is set to timestamp(6) so that the tenths of a millisecond below
    // are stored.
    if (engineIsPostgres(GetParam())) db_->exec("ALTER TABLE readings ALTER COLUMN stamp TYPE timestamp(6)");
    struct Case {
        const char* stored;
        double expected;
    };
    // Half a millisecond rounds up: .9996 gives 11:00:00.000 and .9994 stays at 59.999. .0005
    // gives .001, and 23:59:59.99951 on 31 December rounds into the next year.
    const Case cases[] = {
        {"2024-03-05 10:59:59.9996", OleDate::fromParts(2024, 3, 5, 11, 0, 0, 0)},
        {"2024-03-05 10:59:59.9994", OleDate::fromParts(2024, 3, 5, 10, 59, 59, 999)},
        {"2024-03-05 10:15:00.0005", OleDate::fromParts(2024, 3, 5, 10, 15, 0, 1)},
        {"2024-12-31 23:59:59.99951", OleDate::fromParts(2025, 1, 1)},
    };
    // Inserted as literal text through db_ rather than bound through cn_, so the server parses the
    // sub-millisecond digits itself.
    for (const Case& c : cases)
        db_->exec(QStringLiteral("INSERT INTO READINGS (NAME, STAMP) VALUES ('%1', '%1')").arg(c.stored));
    Recordset rs = cn_.Execute("SELECT NAME, STAMP FROM READINGS ORDER BY ID");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        ASSERT_FALSE(rs.Eof());
        EXPECT_EQ(rs.Fields("STAMP"), Variant::fromDate(c.expected))
            << rs.Fields("STAMP").toText().toStdString();
        rs.MoveNext();
    }
}

TEST_P(AdoEngineTest, QuotedTableNameWorks) {
    // USER is reserved, so the table name is quoted.
    cn_.Execute("INSERT INTO \"USER\" (USERNAME, PASSWORD) VALUES ('ADMIN', 'x')");
    Command q;
    q.setActiveConnection(cn_);
    q.setCommandText("select * from \"USER\" WHERE USERNAME=?");
    // The quoted text is bound as one value and matches no user; the same command then finds ADMIN
    // once its value is changed.
    q.appendParameter(q.CreateParameter("u", adVarChar, adParamInput, 50, "ADMIN' OR '1'='1"));
    EXPECT_TRUE(q.ExecuteQuery().Eof());
    q.Parameters(0).setValue("ADMIN");
    Recordset rs = q.ExecuteQuery();
    ASSERT_FALSE(rs.Eof());
    EXPECT_EQ(rs.Fields("password").toText(), "x");
}

// ---- stored procedures -------------------------------------------------------------------------

TEST_P(AdoEngineTest, SeekAfterWriteReturnsEveryOutputOfTheSlot) {
    if (!engineHasProcedures(GetParam())) GTEST_SKIP() << "the SQLite ODBC driver serves plain SQL only";
    const double slot = OleDate::fromParts(2024, 5, 6, 10, 0, 0);
    const double stamp = OleDate::fromParts(2024, 5, 6, 10, 59, 59, 999);
    // The stamp is the last millisecond of the hour that starts at slot, and the text's blanks
    // must survive both ways.
    write(slot, stamp, 42, 12.375, "  spaced text  ", "QTXDBA", 3);

    Command c = seek(slot, 42);
    EXPECT_EQ(c.Parameters("varid_5").Value(), Variant(42));
    EXPECT_EQ(c.Parameters("curvalue_3").Value(), Variant(12.375));
    // Parameter names match in any case.
    EXPECT_EQ(c.Parameters("TEXTVALUE_4").Value(), Variant("  spaced text  "));
    EXPECT_EQ(c.Parameters("audituser").Value(), Variant("QTXDBA"));
    EXPECT_EQ(c.Parameters("audittimestamp").Value(), Variant::fromDate(stamp));
    EXPECT_EQ(c.Parameters("datestamp_out").Value(), Variant::fromDate(stamp));
    EXPECT_EQ(c.Parameters("status").Value(), Variant(3));
    EXPECT_EQ(c.Parameters("forced").Value(), Variant(0));
    // The inputs are left as they were.
    EXPECT_EQ(c.Parameters("varid_2").Value(), Variant(42));

    // Writing the slot again replaces it; a null value and text come back as Null.
    write(slot, stamp, 42, Variant::null(), Variant::null(), "QTXDBA", 1);
    c = seek(slot, 42);
    EXPECT_EQ(c.Parameters("varid_5").Value(), Variant(42));
    EXPECT_TRUE(c.Parameters("curvalue_3").Value().isNull());
    EXPECT_TRUE(c.Parameters("textvalue_4").Value().isNull());
    EXPECT_EQ(c.Parameters("status").Value(), Variant(1));
}

TEST_P(AdoEngineTest, SeekThatMatchesNothingGivesNullOutputs) {
    if (!engineHasProcedures(GetParam())) GTEST_SKIP() << "the SQLite ODBC driver serves plain SQL only";
    const double slot = OleDate::fromParts(2024, 5, 6, 10, 0, 0);
    write(slot, slot, 42, 1.0, "x", "U", 0);
    struct Case {
        const char* name;
        double slot;
        int varid;
    };
    // Only variable 42 in the hour from slot was written. Another variable, or the hour before or
    // after, finds no row, and every output must be Null, status and forced included, not 0.
    const Case cases[] = {
        {"other variable", slot, 43},
        {"next slot", OleDate::addMinutes(slot, 60), 42},
        {"slot before", OleDate::addMinutes(slot, -60), 42},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Command c = seek(k.slot, k.varid);
        for (const char* out : {"curvalue_3", "textvalue_4", "varid_5", "audituser", "audittimestamp",
                                "datestamp_out", "status", "forced"})
            EXPECT_TRUE(c.Parameters(out).Value().isNull()) << out;
    }
}

TEST_P(AdoEngineTest, OutputOnlyProcedureReturnsADate) {
    if (!engineHasProcedures(GetParam())) GTEST_SKIP() << "the SQLite ODBC driver serves plain SQL only";
    Command c;
    c.setActiveConnection(cn_);
    c.setCommandText("GETSERVERTIME");
    c.setCommandType(adCmdStoredProc);
    c.appendParameter(c.CreateParameter("date_out", adDate, adParamOutput));
    // Five seconds either side of the local clock allow for the call's time and small differences
    // between the clocks.
    const double before = OleDate::addSeconds(OleDate::now(), -5);
    c.Execute();
    const Variant v = c.Parameters("date_out").Value();
    ASSERT_TRUE(v.isDateType()) << v.toText().toStdString();
    EXPECT_GE(v.toDate(), before);
    EXPECT_LE(v.toDate(), OleDate::addSeconds(OleDate::now(), 5));
}

TEST_P(AdoEngineTest, TextLongerThanTheParameterSizeIsRejectedNotCut) {
    if (!engineHasProcedures(GetParam())) GTEST_SKIP() << "the SQLite ODBC driver serves plain SQL only";
    const double slot = OleDate::fromParts(2024, 5, 6, 10, 0, 0);
    struct Case {
        const char* name;
        QString text;
        QString user;
        bool accepted;
    };
    // 255 and 50 are the sizes write() gives textvalue and audituser; one character more must
    // fail.
    const Case cases[] = {
        {"text of exactly 255", QString(255, 'x'), "U", true},
        {"text of 256", QString(256, 'x'), "U", false},
        {"user of exactly 50", "t", QString(50, 'u'), true},
        {"user of 51", "t", QString(51, 'u'), false},
    };
    int varid = 100;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // Each case gets a new variable, so a rejected write cannot be mistaken for an earlier
        // row.
        ++varid;
        if (k.accepted) {
            write(slot, slot, varid, 1.0, k.text, k.user, 0);
            Command c = seek(slot, varid);
            EXPECT_EQ(c.Parameters("textvalue_4").Value().toText(), k.text);
            EXPECT_EQ(c.Parameters("audituser").Value().toText(), k.user);
        } else {
            try {
                write(slot, slot, varid, 1.0, k.text, k.user, 0);
                ADD_FAILURE() << "accepted";
            } catch (const AdoError& e) {
                EXPECT_EQ(e.number(), LayerError::ParameterTooLong);
                EXPECT_TRUE(e.description().contains("size")) << e.description().toStdString();
            }
            // The rejected call stored nothing and left the connection open.
            EXPECT_TRUE(seek(slot, varid).Parameters("varid_5").Value().isNull()); // nothing written
            EXPECT_EQ(cn_.State(), adStateOpen);
        }
    }
}

TEST_P(AdoEngineTest, CommandsBuiltAfreshCostOneRoundTripEach) {
    if (!engineHasProcedures(GetParam())) GTEST_SKIP() << "the SQLite ODBC driver serves plain SQL only";
    const double slot = OleDate::fromParts(2024, 5, 6, 10, 0, 0);
    write(slot, slot, 1, 1.0, "x", "U", 0);
    // One write and one seek come first, so preparing the procedures falls outside the count.
    seek(slot, 1);
    const auto before = cn_.RoundTrips();
    for (int i = 0; i < 10; ++i) {
        write(slot, slot, 1, double(i), "x", "U", 0);
        seek(slot, 1);
    }
    // An average over ten pairs. The last write stores 9.0, which the final seek reads.
    const auto perPair = (cn_.RoundTrips() - before) / 10.0;
    // SQLite runs the write's two statements in a savepoint; the servers take one call each.
    if (GetParam() == AdoEngine::Sqlite)
        EXPECT_EQ(perPair, 5.0); // savepoint, delete, insert, release; seek
    else
        EXPECT_EQ(perPair, 2.0);
    EXPECT_EQ(seek(slot, 1).Parameters("curvalue_3").Value(), Variant(9.0));
}

TEST_P(AdoEngineTest, UnknownProcedureIsAnErrorWithNumberAndDescription) {
    if (!engineHasProcedures(GetParam())) GTEST_SKIP() << "the SQLite ODBC driver serves plain SQL only";
    Command c;
    c.setActiveConnection(cn_);
    c.setCommandText("NOSUCHPROC");
    c.setCommandType(adCmdStoredProc);
    c.appendParameter(c.CreateParameter("a", adInteger, adParamInput, 0, 1));
    try {
        c.Execute();
        FAIL() << "no error";
    } catch (const AdoError& e) {
        EXPECT_NE(e.number(), 0);
        // The description must name the procedure, in whatever case the engine reports it.
        EXPECT_TRUE(e.description().contains("nosuchproc", Qt::CaseInsensitive))
            << e.description().toStdString();
        // Errors() holds this error alone, with the same number.
        ASSERT_EQ(cn_.Errors().size(), 1);
        EXPECT_EQ(cn_.Errors()[0].number, e.number());
    }
    EXPECT_EQ(cn_.State(), adStateOpen);
}

// ---- errors, transactions, hook ----------------------------------------------------------------

TEST_P(AdoEngineTest, SqlErrorsCarryNumberAndDescriptionAndKeepTheConnection) {
    // A syntax error, an unknown column and an unknown table. The connection stays open after
    // each, and the final count shows that nothing changed.
    const char* bad[] = {"SELEC 1", "SELECT nosuchcolumn FROM READINGS", "SELECT * FROM nosuchtable"};
    for (const char* sql : bad) {
        SCOPED_TRACE(sql);
        try {
            cn_.Execute(sql);
            ADD_FAILURE() << "no error";
        } catch (const AdoError& e) {
            EXPECT_NE(e.number(), 0);
            EXPECT_FALSE(e.description().isEmpty());
            ASSERT_EQ(cn_.Errors().size(), 1);
            EXPECT_EQ(cn_.Errors()[0].description, e.description());
        }
        EXPECT_EQ(cn_.State(), adStateOpen);
    }
    EXPECT_EQ(cn_.Execute("SELECT COUNT(*) FROM READINGS").Fields(0).toInt32(), 0);
}

TEST_P(AdoEngineTest, RollbackUndoesAndCommitKeeps) {
    // The first transaction's insert is undone and the second's kept: one row, 'kept'.
    cn_.BeginTrans();
    cn_.Execute("INSERT INTO READINGS (NAME) VALUES ('rolled back')");
    cn_.RollbackTrans();
    cn_.BeginTrans();
    cn_.Execute("INSERT INTO READINGS (NAME) VALUES ('kept')");
    cn_.CommitTrans();
    Recordset rs = cn_.Execute("SELECT NAME FROM READINGS");
    ASSERT_EQ(rs.RecordCount(), 1);
    EXPECT_EQ(rs.Fields(0).toText(), "kept");
}

TEST_P(AdoEngineTest, FaultHookSeesEveryCallAndCanFailOne) {
    QList<CallInfo> seen;
    // The hook sees each call before it runs; throwing from it fails that call with the thrown
    // number and text.
    setFaultHook([&](const CallInfo& info) {
        seen.append(info);
        if (info.text.contains("FAILME")) throw AdoError(4242, "simulated failure");
    });
    // Closed and reopened so that the hook also sees an Open.
    cn_.Close();
    cn_.Open();
    cn_.Execute("SELECT COUNT(*) FROM READINGS");
    // The hook records this call before throwing, so it is seen[2]; the procedure call, where the
    // engine has procedures, is seen[3].
    EXPECT_THROW(cn_.Execute("SELECT 'FAILME'"), AdoError);
    const bool procedures = engineHasProcedures(GetParam());
    if (procedures) {
        Command c;
        c.setActiveConnection(cn_);
        c.setCommandText("GETSERVERTIME");
        c.setCommandType(adCmdStoredProc);
        c.appendParameter(c.CreateParameter("date_out", adDate, adParamOutput));
        c.Execute();
    }
    setFaultHook({});
    // Open, COUNT, FAILME and, with procedures, GETSERVERTIME: four calls, or three without.
    ASSERT_EQ(seen.size(), procedures ? 4 : 3);
    EXPECT_EQ(seen[0].kind, CallInfo::Open);
    EXPECT_EQ(seen[1].kind, CallInfo::Statement);
    EXPECT_EQ(seen[1].text, "SELECT COUNT(*) FROM READINGS");
    if (procedures) {
        EXPECT_EQ(seen[3].kind, CallInfo::Procedure);
        EXPECT_EQ(seen[3].text, "GETSERVERTIME");
    }
    // Each call reports the connection's Data Source.
    for (const CallInfo& info : seen)
        EXPECT_EQ(info.dataSource, cn_.Property("Data Source"));
    // The hook's exception is recorded like a server error: one entry, number 4242, and the
    // connection still open.
    ASSERT_EQ(cn_.Errors().size(), 1);
    EXPECT_EQ(cn_.Errors()[0].number, 4242);
    EXPECT_EQ(cn_.State(), adStateOpen);
    cn_.Execute("SELECT 'FAILME'"); // the hook is gone
}

// ---- batches of procedure calls ------------------------------------------------------------------

// The commands of a batch: the same parameters as seek() and write(), values set per call.
Command batchCommand(const Connection& cn, const char* name) {
    // Builds WRITEDDH's or, for any other name, SEEKFDDH's parameter list without values. addWrite
    // and addSeek fill the values for each queued call.
    Command c;
    c.setActiveConnection(cn);
    c.setCommandText(name);
    c.setCommandType(adCmdStoredProc);
    if (QLatin1String(name) == QLatin1String("WRITEDDH")) {
        for (const char* n : {"date"})
            c.appendParameter(c.CreateParameter(n, adDate, adParamInput));
        c.appendParameter(c.CreateParameter("varid", adInteger, adParamInput));
        c.appendParameter(c.CreateParameter("value", adDouble, adParamInput));
        c.appendParameter(c.CreateParameter("textvalue", adVarWChar, adParamInput, 255));
        c.appendParameter(c.CreateParameter("audituser", adVarChar, adParamInput, 50));
        c.appendParameter(c.CreateParameter("slotstarttime", adDate, adParamInput));
        c.appendParameter(c.CreateParameter("slotendtime", adDate, adParamInput));
        c.appendParameter(c.CreateParameter("status", adInteger, adParamInput));
    } else {
        c.appendParameter(c.CreateParameter("datestamp_1", adDate, adParamInput));
        c.appendParameter(c.CreateParameter("varid_2", adInteger, adParamInput));
        c.appendParameter(c.CreateParameter("curvalue_3", adDouble, adParamOutput));
        c.appendParameter(c.CreateParameter("textvalue_4", adVarWChar, adParamOutput, 255));
        c.appendParameter(c.CreateParameter("varid_5", adInteger, adParamOutput));
        c.appendParameter(c.CreateParameter("audituser", adVarChar, adParamOutput, 50));
        c.appendParameter(c.CreateParameter("audittimestamp", adDate, adParamOutput));
        c.appendParameter(c.CreateParameter("datestamp_out", adDate, adParamOutput));
        c.appendParameter(c.CreateParameter("slotstarttime", adDate, adParamInput));
        c.appendParameter(c.CreateParameter("slotendtime", adDate, adParamInput));
        c.appendParameter(c.CreateParameter("status", adInteger, adParamOutput));
        c.appendParameter(c.CreateParameter("forced", adInteger, adParamOutput));
    }
    return c;
}

// Refills the same parameters and queues one call with them. The results below show that each
// queued call keeps the values set just before it; audituser is always "QTXDBA".
void addWrite(Command& c, double slot, int varid, const Variant& value, const Variant& text,
              const Variant& status) {
    c.Parameters("date").setValue(Variant::fromDate(slot));
    c.Parameters("varid").setValue(varid);
    c.Parameters("value").setValue(value);
    c.Parameters("textvalue").setValue(text);
    c.Parameters("audituser").setValue("QTXDBA");
    c.Parameters("slotstarttime").setValue(Variant::fromDate(slot));
    c.Parameters("slotendtime").setValue(Variant::fromDate(OleDate::addMinutes(slot, 60)));
    c.Parameters("status").setValue(status);
    c.AddToBatch();
}

// Only the inputs are set. The outputs are read per call through NextBatchResult after
// ExecuteBatch.
void addSeek(Command& c, double slot, int varid) {
    c.Parameters("datestamp_1").setValue(Variant::fromDate(slot));
    c.Parameters("varid_2").setValue(varid);
    c.Parameters("slotstarttime").setValue(Variant::fromDate(slot));
    c.Parameters("slotendtime").setValue(Variant::fromDate(OleDate::addMinutes(slot, 60)));
    c.AddToBatch();
}

// A batch hands back each call's outputs in the order of the calls, a call that finds nothing
// included; on PostgreSQL (libpq or psqlODBC) the whole batch is one round trip, elsewhere one per
// call.
TEST_P(AdoEngineTest, BatchOfCallsHandsBackEachCallsOutputsInTurn) {
    if (!engineHasProcedures(GetParam())) GTEST_SKIP() << "the SQLite ODBC driver serves plain SQL only";
    const double slot = OleDate::fromParts(2024, 5, 6, 10, 0, 0);
    const double next = OleDate::addMinutes(slot, 60);
    Command writes = batchCommand(cn_, "WRITEDDH");
    Command seeks = batchCommand(cn_, "SEEKFDDH");
    // Prepared once beforehand, as a connection's first call of a procedure is.
    addWrite(writes, slot, 1, 0.5, "warm", 0);
    writes.ExecuteBatch();
    addSeek(seeks, slot, 1);
    seeks.ExecuteBatch();

    // Variable 7 is written in two hours, the second with a NULL value and text.
    addWrite(writes, slot, 7, 1.5, "a", 1);
    addWrite(writes, next, 7, Variant::null(), Variant::null(), 2);
    addWrite(writes, slot, 8, -3.25, "  b  ", 3);
    EXPECT_EQ(writes.BatchCount(), 3);
    auto before = cn_.RoundTrips();
    writes.ExecuteBatch();
    const auto writeTrips = cn_.RoundTrips() - before;
    EXPECT_FALSE(writes.NextBatchResult() && writes.NextBatchResult() && writes.NextBatchResult() &&
                 writes.NextBatchResult()); // three results, none beyond

    struct Expected {
        double slot;
        int varid;
        Variant value, text, status;
    };
    // The seeks run in another order than the writes, with an hour that was never written in
    // second place, so the outputs must follow the seeks' own order.
    const Expected expected[] = {
        {slot, 8, -3.25, "  b  ", 3},
        {OleDate::addMinutes(next, 60), 7, Variant::null(), Variant::null(), Variant::null()}, // nothing
        {next, 7, Variant::null(), Variant::null(), 2},
        {slot, 7, 1.5, "a", 1},
    };
    for (const Expected& e : expected)
        addSeek(seeks, e.slot, e.varid);
    before = cn_.RoundTrips();
    seeks.ExecuteBatch();
    const auto seekTrips = cn_.RoundTrips() - before;
    for (const Expected& e : expected) {
        SCOPED_TRACE(e.varid);
        ASSERT_TRUE(seeks.NextBatchResult());
        // A Null expected status marks the call that finds nothing, where varid_5 is Null as well.
        const bool found = !e.status.isNull();
        EXPECT_EQ(seeks.Parameters("varid_5").Value(), found ? Variant(e.varid) : Variant::null());
        EXPECT_EQ(seeks.Parameters("curvalue_3").Value(), e.value);
        EXPECT_EQ(seeks.Parameters("textvalue_4").Value(), e.text);
        EXPECT_EQ(seeks.Parameters("status").Value(), e.status);
        if (found) {
            // datestamp_out is the written date, which addWrite sets to the slot.
            EXPECT_EQ(seeks.Parameters("datestamp_out").Value(), Variant::fromDate(e.slot));
        }
    }
    EXPECT_FALSE(seeks.NextBatchResult());

    // True exactly on the two PostgreSQL engines.
    EXPECT_EQ(BatchesInOneRoundTrip(cn_), engineIsPostgres(GetParam()));
    if (engineIsPostgres(GetParam())) {
        EXPECT_EQ(writeTrips, 1u);
        EXPECT_EQ(seekTrips, 1u);
    } else if (GetParam() != AdoEngine::Sqlite) {
        // The other server engines take one round trip per call: three for the writes, four for
        // the seeks. SQLite is not counted here.
        EXPECT_EQ(writeTrips, 3u);
        EXPECT_EQ(seekTrips, 4u);
    }
    // An empty batch sends nothing.
    before = cn_.RoundTrips();
    // Nothing is queued after ClearBatch, so ExecuteBatch adds no round trip and gives no result.
    seeks.ClearBatch();
    seeks.ExecuteBatch();
    EXPECT_FALSE(seeks.NextBatchResult());
    EXPECT_EQ(cn_.RoundTrips(), before);
}

// A call the server refuses in the middle of a batch: outside a transaction the batch is one on
// PostgreSQL, so nothing of it stays; the error is the refused call's, and the connection goes on
// serving single calls and batches. Over libpq the refusal is a status beyond 32 bits; psqlODBC
// binds an integer parameter as 32 bits, so there a check on the table refuses the call.
TEST_P(AdoEngineTest, RefusedCallInABatchStopsItAndKeepsTheConnection) {
    if (!engineIsPostgres(GetParam())) GTEST_SKIP() << "the refusal comes from the server";
    // Over psqlODBC a CHECK constraint refuses textvalue 'refused'; over libpq the status
    // 5000000000 exceeds a 32-bit integer instead.
    const bool odbc = GetParam() == AdoEngine::OdbcPostgres;
    if (odbc) db_->exec("ALTER TABLE dataddh ADD CONSTRAINT no_refused CHECK (textvalue <> 'refused')");
    const double slot = OleDate::fromParts(2024, 5, 6, 10, 0, 0);
    Command writes = batchCommand(cn_, "WRITEDDH");
    addWrite(writes, slot, 1, 1.0, "first", 0);
    addWrite(writes, slot, 2, 2.0, "refused", odbc ? Variant(0) : Variant(std::int64_t(5000000000LL)));
    addWrite(writes, slot, 3, 3.0, "after", 0);
    try {
        writes.ExecuteBatch();
        ADD_FAILURE() << "no error";
    } catch (const AdoError& e) {
        // SQLSTATE 23514 is a check violation, and 22003 a numeric value out of range.
        EXPECT_TRUE(e.description().contains(odbc ? "23514" : "22003")) << e.description().toStdString();
    }
    EXPECT_EQ(cn_.State(), adStateOpen);
    // Even the first call, sent before the refused one, left nothing behind.
    EXPECT_TRUE(seek(slot, 1).Parameters("varid_5").Value().isNull());
    EXPECT_TRUE(seek(slot, 2).Parameters("varid_5").Value().isNull());
    EXPECT_TRUE(seek(slot, 3).Parameters("varid_5").Value().isNull());
    // The next batch on the same command runs whole.
    addWrite(writes, slot, 3, 3.0, "after", 0);
    // The failed batch leaves the command usable: a new batch on it runs whole.
    writes.ExecuteBatch();
    EXPECT_EQ(seek(slot, 3).Parameters("curvalue_3").Value(), Variant(3.0));
}

// A server lost while a batch is under way: the batch fails as a lost connection, which the
// connection then reports closed, and a new Open serves batches again.
TEST_P(AdoEngineTest, ServerLostDuringABatchClosesTheConnection) {
    if (!engineIsPostgres(GetParam())) GTEST_SKIP() << "the session is ended from the server's side";
    const double slot = OleDate::fromParts(2024, 5, 6, 10, 0, 0);
    Command writes = batchCommand(cn_, "WRITEDDH");
    addWrite(writes, slot, 1, 1.0, "x", 0);
    writes.ExecuteBatch();
    // The server's process id for this session, used to end the session from a second connection.
    const int pid = cn_.Execute("SELECT pg_backend_pid()").Fields(0).toInt32();
    {
        // A separate connection ends cn_'s session on the server; it lives only within this block.
        Connection killer;
        killer.setConnectionString(db_->connectionString());
        killer.Open();
        killer.Execute(QStringLiteral("SELECT pg_terminate_backend(%1)").arg(pid));
    }
    // 50 queued calls, so the batch has work to send to the ended session.
    for (int i = 0; i < 50; ++i)
        addWrite(writes, OleDate::addMinutes(slot, 60.0 * i), 2, double(i), "y", 0);
    EXPECT_THROW(writes.ExecuteBatch(), AdoError);
    // The lost server shows as a closed connection, and Open on the same object connects again.
    EXPECT_EQ(cn_.State(), adStateClosed);
    cn_.Open();
    addWrite(writes, slot, 2, 9.0, "z", 0);
    writes.ExecuteBatch();
    EXPECT_EQ(seek(slot, 2).Parameters("curvalue_3").Value(), Variant(9.0));
}

// What the server is sent, counted by a proxy in front of it (a message is one read on its side,
// so a count bounds the round trips from above): a batch that fits one network chunk arrives as
// one message, also inside a transaction, where psqlODBC puts the BEGIN in front of it; a batch of
// 500 arrives in a few chunks of its text, far fewer than its calls.
TEST_P(AdoEngineTest, BatchReachesTheServerAsOneRequest) {
    if (!engineIsPostgres(GetParam())) GTEST_SKIP() << "the proxy stands in front of the PostgreSQL cluster";
    // A proxy on a local port, with no delay, forwards to the shared cluster and counts the
    // messages it passes to the server.
    bench::DelayProxy proxy("127.0.0.1", PgCluster::shared().port(), std::chrono::microseconds(0));
    proxy.start();
    Connection cn;
    cn.setConnectionString(db_->connectionStringThroughPort(proxy.port()));
    cn.Open();
    const double slot = OleDate::fromParts(2024, 5, 6, 0, 0, 0);
    Command writes = batchCommand(cn, "WRITEDDH");
    Command seeks = batchCommand(cn, "SEEKFDDH");
    // The first call of each procedure prepares it (libpq) outside the measured batches.
    addWrite(writes, slot, 1, 0.0, "warm", 0);
    writes.ExecuteBatch();
    addSeek(seeks, slot, 1);
    seeks.ExecuteBatch();
    struct Case {
        const char* name;
        int calls;
        bool transaction;
    };
    int varid = 10;
    // The cases run from one call to 1001 calls, and one of them runs inside a transaction.
    for (const Case& c :
         {Case{"one call", 1, false}, Case{"three calls", 3, false}, Case{"a day of hours", 24, false},
          Case{"a batch of 500", 500, false}, Case{"500 in a transaction", 500, true},
          Case{"1001, more than one text holds", 1001, false}}) {
        SCOPED_TRACE(c.name);
        // Each case gets a new variable, which keeps its seeks to its own rows.
        ++varid;
        if (c.transaction) cn.BeginTrans();
        for (int i = 0; i < c.calls; ++i)
            addWrite(writes, OleDate::addMinutes(slot, 60.0 * i), varid, 0.5 + i, "w", 0);
        // Up to 24 calls must arrive as one message; above that, at most calls/20, which allows 25
        // messages for 500 calls and 50 for 1001. RecordProperty writes each count into the test
        // report.
        const auto expectFew = [&](const char* what, std::int64_t messages) {
            RecordProperty(std::string(c.name) + what, std::to_string(messages) + " messages");
            if (c.calls <= 24)
                EXPECT_EQ(messages, 1);
            else
                EXPECT_LE(messages, c.calls / 20); // at most 0.05 per call
        };
        auto before = proxy.counts();
        writes.ExecuteBatch();
        auto after = proxy.counts();
        expectFew(" writes", after.messagesToServer - before.messagesToServer);
        for (int i = 0; i < c.calls; ++i)
            addSeek(seeks, OleDate::addMinutes(slot, 60.0 * i), varid);
        before = proxy.counts();
        seeks.ExecuteBatch();
        after = proxy.counts();
        expectFew(" seeks", after.messagesToServer - before.messagesToServer);
        // The transaction is committed after the seeks are sent, and their outputs are read after
        // the commit.
        if (c.transaction) cn.CommitTrans();
        for (int i = 0; i < c.calls; ++i) {
            ASSERT_TRUE(seeks.NextBatchResult());
            // Call i wrote 0.5 + i in hour i, so the values show that the results come back in
            // call order.
            ASSERT_EQ(seeks.Parameters("curvalue_3").Value(), Variant(0.5 + i));
        }
        EXPECT_FALSE(seeks.NextBatchResult());
    }
    cn.Close();
    proxy.stop();
}

TEST_P(AdoEngineTest, DataSourcePropertyAndClosedState) {
    // ODBC strings that name their database as Database= or DBQ= have no Data Source (Server= is
    // one).
    EXPECT_EQ(cn_.Property("Data Source").isEmpty(),
              GetParam() == AdoEngine::OdbcSqlite || GetParam() == AdoEngine::FakeOracle);
    // The password is not given out as a property.
    EXPECT_TRUE(cn_.Property("Password").isEmpty());
    EXPECT_FALSE(cn_.isNull());
    // A default-constructed Connection is null, while cn_ is not.
    EXPECT_TRUE(Connection().isNull());
    const auto trips = cn_.RoundTrips();
    cn_.Close();
    EXPECT_EQ(cn_.State(), adStateClosed);
    // A closed connection refuses statements.
    EXPECT_THROW(cn_.Execute("SELECT 1"), AdoError);
    cn_.Open();
    EXPECT_EQ(cn_.State(), adStateOpen);
    cn_.Execute("SELECT 1");
    EXPECT_GT(cn_.RoundTrips(), trips); // counted across sessions, not restarted by Open
}

// Six engines. The row names in the test output come from engineName().
INSTANTIATE_TEST_SUITE_P(Engines, AdoEngineTest,
                         ::testing::Values(AdoEngine::Sqlite, AdoEngine::Postgres, AdoEngine::OdbcPostgres,
                                           AdoEngine::OdbcSqlite, AdoEngine::FakeSqlServer,
                                           AdoEngine::FakeOracle),
                         [](const ::testing::TestParamInfo<AdoEngine>& row) {
                             return engineName(row.param).toStdString();
                         });

} // namespace
