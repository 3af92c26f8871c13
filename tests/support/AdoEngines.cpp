/*
 * Sets up one empty test database per engine for the ADO layer's tests and gives the connection
 * string that reaches it. Postgres engines get a newly named database in the shared PgCluster with
 * kPgSchema loaded; every other engine gets a SQLite file in its own temporary directory with
 * kSqliteSchema and, for the scripted SQL Server and Oracle drivers, the fake_procedures table as
 * well. The interval procedures are real functions on Postgres and rows of SQL text with named
 * parameters on SQLite. exec runs setup SQL for both kinds.
 */
#include "tests/support/AdoEngines.h"

#include "tests/support/FakeOdbcDriver.h"
#include "tests/support/PgCluster.h"

#include <sqlite3.h>

#include <stdexcept>

namespace {

// READINGS has a key assigned by the database; RUNS has none, so updates find rows by value;
// NOTES has columns named by words that Oracle or SQL Server reserve.
// DATADDH and the procedures follow the interval procedures' parameter lists.
const char* const kSqliteSchema = R"SQL(
CREATE TABLE READINGS (ID INTEGER PRIMARY KEY AUTOINCREMENT, NAME VARCHAR(50), VALUE REAL, COUNTER BIGINT,
                       STAMP DATETIME, NOTE TEXT, DATA BLOB);
CREATE TABLE RUNS (INTERFACE_ID INTEGER, FILENAME VARCHAR(50), LASTRUN DATETIME, AUDITUSER VARCHAR(50));
CREATE TABLE "USER" (USERNAME VARCHAR(50), PASSWORD VARCHAR(50));
CREATE TABLE NOTES (ID INTEGER PRIMARY KEY AUTOINCREMENT, COMMENT VARCHAR(200), FILE VARCHAR(50), SIZE INTEGER,
                    LEVEL INTEGER, MODE VARCHAR(10), "USER" VARCHAR(50));
CREATE TABLE DATADDH (VARID INTEGER, SLOTSTARTTIME DATETIME, DATESTAMP DATETIME, CURVALUE REAL, TEXTVALUE VARCHAR(255),
                      AUDITUSER VARCHAR(50), AUDITTIMESTAMP DATETIME, STATUS INTEGER, FORCED INTEGER,
                      PRIMARY KEY (VARID, SLOTSTARTTIME));
CREATE TABLE ado_procedures (name TEXT PRIMARY KEY COLLATE NOCASE, body TEXT NOT NULL);
INSERT INTO ado_procedures VALUES ('WRITEDDH',
 'DELETE FROM DATADDH WHERE VARID = :varid AND SLOTSTARTTIME >= :slotstarttime AND SLOTSTARTTIME < :slotendtime;
  INSERT INTO DATADDH (VARID, SLOTSTARTTIME, DATESTAMP, CURVALUE, TEXTVALUE, AUDITUSER, AUDITTIMESTAMP, STATUS, FORCED)
  VALUES (:varid, :slotstarttime, :date, :value, :textvalue, :audituser, :date, :status, 0);');
INSERT INTO ado_procedures VALUES ('SEEKFDDH',
 'SELECT CURVALUE AS curvalue_3, TEXTVALUE AS textvalue_4, VARID AS varid_5, AUDITUSER AS audituser,
         AUDITTIMESTAMP AS audittimestamp, DATESTAMP AS datestamp_out, STATUS AS status, FORCED AS forced
  FROM DATADDH WHERE VARID = :varid_2 AND SLOTSTARTTIME >= :slotstarttime AND SLOTSTARTTIME < :slotendtime
  ORDER BY SLOTSTARTTIME LIMIT 1');
INSERT INTO ado_procedures VALUES ('GETSERVERTIME',
 'SELECT strftime(''%Y-%m-%d %H:%M:%f'', ''now'', ''localtime'') AS date_out');
)SQL";

// The same tables in lower case for Postgres, with the procedures as SQL functions. Inside
// writeddh and seekfddh the parameters are qualified by the function name, such as writeddh.varid,
// because several share their names with dataddh's columns.
const char* const kPgSchema = R"SQL(
CREATE TABLE readings (id serial PRIMARY KEY, name varchar(50), value double precision, counter bigint,
                       stamp timestamp(3), note text, data bytea);
CREATE TABLE runs (interface_id integer, filename varchar(50), lastrun timestamp(3), audituser varchar(50));
CREATE TABLE "USER" (username varchar(50), password varchar(50));
CREATE TABLE notes (id serial PRIMARY KEY, comment varchar(200), file varchar(50), size integer, level integer,
                    mode varchar(10), "user" varchar(50));
CREATE TABLE dataddh (varid integer, slotstarttime timestamp(3), datestamp timestamp(3), curvalue double precision,
                      textvalue varchar(255), audituser varchar(50), audittimestamp timestamp(3), status integer,
                      forced integer, PRIMARY KEY (varid, slotstarttime));
CREATE FUNCTION writeddh(date timestamp, varid integer, value double precision, textvalue varchar, audituser varchar,
                         slotstarttime timestamp, slotendtime timestamp, status integer)
RETURNS void LANGUAGE sql AS $$
  DELETE FROM dataddh d WHERE d.varid = writeddh.varid AND d.slotstarttime >= writeddh.slotstarttime
    AND d.slotstarttime < writeddh.slotendtime;
  INSERT INTO dataddh (varid, slotstarttime, datestamp, curvalue, textvalue, audituser, audittimestamp, status, forced)
  VALUES (writeddh.varid, writeddh.slotstarttime, writeddh.date, writeddh.value, writeddh.textvalue,
          writeddh.audituser, writeddh.date, writeddh.status, 0);
$$;
CREATE FUNCTION seekfddh(datestamp_1 timestamp, varid_2 integer, OUT curvalue_3 double precision,
                         OUT textvalue_4 varchar, OUT varid_5 integer, OUT audituser varchar,
                         OUT audittimestamp timestamp, OUT datestamp_out timestamp, slotstarttime timestamp,
                         slotendtime timestamp, OUT status integer, OUT forced integer)
LANGUAGE sql STABLE AS $$
  SELECT d.curvalue, d.textvalue, d.varid, d.audituser, d.audittimestamp, d.datestamp, d.status, d.forced
  FROM dataddh d WHERE d.varid = seekfddh.varid_2 AND d.slotstarttime >= seekfddh.slotstarttime
    AND d.slotstarttime < seekfddh.slotendtime ORDER BY d.slotstarttime LIMIT 1
$$;
CREATE FUNCTION getservertime(OUT date_out timestamp) LANGUAGE sql STABLE AS $$ SELECT LOCALTIMESTAMP(3) $$;
)SQL";

// The same procedures for the scripted driver: the markers' names in order, the statements a
// call runs, and the query that gives its outputs.
const char* const kFakeProcedures = R"SQL(
CREATE TABLE fake_procedures (name TEXT PRIMARY KEY COLLATE NOCASE, params TEXT NOT NULL,
                              body TEXT NOT NULL DEFAULT '', outputs TEXT NOT NULL DEFAULT '');
INSERT INTO fake_procedures (name, params, body) VALUES ('WRITEDDH',
 'date, varid, value, textvalue, audituser, slotstarttime, slotendtime, status',
 'DELETE FROM DATADDH WHERE VARID = @varid AND SLOTSTARTTIME >= @slotstarttime AND SLOTSTARTTIME < @slotendtime;
  INSERT INTO DATADDH (VARID, SLOTSTARTTIME, DATESTAMP, CURVALUE, TEXTVALUE, AUDITUSER, AUDITTIMESTAMP, STATUS, FORCED)
  VALUES (@varid, @slotstarttime, @date, @value, @textvalue, @audituser, @date, @status, 0)');
INSERT INTO fake_procedures (name, params, outputs) VALUES ('SEEKFDDH',
 'datestamp_1, varid_2, OUT curvalue_3, OUT textvalue_4, OUT varid_5, OUT audituser, OUT audittimestamp,
  OUT datestamp_out, slotstarttime, slotendtime, OUT status, OUT forced',
 'SELECT CURVALUE AS curvalue_3, TEXTVALUE AS textvalue_4, VARID AS varid_5, AUDITUSER AS audituser,
         AUDITTIMESTAMP AS audittimestamp, DATESTAMP AS datestamp_out, STATUS AS status, FORCED AS forced
  FROM DATADDH WHERE VARID = @varid_2 AND SLOTSTARTTIME >= @slotstarttime AND SLOTSTARTTIME < @slotendtime
  ORDER BY SLOTSTARTTIME LIMIT 1');
INSERT INTO fake_procedures (name, params, outputs) VALUES ('GETSERVERTIME', 'OUT date_out',
 'SELECT strftime(''%Y-%m-%d %H:%M:%f'', ''now'', ''localtime'') AS date_out');
)SQL";

// Runs registerDrivers once while the program's statics are initialised, before any test builds a
// database.
const bool fakeRegistered = FakeOdbcDriver::registerDrivers();

// Numbers the Postgres databases made during a run, giving adotest_1, adotest_2 and so on.
int counter = 0;

} // namespace

QString engineName(AdoEngine e) {
    switch (e) {
    case AdoEngine::Sqlite:
        return "Sqlite";
    case AdoEngine::Postgres:
        return "Postgres";
    case AdoEngine::OdbcPostgres:
        return "OdbcPostgres";
    case AdoEngine::OdbcSqlite:
        return "OdbcSqlite";
    case AdoEngine::FakeSqlServer:
        return "FakeSqlServer";
    case AdoEngine::FakeOracle:
        return "FakeOracle";
    }
    // Reached only for a value outside the listed engines, which gets an empty name.
    return {};
}

// False only for OdbcSqlite; every other engine reaches a procedure table or function set.
bool engineHasProcedures(AdoEngine e) {
    return e != AdoEngine::OdbcSqlite;
}

bool engineIsPostgres(AdoEngine e) {
    return e == AdoEngine::Postgres || e == AdoEngine::OdbcPostgres;
}

bool engineIsFake(AdoEngine e) {
    return e == AdoEngine::FakeSqlServer || e == AdoEngine::FakeOracle;
}

// True for every engine but the two Postgres ones, the fake drivers included, since they also keep
// a SQLite file.
bool engineIsSqliteFile(AdoEngine e) {
    return !engineIsPostgres(e);
}

// Each object gets its own database, so tests using different objects share no rows.
AdoTestDatabase::AdoTestDatabase(AdoEngine engine) : engine_(engine) {
    if (engineIsPostgres(engine)) {
        PgCluster& pg = PgCluster::shared();
        pg.start();
        // The cluster is shared by the whole process, so the role is created only for the first
        // Postgres database.
        static bool roleMade = false;
        if (!roleMade) {
            pg.createRole("qtxdba", "secret");
            roleMade = true;
        }
        // The database name comes from counter, so each object's database is new even when the
        // cluster outlives many tests.
        pgDatabase_ = QStringLiteral("adotest_%1").arg(++counter);
        pg.createDatabase(pgDatabase_);
        pg.exec(pgDatabase_, kPgSchema);
        connectionString_ = connectionStringThroughPort(pg.port());
    } else {
        dir_ = std::make_unique<TempDir>();
        // Set before the first exec, which opens this path and creates the file.
        sqliteFile_ = dir_->file("ADOTEST.sqlite");
        exec(kSqliteSchema);
        // The fake engines get both the ado_procedures table from kSqliteSchema and the
        // fake_procedures table their driver reads.
        if (engineIsFake(engine)) exec(kFakeProcedures);
        // Sqlite names the directory as its data source, OdbcSqlite the file itself, and the fake
        // drivers build their string from the directory and catalog name.
        if (engine == AdoEngine::FakeSqlServer)
            connectionString_ = FakeOdbcDriver::sqlServerConnectionString(dir_->path(), "ADOTEST");
        else if (engine == AdoEngine::FakeOracle)
            connectionString_ = FakeOdbcDriver::oracleConnectionString(dir_->path(), "ADOTEST");
        else if (engine == AdoEngine::Sqlite)
            connectionString_ =
                QStringLiteral("Provider=SQLOLEDB.1;Persist Security Info=False;Data Source=sqlite:%1;"
                               "Initial Catalog=ADOTEST;User ID=QTXDBA;Password=secret")
                    .arg(dir_->path());
        else
            connectionString_ = QStringLiteral("Provider=ODBC;Driver=SQLite3;Database=%1").arg(sqliteFile_);
    }
}

AdoTestDatabase::~AdoTestDatabase() = default;

// Postgres gets an OLE DB style string naming the database in upper case, so adotest_3 appears as
// ADOTEST_3; OdbcPostgres gets an ODBC string with the name as it was created.
QString AdoTestDatabase::connectionStringThroughPort(int port) const {
    if (engine_ == AdoEngine::Postgres)
        return QStringLiteral(
                   "Provider=SQLNCLI;Persist Security Info=False;Data Source=postgresql://127.0.0.1:%1;"
                   "Initial Catalog=%2;User ID=QTXDBA;Password=secret;"
                   "OLE DB Services =-2;Application Name=48213;")
            .arg(port)
            .arg(pgDatabase_.toUpper());
    return QStringLiteral("Provider=ODBC;Driver={PostgreSQL Unicode};Server=127.0.0.1;Port=%1;"
                          "Database=%2;UID=qtxdba;PWD=secret")
        .arg(port)
        .arg(pgDatabase_);
}

// Postgres SQL goes through the cluster; for SQLite a new connection is opened for each call, the
// whole script runs through sqlite3_exec, and the connection is closed again.
void AdoTestDatabase::exec(const QString& sql) const {
    if (engineIsPostgres(engine_)) {
        PgCluster::shared().exec(pgDatabase_, sql);
        return;
    }
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(sqliteFile_.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                        nullptr) != SQLITE_OK)
        throw std::runtime_error("cannot create the SQLite test database");
    char* err = nullptr;
    const int rc = sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &err);
    // The message is copied before sqlite3_free releases it, so it can still go into the
    // exception.
    const std::string msg = err ? err : "";
    sqlite3_free(err);
    // The connection is closed before any throw, so a failing script does not leave the file open.
    sqlite3_close(db);
    if (rc != SQLITE_OK) throw std::runtime_error("SQLite setup failed: " + msg);
}
