/*
 * Plays the statement side of an ODBC driver against a SQLite database, shaped by the connection's
 * personality. prepare() only stores the text. execute() reads the bound parameter buffers,
 * consults the connection's script, and runs the text as a batch or as a procedure from the
 * fake_procedures table, keeping every outcome in a queue of Results. fetch(), getData() and
 * moreResults() then walk that queue through current_, row_ and the getData offset state, and each
 * change of position reports pending() to the connection through updateBusy(). A statement must be
 * executed before fetching, and fetched before getData().
 */
#include "tests/support/fakeodbc/FakeStatement.h"

#include "tests/support/fakeodbc/FakeConnection.h"
#include "tests/support/fakeodbc/FakeDialect.h"
#include "tests/support/fakeodbc/Wide.h"

#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>

namespace fakeodbc {

namespace {

// ASCII lower-casing through unsigned char, since std::tolower on a negative char is undefined;
// procedure parameter names and SQLite marker names both pass through it, so they meet in one
// case.
std::string lower(std::string s) {
    for (char& c : s)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Copies the current row's column by its SQLite storage class; text takes its byte count so
// embedded zero bytes survive, and a zero-length blob, for which SQLite gives a null pointer,
// becomes an empty string.
Value columnValue(sqlite3_stmt* st, int c) {
    switch (sqlite3_column_type(st, c)) {
    case SQLITE_INTEGER:
        return Value::integer(sqlite3_column_int64(st, c));
    case SQLITE_FLOAT:
        return Value::real(sqlite3_column_double(st, c));
    case SQLITE_TEXT:
        return Value::text(std::string(reinterpret_cast<const char*>(sqlite3_column_text(st, c)),
                                       size_t(sqlite3_column_bytes(st, c))));
    case SQLITE_BLOB: {
        const void* p = sqlite3_column_blob(st, c);
        return Value::blob(p ? std::string(static_cast<const char*>(p), size_t(sqlite3_column_bytes(st, c)))
                             : std::string());
    }
    default:
        return Value::null();
    }
}

// SQLITE_TRANSIENT makes SQLite copy the bytes at bind time, so the Value may go away before the
// statement is stepped.
void bindValue(sqlite3_stmt* st, int k, const Value& v) {
    switch (v.type) {
    case Value::Type::Null:
        sqlite3_bind_null(st, k);
        break;
    case Value::Type::Integer:
        sqlite3_bind_int64(st, k, v.i);
        break;
    case Value::Type::Real:
        sqlite3_bind_double(st, k, v.d);
        break;
    case Value::Type::Text:
        sqlite3_bind_text(st, k, v.s.data(), int(v.s.size()), SQLITE_TRANSIENT);
        break;
    case Value::Type::Blob:
        sqlite3_bind_blob(st, k, v.s.data(), int(v.s.size()), SQLITE_TRANSIENT);
        break;
    }
}

// "(p[,s])" after a type name.
bool precision(const std::string& decl, int& p, int& s) {
    // For example 'NUMBER(10,2)' gives p 10 and s 2, and 'VARCHAR(40)' gives 40 and 0; with no
    // parenthesis, or a precision that atoi reads as zero or less, the result is false.
    const size_t open = decl.find('(');
    if (open == std::string::npos) return false;
    p = std::atoi(decl.c_str() + open + 1);
    const size_t comma = decl.find(',', open);
    s = comma == std::string::npos ? 0 : std::atoi(decl.c_str() + comma + 1);
    return p > 0;
}

// How the personality's driver describes a column of the declared type (SQLite keeps the type
// as written), or, for an expression, of the values it holds.
ColumnInfo describe(Personality p, const std::string& name, const std::string& declared,
                    const std::vector<std::vector<Value>>& rows, size_t column) {
    ColumnInfo info;
    const bool ora = p == Personality::Oracle;
    info.name = ora ? dialect::upper(name) : name;
    const std::string decl = dialect::upper(declared);
    int prec = 0, scale = 0;
    // Stores the three attributes and returns a copy of info, so each branch below finishes in one
    // return.
    const auto set = [&](SQLSMALLINT type, SQLULEN size, SQLSMALLINT digits = 0) {
        info.sqlType = type;
        info.size = size;
        info.digits = digits;
        return info;
    };
    // No declared type means an expression: the first non-null value fixes the type, and any
    // integer outside 32 bits widens it, so values 2 and 5000000000 give SQL_BIGINT 19, while
    // under Oracle any integer is NUMBER. A column of only nulls falls to the text case, and text
    // sizes never go below 255.
    if (decl.empty()) {
        bool wide = false;
        size_t longest = 1;
        Value::Type type = Value::Type::Null;
        for (const auto& row : rows) {
            const Value& v = row[column];
            if (v.isNull()) continue;
            if (type == Value::Type::Null) type = v.type;
            if (v.type == Value::Type::Integer && (v.i > std::numeric_limits<std::int32_t>::max() ||
                                                   v.i < std::numeric_limits<std::int32_t>::min()))
                wide = true;
            longest = std::max(longest, v.s.size());
        }
        switch (type) {
        case Value::Type::Integer:
            if (ora) return set(SQL_DECIMAL, 38, 0); // NUMBER
            return wide ? set(SQL_BIGINT, 19) : set(SQL_INTEGER, 10);
        case Value::Type::Real:
            return set(SQL_DOUBLE, 15);
        case Value::Type::Blob:
            return set(SQL_LONGVARBINARY, 2147483647);
        default:
            return set(SQL_WVARCHAR, SQLULEN(std::max<size_t>(longest, 255)));
        }
    }
    // Tested first, matching SQLite's rule that any declared type containing INT has integer
    // affinity, so 'BIGINT', 'SMALLINT' and 'MEDIUMINT' all land here, the last as SQL_INTEGER.
    if (decl.find("INT") != std::string::npos) {
        const bool big = decl.find("BIGINT") != std::string::npos;
        const bool small = decl.find("SMALLINT") != std::string::npos;
        // Oracle has no integer types: its columns are NUMBER(p), described as decimals.
        if (ora)
            return big ? set(SQL_DECIMAL, 19, 0) : small ? set(SQL_DECIMAL, 5, 0) : set(SQL_DECIMAL, 10, 0);
        return big ? set(SQL_BIGINT, 19) : small ? set(SQL_SMALLINT, 5) : set(SQL_INTEGER, 10);
    }
    // Only a type that begins with one of these words is exact: 'DECIMAL(10,2)' gives SQL_DECIMAL
    // 10 with 2 digits, while a bare 'NUMBER' has no precision and is described as a double.
    if (decl.rfind("NUMBER", 0) == 0 || decl.rfind("NUMERIC", 0) == 0 || decl.rfind("DECIMAL", 0) == 0) {
        if (precision(decl, prec, scale)) return set(SQL_DECIMAL, SQLULEN(prec), SQLSMALLINT(scale));
        return set(SQL_DOUBLE, 15);
    }
    if (decl.find("REAL") != std::string::npos || decl.find("FLOA") != std::string::npos ||
        decl.find("DOUB") != std::string::npos)
        return set(SQL_DOUBLE, 15);
    // Any type containing DATE or TIME, 'DATETIME' included, is a timestamp with millisecond
    // digits: size 23 fits 'YYYY-MM-DD HH:MM:SS.fff'.
    if (decl.find("DATE") != std::string::npos || decl.find("TIME") != std::string::npos)
        return set(SQL_TYPE_TIMESTAMP, 23, 3);
    if (decl.find("BLOB") != std::string::npos || decl.find("BINARY") != std::string::npos ||
        decl.find("IMAGE") != std::string::npos || decl.find("BYTEA") != std::string::npos)
        return set(SQL_LONGVARBINARY, 2147483647);
    if (decl.find("BIT") != std::string::npos || decl.find("BOOL") != std::string::npos)
        return set(SQL_BIT, 1);
    // Only a character type with a length is a bounded wide varchar, so 'VARCHAR(40)' gives 40;
    // 'TEXT', a bare 'CHAR' and anything unrecognised fall to a wide long text.
    if ((decl.find("CHAR") != std::string::npos) && precision(decl, prec, scale))
        return set(SQL_WVARCHAR, SQLULEN(prec));
    return set(SQL_WLONGVARCHAR, 1073741823);
}

// Accepts 'YYYY-MM-DD', then optionally a space or 'T' with 'HH:MM', then ':SS', then a dot and
// fraction digits; anything after the last part read is not checked. The fraction is in
// nanoseconds: '.25' gives 250000000, and digits past the ninth add nothing because scale has
// reached zero.
bool parseTimestamp(const std::string& t, SQL_TIMESTAMP_STRUCT& ts) {
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
    int used = 0;
    if (std::sscanf(t.c_str(), "%4d-%2d-%2d%n", &y, &mo, &d, &used) != 3) return false;
    size_t i = size_t(used);
    SQLUINTEGER fraction = 0;
    if (i < t.size() && (t[i] == ' ' || t[i] == 'T')) {
        int more = 0;
        if (std::sscanf(t.c_str() + i + 1, "%2d:%2d%n", &h, &mi, &more) != 2) return false;
        i += 1 + size_t(more);
        if (i < t.size() && t[i] == ':') {
            if (std::sscanf(t.c_str() + i + 1, "%2d%n", &s, &more) != 1) return false;
            i += 1 + size_t(more);
            if (i < t.size() && t[i] == '.') {
                SQLUINTEGER scale = 100000000;
                for (++i; i < t.size() && std::isdigit(static_cast<unsigned char>(t[i])); ++i) {
                    fraction += SQLUINTEGER(t[i] - '0') * scale;
                    scale /= 10;
                }
            }
        }
    }
    // Only field ranges are checked: days run from 1 to 31 whatever the month, and the year is
    // taken as read.
    if (mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 || s > 59) return false;
    ts = SQL_TIMESTAMP_STRUCT{SQLSMALLINT(y),   SQLUSMALLINT(mo), SQLUSMALLINT(d), SQLUSMALLINT(h),
                              SQLUSMALLINT(mi), SQLUSMALLINT(s),  fraction};
    return true;
}

std::string formatTimestamp(const SQL_TIMESTAMP_STRUCT& ts) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04d-%02u-%02u %02u:%02u:%02u", ts.year, ts.month, ts.day, ts.hour,
                  ts.minute, ts.second);
    std::string out = buf;
    // Whole milliseconds as the layer writes them; a finer fraction keeps its digits.
    if (ts.fraction % 1000000 == 0) {
        std::snprintf(buf, sizeof buf, ".%03u", ts.fraction / 1000000);
    } else {
        std::snprintf(buf, sizeof buf, ".%09u", ts.fraction);
        std::string f = buf;
        // Trailing zeros go, but never below three fraction digits: 123456000 prints '.123456',
        // while 123000000 took the branch above as '.123'.
        while (f.size() > 4 && f.back() == '0')
            f.pop_back();
        out += f;
        return out;
    }
    return out + buf;
}

// The text form used for character and wide buffers: integers in decimal, reals with 17
// significant digits so a double reads back to the same value, blobs as two upper-case hex digits
// per byte, and text unchanged.
std::string asText(const Value& v) {
    char buf[64];
    switch (v.type) {
    case Value::Type::Integer:
        return std::to_string(v.i);
    case Value::Type::Real:
        std::snprintf(buf, sizeof buf, "%.17g", v.d);
        return buf;
    case Value::Type::Blob: {
        std::string hex;
        for (unsigned char c : v.s) {
            std::snprintf(buf, sizeof buf, "%02X", c);
            hex += buf;
        }
        return hex;
    }
    default:
        return v.s;
    }
}

bool asNumber(const Value& v, double& d, std::int64_t& i, bool& integral) {
    switch (v.type) {
    case Value::Type::Integer:
        i = v.i;
        d = double(v.i);
        integral = true;
        return true;
    case Value::Type::Real:
        d = v.d;
        i = std::int64_t(std::trunc(v.d));
        integral = false;
        return true;
    case Value::Type::Text: {
        char* end = nullptr;
        const long long whole = std::strtoll(v.s.c_str(), &end, 10);
        if (end && *end == '\0' && !v.s.empty()) {
            i = whole;
            d = double(whole);
            integral = true;
            return true;
        }
        d = std::strtod(v.s.c_str(), &end);
        if (!end || *end != '\0' || v.s.empty()) return false;
        i = std::int64_t(std::trunc(d));
        integral = false;
        return true;
    }
    default:
        return false;
    }
}

// One value into an application buffer of the C type, continuing at offset for texts and
// bytes read in pieces; done once the whole value was handed over.
SQLRETURN putValue(Personality p, const Value& v, SQLSMALLINT cType, SQLPOINTER target, SQLLEN capacity,
                   SQLLEN* indicator, size_t& offset, bool& done, Diagnostics& diag) {
    const std::string prefix = dialect::driverPrefix(p);
    // A null needs an indicator to report SQL_NULL_DATA; without one the call fails with 22002 and
    // nothing is written.
    if (v.isNull()) {
        if (!indicator)
            return diag.error("22002", 0, prefix + "Indicator variable required but not supplied");
        *indicator = SQL_NULL_DATA;
        done = true;
        return SQL_SUCCESS;
    }
    double d = 0;
    std::int64_t i = 0;
    bool integral = false;
    const auto number = [&]() {
        if (asNumber(v, d, i, integral)) return true;
        diag.error("22018", 0, prefix + "Invalid character value for cast specification");
        return false;
    };
    // Fixed-size C types are always handed over whole in one call; with no target, only the
    // indicator learns the size.
    const auto fixed = [&](const void* data, size_t size) {
        if (target) std::memcpy(target, data, size);
        if (indicator) *indicator = SQLLEN(size);
        done = true;
        return SQLRETURN(SQL_SUCCESS);
    };
    switch (cType) {
    case SQL_C_SBIGINT:
    case SQL_C_UBIGINT:
        if (p == Personality::Oracle) return diag.error("HY004", 0, prefix + "Invalid SQL data type");
        if (!number()) return SQL_ERROR;
        return fixed(&i, sizeof i);
    case SQL_C_SLONG:
    case SQL_C_LONG: {
        if (!number()) return SQL_ERROR;
        // The range test uses the truncated integer, so 3.9 arrives as 3 while 3e9 fails with
        // 22003.
        if (i > std::numeric_limits<SQLINTEGER>::max() || i < std::numeric_limits<SQLINTEGER>::min())
            return diag.error("22003", 0, prefix + "Numeric value out of range");
        const SQLINTEGER x = SQLINTEGER(i);
        return fixed(&x, sizeof x);
    }
    case SQL_C_SSHORT:
    case SQL_C_SHORT: {
        if (!number()) return SQL_ERROR;
        if (i > std::numeric_limits<SQLSMALLINT>::max() || i < std::numeric_limits<SQLSMALLINT>::min())
            return diag.error("22003", 0, prefix + "Numeric value out of range");
        const SQLSMALLINT x = SQLSMALLINT(i);
        return fixed(&x, sizeof x);
    }
    case SQL_C_BIT: {
        if (!number()) return SQL_ERROR;
        // Any nonzero number is true, so 0.5 sets the bit.
        const unsigned char x = d != 0 ? 1 : 0;
        return fixed(&x, sizeof x);
    }
    case SQL_C_DOUBLE:
        if (!number()) return SQL_ERROR;
        return fixed(&d, sizeof d);
    case SQL_C_FLOAT: {
        if (!number()) return SQL_ERROR;
        const float x = float(d);
        return fixed(&x, sizeof x);
    }
    case SQL_C_TYPE_TIMESTAMP:
    case SQL_C_TIMESTAMP: {
        SQL_TIMESTAMP_STRUCT ts{};
        // Only text can become a timestamp; numbers and blobs fail with 22018.
        if (v.type != Value::Type::Text || !parseTimestamp(v.s, ts))
            return diag.error("22018", 0, prefix + "Invalid character value for cast specification");
        return fixed(&ts, sizeof ts);
    }
    // The indicator always reports the bytes still unsent before this piece, and each piece keeps
    // one character for the terminator. For 'hello' (10 bytes) and capacity 6, the first call
    // copies 'he', reports 10 and warns 01004; the next copies 'll' and reports 6; the third
    // copies 'o', reports 2 and finishes.
    case SQL_C_WCHAR: {
        const std::u16string w = wide::fromUtf8(asText(v));
        const size_t total = w.size() * sizeof(SQLWCHAR);
        const size_t remaining = total - std::min(offset, total);
        if (indicator) *indicator = SQLLEN(remaining);
        // A buffer with no room for one character, or no buffer at all, only learns the length;
        // the offset does not move, so the next call starts from the same place.
        if (capacity < SQLLEN(sizeof(SQLWCHAR)) || !target) {
            if (remaining == 0) done = true;
            return remaining == 0 ? SQL_SUCCESS
                                  : diag.add({"01004", 0, prefix + "String data, right truncated"},
                                             SQL_SUCCESS_WITH_INFO);
        }
        const size_t room = size_t(capacity) / sizeof(SQLWCHAR) - 1;
        const size_t n = std::min(room, remaining / sizeof(SQLWCHAR));
        std::memcpy(target, w.data() + offset / sizeof(SQLWCHAR), n * sizeof(SQLWCHAR));
        static_cast<SQLWCHAR*>(target)[n] = 0;
        offset += n * sizeof(SQLWCHAR);
        if (offset < total)
            return diag.add({"01004", 0, prefix + "String data, right truncated"}, SQL_SUCCESS_WITH_INFO);
        done = true;
        return SQL_SUCCESS;
    }
    case SQL_C_CHAR:
    case SQL_C_BINARY: {
        const bool binary = cType == SQL_C_BINARY;
        // For SQL_C_BINARY any non-text value goes over as its stored bytes; otherwise asText()
        // gives the bytes, so a blob read as SQL_C_CHAR arrives as hex.
        const std::string bytes = binary && v.type != Value::Type::Text ? v.s : asText(v);
        const size_t terminator = binary ? 0 : 1;
        const size_t total = bytes.size();
        const size_t remaining = total - std::min(offset, total);
        if (indicator) *indicator = SQLLEN(remaining);
        // SQL_C_CHAR needs room for the terminator plus one byte while bytes remain. For 'abcdef'
        // and capacity 4, the first call copies 'abc', reports 6 and warns 01004; the second
        // copies 'def', reports 3 and finishes.
        if (capacity < SQLLEN(terminator) + (remaining ? 1 : 0) || !target) {
            if (remaining == 0) done = true;
            if (remaining == 0 && target && terminator && capacity > 0) static_cast<char*>(target)[0] = 0;
            return remaining == 0 ? SQL_SUCCESS
                                  : diag.add({"01004", 0, prefix + "String data, right truncated"},
                                             SQL_SUCCESS_WITH_INFO);
        }
        const size_t n = std::min(size_t(capacity) - terminator, remaining);
        std::memcpy(target, bytes.data() + offset, n);
        if (terminator) static_cast<char*>(target)[n] = 0;
        offset += n;
        if (offset < total)
            return diag.add({"01004", 0, prefix + "String data, right truncated"}, SQL_SUCCESS_WITH_INFO);
        done = true;
        return SQL_SUCCESS;
    }
    default:
        return diag.error("HY003", 0, prefix + "Program type out of range");
    }
}

} // namespace

// Registers with the connection, and the destructor detaches again, so the connection must outlive
// every statement attached to it.
FakeStatement::FakeStatement(FakeConnection* connection)
    : Handle(HandleKind::Statement), connection_(connection) {
    connection_->attach(this);
}

FakeStatement::~FakeStatement() {
    connection_->detach(this);
}

SQLRETURN FakeStatement::prepare(const std::string& sql) {
    // Results not yet read block a new text with 24000, while a cursor read to its end is closed
    // quietly. The text is only stored, so its errors surface in execute().
    if (pending())
        return diag.error("24000", 0,
                          dialect::driverPrefix(connection_->personality()) + "Invalid cursor state");
    closeCursor(false);
    sql_ = sql;
    prepared_ = true;
    return SQL_SUCCESS;
}

// Only the pointers are kept: execute() reads the buffers when it runs and writeOutputs() writes
// them afterwards, so they must stay valid until then. The SQL type, column size and digits are
// ignored.
SQLRETURN FakeStatement::bindParameter(SQLUSMALLINT number, SQLSMALLINT io, SQLSMALLINT cType, SQLSMALLINT,
                                       SQLULEN, SQLSMALLINT, SQLPOINTER data, SQLLEN capacity,
                                       SQLLEN* indicator) {
    const std::string prefix = dialect::driverPrefix(connection_->personality());
    if (number < 1) return diag.error("07009", 0, prefix + "Invalid descriptor index");
    // Oracle's driver has no 64-bit integer C type.
    if (connection_->personality() == Personality::Oracle &&
        (cType == SQL_C_SBIGINT || cType == SQL_C_UBIGINT))
        return diag.error("HY004", 0, prefix + "Invalid SQL data type");
    // Binding number 3 first grows params_ to three entries, and the two below stay
    // default-constructed until bound; binding a number again replaces its entry.
    if (params_.size() < number) params_.resize(number);
    params_[number - 1] = Binding{true, io, cType, data, capacity, indicator};
    return SQL_SUCCESS;
}

// Turns the buffer behind the zero-based marker index into a Value at execution time, so whatever
// the application stored there after binding is what runs.
bool FakeStatement::readInput(size_t index, Value& value) {
    const std::string prefix = dialect::driverPrefix(connection_->personality());
    if (index >= params_.size() || !params_[index].bound) {
        diag.error("07002", 0, prefix + "COUNT field incorrect or syntax error");
        return false;
    }
    const Binding& b = params_[index];
    // An output-only parameter has no input, so its marker runs as NULL.
    if (b.io == SQL_PARAM_OUTPUT) {
        value = Value::null();
        return true;
    }
    // No indicator means a terminated string, as in ODBC; a given length counts bytes, and for the
    // wide type it is divided by the size of SQLWCHAR.
    const SQLLEN length = b.indicator ? *b.indicator : SQL_NTS;
    if (length == SQL_NULL_DATA) {
        value = Value::null();
        return true;
    }
    if (length == SQL_DATA_AT_EXEC || length <= SQL_LEN_DATA_AT_EXEC_OFFSET) {
        diag.error("HYC00", 0, prefix + "fake driver: data at execution is not played back");
        return false;
    }
    switch (b.cType) {
    case SQL_C_SLONG:
    case SQL_C_LONG:
        value = Value::integer(*static_cast<SQLINTEGER*>(b.data));
        return true;
    case SQL_C_SSHORT:
    case SQL_C_SHORT:
        value = Value::integer(*static_cast<SQLSMALLINT*>(b.data));
        return true;
    case SQL_C_SBIGINT:
        value = Value::integer(*static_cast<SQLBIGINT*>(b.data));
        return true;
    case SQL_C_BIT:
        value = Value::integer(*static_cast<unsigned char*>(b.data) ? 1 : 0);
        return true;
    case SQL_C_DOUBLE:
        value = Value::real(*static_cast<double*>(b.data));
        return true;
    case SQL_C_FLOAT:
        value = Value::real(*static_cast<float*>(b.data));
        return true;
    case SQL_C_TYPE_TIMESTAMP:
    case SQL_C_TIMESTAMP:
        value = Value::text(formatTimestamp(*static_cast<SQL_TIMESTAMP_STRUCT*>(b.data)));
        return true;
    case SQL_C_WCHAR: {
        const auto* w = static_cast<const SQLWCHAR*>(b.data);
        value = Value::text(
            wide::argument(w, length == SQL_NTS ? SQL_NTS : SQLINTEGER(length / SQLLEN(sizeof(SQLWCHAR)))));
        return true;
    }
    case SQL_C_CHAR: {
        const auto* c = static_cast<const char*>(b.data);
        value = Value::text(length == SQL_NTS ? std::string(c) : std::string(c, size_t(length)));
        return true;
    }
    case SQL_C_BINARY:
        // A negative length such as SQL_NTS gives an empty blob.
        value =
            Value::blob(std::string(static_cast<const char*>(b.data), size_t(std::max<SQLLEN>(length, 0))));
        return true;
    default:
        diag.error("HY003", 0, prefix + "Program type out of range");
        return false;
    }
}

// True while the open cursor still owes the application something: outputs not yet written, a
// later result, or rows of the current result not yet fetched. With 3 rows, row_ -1 to 2 is
// pending and row_ 3, after SQL_NO_DATA, is not; a Count as the last result is never pending.
bool FakeStatement::pending() const {
    if (!open_) return false;
    if (outputsPending_ || current_ + 1 < results_.size()) return true;
    if (current_ < results_.size() && results_[current_].kind == Result::Kind::Rows)
        return row_ < long(results_[current_].rows.size());
    return false;
}

// Keeps the connection's record of this statement in step with pending(); every change of position
// below calls it.
void FakeStatement::updateBusy() {
    connection_->setBusy(this, pending());
}

SQLRETURN FakeStatement::execute() {
    const Personality p = connection_->personality();
    const std::string prefix = dialect::driverPrefix(p);
    // The steps run in a fixed order: sequence and cursor checks, the connection's admit(), then
    // the script, so a lost connection or a timeout happens before any SQL runs.
    if (!prepared_) return diag.error("HY010", 0, prefix + "Function sequence error");
    if (pending()) return diag.error("24000", 0, prefix + "Invalid cursor state");
    closeCursor(false);
    if (!connection_->admit(this, diag)) return SQL_ERROR;
    const FakeScript& script = connection_->script();
    if (script.match(FakeScript::Kind::LoseConnection, sql_)) return connection_->lose(diag);
    // A delay times out only when a query timeout is set and the delay is strictly longer: delay 6
    // with timeout 5 fails, while delay 5 with timeout 5 runs.
    if (const auto* delay = script.match(FakeScript::Kind::ExecuteDelay, sql_);
        delay && queryTimeout_ > 0 && SQLULEN(delay->seconds) > queryTimeout_) {
        if (p == Personality::Oracle)
            return diag.error("HY008", 1013,
                              dialect::serverPrefix(p) +
                                  "ORA-01013: user requested cancel of current operation");
        return diag.error("HYT00", 0, prefix + "Query timeout expired");
    }
    if (!connection_->beginIfManual(diag)) return SQL_ERROR;

    dialect::Call call;
    const bool isCall = dialect::parseCall(sql_, call);
    // A procedure call takes its marker count from the parsed call, and a negative count is
    // clamped to no inputs. All inputs are read before any SQL runs, so a bad binding fails with
    // nothing executed.
    const int markers = isCall ? call.markers : dialect::countMarkers(sql_);
    std::vector<Value> inputs(size_t(std::max(markers, 0)));
    for (size_t i = 0; i < inputs.size(); ++i)
        if (!readInput(i, inputs[i])) return SQL_ERROR;

    results_.clear();
    // Every parameter's output starts as NULL, so an output the procedure never sets is written as
    // NULL.
    outputValues_.assign(params_.size(), Value::null());
    outputsPending_ = false;
    const SQLRETURN rc = isCall ? runProcedure(call.name, call.markers, inputs) : runBatch(inputs);
    // A failing run discards the results built so far; open_ stays false from closeCursor() above,
    // so nothing can be fetched.
    if (rc == SQL_ERROR) {
        results_.clear();
        return rc;
    }
    // The fetch delay is stamped on every result of the statement; only fetch() acts on it.
    if (const auto* delay = script.match(FakeScript::Kind::FetchDelay, sql_))
        for (Result& r : results_)
            r.fetchDelay = delay->seconds;
    open_ = true;
    current_ = 0;
    return enterCurrent(true);
}

// Only the SqlServer personality splits a batch; the others run the whole text as one piece.
// Inputs are handed out in marker order: for two pieces with 2 and 1 markers, the first binds
// inputs 0 and 1 and the second input 2. SET NOCOUNT changes the connection's flag and yields no
// result.
SQLRETURN FakeStatement::runBatch(const std::vector<Value>& inputs) {
    const Personality p = connection_->personality();
    const std::vector<std::string> pieces =
        p == Personality::SqlServer ? dialect::splitBatch(sql_) : std::vector<std::string>{sql_};
    const auto hasTrigger = [this](const std::string& table) { return connection_->hasTrigger(table); };
    size_t next = 0;
    for (const std::string& piece : pieces) {
        const size_t markers = size_t(dialect::countMarkers(piece));
        // The slice is clamped to inputs, so a piece with more markers than values remain gets
        // fewer values, and its surplus markers stay unbound.
        const std::vector<Value> mine(inputs.begin() + long(std::min(next, inputs.size())),
                                      inputs.begin() + long(std::min(next + markers, inputs.size())));
        next += markers;
        bool on = false;
        if (p == Personality::SqlServer && dialect::isSetNocount(piece, on)) {
            connection_->nocount = on;
            continue;
        }
        std::string text = piece;
        DiagRecord error;
        // translate() rewrites the piece for the personality and may itself reject it, filling
        // error.
        if (dialect::translate(p, text, hasTrigger, error) && runOne(text, &mine, nullptr, error)) continue;
        // A server runs the rest of a batch after a statement fails; the error takes the failed
        // statement's place among the results.
        if (p != Personality::SqlServer) return diag.add(error);
        Result r;
        r.kind = Result::Kind::Error;
        r.error = error;
        results_.push_back(std::move(r));
    }
    return SQL_SUCCESS;
}

// Runs one statement on the session database and appends at most one Result. SQLite compiles only
// the first statement of text; whatever follows it is not run.
bool FakeStatement::runOne(const std::string& text, const std::vector<Value>* positional,
                           const std::map<std::string, Value>* named, DiagRecord& error) {
    const Personality p = connection_->personality();
    sqlite3* db = connection_->db();
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, text.c_str(), int(text.size()), &st, nullptr) != SQLITE_OK) {
        error = dialect::fromSqlite(p, sqlite3_extended_errcode(db), sqlite3_errmsg(db));
        sqlite3_finalize(st);
        return false;
    }
    if (!st) return true; // only a comment
    // Positional values bind by marker index, and named values by the marker's name without its
    // first character, lower-cased, so ':ID' and '@id' both find 'id'. Markers left unbound act as
    // NULL in SQLite.
    const int binds = sqlite3_bind_parameter_count(st);
    for (int k = 1; k <= binds; ++k) {
        if (positional) {
            if (size_t(k - 1) < positional->size()) bindValue(st, k, (*positional)[size_t(k - 1)]);
        } else if (named) {
            const char* marker = sqlite3_bind_parameter_name(st, k);
            if (!marker) continue;
            const auto it = named->find(lower(marker + 1));
            if (it != named->end()) bindValue(st, k, it->second);
        }
    }
    Result r;
    const int columns = sqlite3_column_count(st);
    std::vector<std::string> declared;
    std::vector<std::string> names;
    // Names and declared types are taken before stepping, and every row is then read into memory,
    // so the SQLite statement is finalized before anything is fetched.
    for (int c = 0; c < columns; ++c) {
        names.emplace_back(sqlite3_column_name(st, c));
        const char* type = sqlite3_column_decltype(st, c);
        declared.emplace_back(type ? type : "");
    }
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        std::vector<Value> row;
        row.reserve(size_t(columns));
        for (int c = 0; c < columns; ++c)
            row.push_back(columnValue(st, c));
        r.rows.push_back(std::move(row));
    }
    if (rc != SQLITE_DONE) {
        error = dialect::fromSqlite(p, sqlite3_extended_errcode(db), sqlite3_errmsg(db));
        sqlite3_finalize(st);
        return false;
    }
    sqlite3_finalize(st);
    // A query gives a Rows result even with no rows; a data change gives a Count unless the
    // SqlServer personality has NOCOUNT on; anything else adds no result. sqlite3_changes() counts
    // the rows of the most recent INSERT, UPDATE or DELETE on the connection.
    if (columns > 0) {
        r.kind = Result::Kind::Rows;
        for (int c = 0; c < columns; ++c)
            r.columns.push_back(describe(p, names[size_t(c)], declared[size_t(c)], r.rows, size_t(c)));
    } else if (dialect::isDataChange(text) && !(p == Personality::SqlServer && connection_->nocount)) {
        r.kind = Result::Kind::Count;
        r.count = sqlite3_changes(db);
    } else {
        return true;
    }
    results_.push_back(std::move(r));
    return true;
}

// The error given for a name not in fake_procedures: the Oracle form with native code 6550,
// otherwise native code 2812.
SQLRETURN FakeStatement::unknownProcedure(const std::string& name) {
    const Personality p = connection_->personality();
    if (p == Personality::Oracle)
        return diag.error("42000", 6550,
                          dialect::serverPrefix(p) + "ORA-06550: line 1, column 7:\nPLS-00201: identifier '" +
                              dialect::upper(name) + "' must be declared");
    return diag.error("42000", 2812,
                      dialect::serverPrefix(p) + "Could not find stored procedure '" + name + "'.");
}

// Looks the name up case-insensitively in the database's fake_procedures table, whose row gives
// the parameter list, the body and an optional query for the outputs; if that table cannot be
// queried, the name counts as unknown.
SQLRETURN FakeStatement::runProcedure(const std::string& name, int markers,
                                      const std::vector<Value>& inputs) {
    const Personality p = connection_->personality();
    sqlite3* db = connection_->db();
    sqlite3_stmt* st = nullptr;
    std::string params, body, outputs;
    if (sqlite3_prepare_v2(db,
                           "SELECT params, body, outputs FROM fake_procedures WHERE name = ?1 COLLATE NOCASE",
                           -1, &st, nullptr) != SQLITE_OK) {
        sqlite3_finalize(st);
        return unknownProcedure(name);
    }
    sqlite3_bind_text(st, 1, name.c_str(), int(name.size()), SQLITE_TRANSIENT);
    const bool found = sqlite3_step(st) == SQLITE_ROW;
    if (found) {
        const auto text = [&](int c) {
            const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(st, c));
            return t ? std::string(t) : std::string();
        };
        params = text(0);
        body = text(1);
        outputs = text(2);
    }
    sqlite3_finalize(st);
    if (!found) return unknownProcedure(name);

    struct Declared {
        std::string name;
        bool input = true;
        bool output = false;
    };
    std::vector<Declared> declared;
    size_t start = 0;
    // Splits params at commas, and each item is a name, optionally after OUT or INOUT: 'id, OUT
    // total, INOUT n' declares id as input, total as output only and n as both. An empty list
    // declares nothing.
    while (start <= params.size() && !params.empty()) {
        const size_t comma = params.find(',', start);
        std::string item =
            params.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        const char* blank = " \t\r\n";
        item.erase(0, item.find_first_not_of(blank));
        item.erase(item.find_last_not_of(blank) + 1);
        Declared d;
        const size_t gap = item.find_first_of(blank);
        const std::string head = dialect::upper(item.substr(0, gap));
        if (gap != std::string::npos && (head == "OUT" || head == "INOUT")) {
            d.output = true;
            d.input = head == "INOUT";
            // The item is trimmed and ends in a non-blank, so a non-blank exists after the gap and
            // the name starts there.
            item = item.substr(item.find_first_not_of(blank, gap));
        }
        d.name = lower(item);
        declared.push_back(d);
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    // The call must supply one marker per declared parameter, outputs included.
    if (int(declared.size()) != markers) {
        if (p == Personality::Oracle)
            return diag.error(
                "42000", 6550,
                dialect::serverPrefix(p) +
                    "ORA-06550: line 1, column 7:\nPLS-00306: wrong number or types of arguments in "
                    "call to '" +
                    dialect::upper(name) + "'");
        return diag.error("42000", 8144,
                          dialect::serverPrefix(p) + "Procedure or function " + name +
                              " has too many arguments specified.");
    }
    std::map<std::string, Value> named;
    // Inputs map by position to declared names; inputs holds exactly markers entries, which the
    // check above made equal to declared.size().
    for (size_t i = 0; i < declared.size(); ++i)
        if (declared[i].input) named[declared[i].name] = inputs[i];

    const bool queue = p == Personality::SqlServer;
    const bool sessionNocount = connection_->nocount;
    const auto fail = [&](const DiagRecord& error) {
        Result r;
        r.kind = Result::Kind::Error;
        r.error = error;
        results_.push_back(std::move(r));
    };
    // The body is split into statements under every personality. SET NOCOUNT inside it applies to
    // the procedure's own statements, and sessionNocount is restored on each way out of the loop.
    for (const std::string& piece : dialect::splitBatch(body)) {
        bool on = false;
        if (dialect::isSetNocount(piece, on)) {
            connection_->nocount = on; // for the procedure's own statements only
            continue;
        }
        DiagRecord error;
        if (runOne(piece, nullptr, &named, error)) continue;
        if (!queue) {
            connection_->nocount = sessionNocount;
            return diag.add(error);
        }
        fail(error);
    }
    connection_->nocount = sessionNocount;
    // Only SQL Server hands a procedure's row counts and rows to the caller.
    if (!queue) results_.clear();

    // The outputs query runs with the same named inputs. The result it adds is taken back out of
    // results_, and its first row fills each declared output whose name equals a column name,
    // ignoring case; a result without rows leaves the outputs NULL.
    if (!outputs.empty()) {
        const size_t before = results_.size();
        DiagRecord error;
        if (!runOne(outputs, nullptr, &named, error)) {
            if (!queue) return diag.add(error);
            fail(error);
        } else if (results_.size() > before) {
            const Result r = results_.back();
            results_.pop_back();
            if (!r.rows.empty()) {
                for (size_t i = 0; i < declared.size(); ++i) {
                    if (!declared[i].output) continue;
                    for (size_t c = 0; c < r.columns.size(); ++c)
                        if (lower(r.columns[c].name) == declared[i].name && i < outputValues_.size())
                            outputValues_[i] = r.rows[0][c];
                }
            }
        }
    }
    // The SqlServer personality delivers outputs only once every result has been read, in
    // moreResults(); the others write them now, during execute().
    if (queue)
        outputsPending_ = true;
    else
        writeOutputs();
    return SQL_SUCCESS;
}

// Each output buffer is written in one call from offset 0, so a long string is cut short, and the
// diagnostics that would report it are discarded.
void FakeStatement::writeOutputs() {
    for (size_t i = 0; i < params_.size(); ++i) {
        const Binding& b = params_[i];
        if (!b.bound || (b.io != SQL_PARAM_OUTPUT && b.io != SQL_PARAM_INPUT_OUTPUT)) continue;
        size_t offset = 0;
        bool done = false;
        Diagnostics ignored;
        putValue(connection_->personality(), i < outputValues_.size() ? outputValues_[i] : Value::null(),
                 b.cType, b.data, b.capacity, b.indicator, offset, done, ignored);
    }
    outputsPending_ = false;
}

// Moves onto results_[current_]: resets the row position and the getData() state, and reports the
// busy state before returning.
SQLRETURN FakeStatement::enterCurrent(bool fromExecute) {
    row_ = -1;
    dataColumn_ = 0;
    if (current_ >= results_.size()) {
        updateBusy();
        return SQL_SUCCESS;
    }
    const Result& r = results_[current_];
    updateBusy();
    // An Error result becomes this call's return, so execute() or moreResults() reports it while
    // later results stay available. An UPDATE alone that matches nothing gives SQL_NO_DATA under
    // SqlServer, but in a batch with another statement it gives SQL_SUCCESS.
    if (r.kind == Result::Kind::Error) return diag.add(r.error);
    // A searched UPDATE or DELETE that changed nothing: SQLExecute says SQL_NO_DATA.
    if (fromExecute && r.kind == Result::Kind::Count && r.count == 0 &&
        connection_->personality() == Personality::SqlServer && results_.size() == 1)
        return SQL_NO_DATA;
    return SQL_SUCCESS;
}

// Zero columns unless the current result is a Rows result, so a Count or an Error reads as no
// result set.
SQLRETURN FakeStatement::numResultCols(SQLSMALLINT* count) {
    SQLSMALLINT n = 0;
    if (open_ && current_ < results_.size() && results_[current_].kind == Result::Kind::Rows)
        n = SQLSMALLINT(results_[current_].columns.size());
    if (count) *count = n;
    return SQL_SUCCESS;
}

// Counted from the stored text, so it works after prepare() alone, and a procedure call counts its
// markers as execute() does.
SQLRETURN FakeStatement::numParams(SQLSMALLINT* count) {
    dialect::Call call;
    if (count)
        *count = SQLSMALLINT(dialect::parseCall(sql_, call) ? call.markers : dialect::countMarkers(sql_));
    return SQL_SUCCESS;
}

// -1 unless the current result is a Count, so a query or an Error reports no row count.
SQLRETURN FakeStatement::rowCount(SQLLEN* count) {
    SQLLEN n = -1;
    if (open_ && current_ < results_.size() && results_[current_].kind == Result::Kind::Count)
        n = results_[current_].count;
    if (count) *count = n;
    return SQL_SUCCESS;
}

// Fails with 07005 unless the current result has columns. Truncation of the name by
// wide::copyOut() becomes 01004 while the other attributes are still filled, and nullability is
// always reported as unknown.
SQLRETURN FakeStatement::describeColumn(SQLUSMALLINT column, SQLWCHAR* name, SQLSMALLINT capacity,
                                        SQLSMALLINT* nameLength, SQLSMALLINT* type, SQLULEN* size,
                                        SQLSMALLINT* digits, SQLSMALLINT* nullable) {
    const std::string prefix = dialect::driverPrefix(connection_->personality());
    if (!open_ || current_ >= results_.size() || results_[current_].kind != Result::Kind::Rows)
        return diag.error("07005", 0, prefix + "Prepared statement not a cursor-specification");
    const Result& r = results_[current_];
    if (column < 1 || column > r.columns.size())
        return diag.error("07009", 0, prefix + "Invalid descriptor index");
    const ColumnInfo& c = r.columns[column - 1];
    SQLINTEGER chars = 0;
    const bool cut = wide::copyOut(c.name, name, capacity, &chars);
    if (nameLength) *nameLength = SQLSMALLINT(chars);
    if (type) *type = c.sqlType;
    if (size) *size = c.size;
    if (digits) *digits = c.digits;
    if (nullable) *nullable = SQL_NULLABLE_UNKNOWN;
    return cut ? diag.add({"01004", 0, prefix + "String data, right truncated"}, SQL_SUCCESS_WITH_INFO)
               : SQLRETURN(SQL_SUCCESS);
}

// Needs a current Rows result, then admission by the connection. row_ stops one past the last row,
// so with 2 rows the calls return success, success, then SQL_NO_DATA on every later call.
SQLRETURN FakeStatement::fetch() {
    const Personality p = connection_->personality();
    const std::string prefix = dialect::driverPrefix(p);
    if (!open_ || current_ >= results_.size() || results_[current_].kind != Result::Kind::Rows)
        return diag.error("24000", 0, prefix + "Invalid cursor state");
    if (!connection_->admit(this, diag)) return SQL_ERROR;
    // Only the first fetch of a result, with row_ still -1, can run into the timeout, and the
    // delay must be strictly longer: 31 seconds against a timeout of 30 fails.
    const Result& r = results_[current_];
    // SQL Server's driver bounds every request other than a query's execution and the login by
    // the connection timeout: rows that take longer to arrive fail the fetch.
    if (row_ < 0 && r.fetchDelay > 0 && p == Personality::SqlServer && connection_->connectionTimeout() > 0 &&
        SQLULEN(r.fetchDelay) > connection_->connectionTimeout())
        return diag.error("HYT01", 0, prefix + "Connection timeout expired");
    // A new row resets getData(), so each of its columns starts from the beginning.
    dataColumn_ = 0;
    if (row_ < long(r.rows.size())) ++row_;
    updateBusy();
    return row_ < long(r.rows.size()) ? SQL_SUCCESS : SQL_NO_DATA;
}

SQLRETURN FakeStatement::getData(SQLUSMALLINT column, SQLSMALLINT cType, SQLPOINTER target, SQLLEN capacity,
                                 SQLLEN* indicator) {
    const Personality p = connection_->personality();
    const std::string prefix = dialect::driverPrefix(p);
    if (!open_ || current_ >= results_.size() || results_[current_].kind != Result::Kind::Rows || row_ < 0 ||
        row_ >= long(results_[current_].rows.size()))
        return diag.error("24000", 0, prefix + "Invalid cursor state");
    const Result& r = results_[current_];
    if (column < 1 || column > r.columns.size())
        return diag.error("07009", 0, prefix + "Invalid descriptor index");
    // Asking again for the column just read continues where the last piece ended, and returns
    // SQL_NO_DATA once it is complete; any other column, earlier ones included, starts over at
    // offset 0.
    if (column != dataColumn_) {
        dataColumn_ = column;
        dataOffset_ = 0;
        dataDone_ = false;
    } else if (dataDone_) {
        return SQL_NO_DATA;
    }
    return putValue(p, r.rows[size_t(row_)][column - 1], cType, target, capacity, indicator, dataOffset_,
                    dataDone_, diag);
}

// Steps to the next result; past the last one it writes outputs still pending, closes the cursor
// and returns SQL_NO_DATA. A closed statement returns SQL_NO_DATA at once, without asking the
// connection.
SQLRETURN FakeStatement::moreResults() {
    if (!open_) return SQL_NO_DATA;
    if (!connection_->admit(this, diag)) return SQL_ERROR;
    if (current_ < results_.size()) ++current_;
    if (current_ >= results_.size()) {
        if (outputsPending_) writeOutputs();
        open_ = false;
        results_.clear();
        updateBusy();
        return SQL_NO_DATA;
    }
    return enterCurrent(false);
}

// With mustBeOpen false, as prepare(), execute() and primaryKeys() call it, closing an already
// closed statement is no error.
SQLRETURN FakeStatement::closeCursor(bool mustBeOpen) {
    if (mustBeOpen && !open_)
        return diag.error("24000", 0,
                          dialect::driverPrefix(connection_->personality()) + "Invalid cursor state");
    // What was still pending is thrown away, the outputs of a procedure with it.
    open_ = false;
    results_.clear();
    outputsPending_ = false;
    row_ = -1;
    updateBusy();
    return SQL_SUCCESS;
}

SQLRETURN FakeStatement::setAttribute(SQLINTEGER attribute, SQLPOINTER value) {
    // An integer attribute travels in the pointer value itself. Only the query timeout is kept;
    // every other attribute is accepted and ignored.
    if (attribute == SQL_ATTR_QUERY_TIMEOUT) queryTimeout_ = SQLULEN(reinterpret_cast<uintptr_t>(value));
    return SQL_SUCCESS;
}

SQLRETURN FakeStatement::getAttribute(SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER,
                                      SQLINTEGER* length) {
    switch (attribute) {
    case SQL_ATTR_APP_ROW_DESC:
    case SQL_ATTR_APP_PARAM_DESC:
    case SQL_ATTR_IMP_ROW_DESC:
    case SQL_ATTR_IMP_PARAM_DESC: {
        // Handles only the driver manager keeps; nothing calls descriptor functions on them.
        const int slot = attribute == SQL_ATTR_APP_ROW_DESC     ? 0
                         : attribute == SQL_ATTR_APP_PARAM_DESC ? 1
                         : attribute == SQL_ATTR_IMP_ROW_DESC   ? 2
                                                                : 3;
        // The handle is the address of a slot in descriptors_, stable for the statement's life,
        // written into the caller's buffer as a pointer value.
        SQLPOINTER handle = &descriptors_[slot];
        if (value) std::memcpy(value, &handle, sizeof handle);
        if (length) *length = sizeof handle;
        return SQL_SUCCESS;
    }
    case SQL_ATTR_QUERY_TIMEOUT: {
        if (value) std::memcpy(value, &queryTimeout_, sizeof queryTimeout_);
        if (length) *length = sizeof queryTimeout_;
        return SQL_SUCCESS;
    }
    default: {
        // Every other attribute reads as an SQLULEN zero, whatever buffer length was passed.
        const SQLULEN zero = 0;
        if (value) std::memcpy(value, &zero, sizeof zero);
        if (length) *length = sizeof zero;
        return SQL_SUCCESS;
    }
    }
}

// Answers a primary key query with one Rows result built in memory, with the standard six columns;
// any earlier cursor must be fully read first.
SQLRETURN FakeStatement::primaryKeys(const std::string* schema, const std::string& table) {
    const Personality p = connection_->personality();
    if (pending()) return diag.error("24000", 0, dialect::driverPrefix(p) + "Invalid cursor state");
    closeCursor(false);
    if (!connection_->admit(this, diag)) return SQL_ERROR;
    const bool ora = p == Personality::Oracle;
    struct Source {
        std::string schema;
        std::string file; // empty: the session's own database
    };
    std::vector<Source> sources;
    if (ora) {
        // Every schema of the server: the user's own and the other files of the folder.
        const std::string own = dialect::upper(connection_->user());
        std::vector<Source> all{{own, {}}};
        std::error_code ec;
        for (const auto& entry : std::filesystem::directory_iterator(connection_->folder(), ec)) {
            if (entry.path().extension() != ".sqlite") continue;
            const std::string stem = entry.path().stem().string();
            if (dialect::upper(stem) != own) all.push_back({dialect::upper(stem), entry.path().string()});
        }
        // Only the other schemas are sorted, so the user's own keeps first place.
        std::sort(all.begin() + 1, all.end(),
                  [](const Source& a, const Source& b) { return a.schema < b.schema; });
        // The schema filter compares exactly, so it must be given upper-cased to match.
        for (const Source& s : all)
            if (!schema || *schema == s.schema) sources.push_back(s);
    } else if (!schema || (p != Personality::SqlServer) || dialect::iequals(*schema, "dbo")) {
        sources.push_back({p == Personality::SqlServer ? "dbo" : "", {}});
    }

    Result r;
    r.kind = Result::Kind::Rows;
    r.columns = {{"TABLE_CAT", SQL_WVARCHAR, 128, 0},  {"TABLE_SCHEM", SQL_WVARCHAR, 128, 0},
                 {"TABLE_NAME", SQL_WVARCHAR, 128, 0}, {"COLUMN_NAME", SQL_WVARCHAR, 128, 0},
                 {"KEY_SEQ", SQL_SMALLINT, 5, 0},      {"PK_NAME", SQL_WVARCHAR, 128, 0}};
    for (const Source& source : sources) {
        sqlite3* db = connection_->db();
        sqlite3* other = nullptr;
        // Another schema's file is opened read-only just for this call, and one that fails to open
        // is skipped.
        if (!source.file.empty()) {
            if (sqlite3_open_v2(source.file.c_str(), &other, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
                sqlite3_close(other);
                continue;
            }
            db = other;
        }
        sqlite3_stmt* st = nullptr;
        std::string stored;
        if (sqlite3_prepare_v2(
                db, "SELECT name FROM sqlite_master WHERE type = 'table' AND name = ?1 COLLATE NOCASE", -1,
                &st, nullptr) == SQLITE_OK) {
            sqlite3_bind_text(st, 1, table.c_str(), int(table.size()), SQLITE_TRANSIENT);
            if (sqlite3_step(st) == SQLITE_ROW)
                stored = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
        }
        sqlite3_finalize(st);
        // Oracle's dictionary holds the names in upper case and compares them exactly.
        const bool matches = !stored.empty() && (!ora || table == dialect::upper(stored));
        // A table stored as 'orders' is found from 'ORDERS' under Oracle but not from 'orders';
        // under the other personalities both find it.
        if (matches) {
            std::vector<std::pair<int, std::string>> keys;
            const std::string pragma = "PRAGMA table_info(\"" + stored + "\")";
            // Column 5 of table_info is the column's 1-based place in the primary key, 0 for the
            // other columns, and column 1 is its name; sorting by place gives KEY_SEQ order.
            if (sqlite3_prepare_v2(db, pragma.c_str(), -1, &st, nullptr) == SQLITE_OK) {
                while (sqlite3_step(st) == SQLITE_ROW)
                    if (const int seq = sqlite3_column_int(st, 5); seq > 0)
                        keys.emplace_back(seq, reinterpret_cast<const char*>(sqlite3_column_text(st, 1)));
            }
            sqlite3_finalize(st);
            std::sort(keys.begin(), keys.end());
            // PK_NAME is made up as 'PK_' plus the table name as reported.
            const std::string tableName = ora ? dialect::upper(stored) : stored;
            for (const auto& [seq, column] : keys)
                r.rows.push_back({Value::null(),
                                  source.schema.empty() ? Value::null() : Value::text(source.schema),
                                  Value::text(tableName), Value::text(ora ? dialect::upper(column) : column),
                                  Value::integer(seq), Value::text("PK_" + tableName)});
        }
        if (other) sqlite3_close(other);
    }
    // A table without a key, or one not found, still yields an open cursor, with no rows.
    results_.clear();
    results_.push_back(std::move(r));
    open_ = true;
    current_ = 0;
    return enterCurrent(false);
}

} // namespace fakeodbc
