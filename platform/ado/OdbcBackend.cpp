/*
 * Connects to a database through ODBC's wide-character API and carries out commands, procedure
 * calls, transactions and primary-key lookups for the ado layer. open connects with
 * SQLDriverConnectW and reads the DBMS name to set the flags oracle_, bigint_, returning_ and
 * multiCallText_, which later choose how integers are bound and fetched, how generated keys are
 * read back and how procedure calls are batched. A command goes through run: it takes a prepared
 * statement from a cache keyed by SQL text, binds each value into a ParamBuffer that lives until
 * the statement is drained, and hands over to drain. drain executes the statement and reads every
 * pending result through readResult. Driver failures are collected as Diagnostic lists and passed
 * to raise, which throws an AdoError and first closes the whole connection when the link looks
 * dead, so dbc_ can be null after such a throw.
 */
#include "platform/ado/OdbcBackend.h"

#include "platform/ado/AdoTypes.h"
#include "platform/ado/SqlText.h"

#include "CommonFiles/foundation/OleDate.h"

#include <sql.h>
#include <sqlext.h>
#include <sqlucode.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <optional>

// Every reinterpret_cast between QString's UTF-16 storage and SQLWCHAR buffers in this file relies
// on this. A driver manager built with 4-byte wide characters fails to compile here rather than
// sending garbled text.
static_assert(sizeof(SQLWCHAR) == sizeof(char16_t), "unixODBC's SQLWCHAR is UTF-16");

namespace ado {

namespace {

// SQL_NO_DATA counts as failure here; callers that accept it, as check, drain and readResult do,
// test for it separately.
bool ok(SQLRETURN rc) {
    return rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO;
}

// The pointer aims into the QString's own buffer, so it is valid only while that string lives
// unchanged. Every caller passes a character count alongside, so no terminator is relied on.
const SQLWCHAR* wide(const QString& s) {
    return reinterpret_cast<const SQLWCHAR*>(s.utf16());
}

// chars counts UTF-16 code units, not bytes; callers holding a byte length divide it by
// sizeof(SQLWCHAR) first.
QString fromWide(const SQLWCHAR* w, qsizetype chars) {
    return QString(reinterpret_cast<const QChar*>(w), chars);
}

// Folds a five-character SQLSTATE into a base-36 number, so a diagnostic without a native code
// still gets a distinct error number. Digits count 0 to 9, capital letters 10 to 35 and any other
// character 0. For "08S01": 0, then 8, then 8*36+28=316, then 316*36=11376, then
// 11376*36+1=409537.
int stateNumber(const QString& state) {
    int n = 0;
    for (QChar c : state) {
        const char ch = char(c.toLatin1());
        n = n * 36 + ((ch >= '0' && ch <= '9') ? ch - '0' : (ch >= 'A' && ch <= 'Z') ? ch - 'A' + 10 : 0);
    }
    return n;
}

// The OLE date is normalized, then split into calendar parts; the milliseconds become the struct's
// nanosecond fraction, so 250 ms becomes 250000000.
SQL_TIMESTAMP_STRUCT toTimestamp(double oleDate) {
    int y, mo, d, h, mi, s, ms;
    OleDate::toParts(OleDate::normalize(oleDate), y, mo, d, h, mi, s, ms);
    SQL_TIMESTAMP_STRUCT ts{};
    ts.year = SQLSMALLINT(y);
    ts.month = SQLUSMALLINT(mo);
    ts.day = SQLUSMALLINT(d);
    ts.hour = SQLUSMALLINT(h);
    ts.minute = SQLUSMALLINT(mi);
    ts.second = SQLUSMALLINT(s);
    ts.fraction = SQLUINTEGER(ms) * 1000000u;
    return ts;
}

// The inverse of toTimestamp at millisecond precision: a fraction of 250400000 ns rounds to 250
// ms, so the server's sub-millisecond digits are lost.
double fromTimestamp(const SQL_TIMESTAMP_STRUCT& ts) {
    return OleDate::fromParts(ts.year, ts.month, ts.day, ts.hour, ts.minute, ts.second,
                              int(std::lround(ts.fraction / 1000000.0)));
}

// Storage for one bound parameter; it must outlive SQLExecute (and, for outputs, the reading).
struct ParamBuffer {
    // Only the member matching the bound C type is used for a given parameter. ind carries the
    // byte length of text or binary data, or SQL_NULL_DATA, and for an output the driver writes
    // the returned length into it.
    SQLINTEGER i32 = 0;
    SQLBIGINT i64 = 0;
    double d = 0;
    SQL_TIMESTAMP_STRUCT ts{};
    std::vector<SQLWCHAR> w;
    QByteArray bytes;
    SQLLEN ind = 0;
};

// How a column is fetched: integers by their described size, the wide ones as text where the
// driver has no 64-bit integer C type.
enum class Fetch { Int32, Int64, IntegerText, Boolean, Double, Timestamp, Binary, Text };

// How a column of an ODBC type is fetched; a wide integer as text where the driver cannot hand
// over a 64-bit one.
Fetch fetchFor(SQLSMALLINT type, SQLULEN size, SQLSMALLINT digits, bool bigint) {
    // bigint is false on Oracle and after run has seen the driver refuse a 64-bit binding, so wide
    // integers then come back as text, which readResult parses.
    const Fetch wideInteger = bigint ? Fetch::Int64 : Fetch::IntegerText;
    switch (type) {
    case SQL_INTEGER:
    case SQL_SMALLINT:
    case SQL_TINYINT:
        return Fetch::Int32;
    case SQL_BIGINT:
        return wideInteger;
    case SQL_BIT:
        return Fetch::Boolean;
    case SQL_NUMERIC:
    case SQL_DECIMAL:
        // NUMBER(p) on Oracle: as many bits as its digits need.
        return digits != 0 || size == 0 || size > 18 ? Fetch::Double : size <= 9 ? Fetch::Int32 : wideInteger;
    case SQL_REAL:
    case SQL_FLOAT:
    case SQL_DOUBLE:
        return Fetch::Double;
    case SQL_TYPE_TIMESTAMP:
    case SQL_TYPE_DATE:
    case SQL_DATETIME:
    case SQL_TIMESTAMP:
        return Fetch::Timestamp;
    case SQL_BINARY:
    case SQL_VARBINARY:
    case SQL_LONGVARBINARY:
        return Fetch::Binary;
    default:
        return Fetch::Text;
    }
}

// Closes a statement's cursor and drops its parameter bindings however the call ends: on SQL
// Server a statement with results still pending keeps the whole session busy ("Connection is
// busy with results for another command"). A session lost meanwhile has freed the statement.
class CursorGuard {
public:
    CursorGuard(void* const& dbc, void* stmt) : dbc_(dbc), stmt_(stmt) {}
    ~CursorGuard() {
        if (!dbc_) return;
        SQLFreeStmt(stmt_, SQL_CLOSE);
        SQLFreeStmt(stmt_, SQL_RESET_PARAMS);
    }
    CursorGuard(const CursorGuard&) = delete;
    CursorGuard& operator=(const CursorGuard&) = delete;

private:
    // A reference, not a copy: when close() nulls the backend's connection handle during the call,
    // the destructor sees the null and leaves the statement alone.
    void* const& dbc_;
    void* stmt_;
};

QString digitsText(std::int64_t n) {
    return QString::number(qlonglong(n));
}

// Copies the text and appends a zero terminator, so w.size() is one more than the character count;
// run subtracts that one when it sets the indicator.
void assignWide(std::vector<SQLWCHAR>& w, const QString& t) {
    w.assign(reinterpret_cast<const SQLWCHAR*>(t.utf16()),
             reinterpret_cast<const SQLWCHAR*>(t.utf16()) + t.size());
    w.push_back(0);
}

// Binds one procedure parameter to marker `number` with `value` (an output's value is not sent);
// b holds what the driver reads and, for an output, writes.
SQLRETURN bindCallValue(void* stmt, SQLUSMALLINT number, SQLSMALLINT io, const Parameter& p,
                        const Variant& value, ParamBuffer& b) {
    // The value is converted to the parameter's declared type first, so the switch below can bind
    // it by that type alone.
    const Variant v = toParameterType(value, p.Type());
    const bool null = v.isNull();
    SQLSMALLINT cType = SQL_C_WCHAR, sqlType = SQL_WVARCHAR, digits = 0;
    SQLULEN size = 0;
    SQLPOINTER data = nullptr;
    SQLLEN bufLen = 0;
    // Each branch fills in the C and SQL types, the column size and the buffer. The driver reads
    // the value from b at execution and, for an output, writes into the same member, which is why
    // callProcedure reads each output back from the field matching its type.
    switch (p.Type()) {
    case adInteger:
        b.i32 = null ? 0 : SQLINTEGER(v.toInt32());
        cType = SQL_C_SLONG;
        sqlType = SQL_INTEGER;
        size = 10;
        data = &b.i32;
        bufLen = sizeof(b.i32);
        break;
    case adDouble:
        b.d = null ? 0 : v.toDouble();
        cType = SQL_C_DOUBLE;
        sqlType = SQL_DOUBLE;
        size = 15;
        data = &b.d;
        bufLen = sizeof(b.d);
        break;
    case adDate:
        // A null date leaves ts zeroed; the driver does not read it because ind is set to
        // SQL_NULL_DATA below.
        if (!null) b.ts = toTimestamp(v.toDate());
        cType = SQL_C_TYPE_TIMESTAMP;
        sqlType = SQL_TYPE_TIMESTAMP;
        // 23 is the character length of yyyy-mm-dd hh:mm:ss.fff, and 3 is its count of fraction
        // digits, matching the millisecond precision toTimestamp keeps.
        size = 23;
        digits = 3;
        data = &b.ts;
        bufLen = sizeof(b.ts);
        break;
    default: {
        const QString t = null ? QString() : v.toText();
        // The buffer is the declared size, or else large enough for the value. An input "abc" with
        // size 0 gets room 3; an output with size 0 and no value gets 4000; an output with size 50
        // gets 50 whatever it is sent.
        const qsizetype room =
            p.Size() > 0 ? p.Size() : std::max<qsizetype>(t.size(), p.isOutput() ? 4000 : 1);
        // The one extra zeroed element keeps a terminator after the longest value the driver may
        // write back.
        b.w.assign(size_t(room + 1), 0);
        std::copy(reinterpret_cast<const SQLWCHAR*>(t.utf16()),
                  reinterpret_cast<const SQLWCHAR*>(t.utf16()) + t.size(), b.w.begin());
        // Over 4000 characters the parameter is declared as a long type: a size of 8000 gives
        // SQL_WLONGVARCHAR, a size of 4000 SQL_WVARCHAR.
        sqlType = room > 4000 ? SQL_WLONGVARCHAR : SQL_WVARCHAR;
        size = SQLULEN(std::max<qsizetype>(room, 1));
        data = b.w.data();
        bufLen = SQLLEN(b.w.size() * sizeof(SQLWCHAR));
        // The indicator is the input's length in bytes without the terminator, 6 for "abc"; for an
        // output the driver replaces it with the returned length.
        if (!null) b.ind = SQLLEN(t.size() * sizeof(SQLWCHAR));
        break;
    }
    }
    // This overrides whatever a branch set, so a null of any type goes as SQL NULL while keeping
    // that type's binding.
    if (null) b.ind = SQL_NULL_DATA;
    return SQLBindParameter(stmt, number, io, cType, sqlType, size, digits, data, bufLen, &b.ind);
}

// Both procedure paths build this error when a text output is longer than its declared size.
AdoError outputTooLong(const Parameter& p, const QString& context, qsizetype size) {
    return AdoError(LayerError::ParameterTooLong,
                    QStringLiteral("Output parameter '%1' of %2 holds more than its size %3")
                        .arg(p.Name(), context)
                        .arg(size));
}

} // namespace

// Frees every cached statement, the connection and the environment, so no handle outlives the
// backend.
OdbcBackend::~OdbcBackend() {
    close();
}

// Reads up to 64 of the handle's diagnostic records in order and stops at the first call that does
// not succeed, which includes SQL_NO_DATA past the last record. A null handle gives an empty list.
QList<OdbcBackend::Diagnostic> OdbcBackend::diagnostics(short handleType, Handle handle) const {
    QList<Diagnostic> out;
    if (!handle) return out;
    for (SQLSMALLINT rec = 1; rec <= 64; ++rec) {
        // Five SQLSTATE characters plus a terminator.
        SQLWCHAR state[6] = {};
        SQLINTEGER native = 0;
        SQLWCHAR message[1024];
        SQLSMALLINT len = 0;
        const SQLRETURN rc = SQLGetDiagRecW(handleType, handle, rec, state, &native, message,
                                            SQLSMALLINT(sizeof(message) / sizeof(message[0])), &len);
        if (!ok(rc)) break;
        out.append(
            {fromWide(state, 5), int(native), fromWide(message, std::min<qsizetype>(len, 1023)).trimmed()});
    }
    return out;
}

// Decides whether the errors mean the session itself is unusable. raise then closes the
// connection, and drain stops asking for further results.
bool OdbcBackend::lostConnection(const QList<Diagnostic>& errors) const {
    for (const Diagnostic& d : errors) {
        // Class 08 is a dead link; Oracle's driver reports one as HY000 with the server's
        // "end-of-file on communication channel", "not connected" or "lost contact".
        if (d.state.startsWith("08") || d.state == "57P01") return true;
        for (const char* ora : {"ORA-03113", "ORA-03114", "ORA-03135"})
            if (d.message.contains(QLatin1String(ora))) return true;
        // The bare native numbers count only when the DBMS name showed Oracle; elsewhere they are
        // not taken as a lost link.
        if (oracle_ && (d.native == 3113 || d.native == 3114 || d.native == 3135)) return true;
    }
    return false;
}

void OdbcBackend::raise(const QList<Diagnostic>& gathered, const QString& context) {
    // An empty list still yields an error: a placeholder HY000 entry, whose number is then set to
    // ConnectionFailed.
    const QList<Diagnostic> errors =
        gathered.isEmpty() ? QList<Diagnostic>{{"HY000", 0, "unknown ODBC error"}} : gathered;
    const QString where = context.isEmpty() ? QString() : " (" + context + ")";
    QList<Error> list;
    QStringList texts;
    for (const Diagnostic& d : errors) {
        const QString text = "[" + d.state + "] " + d.message;
        texts << text;
        // Each error's number is the driver's native code when non-zero, else stateNumber of its
        // SQLSTATE, for example 409537 for 08S01 with native code 0.
        list.append({d.native != 0 ? d.native : stateNumber(d.state), "ODBC: " + text + where});
    }
    if (gathered.isEmpty()) list.front().number = LayerError::ConnectionFailed;
    bool dead = lostConnection(errors);
    // When the messages don't show a dead link, the driver is asked directly through
    // SQL_ATTR_CONNECTION_DEAD. If that call fails, dead stays false.
    if (dbc_ && !dead) {
        SQLUINTEGER isDead = SQL_CD_FALSE;
        if (ok(SQLGetConnectAttr(dbc_, SQL_ATTR_CONNECTION_DEAD, &isDead, 0, nullptr)) &&
            isDead == SQL_CD_TRUE)
            dead = true;
    }
    // close frees every cached statement and nulls dbc_. Later calls then report "The connection
    // is closed" until open runs again, and guards holding a reference to dbc_ skip their cleanup.
    if (dead) close();
    const QString description =
        list.size() == 1 ? list.front().description : "ODBC: " + texts.join("; ") + where;
    throw AdoError(list.front().number, description, list);
}

// SQL_SUCCESS, SQL_SUCCESS_WITH_INFO and SQL_NO_DATA pass silently; any other code gathers the
// handle's diagnostics and raises.
void OdbcBackend::check(short rc, short handleType, Handle handle, const QString& context) {
    if (!ok(rc) && rc != SQL_NO_DATA) raise(diagnostics(handleType, handle), context);
}

void OdbcBackend::open(const ConnectionString& cs, int connectionTimeout, int commandTimeout) {
    // Stored so that every statement freshStatement allocates later starts with this query
    // timeout.
    commandTimeout_ = commandTimeout;
    if (!ok(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env_)))
        throw AdoError(LayerError::ConnectionFailed, "ODBC: cannot allocate an environment");
    // ODBC 3 behaviour is set on the environment before a connection handle is allocated from it.
    SQLSetEnvAttr(env_, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    if (!ok(SQLAllocHandle(SQL_HANDLE_DBC, env_, &dbc_))) {
        SQLFreeHandle(SQL_HANDLE_ENV, env_);
        env_ = nullptr;
        dbc_ = nullptr;
        throw AdoError(LayerError::ConnectionFailed, "ODBC: cannot allocate a connection");
    }
    // The login timeout is what bounds Open. The connection-timeout attribute is left alone: SQL
    // Server's driver bounds every later request but a query's execution by it, and other
    // drivers ignore it (Oracle's connect timeouts come from sqlnet.ora).
    // ODBC passes an integer attribute in its pointer argument.
    // NOLINTNEXTLINE(performance-no-int-to-ptr)
    SQLSetConnectAttr(dbc_, SQL_ATTR_LOGIN_TIMEOUT, reinterpret_cast<SQLPOINTER>(SQLULEN(connectionTimeout)),
                      0);
    const QString connect = cs.odbcString();
    SQLWCHAR out[1024];
    SQLSMALLINT outLen = 0;
    // roundTrips_ counts requests sent to the server; each call site that sends one increments it
    // just before the call.
    ++roundTrips_;
    const SQLRETURN rc =
        SQLDriverConnectW(dbc_, nullptr, const_cast<SQLWCHAR*>(wide(connect)), SQLSMALLINT(connect.size()),
                          out, 1024, &outLen, SQL_DRIVER_NOPROMPT);
    // A failed connect is reported here rather than through raise. Its number is the first native
    // code, or ConnectionFailed, never a state number, and both handles are freed and nulled
    // before the throw.
    if (!ok(rc)) {
        const QList<Diagnostic> errors = diagnostics(SQL_HANDLE_DBC, dbc_);
        QStringList texts;
        for (const Diagnostic& d : errors)
            texts << "[" + d.state + "] " + d.message;
        const int number = !errors.isEmpty() && errors.front().native != 0 ? errors.front().native
                                                                           : LayerError::ConnectionFailed;
        SQLFreeHandle(SQL_HANDLE_DBC, dbc_);
        SQLFreeHandle(SQL_HANDLE_ENV, env_);
        dbc_ = env_ = nullptr;
        throw AdoError(number, "ODBC: cannot connect: " + texts.join("; "));
    }
    // SQLGetInfoW takes and reports lengths in bytes, so len is divided by sizeof(SQLWCHAR). The
    // 255-character cap keeps the count inside the 256-element buffer, and a failed call yields an
    // empty string.
    const auto info = [&](SQLUSMALLINT type) {
        SQLWCHAR value[256] = {};
        SQLSMALLINT len = 0;
        if (!ok(SQLGetInfoW(dbc_, type, value, sizeof(value), &len))) return QString();
        return fromWide(value, std::min<qsizetype>(len / SQLSMALLINT(sizeof(SQLWCHAR)), 255));
    };
    dbms_ = info(SQL_DBMS_NAME);
    // These flags are set once per open and steer the rest: oracle_ affects key lookup and the
    // lost-link test, bigint_ integer binding and fetching, returning_ insertRow, and
    // multiCallText_ batched procedure calls.
    oracle_ = dbms_.contains("Oracle", Qt::CaseInsensitive);
    // Starts true for any DBMS other than Oracle; run clears it if the driver refuses a 64-bit
    // binding.
    bigint_ = !oracle_;
    if (dbms_.contains("SQL Server", Qt::CaseInsensitive))
        returning_ = ReturningStyle::ScopeIdentity;
    else if (dbms_.contains("PostgreSQL", Qt::CaseInsensitive) ||
             dbms_.contains("SQLite", Qt::CaseInsensitive))
        returning_ = ReturningStyle::Returning;
    else
        returning_ = ReturningStyle::None;
    // When this is empty, quoteIdentifier returns names unchanged.
    quote_ = info(SQL_IDENTIFIER_QUOTE_CHAR).trimmed(); // " " means the driver quotes nothing
    // psqlODBC runs a text of several statements as one request and hands their results back in
    // turn; other drivers are asked one call at a time (see README, "Batches of procedure calls").
    multiCallText_ = dbms_.contains("PostgreSQL", Qt::CaseInsensitive) &&
                     info(SQL_DRIVER_NAME).contains("psqlodbc", Qt::CaseInsensitive);
    // The connected Oracle user's name becomes the default schema that primaryKey asks about.
    userSchema_ = oracle_ ? info(SQL_USER_NAME) : QString();
}

// Cached statements are freed before their connection. The handles are nulled, so a second call,
// such as the destructor after raise has closed the session, only clears an empty cache.
void OdbcBackend::close() noexcept {
    for (const auto& cached : cache_)
        SQLFreeHandle(SQL_HANDLE_STMT, cached.second);
    cache_.clear();
    if (dbc_) {
        SQLDisconnect(dbc_);
        SQLFreeHandle(SQL_HANDLE_DBC, dbc_);
    }
    if (env_) SQLFreeHandle(SQL_HANDLE_ENV, env_);
    dbc_ = env_ = nullptr;
}

// The new timeout is applied to every cached statement now; statements allocated later take it
// from commandTimeout_ in freshStatement.
void OdbcBackend::setCommandTimeout(int seconds) {
    commandTimeout_ = seconds;
    for (const auto& cached : cache_)
        // ODBC passes an integer attribute in its pointer argument.
        // NOLINTNEXTLINE(performance-no-int-to-ptr)
        SQLSetStmtAttr(cached.second, SQL_ATTR_QUERY_TIMEOUT, reinterpret_cast<SQLPOINTER>(SQLULEN(seconds)),
                       0);
}

// If allocation fails, check raises with the connection's diagnostics. The new handle is not
// cached; the caller owns it.
OdbcBackend::Handle OdbcBackend::freshStatement() {
    if (!dbc_) throw AdoError(LayerError::ConnectionFailed, "The connection is closed");
    Handle stmt = nullptr;
    check(SQLAllocHandle(SQL_HANDLE_STMT, dbc_, &stmt), SQL_HANDLE_DBC, dbc_, "allocating a statement");
    // ODBC passes an integer attribute in its pointer argument.
    // NOLINTNEXTLINE(performance-no-int-to-ptr)
    SQLSetStmtAttr(stmt, SQL_ATTR_QUERY_TIMEOUT, reinterpret_cast<SQLPOINTER>(SQLULEN(commandTimeout_)), 0);
    return stmt;
}

// Each distinct SQL text is prepared once and reused. A cache hit closes any leftover cursor and
// clears old bindings, so the caller binds from scratch.
OdbcBackend::Handle OdbcBackend::statement(const QString& sql) {
    if (auto it = cache_.find(sql); it != cache_.end()) {
        SQLFreeStmt(it->second, SQL_CLOSE);
        SQLFreeStmt(it->second, SQL_RESET_PARAMS);
        return it->second;
    }
    // At 200 entries the whole cache is dropped rather than a single entry, so the next texts are
    // all prepared anew.
    if (cache_.size() >= 200) {
        for (const auto& cached : cache_)
            SQLFreeHandle(SQL_HANDLE_STMT, cached.second);
        cache_.clear();
    }
    Handle stmt = freshStatement();
    ++roundTrips_;
    const SQLRETURN rc = SQLPrepareW(stmt, const_cast<SQLWCHAR*>(wide(sql)), SQLINTEGER(sql.size()));
    if (!ok(rc)) {
        // Diagnostics are read before the handle is freed, since they belong to that handle. A
        // statement that failed to prepare never enters the cache.
        const QList<Diagnostic> errors = diagnostics(SQL_HANDLE_STMT, stmt);
        SQLFreeHandle(SQL_HANDLE_STMT, stmt);
        raise(errors, {});
    }
    cache_.insert_or_assign(sql, stmt);
    return stmt;
}

// Reads only the statement's current result. Errors are appended to the caller's list rather than
// thrown, so drain can go on to later results. A result without columns carries only the driver's
// affected-row count.
ResultSet OdbcBackend::readResult(Handle stmt, QList<Diagnostic>& errors) {
    ResultSet rs;
    const auto step = [&](SQLRETURN rc) {
        if (ok(rc) || rc == SQL_NO_DATA) return true;
        errors += diagnostics(SQL_HANDLE_STMT, stmt);
        return false;
    };
    SQLSMALLINT ncols = 0;
    if (!step(SQLNumResultCols(stmt, &ncols))) return rs;
    if (ncols <= 0) {
        SQLLEN count = -1;
        if (ok(SQLRowCount(stmt, &count))) rs.affected = count;
        return rs;
    }
    // One Fetch per column, chosen once from the column description and used for every row.
    std::vector<Fetch> plan(static_cast<size_t>(ncols));
    for (SQLSMALLINT c = 1; c <= ncols; ++c) {
        SQLWCHAR name[256];
        SQLSMALLINT nameLen = 0, type = 0, digits = 0, nullable = 0;
        SQLULEN size = 0;
        // A failed description returns an empty set, dropping the columns described so far.
        if (!step(SQLDescribeColW(stmt, c, name, 256, &nameLen, &type, &size, &digits, &nullable))) return {};
        Column col;
        col.name = fromWide(name, std::min<SQLSMALLINT>(nameLen, 255));
        const Fetch f = fetchFor(type, size, digits, bigint_);
        // Only dates and binaries get a column kind here; the other columns keep Column's default.
        if (f == Fetch::Timestamp) col.kind = ColumnKind::Date;
        if (f == Fetch::Binary) col.kind = ColumnKind::Blob;
        plan[size_t(c - 1)] = f;
        rs.columns.append(col);
    }
    rs.hasRows = true;
    const auto readText = [&](SQLSMALLINT c, bool& isNull) {
        QString all;
        SQLWCHAR buf[4096];
        SQLLEN ind = 0;
        isNull = false;
        for (;;) {
            const SQLRETURN g = SQLGetData(stmt, SQLUSMALLINT(c), SQL_C_WCHAR, buf, sizeof(buf), &ind);
            // SQL_NO_DATA means nothing more is left of the value.
            if (g == SQL_NO_DATA) break;
            if (!step(g)) return std::optional<QString>();
            if (ind == SQL_NULL_DATA) {
                isNull = true;
                break;
            }
            // Each chunk holds at most 4095 characters, the buffer less its terminator. A
            // 10000-character value arrives as 4095, 4095 and 1810 characters: the first two calls
            // return SQL_SUCCESS_WITH_INFO for truncation and the last returns SQL_SUCCESS, which
            // ends the loop.
            const SQLLEN room = SQLLEN(sizeof(buf)) - SQLLEN(sizeof(SQLWCHAR));
            // SQL_NO_TOTAL means the driver does not know how much is left, so a full chunk is
            // assumed.
            const SQLLEN got = (ind == SQL_NO_TOTAL || ind > room) ? room : ind;
            all += fromWide(buf, got / SQLLEN(sizeof(SQLWCHAR)));
            if (g == SQL_SUCCESS) break;
        }
        return std::optional<QString>(all);
    };
    const auto readBinary = [&](SQLSMALLINT c, bool& isNull) {
        QByteArray all;
        char buf[8192];
        SQLLEN ind = 0;
        isNull = false;
        for (;;) {
            const SQLRETURN g = SQLGetData(stmt, SQLUSMALLINT(c), SQL_C_BINARY, buf, sizeof(buf), &ind);
            if (g == SQL_NO_DATA) break;
            if (!step(g)) return std::optional<QByteArray>();
            if (ind == SQL_NULL_DATA) {
                isNull = true;
                break;
            }
            // Binary data has no terminator, so a full chunk uses all 8192 bytes.
            const SQLLEN got = (ind == SQL_NO_TOTAL || ind > SQLLEN(sizeof(buf))) ? SQLLEN(sizeof(buf)) : ind;
            all.append(buf, got);
            if (g == SQL_SUCCESS) break;
        }
        return std::optional<QByteArray>(all);
    };
    SQLRETURN rc;
    // Any other return ends the loop, including SQL_NO_DATA after the last row; the step after the
    // loop records anything other than SQL_NO_DATA as an error.
    while ((rc = SQLFetch(stmt)) == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO) {
        QList<Variant> row;
        row.reserve(ncols);
        for (SQLSMALLINT c = 1; c <= ncols; ++c) {
            SQLLEN ind = 0;
            switch (plan[size_t(c - 1)]) {
            case Fetch::Int32:
            // Booleans are fetched as 32-bit integers; any non-zero value is true.
            case Fetch::Boolean: {
                SQLINTEGER v = 0;
                // On a failed read the rows read so far are returned, and the diagnostics are left
                // in errors for the caller to raise.
                if (!step(SQLGetData(stmt, c, SQL_C_SLONG, &v, 0, &ind))) return rs;
                if (ind == SQL_NULL_DATA)
                    row.append(Variant::null());
                else if (plan[size_t(c - 1)] == Fetch::Boolean)
                    row.append(Variant(v != 0));
                else
                    row.append(Variant(static_cast<std::int64_t>(v)));
                break;
            }
            case Fetch::Int64: {
                SQLBIGINT v = 0;
                if (!step(SQLGetData(stmt, c, SQL_C_SBIGINT, &v, 0, &ind))) return rs;
                row.append(ind == SQL_NULL_DATA ? Variant::null() : Variant(static_cast<std::int64_t>(v)));
                break;
            }
            case Fetch::IntegerText: {
                bool isNull = false;
                const std::optional<QString> text = readText(c, isNull);
                if (!text) return rs;
                bool exact = false;
                // Text that parses as a 64-bit integer becomes an integer. Text outside that
                // range, such as 12345678901234567890, becomes a double, and text that parses as
                // neither stays text.
                const qlonglong n = text->trimmed().toLongLong(&exact);
                bool real = false;
                const double d = exact ? 0.0 : text->trimmed().toDouble(&real);
                row.append(isNull  ? Variant::null()
                           : exact ? Variant(static_cast<std::int64_t>(n))
                           : real  ? Variant(d)
                                   : Variant(*text));
                break;
            }
            case Fetch::Double: {
                double v = 0;
                if (!step(SQLGetData(stmt, c, SQL_C_DOUBLE, &v, 0, &ind))) return rs;
                row.append(ind == SQL_NULL_DATA ? Variant::null() : Variant(v));
                break;
            }
            case Fetch::Timestamp: {
                SQL_TIMESTAMP_STRUCT ts{};
                if (!step(SQLGetData(stmt, c, SQL_C_TYPE_TIMESTAMP, &ts, sizeof(ts), &ind))) return rs;
                row.append(ind == SQL_NULL_DATA ? Variant::null() : Variant::fromDate(fromTimestamp(ts)));
                break;
            }
            case Fetch::Binary: {
                bool isNull = false;
                const std::optional<QByteArray> bytes = readBinary(c, isNull);
                if (!bytes) return rs;
                // Binary values are handed over as text with one character per byte via Latin-1,
                // so byte 0xFF becomes U+00FF; run's blob binding turns such text back into bytes
                // with toLatin1.
                row.append(isNull ? Variant::null() : Variant(QString::fromLatin1(*bytes)));
                break;
            }
            case Fetch::Text: {
                bool isNull = false;
                const std::optional<QString> text = readText(c, isNull);
                if (!text) return rs;
                row.append(isNull ? Variant::null() : Variant(*text));
                break;
            }
            }
        }
        rs.rows.append(row);
    }
    // Records a fetch that ended in an error rather than SQL_NO_DATA.
    step(rc);
    return rs;
}

// Executes an already bound statement and reads every result it yields. Errors are gathered rather
// than thrown, then raised all together at the end with the given context.
ResultSet OdbcBackend::drain(Handle stmt, const QString& context) {
    QList<Diagnostic> errors;
    ResultSet rs;
    bool haveResult = false;
    int errorsInARow = 0;
    ++roundTrips_;
    SQLRETURN rc = SQLExecute(stmt);
    // A batch or procedure hands back a result per statement, and an error may come with any of
    // them: SQLExecute reports the first, SQLMoreResults each later one. Every result is read,
    // whatever came before, so no error goes unseen and nothing stays pending.
    for (;;) {
        if (rc == SQL_ERROR || rc == SQL_INVALID_HANDLE) {
            const QList<Diagnostic> more = diagnostics(SQL_HANDLE_STMT, stmt);
            errors += more.isEmpty() ? QList<Diagnostic>{{"HY000", 0, "the driver reported an error"}} : more;
            // Stops after an invalid handle or after more than 64 errors in a row, so a driver
            // that keeps reporting errors without moving on cannot keep this loop running.
            if (rc == SQL_INVALID_HANDLE || ++errorsInARow > 64) break;
        } else {
            errorsInARow = 0;
            ResultSet next;
            if (rc == SQL_NO_DATA)
                next.affected = 0; // a searched UPDATE or DELETE that changed no row
            else
                next = readResult(stmt, errors);
            // Several results: the last one with rows is the recordset, else the last count.
            if (!haveResult || next.hasRows || !rs.hasRows) rs = std::move(next);
            haveResult = true;
        }
        // Stops once the connection is closed or the errors show a lost link; raise then closes
        // the session.
        if (!dbc_ || lostConnection(errors)) break;
        rc = SQLMoreResults(stmt);
        if (rc == SQL_NO_DATA) break;
    }
    // When any error was collected the results read are dropped, and the caller gets only the
    // exception.
    if (!errors.isEmpty()) raise(errors, context);
    return rs;
}

// Prepares or reuses the statement, binds each value by its variant type as an input, then drains.
// Values are bound positionally to markers 1, 2 and so on, in the order of params.
ResultSet OdbcBackend::run(const QString& sql, const std::vector<BindValue>& params, const QString& context) {
    if (!dbc_) throw AdoError(LayerError::ConnectionFailed, "The connection is closed");
    Handle stmt = statement(sql);
    // The buffers are sized once and never resized, so the addresses given to the driver stay put.
    // They are declared before guard, so the guard's destructor closes the cursor and resets the
    // bindings while the buffers still exist.
    std::vector<ParamBuffer> buffers(params.size());
    CursorGuard guard(dbc_, stmt);
    for (size_t i = 0; i < params.size(); ++i) {
        const Variant& v = params[i].value;
        ParamBuffer& b = buffers[i];
        SQLSMALLINT cType = SQL_C_WCHAR, sqlType = SQL_WVARCHAR, digits = 0;
        SQLULEN size = 1;
        SQLPOINTER data = nullptr;
        SQLLEN bufLen = 0;
        bool asDecimalText = false;
        switch (v.type()) {
        // Null and Empty both bind as SQL NULL through a one-character wide buffer.
        case Variant::Type::Empty:
        case Variant::Type::Null:
            b.w.assign(1, 0);
            data = b.w.data();
            b.ind = SQL_NULL_DATA;
            break;
        case Variant::Type::Boolean:
            b.i32 = SQLINTEGER(booleanAsInteger(v));
            cType = SQL_C_SLONG;
            sqlType = SQL_INTEGER;
            // bufLen stays 0 for fixed-size C types, whose length follows from the type.
            data = &b.i32;
            break;
        case Variant::Type::Integer: {
            const std::int64_t n = v.integerValue();
            // 3000000000 exceeds SQLINTEGER's maximum of 2147483647, so it is bound as SQL_BIGINT
            // while bigint_ holds, and as decimal text otherwise.
            if (n >= std::numeric_limits<SQLINTEGER>::min() && n <= std::numeric_limits<SQLINTEGER>::max()) {
                b.i32 = SQLINTEGER(n);
                cType = SQL_C_SLONG;
                sqlType = SQL_INTEGER;
                size = 10;
                data = &b.i32;
            } else if (bigint_) {
                b.i64 = SQLBIGINT(n);
                cType = SQL_C_SBIGINT;
                sqlType = SQL_BIGINT;
                size = 19;
                data = &b.i64;
            } else {
                asDecimalText = true;
            }
            break;
        }
        case Variant::Type::Double:
            b.d = v.toDouble();
            cType = SQL_C_DOUBLE;
            sqlType = SQL_DOUBLE;
            size = 15;
            data = &b.d;
            break;
        case Variant::Type::Date:
            b.ts = toTimestamp(v.toDate());
            cType = SQL_C_TYPE_TIMESTAMP;
            sqlType = SQL_TYPE_TIMESTAMP;
            size = 23;
            digits = 3;
            data = &b.ts;
            bufLen = sizeof(b.ts);
            break;
        case Variant::Type::Text:
            if (params[i].blob) {
                // Each character becomes one byte through Latin-1, the reverse of readResult's
                // binary fetch. Over 8000 bytes the parameter is declared SQL_LONGVARBINARY.
                b.bytes = v.toText().toLatin1();
                cType = SQL_C_BINARY;
                sqlType = b.bytes.size() > 8000 ? SQL_LONGVARBINARY : SQL_VARBINARY;
                size = std::max<SQLULEN>(SQLULEN(b.bytes.size()), 1);
                data = b.bytes.data();
                bufLen = b.bytes.size();
                b.ind = b.bytes.size();
            } else {
                const QString t = v.toText();
                assignWide(b.w, t);
                // Over 4000 characters the text is declared SQL_WLONGVARCHAR; column size is at
                // least 1, even for empty text.
                sqlType = t.size() > 4000 ? SQL_WLONGVARCHAR : SQL_WVARCHAR;
                size = std::max<SQLULEN>(SQLULEN(t.size()), 1);
                data = b.w.data();
                bufLen = SQLLEN(b.w.size() * sizeof(SQLWCHAR));
                b.ind = SQLLEN(t.size() * sizeof(SQLWCHAR));
            }
            break;
        }
        const QString what = QStringLiteral("binding parameter %1").arg(i + 1);
        if (!asDecimalText) {
            const SQLRETURN rc = SQLBindParameter(stmt, SQLUSMALLINT(i + 1), SQL_PARAM_INPUT, cType, sqlType,
                                                  size, digits, data, bufLen, &b.ind);
            if (ok(rc)) continue;
            const QList<Diagnostic> errors = diagnostics(SQL_HANDLE_STMT, stmt);
            // A driver without a 64-bit integer C type says so at the binding: the value then
            // goes as decimal text, as it will for the rest of the session.
            const bool noBigint = cType == SQL_C_SBIGINT && !errors.isEmpty() &&
                                  (errors.front().state == "HY004" || errors.front().state == "HY003" ||
                                   errors.front().state == "HYC00");
            // Any other binding failure raises with the statement's diagnostics and names the
            // parameter's position.
            if (!noBigint) raise(errors, what);
            // Cleared until open runs again, so later 64-bit values go straight to decimal text
            // and readResult fetches wide integers as text.
            bigint_ = false;
        }
        // Every driver converts decimal text to its integer and numeric types exactly.
        assignWide(b.w, digitsText(v.integerValue()));
        // The indicator leaves out the terminator assignWide appended: "3000000000" is 10
        // characters, so 20 bytes.
        b.ind = SQLLEN((b.w.size() - 1) * sizeof(SQLWCHAR));
        // Declared as SQL_DECIMAL with precision 19 and scale 0.
        check(SQLBindParameter(stmt, SQLUSMALLINT(i + 1), SQL_PARAM_INPUT, SQL_C_WCHAR, SQL_DECIMAL, 19, 0,
                               b.w.data(), SQLLEN(b.w.size() * sizeof(SQLWCHAR)), &b.ind),
              SQL_HANDLE_STMT, stmt, what);
    }
    // The guard closes the cursor and resets bindings when this returns or throws.
    return drain(stmt, context);
}

ResultSet OdbcBackend::execute(const QString& sql, const std::vector<BindValue>& params) {
    if (!dbc_) throw AdoError(LayerError::ConnectionFailed, "The connection is closed");
    // Scripts of several statements can run, but only without parameters.
    if (SqlText::isScript(sql) && !params.empty())
        throw AdoError(LayerError::NotSupported,
                       "Parameters cannot be bound to a script of several statements");
    return run(sql, params, {});
}

ResultSet OdbcBackend::insertRow(const QString& table, const QStringList& columns,
                                 const std::vector<BindValue>& values, const QString& generatedKey) {
    // Only the SCOPE_IDENTITY style with a named key column is handled here; everything else goes
    // to Backend::insertRow.
    if (returning_ != ReturningStyle::ScopeIdentity || generatedKey.isEmpty())
        return Backend::insertRow(table, columns, values, generatedKey);
    // SQL Server refuses OUTPUT without INTO on a table with an enabled trigger (error 334), and
    // sites put audit triggers on the collector's tables; SCOPE_IDENTITY() is the id this
    // INSERT assigned, never one a trigger's own INSERT did.
    QString sql = "INSERT INTO " + table;
    if (columns.isEmpty()) {
        // With no columns, the row takes every default.
        sql += " DEFAULT VALUES";
    } else {
        QStringList marks;
        for (qsizetype i = 0; i < columns.size(); ++i)
            marks << QStringLiteral("?");
        sql += " (" + columns.join(',') + ") VALUES (" + marks.join(',') + ")";
    }
    // For table t, columns a,b and key id the text is "INSERT INTO t (a,b) VALUES (?,?); SELECT *
    // FROM t WHERE id = SCOPE_IDENTITY()". Names go into the text as given.
    sql += "; SELECT * FROM " + table + " WHERE " + generatedKey + " = SCOPE_IDENTITY()";
    // drain keeps the SELECT's rows over the INSERT's count, so the inserted row comes back as the
    // recordset.
    return run(sql, values, {});
}

QString OdbcBackend::quoteIdentifier(const QString& name) const {
    if (quote_.isEmpty()) return name;
    // An embedded quote character is doubled: with quote_ set to a double quote, a"b becomes
    // "a""b".
    return quote_ + QString(name).replace(quote_, quote_ + quote_) + quote_;
}

void OdbcBackend::callProcedure(const QString& name, QList<Parameter>& params) {
    if (!dbc_) throw AdoError(LayerError::ConnectionFailed, "The connection is closed");
    // ODBC's call escape: a procedure p with three parameters gives {call p(?,?,?)}, and one with
    // none gives {call p()}.
    QString sql = "{call " + name + "(";
    for (int i = 0; i < params.size(); ++i)
        sql += i ? ",?" : "?";
    sql += ")}";
    // The name check runs only for a text not yet in the cache.
    if (cache_.find(sql) == cache_.end() && !SqlText::isSafeIdentifier(name))
        throw AdoError(LayerError::InvalidArgument, "'" + name + "' is not a procedure name");
    Handle stmt = statement(sql);
    // As in run, these buffers are sized once and declared before the guard, so they outlive both
    // execution and the reading of outputs.
    std::vector<ParamBuffer> buffers(size_t(params.size()));
    CursorGuard guard(dbc_, stmt);
    for (int i = 0; i < params.size(); ++i) {
        const Parameter& p = params[i];
        const auto io =
            static_cast<SQLSMALLINT>(p.Direction() == adParamOutput        ? SQL_PARAM_OUTPUT
                                     : p.Direction() == adParamInputOutput ? SQL_PARAM_INPUT_OUTPUT
                                                                           : SQL_PARAM_INPUT);
        // Output-only parameters send no value; they are bound as null, and the driver writes
        // their value into the buffer.
        check(bindCallValue(stmt, SQLUSMALLINT(i + 1), io, p, p.isInput() ? p.Value() : Variant::null(),
                            buffers[size_t(i)]),
              SQL_HANDLE_STMT, stmt, "binding parameter '" + p.Name() + "'");
    }
    // Output parameters are final only once every result of the call has been consumed.
    const QString context = "stored procedure '" + name + "'";
    // The result set is not returned; this call delivers only output values, written back into
    // params.
    drain(stmt, context);

    for (int i = 0; i < params.size(); ++i) {
        Parameter& p = params[i];
        if (!p.isOutput()) continue;
        const ParamBuffer& b = buffers[size_t(i)];
        // An output the procedure left null keeps SQL_NULL_DATA in its indicator.
        if (b.ind == SQL_NULL_DATA) {
            p.setValue(Variant::null());
            continue;
        }
        switch (p.Type()) {
        case adInteger:
            p.setValue(Variant(int(b.i32)));
            break;
        case adDouble:
            p.setValue(Variant(b.d));
            break;
        case adDate:
            p.setValue(Variant::fromDate(fromTimestamp(b.ts)));
            break;
        default: {
            // room excludes the terminator: a size of 10 gives an 11-element buffer and room of 20
            // bytes, so a returned indicator of 24 bytes, or an unknown length, throws instead of
            // being cut.
            const SQLLEN room = SQLLEN((b.w.size() - 1) * sizeof(SQLWCHAR));
            if (b.ind == SQL_NO_TOTAL || b.ind > room)
                throw outputTooLong(p, context, qsizetype(b.w.size() - 1));
            p.setValue(Variant(fromWide(b.w.data(), b.ind / SQLLEN(sizeof(SQLWCHAR)))));
            break;
        }
        }
    }
}

// Runs each entry of calls as one procedure call. Input values are taken from the entry, and
// outputs are written back into the same entry at their parameter positions. Only psqlODBC gets
// the joined-text path below; other drivers go to Backend::callProcedureBatch.
void OdbcBackend::callProcedureBatch(const QString& name, QList<Parameter>& params,
                                     std::vector<std::vector<Variant>>& calls) {
    if (!multiCallText_) {
        Backend::callProcedureBatch(name, params, calls);
        return;
    }
    if (!dbc_) throw AdoError(LayerError::ConnectionFailed, "The connection is closed");
    if (calls.empty()) return;
    // Unlike callProcedure, a name beginning with a double quote is also refused.
    if (!SqlText::isSafeIdentifier(name) || name.startsWith('"'))
        throw AdoError(LayerError::InvalidArgument, "'" + name + "' is not a procedure name");
    // An input-output parameter appears in both lists.
    std::vector<int> inputs, outputs;
    for (int i = 0; i < params.size(); ++i) {
        if (params[i].isInput()) inputs.push_back(i);
        if (params[i].isOutput()) outputs.push_back(i);
    }
    // What psqlODBC makes of {call NAME(?,...)}, once per call: the input markers only, and the
    // function's row, whose columns are its OUT parameters in order.
    QString one = "SELECT * FROM " + name + "(";
    for (size_t i = 0; i < inputs.size(); ++i)
        one += i ? ",?" : "?";
    one += ")";
    // Markers are numbered in 16 bits; a batch beyond that goes as several texts.
    const size_t perText =
        std::max<size_t>(1, std::min<size_t>(1000, 30000 / std::max<size_t>(1, inputs.size())));
    const QString context = "stored procedure '" + name + "'";
    for (size_t first = 0; first < calls.size(); first += perText) {
        const size_t count = std::min(perText, calls.size() - first);
        QString sql;
        sql.reserve(qsizetype(count) * (one.size() + 1));
        for (size_t c = 0; c < count; ++c) {
            if (c) sql += ';';
            sql += one;
        }
        // A fresh statement is used rather than a cached one, since the text differs with the
        // number of calls. Release frees it when the block ends, unless the connection was closed
        // in the meantime.
        Handle stmt = freshStatement();
        struct Release {
            void* const& dbc;
            void* stmt;
            ~Release() {
                if (dbc) SQLFreeHandle(SQL_HANDLE_STMT, stmt);
            }
        } release{dbc_, stmt};
        // Buffer c*inputs.size()+k belongs to input k of call c, and all of them live until the
        // text has been read.
        std::vector<ParamBuffer> buffers(count * inputs.size());
        SQLUSMALLINT marker = 0;
        for (size_t c = 0; c < count; ++c)
            for (size_t k = 0; k < inputs.size(); ++k) {
                const Parameter& p = params[inputs[k]];
                // Markers run 1, 2 and so on across all calls of the text, in call order and then
                // input order; each entry of calls is indexed by parameter position.
                check(bindCallValue(stmt, ++marker, SQL_PARAM_INPUT, p, calls[first + c][size_t(inputs[k])],
                                    buffers[c * inputs.size() + k]),
                      SQL_HANDLE_STMT, stmt, "binding parameter '" + p.Name() + "'");
            }

        // One text, one request: the driver sends every call together and the server answers each
        // in turn, one result per call. A refused call fails the text as a whole (the server runs
        // it as one implicit transaction, or inside the caller's).
        QList<Diagnostic> errors;
        size_t next = 0;
        ++roundTrips_;
        SQLRETURN rc = SQLExecDirectW(stmt, const_cast<SQLWCHAR*>(wide(sql)), SQLINTEGER(sql.size()));
        for (;;) {
            // Unlike drain, reading stops at the first error.
            if (rc == SQL_ERROR || rc == SQL_INVALID_HANDLE) {
                const QList<Diagnostic> more = diagnostics(SQL_HANDLE_STMT, stmt);
                errors +=
                    more.isEmpty() ? QList<Diagnostic>{{"HY000", 0, "the driver reported an error"}} : more;
                break;
            }
            if (rc != SQL_NO_DATA) {
                // Each result with data counts as one call, in the order of the text.
                const ResultSet rs = readResult(stmt, errors);
                if (!errors.isEmpty()) break;
                if (next < count) {
                    std::vector<Variant>& call = calls[first + next];
                    const bool row = rs.rows.size() > 0;
                    for (size_t k = 0; k < outputs.size(); ++k) {
                        const Parameter& p = params[outputs[k]];
                        // The k-th column of the first row goes to the k-th output parameter; with
                        // no row, or with fewer columns, the output becomes null.
                        const Variant v = row && int(k) < rs.rows.columnCount()
                                              ? toParameterType(rs.rows.value(0, int(k)), p.Type())
                                              : Variant::null();
                        // Text outputs with a declared size are checked here: a size of 10 and a
                        // returned value of 12 characters throws.
                        if ((p.Type() == adVarChar || p.Type() == adVarWChar) && p.Size() > 0 &&
                            !v.isNull() && v.toText().size() > p.Size())
                            throw outputTooLong(p, context, p.Size());
                        call[size_t(outputs[k])] = v;
                    }
                }
                ++next;
            }
            if (!dbc_) break;
            rc = SQLMoreResults(stmt);
            if (rc == SQL_NO_DATA) break;
        }
        if (!errors.isEmpty()) raise(errors, context);
        // With fewer results than calls, the later calls' outputs were never assigned; results
        // past the count match no call. Either way it throws.
        if (next != count)
            throw AdoError(LayerError::NotSupported,
                           QStringLiteral("ODBC: %1 results came back for %2 calls of %3")
                               .arg(next)
                               .arg(count)
                               .arg(context));
    }
}

void OdbcBackend::begin() {
    if (!dbc_) throw AdoError(LayerError::ConnectionFailed, "The connection is closed");
    // Turning autocommit off starts the transaction at the driver; it lasts until commit or
    // rollback turns autocommit back on.
    check(SQLSetConnectAttr(dbc_, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), 0),
          SQL_HANDLE_DBC, dbc_, "BEGIN");
}

void OdbcBackend::endTransaction(bool commit) {
    if (!dbc_) throw AdoError(LayerError::ConnectionFailed, "The connection is closed");
    ++roundTrips_;
    const SQLRETURN rc = SQLEndTran(SQL_HANDLE_DBC, dbc_, commit ? SQL_COMMIT : SQL_ROLLBACK);
    // Autocommit is restored before the result is checked, so a failed commit or rollback still
    // leaves the session in autocommit mode.
    if (dbc_)
        SQLSetConnectAttr(dbc_, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_ON), 0);
    check(rc, SQL_HANDLE_DBC, dbc_, commit ? "COMMIT" : "ROLLBACK");
}

void OdbcBackend::commit() {
    endTransaction(true);
}
void OdbcBackend::rollback() {
    endTransaction(false);
}

// Returns the table's key columns in key order, trying name spellings until the driver reports a
// key.
QStringList OdbcBackend::primaryKey(const QString& table) {
    QString bare = table;
    if (bare.startsWith('"') && bare.endsWith('"')) bare = bare.mid(1, bare.size() - 2);
    QString schema;
    // "dbo.Orders" splits into schema dbo and table Orders at the first dot; a name given in
    // double quotes is never split, so "a.b" in quotes is looked up as the table a.b.
    if (const int dot = int(bare.indexOf('.')); dot > 0 && !table.startsWith('"')) {
        schema = bare.left(dot);
        bare = bare.mid(dot + 1);
    }
    // Oracle's driver, asked without a schema, answers for every schema holding a table of that
    // name, and every facility schema has the same tables: ask for the connected user's.
    if (schema.isEmpty() && oracle_) schema = userSchema_;
    QStringList candidates{bare};
    // A quoted name is tried only as written; an unquoted one is tried as written, then
    // lower-cased and upper-cased, with duplicates dropped.
    if (!table.startsWith('"')) {
        if (!candidates.contains(bare.toLower())) candidates << bare.toLower();
        if (!candidates.contains(bare.toUpper())) candidates << bare.toUpper();
    }
    for (const QString& name : std::as_const(candidates)) {
        Handle stmt = freshStatement();
        ++roundTrips_;
        const SQLRETURN rc = SQLPrimaryKeysW(
            stmt, nullptr, 0, schema.isEmpty() ? nullptr : const_cast<SQLWCHAR*>(wide(schema)),
            SQLSMALLINT(schema.size()), const_cast<SQLWCHAR*>(wide(name)), SQLSMALLINT(name.size()));
        QList<QPair<int, QString>> keys;
        QList<Diagnostic> errors;
        if (ok(rc)) {
            ResultSet rs = readResult(stmt, errors);
            // In SQLPrimaryKeys rows, zero-based column 3 is COLUMN_NAME and column 4 is KEY_SEQ;
            // a result with fewer than five columns yields no keys.
            for (size_t r = 0; errors.isEmpty() && r < rs.rows.size(); ++r)
                if (rs.rows.columnCount() >= 5)
                    keys.append({rs.rows.value(r, 4).toInt32(), rs.rows.value(r, 3).toText()});
        }
        // Freed unless the connection was closed in the meantime.
        if (dbc_) SQLFreeHandle(SQL_HANDLE_STMT, stmt);
        if (!errors.isEmpty()) raise(errors, "primary key of " + table);
        if (!keys.isEmpty()) {
            // Pairs sort by KEY_SEQ first, so a composite key comes back in key order.
            std::sort(keys.begin(), keys.end());
            QStringList out;
            for (const auto& k : keys)
                out << k.second;
            return out;
        }
    }
    // An empty list when no spelling yields a key, including when SQLPrimaryKeysW fails for every
    // one of them.
    return {};
}

} // namespace ado
