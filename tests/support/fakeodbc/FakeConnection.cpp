/*
 * Emulates an ODBC connection handle on SQLite. connect parses the connection string, chooses a
 * personality from PERSONALITY or DRIVER, loads fakeodbc.script from the named folder and opens
 * the catalog's .sqlite file there; the personality then shapes error texts, getInfo answers, the
 * connection-dead report and whether only one statement may hold pending results. Statements check
 * admit before they run, report pending results through setBusy and leave through detach; lose
 * marks the session dead and rolls back, and disconnect deletes remaining statements before
 * closing the database. Each live handle is counted in its Environment.
 */
#include "tests/support/fakeodbc/FakeConnection.h"

#include "tests/support/fakeodbc/FakeDialect.h"
#include "tests/support/fakeodbc/FakeStatement.h"
#include "tests/support/fakeodbc/Wide.h"

#include <sqlite3.h>

#include <cstring>
#include <map>

namespace fakeodbc {

namespace {

// "KEY=value;KEY={va;lue}" with keys folded to upper case.
std::map<std::string, std::string> parseConnectionString(const std::string& s) {
    std::map<std::string, std::string> out;
    size_t i = 0;
    while (i < s.size()) {
        // Each pair runs from i to the next '='; once no '=' remains, parsing stops and any
        // trailing text is ignored.
        const size_t eq = s.find('=', i);
        if (eq == std::string::npos) break;
        std::string key = s.substr(i, eq - i);
        // Leading spaces and semicolons are stripped from the key, as are trailing spaces; values
        // are not trimmed.
        while (!key.empty() && (key.front() == ' ' || key.front() == ';'))
            key.erase(0, 1);
        while (!key.empty() && key.back() == ' ')
            key.pop_back();
        std::string value;
        size_t j = eq + 1;
        // A braced value may hold ';' and '='; a doubled '}}' inside gives one '}', e.g.
        // PWD={a}}b;c} gives a}b;c.
        if (j < s.size() && s[j] == '{') {
            ++j;
            while (j < s.size()) {
                if (s[j] == '}') {
                    if (j + 1 < s.size() && s[j + 1] == '}') {
                        value += '}';
                        j += 2;
                        continue;
                    }
                    ++j;
                    break;
                }
                value += s[j++];
            }
            // Anything after the closing brace up to the next ';' is skipped.
            const size_t semi = s.find(';', j);
            j = semi == std::string::npos ? s.size() : semi + 1;
        } else {
            const size_t semi = s.find(';', j);
            // A plain value ends at the next ';' or at the end of the string.
            value = s.substr(j, semi == std::string::npos ? std::string::npos : semi - j);
            j = semi == std::string::npos ? s.size() : semi + 1;
        }
        // Keys are upper-cased, so "uid" and "UID" are the same key, and a later duplicate
        // overwrites an earlier one; e.g. "Driver={X};uid=me" gives DRIVER=X and UID=me.
        out[dialect::upper(key)] = value;
        i = j;
    }
    return out;
}

// True only on SQLITE_OK; rows and the error message are discarded.
bool exec(sqlite3* db, const char* sql) {
    return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

} // namespace

// Counted here and uncounted in the destructor after disconnect, so the Environment sees how many
// handles are alive.
FakeConnection::FakeConnection(Environment* env) : Handle(HandleKind::Connection), env_(env) {
    ++env_->connections;
}

FakeConnection::~FakeConnection() {
    disconnect();
    --env_->connections;
}

SQLRETURN FakeConnection::connect(const std::string& connectionString, std::string& completed) {
    // A second connect on an open handle fails with 08002 and leaves the open session untouched.
    if (db_) return diag.error("08002", 0, dialect::driverPrefix(personality_) + "Connection name in use");
    const auto keys = parseConnectionString(connectionString);
    const auto key = [&](const char* k) {
        const auto it = keys.find(k);
        return it == keys.end() ? std::string() : it->second;
    };
    // PERSONALITY wins when it is non-empty; otherwise DRIVER decides.
    const std::string chosen =
        dialect::upper(key("PERSONALITY").empty() ? key("DRIVER") : key("PERSONALITY"));
    // Substring match on the upper-cased text, ORACLE checked first; e.g. DRIVER=my sqlserver
    // becomes MY SQLSERVER and picks Personality::SqlServer, while text with neither word gives
    // Personality::Generic.
    personality_ = chosen.find("ORACLE") != std::string::npos       ? Personality::Oracle
                   : chosen.find("SQL SERVER") != std::string::npos ? Personality::SqlServer
                   : chosen.find("SQLSERVER") != std::string::npos  ? Personality::SqlServer
                                                                    : Personality::Generic;
    const std::string prefix = dialect::driverPrefix(personality_);
    // Under Personality::Oracle the catalog is the user name, so the file opened is
    // <DBQ>/<UID>.sqlite; other personalities use <SERVER>/<DATABASE>.sqlite.
    if (personality_ == Personality::Oracle) {
        folder_ = key("DBQ");
        user_ = key("UID");
        catalog_ = user_;
    } else {
        folder_ = key("SERVER");
        user_ = key("UID");
        catalog_ = key("DATABASE");
    }
    // Both parts are needed because the database file path is built from them.
    if (folder_.empty() || catalog_.empty())
        return diag.error("08001", 0, prefix + "the connection string names no database folder and name");

    std::string scriptError;
    // The script is reset first so nothing from an earlier connect survives a failed load.
    script_ = FakeScript();
    if (!script_.load(folder_ + "/fakeodbc.script", scriptError)) return diag.error("08001", 0, scriptError);
    // Oracle's driver takes its connect timeouts from the network configuration, not from the
    // login-timeout attribute.
    if (personality_ != Personality::Oracle && loginTimeout_ > 0 &&
        SQLULEN(script_.connectDelay()) > loginTimeout_)
        return diag.error("HYT00", 0, prefix + "Login timeout expired");

    // Opened read-write without the create flag, so a missing file fails here instead of making an
    // empty database; the error returned depends on the personality.
    const std::string file = folder_ + "/" + catalog_ + ".sqlite";
    if (sqlite3_open_v2(file.c_str(), &db_, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        // sqlite3_open_v2 can hand back a handle even when it fails, so it is closed before being
        // cleared.
        sqlite3_close(db_);
        db_ = nullptr;
        if (personality_ == Personality::Oracle)
            return diag.error("28000", 1017,
                              dialect::serverPrefix(personality_) +
                                  "ORA-01017: invalid username/password; logon denied");
        if (personality_ == Personality::SqlServer)
            return diag.error("42000", 4060,
                              dialect::serverPrefix(personality_) + "Cannot open database \"" + catalog_ +
                                  "\" requested by the login. The login failed.");
        return diag.error("08001", 0, prefix + "cannot open " + file);
    }
    // Lets this connection wait up to 5000 ms for another connection's lock instead of failing at
    // once with SQLITE_BUSY.
    sqlite3_busy_timeout(db_, 5000);
    // Double-quoted strings are disabled in DML and DDL, so a double-quoted word is always an
    // identifier and an unknown one is an error rather than a string.
    sqlite3_db_config(db_, SQLITE_DBCONFIG_DQS_DML, 0, nullptr);
    sqlite3_db_config(db_, SQLITE_DBCONFIG_DQS_DDL, 0, nullptr);
    // SQLite leaves foreign keys off on every new connection, so they are turned on at each
    // connect.
    exec(db_, "PRAGMA foreign_keys = ON");
    // Per-session state is reset, so a handle reconnected after disconnect starts alive and not
    // busy.
    dead_ = false;
    busy_ = nullptr;
    nocount = false;
    // The completed connection string is the input unchanged.
    completed = connectionString;
    return SQL_SUCCESS;
}

// Deletes every open statement first; each deletion must take the statement out of statements_
// through detach, or the loop never ends. Calling it on a closed handle just returns SQL_SUCCESS.
SQLRETURN FakeConnection::disconnect() {
    // Disconnecting frees the session's statements, as ODBC says it does.
    while (!statements_.empty())
        delete *statements_.begin();
    busy_ = nullptr;
    if (db_) {
        // sqlite3_close_v2 defers the real close until any still-prepared SQLite statements are
        // finalized.
        sqlite3_close_v2(db_);
        db_ = nullptr;
    }
    return SQL_SUCCESS;
}

// Also clears the busy marker, so a freed statement cannot keep the connection busy.
void FakeConnection::detach(FakeStatement* statement) {
    statements_.erase(statement);
    if (busy_ == statement) busy_ = nullptr;
}

SQLRETURN FakeConnection::setAttribute(SQLINTEGER attribute, SQLPOINTER value) {
    // For these attributes ODBC passes the integer itself in the pointer argument.
    const auto number = SQLULEN(reinterpret_cast<uintptr_t>(value));
    switch (attribute) {
    case SQL_ATTR_LOGIN_TIMEOUT:
        // Zero disables the login-timeout check in connect.
        loginTimeout_ = number;
        return SQL_SUCCESS;
    case SQL_ATTR_CONNECTION_TIMEOUT:
        // Personality::Oracle rejects the attribute with HYC00 and keeps the stored value.
        if (personality_ == Personality::Oracle)
            return diag.error("HYC00", 0,
                              dialect::driverPrefix(personality_) + "Optional feature not implemented");
        connectionTimeout_ = number;
        return SQL_SUCCESS;
    case SQL_ATTR_AUTOCOMMIT:
        // Turning autocommit on commits an open transaction first (sqlite3_get_autocommit is 0
        // inside one); turning it off begins nothing until beginIfManual.
        if (number == SQL_AUTOCOMMIT_ON && db_ && !sqlite3_get_autocommit(db_)) exec(db_, "COMMIT");
        autocommit_ = number == SQL_AUTOCOMMIT_ON;
        return SQL_SUCCESS;
    default:
        // Unknown attributes are accepted and ignored.
        return SQL_SUCCESS;
    }
}

SQLRETURN FakeConnection::getAttribute(SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER,
                                       SQLINTEGER* length) {
    // Every answer here is a 32-bit unsigned value; it is written only when the caller passed a
    // buffer, and its size only when it passed a length pointer.
    SQLUINTEGER v = 0;
    switch (attribute) {
    // Other personalities report dead after lose() or when no database is open.
    case SQL_ATTR_CONNECTION_DEAD:
        // Oracle's driver answers from what it last knew of the session, which a dropped link
        // does not change: only the error numbers tell.
        v = personality_ == Personality::Oracle ? SQL_CD_FALSE : (dead_ || !db_ ? SQL_CD_TRUE : SQL_CD_FALSE);
        break;
    case SQL_ATTR_AUTOCOMMIT:
        v = autocommit_ ? SQL_AUTOCOMMIT_ON : SQL_AUTOCOMMIT_OFF;
        break;
    case SQL_ATTR_LOGIN_TIMEOUT:
        v = SQLUINTEGER(loginTimeout_);
        break;
    case SQL_ATTR_CONNECTION_TIMEOUT:
        v = SQLUINTEGER(connectionTimeout_);
        break;
    default:
        // An unknown attribute gives HY092 and writes nothing.
        return diag.error("HY092", 0,
                          dialect::driverPrefix(personality_) + "Invalid attribute/option identifier");
    }
    if (value) std::memcpy(value, &v, sizeof v);
    if (length) *length = sizeof v;
    return SQL_SUCCESS;
}

SQLRETURN FakeConnection::getInfo(SQLUSMALLINT type, SQLPOINTER value, SQLSMALLINT capacity,
                                  SQLSMALLINT* length) {
    const bool ora = personality_ == Personality::Oracle;
    const bool mss = personality_ == Personality::SqlServer;
    // capacity arrives in bytes and is turned into SQLWCHAR units, e.g. 10 bytes with a 2-byte
    // SQLWCHAR hold 5 characters; a cut answer still succeeds, as SQL_SUCCESS_WITH_INFO with a
    // 01004 record.
    const auto text = [&](const std::string& s) {
        SQLINTEGER chars = 0;
        const bool cut =
            wide::copyOut(s, static_cast<SQLWCHAR*>(value), capacity / SQLSMALLINT(sizeof(SQLWCHAR)), &chars);
        if (length) *length = SQLSMALLINT(chars * SQLINTEGER(sizeof(SQLWCHAR)));
        return cut ? diag.add(DiagRecord{"01004", 0, "String data, right truncated"}, SQL_SUCCESS_WITH_INFO)
                   : SQLRETURN(SQL_SUCCESS);
    };
    // The answer width follows the info type: 16-bit here, 32-bit in u32 below.
    const auto u16 = [&](SQLUSMALLINT v) {
        if (value) std::memcpy(value, &v, sizeof v);
        if (length) *length = sizeof v;
        return SQLRETURN(SQL_SUCCESS);
    };
    const auto u32 = [&](SQLUINTEGER v) {
        if (value) std::memcpy(value, &v, sizeof v);
        if (length) *length = sizeof v;
        return SQLRETURN(SQL_SUCCESS);
    };
    switch (type) {
    case SQL_DBMS_NAME:
        // The DBMS name and version follow the personality, with a generic pair for
        // Personality::Generic.
        return text(ora ? "Oracle" : mss ? "Microsoft SQL Server" : "K48213 Fake");
    case SQL_DBMS_VER:
        return text(ora ? "19.00.0000" : mss ? "16.00.1000" : "01.00.0000");
    case SQL_IDENTIFIER_QUOTE_CHAR:
        return text("\"");
    case SQL_DRIVER_NAME:
        return text("libk48213_fakeodbc.so");
    case SQL_DRIVER_VER:
        return text("01.00.0000");
    case SQL_DRIVER_ODBC_VER:
        return text("03.80");
    case SQL_USER_NAME:
        // Personality::Oracle reports the upper-cased UID; the others always report dbo.
        return text(ora ? dialect::upper(user_) : "dbo");
    case SQL_DATABASE_NAME:
        return text(catalog_);
    case SQL_SERVER_NAME:
        return text(folder_);
    case SQL_DATA_SOURCE_NAME:
    case SQL_KEYWORDS:
    case SQL_SPECIAL_CHARACTERS:
    case SQL_COLLATION_SEQ:
    case SQL_CATALOG_TERM:
    case SQL_SCHEMA_TERM:
    case SQL_PROCEDURE_TERM:
    case SQL_TABLE_TERM:
        return text("");
    case SQL_CATALOG_NAME_SEPARATOR:
        return text(".");
    case SQL_SEARCH_PATTERN_ESCAPE:
        return text("\\");
    case SQL_XOPEN_CLI_YEAR:
        return text("1995");
    case SQL_MULT_RESULT_SETS:
    case SQL_PROCEDURES:
    case SQL_ACCESSIBLE_TABLES:
    case SQL_ACCESSIBLE_PROCEDURES:
    case SQL_COLUMN_ALIAS:
    case SQL_EXPRESSIONS_IN_ORDERBY:
    case SQL_LIKE_ESCAPE_CLAUSE:
        return text("Y");
    case SQL_NEED_LONG_DATA_LEN:
    case SQL_ORDER_BY_COLUMNS_IN_SELECT:
    case SQL_DESCRIBE_PARAMETER:
    case SQL_MULTIPLE_ACTIVE_TXN:
    case SQL_DATA_SOURCE_READ_ONLY:
    case SQL_MAX_ROW_SIZE_INCLUDES_LONG:
    case SQL_INTEGRITY:
    case SQL_ROW_UPDATES:
        return text("N");
    case SQL_MAX_CONCURRENT_ACTIVITIES:
        return u16(mss ? 1 : 0); // SQL Server: one active result per connection
    case SQL_MAX_DRIVER_CONNECTIONS:
        return u16(0);
    case SQL_TXN_CAPABLE:
        return u16(SQL_TC_ALL);
    case SQL_CURSOR_COMMIT_BEHAVIOR:
    case SQL_CURSOR_ROLLBACK_BEHAVIOR:
        return u16(SQL_CB_PRESERVE);
    case SQL_IDENTIFIER_CASE:
        // Under Personality::Oracle unquoted identifiers fold to upper case and quoted ones keep
        // their case; other personalities report mixed case for both.
        return u16(ora ? SQL_IC_UPPER : SQL_IC_MIXED);
    case SQL_QUOTED_IDENTIFIER_CASE:
        return u16(ora ? SQL_IC_SENSITIVE : SQL_IC_MIXED);
    case SQL_NULL_COLLATION:
        return u16(SQL_NC_LOW);
    case SQL_CONCAT_NULL_BEHAVIOR:
        return u16(SQL_CB_NULL);
    case SQL_CORRELATION_NAME:
        return u16(SQL_CN_ANY);
    case SQL_NON_NULLABLE_COLUMNS:
        return u16(SQL_NNC_NON_NULL);
    case SQL_FILE_USAGE:
        return u16(SQL_FILE_NOT_SUPPORTED);
    case SQL_GROUP_BY:
        return u16(SQL_GB_GROUP_BY_CONTAINS_SELECT);
    case SQL_MAX_COLUMN_NAME_LEN:
    case SQL_MAX_TABLE_NAME_LEN:
    case SQL_MAX_SCHEMA_NAME_LEN:
    case SQL_MAX_CATALOG_NAME_LEN:
    case SQL_MAX_CURSOR_NAME_LEN:
    case SQL_MAX_PROCEDURE_NAME_LEN:
    case SQL_MAX_IDENTIFIER_LEN:
        return u16(128);
    case SQL_GETDATA_EXTENSIONS:
        return u32(SQL_GD_ANY_COLUMN | SQL_GD_ANY_ORDER | SQL_GD_BOUND);
    case SQL_TXN_ISOLATION_OPTION:
    case SQL_DEFAULT_TXN_ISOLATION:
        return u32(SQL_TXN_READ_COMMITTED);
    case SQL_SCROLL_OPTIONS:
        return u32(SQL_SO_FORWARD_ONLY);
    case SQL_ASYNC_MODE:
        return u32(SQL_AM_NONE);
    case SQL_ODBC_INTERFACE_CONFORMANCE:
        return u32(SQL_OIC_CORE);
    case SQL_BATCH_SUPPORT:
        return u32(mss ? SQL_BS_SELECT_EXPLICIT | SQL_BS_ROW_COUNT_EXPLICIT | SQL_BS_SELECT_PROC |
                             SQL_BS_ROW_COUNT_PROC
                       : 0);
    case SQL_BATCH_ROW_COUNT:
        return u32(mss ? SQL_BRC_EXPLICIT | SQL_BRC_PROCEDURES : 0);
    case SQL_PARAM_ARRAY_ROW_COUNTS:
        return u32(SQL_PARC_NO_BATCH);
    case SQL_PARAM_ARRAY_SELECTS:
        return u32(SQL_PAS_NO_SELECT);
    case SQL_CURSOR_SENSITIVITY:
        return u32(SQL_UNSPECIFIED);
    case SQL_SQL_CONFORMANCE:
        return u32(SQL_SC_SQL92_ENTRY);
    case SQL_FORWARD_ONLY_CURSOR_ATTRIBUTES1:
        return u32(SQL_CA1_NEXT);
    case SQL_FORWARD_ONLY_CURSOR_ATTRIBUTES2:
    case SQL_STATIC_CURSOR_ATTRIBUTES1:
    case SQL_STATIC_CURSOR_ATTRIBUTES2:
    case SQL_KEYSET_CURSOR_ATTRIBUTES1:
    case SQL_KEYSET_CURSOR_ATTRIBUTES2:
    case SQL_DYNAMIC_CURSOR_ATTRIBUTES1:
    case SQL_DYNAMIC_CURSOR_ATTRIBUTES2:
    case SQL_ASYNC_DBC_FUNCTIONS:
    case SQL_ASYNC_NOTIFICATION:
    case SQL_DRIVER_AWARE_POOLING_SUPPORTED:
    case SQL_INFO_SCHEMA_VIEWS:
        return u32(0);
    default:
        // Any type not listed gives HY096 and writes nothing.
        return diag.error("HY096", 0, dialect::driverPrefix(personality_) + "Information type out of range");
    }
}

SQLRETURN FakeConnection::endTransaction(SQLSMALLINT completion) {
    if (!db_) return diag.error("08003", 0, dialect::driverPrefix(personality_) + "Connection not open");
    // On a dead session this reports the lost-connection error again through lose.
    if (dead_) return lose(diag);
    // Commits or rolls back only when a transaction is open, otherwise does nothing and succeeds;
    // any completion other than SQL_COMMIT rolls back.
    if (!sqlite3_get_autocommit(db_)) exec(db_, completion == SQL_COMMIT ? "COMMIT" : "ROLLBACK");
    return SQL_SUCCESS;
}

// The error every call reports after the first one that found the link lost; Personality::Generic
// gets the same record as Personality::SqlServer.
DiagRecord FakeConnection::lostError() const {
    switch (personality_) {
    case Personality::Oracle:
        return {"HY000", 3114, dialect::serverPrefix(personality_) + "ORA-03114: not connected to ORACLE"};
    case Personality::SqlServer:
        return {"08S01", 0, dialect::driverPrefix(personality_) + "Communication link failure"};
    case Personality::Generic:
        break;
    }
    return {"08S01", 0, dialect::driverPrefix(personality_) + "Communication link failure"};
}

// Checks in order: no database gives 08003, a dead session gives lostError, and under
// Personality::SqlServer another statement's pending results give HY000; the statement already
// holding the results is let through.
bool FakeConnection::admit(FakeStatement* statement, Diagnostics& d) {
    if (!db_) {
        d.error("08003", 0, dialect::driverPrefix(personality_) + "Connection not open");
        return false;
    }
    if (dead_) {
        d.add(lostError());
        return false;
    }
    if (personality_ == Personality::SqlServer && busy_ && busy_ != statement) {
        d.error("HY000", 0,
                dialect::driverPrefix(personality_) + "Connection is busy with results for another command");
        return false;
    }
    return true;
}

// The first call marks the session dead, rolls back an open transaction and reports the
// personality's first-loss error; later calls, and the first call under Personality::Generic,
// report lostError. E.g. under Personality::SqlServer the first call gives 08S01 with 10054, the
// next 08S01 with 0.
SQLRETURN FakeConnection::lose(Diagnostics& d) {
    if (!dead_) {
        dead_ = true;
        if (db_ && !sqlite3_get_autocommit(db_)) exec(db_, "ROLLBACK"); // the server rolls back
        switch (personality_) {
        case Personality::Oracle:
            return d.add(
                {"HY000", 3113,
                 dialect::serverPrefix(personality_) + "ORA-03113: end-of-file on communication channel"});
        case Personality::SqlServer:
            return d.add(
                {"08S01", 10054,
                 dialect::driverPrefix(personality_) +
                     "TCP Provider: An existing connection was forcibly closed by the remote host."});
        case Personality::Generic:
            break;
        }
    }
    return d.add(lostError());
}

// Pending results mark this statement busy; finishing clears the marker only when it is this
// statement's, so another statement's end leaves it in place.
void FakeConnection::setBusy(FakeStatement* statement, bool pending) {
    if (pending)
        busy_ = statement;
    else if (busy_ == statement)
        busy_ = nullptr;
}

// Expects db_ open. Does nothing when autocommit is on or a transaction is already open; otherwise
// begins one, and a failed BEGIN is mapped into the diagnostics through dialect::fromSqlite.
bool FakeConnection::beginIfManual(Diagnostics& d) {
    if (autocommit_ || !sqlite3_get_autocommit(db_)) return true;
    if (exec(db_, "BEGIN")) return true;
    d.add(dialect::fromSqlite(personality_, sqlite3_extended_errcode(db_), sqlite3_errmsg(db_)));
    return false;
}

// Matches the table name case-insensitively among triggers in sqlite_master; false when the
// database is closed or the query cannot be prepared.
bool FakeConnection::hasTrigger(const std::string& table) const {
    if (!db_) return false;
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(
            db_, "SELECT 1 FROM sqlite_master WHERE type = 'trigger' AND tbl_name = ?1 COLLATE NOCASE", -1,
            &st, nullptr) != SQLITE_OK)
        return false;
    // SQLITE_TRANSIENT makes SQLite copy the name, so the string's lifetime does not matter after
    // binding.
    sqlite3_bind_text(st, 1, table.c_str(), int(table.size()), SQLITE_TRANSIENT);
    const bool found = sqlite3_step(st) == SQLITE_ROW;
    sqlite3_finalize(st);
    return found;
}

} // namespace fakeodbc
