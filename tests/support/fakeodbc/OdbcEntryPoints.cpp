// The functions unixODBC's driver manager calls in a Unicode driver. Each checks its handle and
// hands the work to the connection or statement behind it.

#include "tests/support/fakeodbc/FakeConnection.h"
#include "tests/support/fakeodbc/FakeStatement.h"
#include "tests/support/fakeodbc/Wide.h"

#include <sqlucode.h>

#include <cstring>
#include <set>

// Gives each entry point C linkage and default visibility, so the driver manager can find it by
// its plain name in the shared library even when the build hides symbols by default.
#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))

using namespace fakeodbc;

namespace {

// Every handle this driver gave out and has not freed: a call on anything else is refused.
std::set<Handle*>& liveHandles() {
    // A function-local static, so the set is built on first use whatever order the library's
    // statics are initialised in.
    static std::set<Handle*> handles;
    return handles;
}

// Turns a raw handle into its typed object. A null pointer, one not in the live set, or one of
// another kind yields null, and every caller answers that with SQL_INVALID_HANDLE. On success the
// handle's diagnostics are cleared, so each call that reaches a valid handle starts with no
// records and SQL_SUCCESS as lastReturn.
template <class T> T* handle(SQLHANDLE h, HandleKind kind) {
    auto* p = static_cast<Handle*>(h);
    // The set lookup comes before p->kind is read, so a pointer this driver never gave out, or has
    // already freed, is never dereferenced.
    if (!p || !liveHandles().count(p) || p->kind != kind) return nullptr;
    p->diag.clear();
    return static_cast<T*>(p);
}

FakeConnection* connection(SQLHDBC h) {
    return handle<FakeConnection>(h, HandleKind::Connection);
}
FakeStatement* statement(SQLHSTMT h) {
    return handle<FakeStatement>(h, HandleKind::Statement);
}

// Like handle, but for the functions that take a handle type code, and it leaves the diagnostics
// alone: SQLGetDiagRecW and SQLGetDiagFieldW must read the records the previous call left. A type
// code other than the three checked passes any live handle through.
Handle* anyHandle(SQLSMALLINT type, SQLHANDLE h) {
    auto* p = static_cast<Handle*>(h);
    if (!p || !liveHandles().count(p)) return nullptr;
    if ((type == SQL_HANDLE_ENV && p->kind != HandleKind::Environment) ||
        (type == SQL_HANDLE_DBC && p->kind != HandleKind::Connection) ||
        (type == SQL_HANDLE_STMT && p->kind != HandleKind::Statement))
        return nullptr;
    return p;
}

// Shared by SQLSetConnectAttrW and SQLSetConnectAttr, which behave the same here; the string
// length argument is not passed on.
SQLRETURN setConnectAttribute(SQLHDBC hdbc, SQLINTEGER attribute, SQLPOINTER value) {
    FakeConnection* c = connection(hdbc);
    return c ? c->setAttribute(attribute, value) : SQLRETURN(SQL_INVALID_HANDLE);
}

SQLRETURN getConnectAttribute(SQLHDBC hdbc, SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER capacity,
                              SQLINTEGER* length) {
    FakeConnection* c = connection(hdbc);
    return c ? c->getAttribute(attribute, value, capacity, length) : SQLRETURN(SQL_INVALID_HANDLE);
}

// The statement counterpart of setConnectAttribute, again shared by the W and plain entry points.
SQLRETURN setStatementAttribute(SQLHSTMT hstmt, SQLINTEGER attribute, SQLPOINTER value) {
    FakeStatement* s = statement(hstmt);
    return s ? s->setAttribute(attribute, value) : SQLRETURN(SQL_INVALID_HANDLE);
}

SQLRETURN getStatementAttribute(SQLHSTMT hstmt, SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER capacity,
                                SQLINTEGER* length) {
    FakeStatement* s = statement(hstmt);
    return s ? s->getAttribute(attribute, value, capacity, length) : SQLRETURN(SQL_INVALID_HANDLE);
}

} // namespace

// Output is nulled first, so each failing path leaves the caller with no handle. A connection
// needs a live environment, and a statement needs a connected connection. An unknown handle type
// returns SQL_ERROR without a diagnostic record.
FAKE_EXPORT SQLRETURN SQL_API SQLAllocHandle(SQLSMALLINT type, SQLHANDLE input, SQLHANDLE* output) {
    if (!output) return SQL_ERROR;
    *output = SQL_NULL_HANDLE;
    Handle* made = nullptr;
    switch (type) {
    case SQL_HANDLE_ENV:
        made = new Environment();
        break;
    case SQL_HANDLE_DBC: {
        auto* env = handle<Environment>(input, HandleKind::Environment);
        if (!env) return SQL_INVALID_HANDLE;
        made = new FakeConnection(env);
        break;
    }
    case SQL_HANDLE_STMT: {
        FakeConnection* c = connection(input);
        if (!c) return SQL_INVALID_HANDLE;
        // The record goes on the connection because no statement exists yet, so the caller must
        // read it from the connection handle.
        if (!c->isConnected()) return c->diag.error("08003", 0, "[K48213][Fake ODBC]Connection not open");
        made = new FakeStatement(c);
        break;
    }
    default:
        return SQL_ERROR;
    }
    // Only from here on do the other entry points accept the pointer.
    liveHandles().insert(made);
    *output = made;
    return SQL_SUCCESS;
}

// An environment that still counts connections, or a connection still connected, is refused with
// HY010 on that handle and stays live. Otherwise the handle leaves the live set before it is
// deleted, so later calls with the same pointer get SQL_INVALID_HANDLE.
FAKE_EXPORT SQLRETURN SQL_API SQLFreeHandle(SQLSMALLINT type, SQLHANDLE h) {
    Handle* p = anyHandle(type, h);
    if (!p) return SQL_INVALID_HANDLE;
    // These casts match the object's real type because anyHandle has already checked that its kind
    // fits the type code.
    if (type == SQL_HANDLE_ENV && static_cast<Environment*>(p)->connections > 0)
        return p->diag.error("HY010", 0, "[K48213][Fake ODBC]Function sequence error");
    if (type == SQL_HANDLE_DBC && static_cast<FakeConnection*>(p)->isConnected())
        return p->diag.error("HY010", 0, "[K48213][Fake ODBC]Function sequence error");
    liveHandles().erase(p);
    delete p;
    return SQL_SUCCESS;
}

FAKE_EXPORT SQLRETURN SQL_API SQLSetEnvAttr(SQLHENV henv, SQLINTEGER attribute, SQLPOINTER value,
                                            SQLINTEGER) {
    auto* env = handle<Environment>(henv, HandleKind::Environment);
    if (!env) return SQL_INVALID_HANDLE;
    // ODBC passes integer attributes in the pointer value itself. Attributes other than the ODBC
    // version are accepted and ignored.
    if (attribute == SQL_ATTR_ODBC_VERSION) env->odbcVersion = SQLINTEGER(reinterpret_cast<intptr_t>(value));
    return SQL_SUCCESS;
}

FAKE_EXPORT SQLRETURN SQL_API SQLGetEnvAttr(SQLHENV henv, SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER,
                                            SQLINTEGER* length) {
    auto* env = handle<Environment>(henv, HandleKind::Environment);
    if (!env) return SQL_INVALID_HANDLE;
    // Any attribute but the ODBC version reads back as 0, and the length is always the size of an
    // SQLINTEGER.
    const SQLINTEGER v = attribute == SQL_ATTR_ODBC_VERSION ? env->odbcVersion : 0;
    if (value) std::memcpy(value, &v, sizeof v);
    if (length) *length = sizeof v;
    return SQL_SUCCESS;
}

FAKE_EXPORT SQLRETURN SQL_API SQLDriverConnectW(SQLHDBC hdbc, SQLHWND, SQLWCHAR* in, SQLSMALLINT inLength,
                                                SQLWCHAR* out, SQLSMALLINT outCapacity,
                                                SQLSMALLINT* outLength, SQLUSMALLINT) {
    FakeConnection* c = connection(hdbc);
    if (!c) return SQL_INVALID_HANDLE;
    std::string completed;
    // The completed connection string is copied out only on SQL_SUCCESS. Any other result from
    // connect leaves out and outLength untouched, and outLength counts characters as wide::copyOut
    // reports them.
    const SQLRETURN rc = c->connect(wide::argument(in, inLength), completed);
    if (rc == SQL_SUCCESS) {
        SQLINTEGER chars = 0;
        wide::copyOut(completed, out, outCapacity, &chars);
        if (outLength) *outLength = SQLSMALLINT(chars);
    }
    return rc;
}

FAKE_EXPORT SQLRETURN SQL_API SQLConnectW(SQLHDBC hdbc, SQLWCHAR*, SQLSMALLINT, SQLWCHAR*, SQLSMALLINT,
                                          SQLWCHAR*, SQLSMALLINT) {
    FakeConnection* c = connection(hdbc);
    if (!c) return SQL_INVALID_HANDLE;
    // Connections are made only through SQLDriverConnectW, so on a valid handle this always fails
    // with HYC00.
    return c->diag.error("HYC00", 0,
                         "[K48213][Fake ODBC]connect with SQLDriverConnect and a connection string");
}

FAKE_EXPORT SQLRETURN SQL_API SQLDisconnect(SQLHDBC hdbc) {
    FakeConnection* c = connection(hdbc);
    if (!c) return SQL_INVALID_HANDLE;
    // The session's statements go with it; forget their handles first.
    for (auto it = liveHandles().begin(); it != liveHandles().end();) {
        auto* s = (*it)->kind == HandleKind::Statement ? static_cast<FakeStatement*>(*it) : nullptr;
        // Erase returns the next iterator, so each pass advances exactly once, either by erase or
        // by std::next; advancing after an erase as well would skip a handle. The statement
        // objects are only dropped from the live set here, not deleted.
        it = s && s->connection() == c ? liveHandles().erase(it) : std::next(it);
    }
    return c->disconnect();
}

FAKE_EXPORT SQLRETURN SQL_API SQLSetConnectAttrW(SQLHDBC hdbc, SQLINTEGER attribute, SQLPOINTER value,
                                                 SQLINTEGER) {
    return setConnectAttribute(hdbc, attribute, value);
}

FAKE_EXPORT SQLRETURN SQL_API SQLSetConnectAttr(SQLHDBC hdbc, SQLINTEGER attribute, SQLPOINTER value,
                                                SQLINTEGER) {
    return setConnectAttribute(hdbc, attribute, value);
}

FAKE_EXPORT SQLRETURN SQL_API SQLGetConnectAttrW(SQLHDBC hdbc, SQLINTEGER attribute, SQLPOINTER value,
                                                 SQLINTEGER capacity, SQLINTEGER* length) {
    return getConnectAttribute(hdbc, attribute, value, capacity, length);
}

FAKE_EXPORT SQLRETURN SQL_API SQLGetConnectAttr(SQLHDBC hdbc, SQLINTEGER attribute, SQLPOINTER value,
                                                SQLINTEGER capacity, SQLINTEGER* length) {
    return getConnectAttribute(hdbc, attribute, value, capacity, length);
}

FAKE_EXPORT SQLRETURN SQL_API SQLGetInfoW(SQLHDBC hdbc, SQLUSMALLINT type, SQLPOINTER value,
                                          SQLSMALLINT capacity, SQLSMALLINT* length) {
    FakeConnection* c = connection(hdbc);
    return c ? c->getInfo(type, value, capacity, length) : SQLRETURN(SQL_INVALID_HANDLE);
}

FAKE_EXPORT SQLRETURN SQL_API SQLEndTran(SQLSMALLINT type, SQLHANDLE h, SQLSMALLINT completion) {
    // Only connection-level requests are forwarded. Any other handle type reports success without
    // doing anything and without checking the handle.
    if (type != SQL_HANDLE_DBC) return SQL_SUCCESS;
    FakeConnection* c = connection(h);
    return c ? c->endTransaction(completion) : SQLRETURN(SQL_INVALID_HANDLE);
}

FAKE_EXPORT SQLRETURN SQL_API SQLPrepareW(SQLHSTMT hstmt, SQLWCHAR* text, SQLINTEGER length) {
    FakeStatement* s = statement(hstmt);
    return s ? s->prepare(wide::argument(text, length)) : SQLRETURN(SQL_INVALID_HANDLE);
}

FAKE_EXPORT SQLRETURN SQL_API SQLExecute(SQLHSTMT hstmt) {
    FakeStatement* s = statement(hstmt);
    return s ? s->execute() : SQLRETURN(SQL_INVALID_HANDLE);
}

FAKE_EXPORT SQLRETURN SQL_API SQLExecDirectW(SQLHSTMT hstmt, SQLWCHAR* text, SQLINTEGER length) {
    FakeStatement* s = statement(hstmt);
    if (!s) return SQL_INVALID_HANDLE;
    const SQLRETURN rc = s->prepare(wide::argument(text, length));
    // A failed prepare is returned as it is and nothing runs. Otherwise execute runs the text just
    // prepared, so a batch such as "a; b" behaves as it would under SQLPrepareW followed by
    // SQLExecute.
    return rc == SQL_SUCCESS ? s->execute() : rc;
}

FAKE_EXPORT SQLRETURN SQL_API SQLBindParameter(SQLHSTMT hstmt, SQLUSMALLINT number, SQLSMALLINT io,
                                               SQLSMALLINT cType, SQLSMALLINT sqlType, SQLULEN size,
                                               SQLSMALLINT digits, SQLPOINTER data, SQLLEN capacity,
                                               SQLLEN* indicator) {
    FakeStatement* s = statement(hstmt);
    return s ? s->bindParameter(number, io, cType, sqlType, size, digits, data, capacity, indicator)
             : SQLRETURN(SQL_INVALID_HANDLE);
}

FAKE_EXPORT SQLRETURN SQL_API SQLNumParams(SQLHSTMT hstmt, SQLSMALLINT* count) {
    FakeStatement* s = statement(hstmt);
    return s ? s->numParams(count) : SQLRETURN(SQL_INVALID_HANDLE);
}

FAKE_EXPORT SQLRETURN SQL_API SQLNumResultCols(SQLHSTMT hstmt, SQLSMALLINT* count) {
    FakeStatement* s = statement(hstmt);
    return s ? s->numResultCols(count) : SQLRETURN(SQL_INVALID_HANDLE);
}

FAKE_EXPORT SQLRETURN SQL_API SQLDescribeColW(SQLHSTMT hstmt, SQLUSMALLINT column, SQLWCHAR* name,
                                              SQLSMALLINT capacity, SQLSMALLINT* nameLength,
                                              SQLSMALLINT* type, SQLULEN* size, SQLSMALLINT* digits,
                                              SQLSMALLINT* nullable) {
    FakeStatement* s = statement(hstmt);
    return s ? s->describeColumn(column, name, capacity, nameLength, type, size, digits, nullable)
             : SQLRETURN(SQL_INVALID_HANDLE);
}

FAKE_EXPORT SQLRETURN SQL_API SQLRowCount(SQLHSTMT hstmt, SQLLEN* count) {
    FakeStatement* s = statement(hstmt);
    return s ? s->rowCount(count) : SQLRETURN(SQL_INVALID_HANDLE);
}

FAKE_EXPORT SQLRETURN SQL_API SQLFetch(SQLHSTMT hstmt) {
    FakeStatement* s = statement(hstmt);
    return s ? s->fetch() : SQLRETURN(SQL_INVALID_HANDLE);
}

FAKE_EXPORT SQLRETURN SQL_API SQLGetData(SQLHSTMT hstmt, SQLUSMALLINT column, SQLSMALLINT cType,
                                         SQLPOINTER target, SQLLEN capacity, SQLLEN* indicator) {
    FakeStatement* s = statement(hstmt);
    return s ? s->getData(column, cType, target, capacity, indicator) : SQLRETURN(SQL_INVALID_HANDLE);
}

FAKE_EXPORT SQLRETURN SQL_API SQLMoreResults(SQLHSTMT hstmt) {
    FakeStatement* s = statement(hstmt);
    return s ? s->moreResults() : SQLRETURN(SQL_INVALID_HANDLE);
}

FAKE_EXPORT SQLRETURN SQL_API SQLFreeStmt(SQLHSTMT hstmt, SQLUSMALLINT option) {
    FakeStatement* s = statement(hstmt);
    if (!s) return SQL_INVALID_HANDLE;
    // SQL_CLOSE passes false, so it succeeds with no cursor open, unlike SQLCloseCursor. SQL_DROP
    // removes the handle from the live set before deleting it. SQL_UNBIND and any other option
    // succeed without doing anything.
    switch (option) {
    case SQL_CLOSE:
        return s->closeCursor(false);
    case SQL_RESET_PARAMS:
        s->resetParameters();
        return SQL_SUCCESS;
    case SQL_DROP:
        liveHandles().erase(s);
        delete s;
        return SQL_SUCCESS;
    default:
        return SQL_SUCCESS;
    }
}

FAKE_EXPORT SQLRETURN SQL_API SQLCloseCursor(SQLHSTMT hstmt) {
    FakeStatement* s = statement(hstmt);
    return s ? s->closeCursor(true) : SQLRETURN(SQL_INVALID_HANDLE);
}

FAKE_EXPORT SQLRETURN SQL_API SQLCancel(SQLHSTMT hstmt) {
    FakeStatement* s = statement(hstmt);
    // Cancel does what SQL_CLOSE does: it discards the pending results and tolerates having no
    // open cursor.
    return s ? s->closeCursor(false) : SQLRETURN(SQL_INVALID_HANDLE);
}

FAKE_EXPORT SQLRETURN SQL_API SQLSetStmtAttrW(SQLHSTMT hstmt, SQLINTEGER attribute, SQLPOINTER value,
                                              SQLINTEGER) {
    return setStatementAttribute(hstmt, attribute, value);
}

FAKE_EXPORT SQLRETURN SQL_API SQLSetStmtAttr(SQLHSTMT hstmt, SQLINTEGER attribute, SQLPOINTER value,
                                             SQLINTEGER) {
    return setStatementAttribute(hstmt, attribute, value);
}

FAKE_EXPORT SQLRETURN SQL_API SQLGetStmtAttrW(SQLHSTMT hstmt, SQLINTEGER attribute, SQLPOINTER value,
                                              SQLINTEGER capacity, SQLINTEGER* length) {
    return getStatementAttribute(hstmt, attribute, value, capacity, length);
}

FAKE_EXPORT SQLRETURN SQL_API SQLGetStmtAttr(SQLHSTMT hstmt, SQLINTEGER attribute, SQLPOINTER value,
                                             SQLINTEGER capacity, SQLINTEGER* length) {
    return getStatementAttribute(hstmt, attribute, value, capacity, length);
}

FAKE_EXPORT SQLRETURN SQL_API SQLPrimaryKeysW(SQLHSTMT hstmt, SQLWCHAR*, SQLSMALLINT, SQLWCHAR* schema,
                                              SQLSMALLINT schemaLength, SQLWCHAR* table,
                                              SQLSMALLINT tableLength) {
    FakeStatement* s = statement(hstmt);
    if (!s) return SQL_INVALID_HANDLE;
    // The catalog argument is ignored. A null schema pointer becomes nullptr, which primaryKeys
    // reads as every schema; any non-null pointer, even one for an empty name, restricts the
    // search to that schema.
    const std::string schemaName = wide::argument(schema, schemaLength);
    return s->primaryKeys(schema ? &schemaName : nullptr, wide::argument(table, tableLength));
}

FAKE_EXPORT SQLRETURN SQL_API SQLGetDiagRecW(SQLSMALLINT type, SQLHANDLE h, SQLSMALLINT record,
                                             SQLWCHAR* state, SQLINTEGER* native, SQLWCHAR* message,
                                             SQLSMALLINT capacity, SQLSMALLINT* length) {
    Handle* p = anyHandle(type, h);
    if (!p) return SQL_INVALID_HANDLE;
    // Record numbers start at 1. Zero or a negative number is SQL_ERROR, and a number past the end
    // is SQL_NO_DATA; with two records, asking for record 3 gives SQL_NO_DATA.
    if (record < 1) return SQL_ERROR;
    if (size_t(record) > p->diag.records.size()) return SQL_NO_DATA;
    const DiagRecord& r = p->diag.records[size_t(record - 1)];
    // The SQLSTATE buffer is taken to hold six characters, five plus the terminator, as ODBC
    // requires of callers.
    if (state) wide::copyOut(r.state, state, 6, nullptr);
    if (native) *native = r.native;
    SQLINTEGER chars = 0;
    // Here the message capacity is in characters. When copyOut reports that it cut the text, the
    // call returns SQL_SUCCESS_WITH_INFO.
    const bool cut = wide::copyOut(r.message, message, capacity, &chars);
    if (length) *length = SQLSMALLINT(chars);
    return cut ? SQL_SUCCESS_WITH_INFO : SQL_SUCCESS;
}

FAKE_EXPORT SQLRETURN SQL_API SQLGetDiagFieldW(SQLSMALLINT type, SQLHANDLE h, SQLSMALLINT record,
                                               SQLSMALLINT field, SQLPOINTER value, SQLSMALLINT capacity,
                                               SQLSMALLINT* length) {
    Handle* p = anyHandle(type, h);
    if (!p) return SQL_INVALID_HANDLE;
    // Writes a 4-byte SQLINTEGER and reports its size in length.
    const auto integer = [&](SQLINTEGER v) {
        if (value) std::memcpy(value, &v, sizeof v);
        if (length) *length = sizeof v;
        return SQLRETURN(SQL_SUCCESS);
    };
    // Capacity arrives in bytes while copyOut counts characters, so it is divided by the SQLWCHAR
    // size and the length is converted back to bytes. With 2-byte SQLWCHAR, a capacity of 12
    // allows 6 characters, and a 5-character result reports 10.
    const auto text = [&](const std::string& s) {
        SQLINTEGER chars = 0;
        const bool cut =
            wide::copyOut(s, static_cast<SQLWCHAR*>(value), capacity / SQLSMALLINT(sizeof(SQLWCHAR)), &chars);
        if (length) *length = SQLSMALLINT(chars * SQLINTEGER(sizeof(SQLWCHAR)));
        return cut ? SQLRETURN(SQL_SUCCESS_WITH_INFO) : SQLRETURN(SQL_SUCCESS);
    };
    // Header fields.
    switch (field) {
    // Header fields are answered whatever record number is given, before any record check.
    case SQL_DIAG_NUMBER:
        return integer(SQLINTEGER(p->diag.records.size()));
    // The SQLRETURN is copied at its own width, and length is not set.
    case SQL_DIAG_RETURNCODE: {
        const SQLRETURN rc = p->diag.lastReturn;
        if (value) std::memcpy(value, &rc, sizeof rc);
        return SQL_SUCCESS;
    }
    // Both row counts always read as zero, written as SQLLEN.
    case SQL_DIAG_ROW_COUNT:
    case SQL_DIAG_CURSOR_ROW_COUNT: {
        const SQLLEN zero = 0;
        if (value) std::memcpy(value, &zero, sizeof zero);
        return SQL_SUCCESS;
    }
    case SQL_DIAG_DYNAMIC_FUNCTION:
        return text("");
    case SQL_DIAG_DYNAMIC_FUNCTION_CODE:
        return integer(SQL_DIAG_UNKNOWN_STATEMENT);
    default:
        break;
    }
    // Only the record fields below need a valid record number.
    if (record < 1 || size_t(record) > p->diag.records.size()) return SQL_NO_DATA;
    const DiagRecord& r = p->diag.records[size_t(record - 1)];
    switch (field) {
    case SQL_DIAG_SQLSTATE:
        return text(r.state);
    case SQL_DIAG_NATIVE:
        return integer(r.native);
    case SQL_DIAG_MESSAGE_TEXT:
        return text(r.message);
    case SQL_DIAG_CLASS_ORIGIN:
    case SQL_DIAG_SUBCLASS_ORIGIN:
        // rfind with position 0 is a prefix test: "IM001" gives "ODBC 3.0", while "HY010" or
        // "08003" gives "ISO 9075".
        return text(r.state.rfind("IM", 0) == 0 ? "ODBC 3.0" : "ISO 9075");
    case SQL_DIAG_CONNECTION_NAME:
    case SQL_DIAG_SERVER_NAME:
        return text("");
    case SQL_DIAG_COLUMN_NUMBER:
        return integer(SQL_COLUMN_NUMBER_UNKNOWN);
    // Written as SQLLEN, which is wider than the integer helper's SQLINTEGER on 64-bit builds.
    case SQL_DIAG_ROW_NUMBER: {
        const SQLLEN unknown = SQL_ROW_NUMBER_UNKNOWN;
        if (value) std::memcpy(value, &unknown, sizeof unknown);
        return SQL_SUCCESS;
    }
    default:
        // An unknown field returns SQL_ERROR without adding a record.
        return SQL_ERROR;
    }
}
