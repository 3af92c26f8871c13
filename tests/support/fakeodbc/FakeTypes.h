#pragma once

// What the scripted ODBC driver passes between its parts: the engine it plays, diagnostics,
// values and the results of a statement.

#include <sql.h>
#include <sqlext.h>

#include <cstdint>
#include <string>
#include <vector>

namespace fakeodbc {

// The server the driver plays, chosen by the driver name in the connection string (or a
// Personality= key): each follows its vendor driver where the layer depends on the difference.
enum class Personality { Generic, SqlServer, Oracle };

struct DiagRecord {
    std::string state = "HY000";
    SQLINTEGER native = 0;
    std::string message;
};

// The records of one handle: cleared by every call, filled by the call that fails or warns.
struct Diagnostics {
    std::vector<DiagRecord> records;
    SQLRETURN lastReturn = SQL_SUCCESS;
    void clear() {
        records.clear();
        lastReturn = SQL_SUCCESS;
    }
    SQLRETURN add(const DiagRecord& record, SQLRETURN rc = SQL_ERROR) {
        records.push_back(record);
        lastReturn = rc;
        return rc;
    }
    SQLRETURN error(const std::string& state, SQLINTEGER native, const std::string& message) {
        return add(DiagRecord{state, native, message});
    }
};

enum class HandleKind { Environment = 1, Connection, Statement };

struct Handle {
    explicit Handle(HandleKind k) : kind(k) {}
    virtual ~Handle() = default;
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    HandleKind kind;
    Diagnostics diag;
};

struct Environment : Handle {
    Environment() : Handle(HandleKind::Environment) {}
    SQLINTEGER odbcVersion = SQL_OV_ODBC3;
    int connections = 0;
};

// A value as SQLite holds it: texts in UTF-8, blobs as bytes.
struct Value {
    enum class Type { Null, Integer, Real, Text, Blob } type = Type::Null;
    std::int64_t i = 0;
    double d = 0;
    std::string s;

    static Value null() { return {}; }
    static Value integer(std::int64_t v) {
        Value x;
        x.type = Type::Integer;
        x.i = v;
        return x;
    }
    static Value real(double v) {
        Value x;
        x.type = Type::Real;
        x.d = v;
        return x;
    }
    static Value text(std::string v) {
        Value x;
        x.type = Type::Text;
        x.s = std::move(v);
        return x;
    }
    static Value blob(std::string v) {
        Value x;
        x.type = Type::Blob;
        x.s = std::move(v);
        return x;
    }
    bool isNull() const { return type == Type::Null; }
};

struct ColumnInfo {
    std::string name;
    SQLSMALLINT sqlType = SQL_WVARCHAR;
    SQLULEN size = 0;
    SQLSMALLINT digits = 0;
};

// One result of a statement, in the order a server sends them: rows, a row count, or an error
// that the call reaching it reports.
struct Result {
    enum class Kind { Rows, Count, Error } kind = Kind::Count;
    std::vector<ColumnInfo> columns;
    std::vector<std::vector<Value>> rows;
    SQLLEN count = -1;
    DiagRecord error;
    int fetchDelay = 0; // seconds the rows take to arrive (scripted)
};

} // namespace fakeodbc
