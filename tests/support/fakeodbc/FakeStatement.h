#pragma once

#include "tests/support/fakeodbc/FakeTypes.h"

#include <map>
#include <string>
#include <vector>

namespace fakeodbc {

class FakeConnection;

// A statement of the scripted driver. Executing runs the text on SQLite at once and queues the
// results the server would send, in order; the calls that walk them (SQLFetch, SQLMoreResults)
// then play back what the personality's driver does:
// - SQL Server: a batch ("a; b") gives one result per statement, an error among them is reported
//   by the call that reaches it (SQLExecute for the first, SQLMoreResults for a later one) and
//   the batch goes on; while a statement has results pending, any other statement of the session
//   fails with "Connection is busy with results for another command"; a procedure's output
//   parameters are written only when SQLMoreResults returns SQL_NO_DATA; every INSERT, UPDATE
//   and DELETE reports its row count unless SET NOCOUNT ON.
// - Oracle: one statement per call, no batches, no results from a procedure; outputs written at
//   SQLExecute; SQL_C_SBIGINT is refused with HY004 wherever it is used.
//
// Procedures are rows of the table fake_procedures(name, params, body, outputs) in the database:
// params names the call's markers in order, "OUT name" or "INOUT name" for outputs; body holds
// the statements the call runs (inputs as @name); outputs is a SELECT whose first row gives the
// output parameters by column name.
class FakeStatement : public Handle {
public:
    explicit FakeStatement(FakeConnection* connection);
    ~FakeStatement() override;

    FakeConnection* connection() const { return connection_; }

    SQLRETURN prepare(const std::string& sql);
    SQLRETURN bindParameter(SQLUSMALLINT number, SQLSMALLINT io, SQLSMALLINT cType, SQLSMALLINT sqlType,
                            SQLULEN size, SQLSMALLINT digits, SQLPOINTER data, SQLLEN capacity,
                            SQLLEN* indicator);
    SQLRETURN execute();
    SQLRETURN numResultCols(SQLSMALLINT* count);
    SQLRETURN numParams(SQLSMALLINT* count);
    SQLRETURN rowCount(SQLLEN* count);
    SQLRETURN describeColumn(SQLUSMALLINT column, SQLWCHAR* name, SQLSMALLINT capacity,
                             SQLSMALLINT* nameLength, SQLSMALLINT* type, SQLULEN* size, SQLSMALLINT* digits,
                             SQLSMALLINT* nullable);
    SQLRETURN fetch();
    SQLRETURN getData(SQLUSMALLINT column, SQLSMALLINT cType, SQLPOINTER target, SQLLEN capacity,
                      SQLLEN* indicator);
    SQLRETURN moreResults();
    // SQLFreeStmt(SQL_CLOSE) discards every pending result; SQLCloseCursor wants an open cursor.
    SQLRETURN closeCursor(bool mustBeOpen);
    void resetParameters() { params_.clear(); }
    SQLRETURN setAttribute(SQLINTEGER attribute, SQLPOINTER value);
    SQLRETURN getAttribute(SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER capacity, SQLINTEGER* length);
    // The primary key of a table as SQLPrimaryKeys reports it; schema null means every schema.
    SQLRETURN primaryKeys(const std::string* schema, const std::string& table);

private:
    struct Binding {
        bool bound = false;
        SQLSMALLINT io = SQL_PARAM_INPUT;
        SQLSMALLINT cType = SQL_C_DEFAULT;
        SQLPOINTER data = nullptr;
        SQLLEN capacity = 0;
        SQLLEN* indicator = nullptr;
    };

    SQLRETURN runBatch(const std::vector<Value>& inputs);
    SQLRETURN runProcedure(const std::string& name, int markers, const std::vector<Value>& inputs);
    // Runs one statement on SQLite; a result it produces is appended. False with error filled.
    bool runOne(const std::string& text, const std::vector<Value>* positional,
                const std::map<std::string, Value>* named, DiagRecord& error);
    bool readInput(size_t index, Value& value);
    SQLRETURN enterCurrent(bool fromExecute);
    bool pending() const;
    void updateBusy();
    void writeOutputs();
    SQLRETURN unknownProcedure(const std::string& name);

    FakeConnection* connection_;
    std::string sql_;
    bool prepared_ = false;
    std::vector<Binding> params_;
    std::vector<Result> results_;
    size_t current_ = 0;
    long row_ = -1;
    bool open_ = false;
    std::vector<Value> outputValues_;
    bool outputsPending_ = false;
    SQLUSMALLINT dataColumn_ = 0;
    size_t dataOffset_ = 0;
    bool dataDone_ = false;
    SQLULEN queryTimeout_ = 0;
    int descriptors_[4] = {};
};

} // namespace fakeodbc
