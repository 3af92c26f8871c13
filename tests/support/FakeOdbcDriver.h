#pragma once

#include <QString>

// The scripted ODBC driver of tests/support/fakeodbc, registered for this test process under two
// names, one per server it plays: a private odbcinst.ini (the machine's drivers plus these two)
// in a temporary folder, found through ODBCSYSINI and ODBCINSTINI. unixODBC reads where that file
// is once, at its first use, so register() must run before any ODBC call of the process: call it
// from a static initialiser of the test file, as PgEnvironment::ensure() is called.
//
// A database for it is a folder of SQLite files (FOLDER/NAME.sqlite) and, optionally, the script
// FOLDER/fakeodbc.script (see FakeScript.h). K48213_FAKEODBC_TRACE=FILE turns on the driver
// manager's trace of every call into FILE.
class FakeOdbcDriver {
public:
    static bool registerDrivers();
    static QString sqlServerName() { return QStringLiteral("K48213 Fake SQL Server"); }
    static QString oracleName() { return QStringLiteral("K48213 Fake Oracle"); }
    // Connection strings for the layer that reach FOLDER/NAME.sqlite through ODBC as they reach
    // a server: "Driver={...};Server=FOLDER;Database=NAME" and "Driver={...};DBQ=FOLDER;UID=NAME".
    static QString sqlServerConnectionString(const QString& folder, const QString& name);
    static QString oracleConnectionString(const QString& folder, const QString& name);
    // Replaces the folder's script; sessions opened afterwards play it.
    static void writeScript(const QString& folder, const QString& script);
};
