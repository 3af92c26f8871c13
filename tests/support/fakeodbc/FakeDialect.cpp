/*
 * Vets SQL text for the fake driver's server personalities, rewrites SQL Server syntax into
 * SQLite's, and turns SQLite failures into vendor-style diagnostic records. A small tokenizer
 * produces words, quoted names, string literals, numbers, '?' markers and single punctuation
 * characters, skipping whitespace and both comment styles. Every public helper works on those
 * tokens, so a ';', '?' or keyword inside a literal, quoted name or comment is never seen.
 * translate refuses what Oracle or SQL Server would reject, then for SQL Server maps INSERT ...
 * OUTPUT to RETURNING and SCOPE_IDENTITY() to last_insert_rowid(). The only shared state is the
 * two reserved-word sets, each built once on first use.
 */
#include "tests/support/fakeodbc/FakeDialect.h"

#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <set>

namespace fakeodbc::dialect {

namespace {

// begin and end are byte offsets into the tokenized string, with end one past the last byte. They
// let splitBatch and the OUTPUT rewrite cut the original text, comments and spacing included.
struct Token {
    enum Kind { Word, Quoted, String, Number, Marker, Punct } kind = Punct;
    size_t begin = 0;
    size_t end = 0;
    std::string text; // Word as written; Quoted: the name inside the quotes
};

// Bytes of 0x80 and above count as word characters, so a UTF-8 name stays one Word, and names
// written as @x or #t stay single tokens.
bool wordChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '@' || c == '#' || c == '$' ||
           static_cast<unsigned char>(c) >= 0x80;
}

// An unterminated comment, literal or bracket name runs to the end of the text rather than
// failing.
std::vector<Token> tokenize(const std::string& s) {
    std::vector<Token> out;
    const size_t n = s.size();
    size_t i = 0;
    while (i < n) {
        const char c = s[i];
        if (std::isspace(static_cast<unsigned char>(c))) {
            ++i;
            continue;
        }
        // A '--' comment ends at the newline, which is consumed with it.
        if (c == '-' && i + 1 < n && s[i + 1] == '-') {
            const size_t e = s.find('\n', i);
            i = e == std::string::npos ? n : e + 1;
            continue;
        }
        if (c == '/' && i + 1 < n && s[i + 1] == '*') {
            const size_t e = s.find("*/", i + 2);
            i = e == std::string::npos ? n : e + 2;
            continue;
        }
        Token t;
        t.begin = i;
        // A single quote opens a String, while a double quote or '[' opens a Quoted name. Inside '
        // or ", a doubled closing character stands for one: 'it''s' gives text it's. That
        // collapsing is not done for ']'.
        if (c == '\'' || c == '"' || c == '[') {
            const char close = c == '[' ? ']' : c;
            size_t j = i + 1;
            std::string inner;
            while (j < n) {
                if (s[j] == close) {
                    if (close != ']' && j + 1 < n && s[j + 1] == close) {
                        inner += close;
                        j += 2;
                        continue;
                    }
                    break;
                }
                inner += s[j++];
            }
            t.kind = c == '\'' ? Token::String : Token::Quoted;
            t.text = inner;
            // For an unterminated quote, j equals n, so end is clamped to n instead of running one
            // past the text.
            t.end = std::min(j + 1, n);
        } else if (wordChar(c) && !std::isdigit(static_cast<unsigned char>(c))) {
            size_t j = i;
            while (j < n && wordChar(s[j]))
                ++j;
            t.kind = Token::Word;
            t.text = s.substr(i, j - i);
            t.end = j;
        } else if (std::isdigit(static_cast<unsigned char>(c))) {
            size_t j = i;
            // Letters and dots are taken into the number, so 3.14 and 10e5 are single tokens. A
            // sign splits the token, so 1e-3 becomes 1e, '-' and 3.
            while (j < n && (std::isalnum(static_cast<unsigned char>(s[j])) || s[j] == '.'))
                ++j;
            t.kind = Token::Number;
            t.text = s.substr(i, j - i);
            t.end = j;
        } else {
            // Each other character is its own token, so "<=" is two Punct tokens. A lone '?'
            // becomes a Marker.
            t.kind = c == '?' ? Token::Marker : Token::Punct;
            t.text = std::string(1, c);
            t.end = i + 1;
        }
        i = t.end;
        out.push_back(std::move(t));
    }
    return out;
}

// Both probes are bounds-checked, so callers may look past the last token and simply get false.
bool isWord(const std::vector<Token>& t, size_t i, const char* word) {
    return i < t.size() && t[i].kind == Token::Word && iequals(t[i].text, word);
}

bool isPunct(const std::vector<Token>& t, size_t i, char c) {
    return i < t.size() && t[i].kind == Token::Punct && t[i].text[0] == c;
}

// The vendors' reserved words that a column of the reference schemas or a customer table may
// carry as its name.
const std::set<std::string>& oracleReserved() {
    // A function-local static set, built on the first call and shared by every later one.
    static const std::set<std::string> words{
        "ACCESS",    "ADD",     "ALL",        "ALTER",      "AND",        "ANY",       "AS",
        "ASC",       "AUDIT",   "BETWEEN",    "BY",         "CHAR",       "CHECK",     "CLUSTER",
        "COLUMN",    "COMMENT", "COMPRESS",   "CONNECT",    "CREATE",     "CURRENT",   "DATE",
        "DECIMAL",   "DEFAULT", "DELETE",     "DESC",       "DISTINCT",   "DROP",      "ELSE",
        "EXCLUSIVE", "EXISTS",  "FILE",       "FLOAT",      "FOR",        "FROM",      "GRANT",
        "GROUP",     "HAVING",  "IDENTIFIED", "IMMEDIATE",  "IN",         "INCREMENT", "INDEX",
        "INITIAL",   "INSERT",  "INTEGER",    "INTERSECT",  "INTO",       "IS",        "LEVEL",
        "LIKE",      "LOCK",    "LONG",       "MAXEXTENTS", "MINUS",      "MLSLABEL",  "MODE",
        "MODIFY",    "NOAUDIT", "NOCOMPRESS", "NOT",        "NOWAIT",     "NULL",      "NUMBER",
        "OF",        "OFFLINE", "ON",         "ONLINE",     "OPTION",     "OR",        "ORDER",
        "PCTFREE",   "PRIOR",   "PUBLIC",     "RAW",        "RENAME",     "RESOURCE",  "REVOKE",
        "ROW",       "ROWID",   "ROWNUM",     "ROWS",       "SELECT",     "SESSION",   "SET",
        "SHARE",     "SIZE",    "SMALLINT",   "START",      "SUCCESSFUL", "SYNONYM",   "SYSDATE",
        "TABLE",     "THEN",    "TO",         "TRIGGER",    "UID",        "UNION",     "UNIQUE",
        "UPDATE",    "USER",    "VALIDATE",   "VALUES",     "VARCHAR",    "VARCHAR2",  "VIEW",
        "WHENEVER",  "WHERE",   "WITH"};
    return words;
}

const std::set<std::string>& sqlServerReserved() {
    static const std::set<std::string> words{
        "ADD",       "ALL",        "ALTER",       "AND",         "ANY",          "AS",          "ASC",
        "BACKUP",    "BEGIN",      "BETWEEN",     "BREAK",       "BROWSE",       "BULK",        "BY",
        "CASCADE",   "CASE",       "CHECK",       "CHECKPOINT",  "CLOSE",        "CLUSTERED",   "COLLATE",
        "COLUMN",    "COMMIT",     "COMPUTE",     "CONSTRAINT",  "CONTAINS",     "CONTINUE",    "CONVERT",
        "CREATE",    "CROSS",      "CURRENT",     "CURSOR",      "DATABASE",     "DBCC",        "DEALLOCATE",
        "DECLARE",   "DEFAULT",    "DELETE",      "DENY",        "DESC",         "DISK",        "DISTINCT",
        "DOUBLE",    "DROP",       "DUMP",        "ELSE",        "END",          "ERRLVL",      "ESCAPE",
        "EXCEPT",    "EXEC",       "EXECUTE",     "EXISTS",      "EXIT",         "EXTERNAL",    "FETCH",
        "FILE",      "FILLFACTOR", "FOR",         "FOREIGN",     "FREETEXT",     "FROM",        "FULL",
        "FUNCTION",  "GOTO",       "GRANT",       "GROUP",       "HAVING",       "HOLDLOCK",    "IDENTITY",
        "IF",        "IN",         "INDEX",       "INNER",       "INSERT",       "INTERSECT",   "INTO",
        "IS",        "JOIN",       "KEY",         "KILL",        "LEFT",         "LIKE",        "LINENO",
        "LOAD",      "MERGE",      "NATIONAL",    "NOCHECK",     "NONCLUSTERED", "NOT",         "NULL",
        "NULLIF",    "OF",         "OFF",         "OFFSETS",     "ON",           "OPEN",        "OPTION",
        "OR",        "ORDER",      "OUTER",       "OVER",        "PERCENT",      "PIVOT",       "PLAN",
        "PRECISION", "PRIMARY",    "PRINT",       "PROC",        "PROCEDURE",    "PUBLIC",      "RAISERROR",
        "READ",      "READTEXT",   "RECONFIGURE", "REFERENCES",  "REPLICATION",  "RESTORE",     "RESTRICT",
        "RETURN",    "REVERT",     "REVOKE",      "RIGHT",       "ROLLBACK",     "ROWCOUNT",    "ROWGUIDCOL",
        "RULE",      "SAVE",       "SCHEMA",      "SELECT",      "SESSION_USER", "SET",         "SETUSER",
        "SHUTDOWN",  "SOME",       "STATISTICS",  "SYSTEM_USER", "TABLE",        "TABLESAMPLE", "TEXTSIZE",
        "THEN",      "TO",         "TOP",         "TRAN",        "TRANSACTION",  "TRIGGER",     "TRUNCATE",
        "UNION",     "UNIQUE",     "UNPIVOT",     "UPDATE",      "UPDATETEXT",   "USE",         "USER",
        "VALUES",    "VARYING",    "VIEW",        "WAITFOR",     "WHEN",         "WHERE",       "WHILE",
        "WITH",      "WRITETEXT"};
    return words;
}

// A reserved word written bare where a column name belongs: in an INSERT's column list, or
// before '=' (SET list, key comparisons). Returns the word, or empty.
std::string bareReservedColumn(const std::vector<Token>& t, const std::set<std::string>& reserved) {
    size_t listBegin = 0, listEnd = 0;
    // A column list is recognised only as INSERT INTO name ( or INSERT INTO schema.name (.
    // Otherwise listBegin and listEnd stay 0 and no token counts as in the list. Without a closing
    // ')', the list runs to the end.
    if (isWord(t, 0, "INSERT") && isWord(t, 1, "INTO") && t.size() > 3) {
        size_t open = 3;
        if (isPunct(t, 3, '.')) open = 5; // schema.table
        if (isPunct(t, open, '(')) {
            listBegin = open + 1;
            for (listEnd = listBegin; listEnd < t.size() && !isPunct(t, listEnd, ')'); ++listEnd) {
            }
        }
    }
    // Matching is case-insensitive and only for bare Word tokens, so a quoted "LEVEL" passes. The
    // first hit in token order wins. Example: UPDATE t SET level = 1 returns level under Oracle.
    for (size_t k = 0; k < t.size(); ++k) {
        if (t[k].kind != Token::Word || !reserved.count(upper(t[k].text))) continue;
        const bool inList = k >= listBegin && k < listEnd;
        if (inList || isPunct(t, k + 1, '=')) return t[k].text;
    }
    return {};
}

// The name is the token at position at, or the one after the dot when the token at at+1 is '.' and
// a third token exists. A quoted name yields its inner text.
std::string bareTableName(const std::vector<Token>& t, size_t at) {
    if (at >= t.size()) return {};
    size_t i = at;
    if (isPunct(t, at + 1, '.') && at + 2 < t.size()) i = at + 2; // schema.table
    return t[i].text;
}

DiagRecord serverError(Personality p, const std::string& state, SQLINTEGER native, const std::string& text) {
    return DiagRecord{state, native, serverPrefix(p) + text};
}

} // namespace

// Converts byte by byte with std::toupper, so bytes outside ASCII letters are left as they are in
// the default C locale.
std::string upper(std::string s) {
    for (char& c : s)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// Strings of different lengths are rejected before any copying.
bool iequals(const std::string& a, const std::string& b) {
    return a.size() == b.size() && upper(a) == upper(b);
}

// Each ';' token cuts the text at its offsets, so a ';' inside quotes or comments never splits. A
// piece with no tokens is dropped. Example: "SELECT 1; ;--x" gives just "SELECT 1", and surviving
// pieces keep their surrounding whitespace.
std::vector<std::string> splitBatch(const std::string& text) {
    std::vector<std::string> pieces;
    size_t start = 0;
    for (const Token& t : tokenize(text)) {
        if (t.kind == Token::Punct && t.text == ";") {
            pieces.push_back(text.substr(start, t.begin - start));
            start = t.end;
        }
    }
    pieces.push_back(text.substr(start));
    std::vector<std::string> out;
    for (std::string& p : pieces)
        if (!tokenize(p).empty()) out.push_back(std::move(p));
    return out;
}

// Only Marker tokens count, so '?' inside 'a?b' or a comment is not counted.
int countMarkers(const std::string& text) {
    int n = 0;
    for (const Token& t : tokenize(text))
        n += t.kind == Token::Marker;
    return n;
}

// The text must start with '{' and the word call in any case, end with '}', and hold at least four
// tokens, as in {call p}. Anything after the closing brace fails the check.
bool parseCall(const std::string& text, Call& call) {
    const std::vector<Token> t = tokenize(text);
    if (!isPunct(t, 0, '{') || !isWord(t, 1, "call") || t.size() < 4 || !isPunct(t, t.size() - 1, '}'))
        return false;
    size_t i = 2;
    call.name.clear();
    // The name is the run of Word and '.' tokens after call. Example: {call dbo.p(?,?)} gives name
    // dbo.p with 2 markers. A quoted name stops the run, and an empty name fails.
    while (i < t.size() && (t[i].kind == Token::Word || isPunct(t, i, '.'))) {
        call.name += t[i].kind == Token::Word ? t[i].text : ".";
        ++i;
    }
    if (call.name.empty()) return false;
    call.markers = 0;
    for (; i < t.size(); ++i)
        call.markers += t[i].kind == Token::Marker;
    return true;
}

// Exactly three tokens are required, so a trailing ';' makes this false. Any third token other
// than ON sets on to false.
bool isSetNocount(const std::string& text, bool& on) {
    const std::vector<Token> t = tokenize(text);
    if (t.size() != 3 || !isWord(t, 0, "SET") || !isWord(t, 1, "NOCOUNT")) return false;
    on = isWord(t, 2, "ON");
    return true;
}

// Only the first token decides, so a statement starting with WITH is never a data change.
bool isDataChange(const std::string& text) {
    const std::vector<Token> t = tokenize(text);
    return isWord(t, 0, "INSERT") || isWord(t, 0, "UPDATE") || isWord(t, 0, "DELETE") ||
           isWord(t, 0, "REPLACE");
}

// Generic passes everything unchanged. text is replaced only on the SQL Server success path and
// stays untouched whenever false is returned.
bool translate(Personality p, std::string& text, const std::function<bool(const std::string&)>& hasTrigger,
               DiagRecord& error) {
    if (p == Personality::Generic) return true;
    const std::vector<Token> t = tokenize(text);
    // The first offending token in order decides the error. An embedded or trailing ';' is refused
    // outright.
    if (p == Personality::Oracle) {
        for (const Token& k : t) {
            if (k.kind == Token::Punct && k.text == ";") {
                error = serverError(p, "HY000", 911, "ORA-00911: invalid character");
                return false;
            }
            if (k.kind == Token::Word && iequals(k.text, "RETURNING")) {
                error = serverError(p, "HY000", 933, "ORA-00933: SQL command not properly ended");
                return false;
            }
            // The dictionary holds names in upper case: a quoted name in any other case names
            // nothing.
            if (k.kind == Token::Quoted && k.text != upper(k.text)) {
                // Example: "Name" fails because its text differs from NAME.
                error = serverError(p, "42S22", 904, "ORA-00904: \"" + k.text + "\": invalid identifier");
                return false;
            }
        }
        // The reserved-word check runs only after every token passed the checks above.
        if (const std::string word = bareReservedColumn(t, oracleReserved()); !word.empty()) {
            error = serverError(p, "HY000", 1747,
                                "ORA-01747: invalid user.table.column, table.column, or column "
                                "specification (near " +
                                    word + ")");
            return false;
        }
        return true;
    }

    // SQL Server.
    for (const Token& k : t) {
        if (k.kind == Token::Word && iequals(k.text, "RETURNING")) {
            error = serverError(p, "42000", 102, "Incorrect syntax near 'RETURNING'.");
            return false;
        }
    }
    if (const std::string word = bareReservedColumn(t, sqlServerReserved()); !word.empty()) {
        error = serverError(p, "42000", 156, "Incorrect syntax near the keyword '" + upper(word) + "'.");
        return false;
    }
    // The rewrite works on a copy, so every offset in t still points into the unchanged text.
    std::string out = text;
    // INSERT ... OUTPUT INSERTED.x, ... VALUES/DEFAULT VALUES/SELECT: the rows it hands back are
    // what SQLite's RETURNING gives.
    if (isWord(t, 0, "INSERT")) {
        // Only the first OUTPUT is handled, because of the break.
        for (size_t i = 0; i < t.size(); ++i) {
            if (!isWord(t, i, "OUTPUT")) continue;
            // The OUTPUT list ends at the first VALUES, DEFAULT, SELECT or INTO after it.
            size_t j = i + 1;
            while (j < t.size() && !isWord(t, j, "VALUES") && !isWord(t, j, "DEFAULT") &&
                   !isWord(t, j, "SELECT") && !isWord(t, j, "INTO"))
                ++j;
            // A missing terminator or an empty list between OUTPUT and it is a syntax error.
            if (j >= t.size() || j == i + 1) {
                error = serverError(p, "42000", 102, "Incorrect syntax near 'OUTPUT'.");
                return false;
            }
            if (isWord(t, j, "INTO")) {
                error = DiagRecord{"HYC00", 0, "fake driver: OUTPUT ... INTO is not played back"};
                return false;
            }
            // The target is token 2, or the name after the dot when it is schema-qualified. The
            // name is checked against the connection's triggers.
            const std::string table = bareTableName(t, 2);
            if (hasTrigger(table)) {
                error = serverError(p, "42000", 334,
                                    "The target table '" + table +
                                        "' of the DML statement cannot have any enabled triggers if the "
                                        "statement contains an OUTPUT clause without INTO clause.");
                return false;
            }
            std::string list;
            // Each INSERTED prefix and its dot are dropped, and the other tokens are copied from
            // the original text with a space after each comma. Example: OUTPUT INSERTED.id,
            // INSERTED.a gives "id, a".
            for (size_t k = i + 1; k < j; ++k) {
                if (isWord(t, k, "INSERTED") && isPunct(t, k + 1, '.')) {
                    ++k;
                    continue;
                }
                list += text.substr(t[k].begin, t[k].end - t[k].begin);
                if (isPunct(t, k, ',')) list += ' ';
            }
            // The text before OUTPUT is joined to everything from the terminator on, then
            // RETURNING and the list are appended. Example: INSERT INTO t (a) OUTPUT INSERTED.id
            // VALUES (?) becomes INSERT INTO t (a) VALUES (?) RETURNING id.
            out = text.substr(0, t[i].begin) + text.substr(t[j].begin) + " RETURNING " + list;
            break;
        }
    }
    // SCOPE_IDENTITY(): the identity the batch's own INSERT assigned, not one a trigger did;
    // SQLite's last_insert_rowid() reverts after a trigger in the same way.
    const std::vector<Token> u = tokenize(out);
    // Walking backwards means each replacement only shifts text after tokens not yet visited. Only
    // SCOPE_IDENTITY followed directly by ( and ) is replaced.
    for (size_t i = u.size(); i-- > 0;) {
        if (isWord(u, i, "SCOPE_IDENTITY") && isPunct(u, i + 1, '(') && isPunct(u, i + 2, ')'))
            out.replace(u[i].begin, u[i + 2].end - u[i].begin, "last_insert_rowid()");
    }
    text = out;
    return true;
}

// Generic, or any value not listed, falls through to the generic prefix.
std::string driverPrefix(Personality p) {
    switch (p) {
    case Personality::SqlServer:
        return "[Microsoft][ODBC Driver 18 for SQL Server]";
    case Personality::Oracle:
        return "[Oracle][ODBC]";
    case Personality::Generic:
        break;
    }
    return "[K48213][Fake ODBC]";
}

// The server prefix is the driver prefix plus a server tag, and Generic gets the driver prefix
// alone.
std::string serverPrefix(Personality p) {
    switch (p) {
    case Personality::SqlServer:
        return driverPrefix(p) + "[SQL Server]";
    case Personality::Oracle:
        return driverPrefix(p) + "[Ora]";
    case Personality::Generic:
        break;
    }
    return driverPrefix(p);
}

// code is SQLite's extended result code, and its low byte is the primary code. Generic keeps the
// message, reports state HY000 and uses the extended code as the native error.
DiagRecord fromSqlite(Personality p, int code, const std::string& message) {
    const int primary = code & 0xff;
    const auto has = [&](const char* s) { return message.find(s) != std::string::npos; };
    const std::string detail = " (" + message + ")";
    if (p == Personality::Generic) return DiagRecord{"HY000", code, driverPrefix(p) + message};
    const bool ora = p == Personality::Oracle;
    // The extended code picks the error. PRIMARYKEY and UNIQUE give duplicate key, NOTNULL gives
    // cannot insert NULL, TRIGGER uses the message as raised, and any other constraint kind is
    // reported as a constraint conflict.
    if (primary == SQLITE_CONSTRAINT) {
        switch (code) {
        case SQLITE_CONSTRAINT_PRIMARYKEY:
        case SQLITE_CONSTRAINT_UNIQUE:
            return ora ? serverError(p, "23000", 1, "ORA-00001: unique constraint violated" + detail)
                       : serverError(p, "23000", 2627,
                                     "Violation of PRIMARY KEY constraint. Cannot insert duplicate key." +
                                         detail);
        case SQLITE_CONSTRAINT_NOTNULL:
            return ora ? serverError(p, "23000", 1400, "ORA-01400: cannot insert NULL" + detail)
                       : serverError(p, "23000", 515, "Cannot insert the value NULL into column." + detail);
        case SQLITE_CONSTRAINT_TRIGGER:
            // RAISE(ABORT, '...') in a trigger: what RAISERROR / RAISE_APPLICATION_ERROR report.
            return ora ? serverError(p, "HY000", 20000, "ORA-20000: " + message)
                       : serverError(p, "42000", 50000, message);
        default:
            return ora ? serverError(p, "23000", 2290, "ORA-02290: check constraint violated" + detail)
                       : serverError(p, "23000", 547, "The statement conflicted with a constraint." + detail);
        }
    }
    // Busy or locked maps to a lock timeout or a resource-busy error. Then the message text is
    // checked for a missing table or column, and anything else becomes a syntax error, with
    // SQLite's message in parentheses.
    if (primary == SQLITE_BUSY || primary == SQLITE_LOCKED)
        return ora ? serverError(p, "HY000", 54, "ORA-00054: resource busy" + detail)
                   : serverError(p, "HYT00", 1222, "Lock request time out period exceeded." + detail);
    if (has("no such table"))
        return ora ? serverError(p, "42S02", 942, "ORA-00942: table or view does not exist" + detail)
                   : serverError(p, "42S02", 208, "Invalid object name." + detail);
    if (has("no such column"))
        return ora ? serverError(p, "42S22", 904, "ORA-00904: invalid identifier" + detail)
                   : serverError(p, "42S22", 207, "Invalid column name." + detail);
    return ora ? serverError(p, "42000", 900, "ORA-00900: invalid SQL statement" + detail)
               : serverError(p, "42000", 102, "Incorrect syntax." + detail);
}

} // namespace fakeodbc::dialect
