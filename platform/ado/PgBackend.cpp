/*
 * Runs SQL and procedure calls against PostgreSQL through libpq and turns the text-format results
 * into ResultSets of Variants. Statements with parameters and procedure calls are prepared once
 * per connection under a cache key built from the SQL text or procedure name plus one letter per
 * parameter type, and later executions reuse the cached statement name. Bound gathers one
 * execution's values in a single arena, and finish sets its pointers just before libpq reads them.
 * checkCommand, failResult and failConnection turn libpq's messages and SQLSTATE into an AdoError,
 * and close the session when the server is lost. roundTrips_ goes up before each request sent to
 * the server; a pipelined batch counts once.
 */
#include "platform/ado/PgBackend.h"

#include "platform/ado/AdoTypes.h"
#include "platform/ado/SqlText.h"

#include <QTimeZone>

#include <libpq-fe.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <optional>

namespace ado {

namespace {

// Type oids of the built-in types the layer converts.
constexpr Oid kBool = 16, kBytea = 17, kInt8 = 20, kInt2 = 21, kInt4 = 23, kText = 25, kOid = 26,
              kFloat4 = 700, kFloat8 = 701, kVarchar = 1043, kDate = 1082, kTimestamp = 1114,
              kTimestampTz = 1184, kNumeric = 1700, kUnknown = 0;

// The SQLSTATE as one integer: its five characters read in base 36 (so "57014" and "42P01" both
// stay distinct, stable numbers). The description carries the SQLSTATE itself.
int sqlStateNumber(const char* state) {
    // A missing or empty SQLSTATE, such as for a result that carries no error fields, reports as a
    // connection failure.
    if (!state || !*state) return LayerError::ConnectionFailed;
    int n = 0;
    for (const char* p = state; *p; ++p) {
        const char c = *p;
        // Lower-case letters and any other character count as digit 0. Worked example: "42P01"
        // gives 4·36⁴ + 2·36³ + 25·36² + 0·36 + 1 = 6844177.
        const int digit = (c >= '0' && c <= '9') ? c - '0' : (c >= 'A' && c <= 'Z') ? c - 'A' + 10 : 0;
        n = n * 36 + digit;
    }
    return n;
}

QString cleanMessage(const char* msg) {
    // libpq messages end in a newline, which trimmed() removes.
    return QString::fromUtf8(msg).trimmed();
}

// A character that is not a hex digit reads as 0.
int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return 0;
}

// Only the date and time types and bytea get a kind of their own; every other oid, numbers
// included, is Other.
ColumnKind kindOf(Oid type) {
    switch (type) {
    case kDate:
    case kTimestamp:
    case kTimestampTz:
        return ColumnKind::Date;
    case kBytea:
        return ColumnKind::Blob;
    default:
        return ColumnKind::Other;
    }
}

// text is libpq's text-format value for the column, with its terminator; len is its byte length.
// Types not listed here come back as UTF-8 text.
Variant readValue(const char* text, int len, Oid type) {
    switch (type) {
    case kInt2:
    case kInt4:
    case kInt8:
    case kOid:
        // All integer widths and oid widen to 64 bits.
        return Variant(static_cast<std::int64_t>(std::strtoll(text, nullptr, 10)));
    case kFloat4:
    case kFloat8:
    case kNumeric: {
        // numeric goes through a double too, so digits beyond a double's precision are rounded.
        if (std::strcmp(text, "NaN") == 0) return Variant(std::nan(""));
        return Variant(std::strtod(text, nullptr));
    }
    case kBool:
        // The text format spells booleans as "t" or "f".
        return Variant(text[0] == 't');
    case kDate:
    case kTimestamp:
    case kTimestampTz: {
        double d = 0;
        if (TimestampText::parse(text, len, d)) return Variant::fromDate(d);
        return Variant(QString::fromUtf8(text, len)); // infinity and the like
    }
    case kBytea: {
        // Hex output format: "\x" and then two digits per byte. For example "\x4142" gives the
        // bytes 0x41 and 0x42, the text "AB". An odd trailing digit is dropped by the loop bound.
        if (len >= 2 && text[0] == '\\' && text[1] == 'x') {
            QByteArray bytes;
            bytes.reserve((len - 2) / 2);
            for (int i = 2; i + 1 < len; i += 2)
                bytes.append(char(hexValue(text[i]) * 16 + hexValue(text[i + 1])));
            // Each byte becomes one Latin-1 character, so the bytes survive inside a QString.
            return Variant(QString::fromLatin1(bytes));
        }
        // Without the "\x" prefix the escape-format text is returned as it stands.
        return Variant(QString::fromLatin1(text, len));
    }
    default:
        return Variant(QString::fromUtf8(text, len));
    }
}

// The shortest text that reads back as the same double.
QByteArray doubleText(double d) {
    // These are the spellings PostgreSQL accepts for float8's special values.
    if (std::isnan(d)) return "NaN";
    if (std::isinf(d)) return d > 0 ? "Infinity" : "-Infinity";
    char buf[32];
    // With no precision given, to_chars writes the shortest round-trip form; 32 bytes hold any
    // double written that way.
    const auto r = std::to_chars(buf, buf + sizeof(buf), d);
    return QByteArray(buf, int(r.ptr - buf));
}

int doubleChars(double d, char* buf, size_t size) {
    // Same spellings as doubleText, but written into the caller's stack buffer so a call does not
    // allocate.
    if (std::isnan(d)) return int(std::strlen(std::strcpy(buf, "NaN")));
    if (std::isinf(d)) return int(std::strlen(std::strcpy(buf, d > 0 ? "Infinity" : "-Infinity")));
    return int(std::to_chars(buf, buf + size, d).ptr - buf);
}

int integerChars(const Variant& v, char* buf, size_t size) {
    return int(std::to_chars(buf, buf + size, static_cast<long long>(v.toDouble())).ptr - buf);
}

// An output parameter's (lower-cased) name against a result column's name, without converting
// either: column names are ASCII in practice, anything else takes the slow path.
bool sameName(const QString& lower, const char* column) {
    // lower is expected to be lower-case already. ASCII capitals in the column name are folded by
    // adding 32, so "Total" matches "total". Any byte of 0x80 or above switches to a full Unicode
    // case-insensitive compare.
    qsizetype i = 0;
    for (; column[i]; ++i) {
        const unsigned char c = static_cast<unsigned char>(column[i]);
        if (c >= 0x80) return lower.compare(QString::fromUtf8(column), Qt::CaseInsensitive) == 0;
        if (i >= lower.size() || lower[i] != QChar(c >= 'A' && c <= 'Z' ? c + 32 : c)) return false;
    }
    // Both names must end together: "tot" does not match "total".
    return i == lower.size();
}

// A text parameter as libpq takes it. The server has no way to store a NUL character, and libpq
// would end the value at it without a word: a shorter text than the one given would be stored or
// compared. Refused instead, with the reason.
QByteArray textParameter(const QString& text) {
    if (text.contains(QChar(0)))
        throw AdoError(LayerError::InvalidArgument,
                       "PostgreSQL cannot store a text that holds a NUL character");
    return text.toUtf8();
}

QByteArray integerText(const Variant& v) {
    return QByteArray::number(static_cast<qlonglong>(v.toDouble()));
}

} // namespace

// The vectors keep their capacity, so a reused Bound, such as callBound_, does not reallocate from
// call to call.
void PgBackend::Bound::clear() {
    types.clear();
    arena.clear();
    offsets.clear();
    nulls.clear();
    pointers.clear();
    lengths.clear();
    formats.clear();
}

// The arena is not reserved here, since its size depends on the values.
void PgBackend::Bound::reserve(size_t n) {
    types.reserve(n);
    offsets.reserve(n);
    nulls.reserve(n);
    pointers.reserve(n);
    lengths.reserve(n);
    formats.reserve(n);
}

// A value's position is stored as an offset and not a pointer, because the arena may reallocate as
// later values are appended. finish turns offsets into pointers once every value is in. format 1
// marks a binary value; the default 0 is text.
void PgBackend::Bound::add(unsigned type, const char* data, size_t size, bool isNull, int format) {
    types.push_back(type);
    offsets.push_back(arena.size());
    // libpq reads text-format values up to their terminator, whatever the length says.
    if (!isNull) {
        arena.append(data, size);
        arena.push_back('\0');
    }
    nulls.push_back(isNull);
    // A NULL has length 0 and no bytes in the arena, but it still gets an offset so the indexes
    // stay aligned.
    lengths.push_back(isNull ? 0 : int(size));
    formats.push_back(format);
    pointers.push_back(nullptr);
}

// Must run after the last add and before libpq is handed the pointers; any later add can
// invalidate them.
void PgBackend::Bound::finish() {
    // An empty text is "" and not NULL: a pointer into the buffer, never nullptr.
    for (size_t i = 0; i < types.size(); ++i)
        pointers[i] = nulls[i] ? nullptr : arena.data() + offsets[i];
}

PgBackend::~PgBackend() {
    close();
}

// Reads the connection string's parts, refuses a missing host or a missing database-and-user pair,
// then connects with keyword/value arrays. The command timeout becomes the session's
// statement_timeout, in milliseconds.
void PgBackend::open(const ConnectionString& cs, int connectionTimeout, int commandTimeout) {
    const QString user = cs.pgUser();
    const QString db = cs.pgDatabase();
    QString tz = QString::fromUtf8(QTimeZone::systemTimeZoneId());
    // A zone id with a space would split the options string, which libpq separates at spaces, so
    // such a zone is left to the server's default.
    if (tz.isEmpty() || tz.contains(' ')) tz.clear();
    const QByteArray host = cs.pgHost().toUtf8();
    const QByteArray port = QByteArray::number(cs.pgPort());
    const QByteArray dbname = db.toUtf8();
    const QByteArray username = user.toUtf8();
    const QByteArray password = cs.password().toUtf8();
    // A positive timeout is raised to at least 2 seconds: 1 becomes 2 and 10 stays 10. Zero or a
    // negative value sends 0, which libpq takes as waiting without limit.
    const QByteArray timeout = QByteArray::number(connectionTimeout > 0 ? std::max(connectionTimeout, 2) : 0);
    // Dates cross as local wall-clock readings: the session's zone is the host's, so a
    // timestamptz column reads as the local time too.
    QByteArray options =
        "-c statement_timeout=" + QByteArray::number(qint64(commandTimeout) * 1000) + " -c DateStyle=ISO";
    // Worked example: a commandTimeout of 30 and a zone of Europe/Paris give "-c
    // statement_timeout=30000 -c DateStyle=ISO -c TimeZone=Europe/Paris".
    if (!tz.isEmpty()) options += " -c TimeZone=" + tz.toUtf8();
    QByteArray app = cs.value("Application Name").toUtf8();
    if (app.isEmpty()) app = "k48213";
    // The keys and values must stay in the same order and end with the same nullptr. The
    // QByteArrays above keep the value pointers alive through PQconnectdbParams.
    const char* keys[] = {"host",
                          "port",
                          "dbname",
                          "user",
                          "password",
                          "connect_timeout",
                          "options",
                          "application_name",
                          "client_encoding",
                          nullptr};
    const char* values[] = {host.constData(),
                            port.constData(),
                            dbname.constData(),
                            username.constData(),
                            password.constData(),
                            timeout.constData(),
                            options.constData(),
                            app.constData(),
                            "UTF8",
                            nullptr};
    if (host.isEmpty())
        throw AdoError(LayerError::BadConnectionString, "PostgreSQL: the Data Source names no server");
    if (user.isEmpty() && db.isEmpty())
        throw AdoError(LayerError::BadConnectionString,
                       "PostgreSQL: the connection string names no database and no user");
    // expand_dbname is 0, so dbname is taken literally and not parsed as a connection string.
    PGconn* conn = PQconnectdbParams(keys, values, 0);
    ++roundTrips_;
    if (!conn) throw AdoError(LayerError::ConnectionFailed, "PostgreSQL: out of memory");
    if (PQstatus(conn) != CONNECTION_OK) {
        // The message is read before PQfinish, which frees the connection it belongs to.
        const QString msg = cleanMessage(PQerrorMessage(conn));
        PQfinish(conn);
        throw AdoError(LayerError::ConnectionFailed,
                       "PostgreSQL: cannot connect to " + cs.dataSource() + ": " + msg);
    }
    // A no-op processor keeps server NOTICE messages off libpq's default output to stderr.
    PQsetNoticeProcessor(
        conn, [](void*, const char*) {}, nullptr);
    conn_ = conn;
}

void PgBackend::close() noexcept {
    if (conn_) PQfinish(conn_);
    conn_ = nullptr;
    // Prepared statements belong to the server session, so their names are forgotten with it;
    // nextStatement_ keeps counting.
    prepared_.clear();
}

void PgBackend::setCommandTimeout(int seconds) {
    if (!conn_) return;
    const QByteArray sql = "SET statement_timeout = " + QByteArray::number(qint64(seconds) * 1000);
    // 0 disables the server's statement timeout; the value lasts for the rest of the session.
    runSimple(sql.constData());
}

void PgBackend::failConnection(const QString& context) {
    // The message is taken before close() frees conn_. The session is closed only when libpq
    // reports it as bad.
    const QString msg = cleanMessage(PQerrorMessage(conn_));
    if (PQstatus(conn_) == CONNECTION_BAD) close();
    throw AdoError(LayerError::ConnectionFailed,
                   "PostgreSQL: " + (context.isEmpty() ? QString() : context + ": ") + msg);
}

AdoError PgBackend::resultError(const PGresult* res) const {
    const char* state = PQresultErrorField(res, PG_DIAG_SQLSTATE);
    QString msg = cleanMessage(PQresultErrorField(res, PG_DIAG_MESSAGE_PRIMARY));
    // The message falls back from the primary field to the result's full message, then to the
    // connection's.
    if (msg.isEmpty()) msg = cleanMessage(PQresultErrorMessage(res));
    if (msg.isEmpty() && conn_) msg = cleanMessage(PQerrorMessage(conn_));
    const QString stateText = state ? QString::fromLatin1(state) : QString();
    return AdoError(sqlStateNumber(state),
                    "PostgreSQL: " + (stateText.isEmpty() ? QString() : "[" + stateText + "] ") + msg);
}

void PgBackend::failResult(PGresult* res) {
    // The error is built before PQclear, since its fields point into the result.
    AdoError error = resultError(res);
    PQclear(res);
    if (conn_ && PQstatus(conn_) == CONNECTION_BAD) close();
    throw error;
}

void PgBackend::checkCommand(PGresult* res) {
    // A null result means libpq could not produce one; the reason is on the connection.
    if (!res) failConnection({});
    // Only a finished command or a row set passes; every other status fails the call with the
    // result's error.
    const ExecStatusType st = PQresultStatus(res);
    if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK) failResult(res);
}

void PgBackend::runSimple(const char* sql) {
    if (!conn_) throw AdoError(LayerError::ConnectionFailed, "The connection is closed");
    ++roundTrips_;
    PGresult* res = PQexec(conn_, sql);
    checkCommand(res);
    PQclear(res);
}

PGresult* PgBackend::run(const QString& key, const QByteArray& sql, Bound& bound) {
    if (!conn_) throw AdoError(LayerError::ConnectionFailed, "The connection is closed");
    // Pointers are fixed here, after the caller's last add. preparedName uses only the types.
    bound.finish();
    const QByteArray name = preparedName(key, sql, bound);
    ++roundTrips_;
    // The last argument, 0, asks for text-format results, the form readResult and readValue parse.
    PGresult* res = PQexecPrepared(conn_, name.constData(), int(bound.size()), bound.pointers.data(),
                                   bound.lengths.data(), bound.formats.data(), 0);
    checkCommand(res);
    return res;
}

// hasRows is set only for a row-returning status. affected is -1 when the command reports no
// count, as with CREATE or SET.
ResultSet PgBackend::readResult(PGresult* res) const {
    ResultSet rs;
    rs.hasRows = PQresultStatus(res) == PGRES_TUPLES_OK;
    const char* affected = PQcmdTuples(res);
    rs.affected = affected && *affected ? std::strtoll(affected, nullptr, 10) : -1;
    if (!rs.hasRows) return rs;
    const int nf = PQnfields(res);
    std::vector<Oid> types(static_cast<size_t>(nf));
    for (int i = 0; i < nf; ++i) {
        types[size_t(i)] = PQftype(res, i);
        rs.columns.append({QString::fromUtf8(PQfname(res, i)), kindOf(types[size_t(i)])});
    }
    const int nt = PQntuples(res);
    rs.rows.setColumnCount(nf);
    rs.rows.reserve(size_t(nt));
    for (int r = 0; r < nt; ++r) {
        QList<Variant> row;
        row.reserve(nf);
        for (int i = 0; i < nf; ++i) {
            if (PQgetisnull(res, r, i))
                row.append(Variant::null());
            else
                row.append(readValue(PQgetvalue(res, r, i), PQgetlength(res, r, i), types[size_t(i)]));
        }
        rs.rows.append(row);
    }
    return rs;
}

ResultSet PgBackend::execute(const QString& sql, const std::vector<BindValue>& params) {
    if (!conn_) throw AdoError(LayerError::ConnectionFailed, "The connection is closed");
    int count = 0;
    const QString numbered = SqlText::numberPlaceholders(sql, count);
    // The check runs before anything is sent, so a count mismatch never reaches the server.
    if (count != int(params.size()))
        throw AdoError(LayerError::InvalidArgument,
                       QStringLiteral("The statement has %1 placeholders but %2 values were given")
                           .arg(count)
                           .arg(params.size()));
    // A script still gets its placeholders renumbered, but it runs with no parameters at all.
    if (params.empty() && SqlText::isScript(sql)) {
        // A script of several statements cannot be prepared; it runs as one simple query.
        ++roundTrips_;
        PGresult* res = PQexec(conn_, numbered.toUtf8().constData());
        checkCommand(res);
        ResultSet rs = readResult(res);
        PQclear(res);
        return rs;
    }
    Bound bound;
    // Parameter types are fixed when a statement is prepared, so the key is the SQL, a 0x1f
    // separator, and one letter per parameter type. The same text bound first with a double and
    // then with an integer gets two prepared statements.
    QString key = sql;
    key.reserve(sql.size() + 1 + int(params.size()));
    key += QChar(0x1f);
    for (const BindValue& bv : params) {
        const Variant& v = bv.value;
        switch (v.type()) {
        case Variant::Type::Empty:
        case Variant::Type::Null:
            bound.add(kUnknown, {}, true);
            key += 'n';
            break;
        case Variant::Type::Boolean:
            // A boolean is sent as integer text and typed by the server; it shares the letter 'u'
            // with integers and texts, which are all sent untyped.
            bound.add(kUnknown, QByteArray::number(qlonglong(booleanAsInteger(v))), false);
            key += 'u';
            break;
        case Variant::Type::Integer:
            // Left to the server to type from the context, so an integer compares with a text
            // column as readily as with a number column.
            bound.add(kUnknown, integerText(v), false);
            key += 'u';
            break;
        case Variant::Type::Double:
            // A double is typed as float8, so the server does not have to guess from text such as
            // "1e+300".
            bound.add(kFloat8, doubleText(v.toDouble()), false);
            key += 'd';
            break;
        case Variant::Type::Date:
            // A date is sent as timestamp text, without a zone, matching the session's local
            // wall-clock reading.
            bound.add(kTimestamp, TimestampText::formatLatin1(v.toDate()), false);
            key += 't';
            break;
        case Variant::Type::Text:
            if (bv.blob) {
                // Binary format: each Latin-1 character becomes one byte, the reverse of
                // readValue's bytea decoding.
                bound.add(kBytea, v.toText().toLatin1(), false, 1);
                key += 'b';
            } else {
                bound.add(kUnknown, textParameter(v.toText()), false);
                key += 'u';
            }
            break;
        }
    }
    PGresult* res = run(key, numbered.toUtf8(), bound);
    ResultSet rs = readResult(res);
    PQclear(res);
    return rs;
}

QByteArray PgBackend::bindCall(const QString& name, const QList<Parameter>& params,
                               const std::vector<Variant>* values, Bound& bound, QString& key) {
    // Binds one call's input parameters into bound and its cache key into key, both reused by the
    // caller. It returns the SELECT text only when the key is not yet prepared, otherwise an empty
    // array, which preparedName never reads in that case.
    bound.clear();
    bound.reserve(size_t(params.size()));
    // The cache key is the name and one letter per input type; the SQL text is only built when
    // the key is new.
    key.resize(0);
    key += name;
    key += QChar(0x1f);
    int n = 0;
    for (qsizetype i = 0; i < params.size(); ++i) {
        const Parameter& p = params[i];
        if (!p.isInput()) continue;
        // values, when given, is indexed like params and must hold params.size() entries; each
        // value is first converted to the parameter's declared type.
        const Variant v = toParameterType(values ? (*values)[size_t(i)] : p.valueRef(), p.Type());
        const bool null = v.isNull();
        char buf[40];
        int len = 0;
        switch (p.Type()) {
        case adInteger:
            // The key letter follows the declared type and not the value, so a NULL and a number
            // in the same parameter share one prepared statement.
            key += 'i';
            if (!null) len = integerChars(v, buf, sizeof(buf));
            bound.add(kInt4, buf, size_t(len), null);
            break;
        case adDouble:
            key += 'd';
            if (!null) len = doubleChars(v.toDouble(), buf, sizeof(buf));
            bound.add(kFloat8, buf, size_t(len), null);
            break;
        case adDate:
            key += 't';
            if (!null) len = TimestampText::formatTo(v.toDate(), buf);
            bound.add(kTimestamp, buf, size_t(len), null);
            break;
        case adVarChar:
        case adVarWChar:
            key += 'v';
            bound.add(kVarchar, null ? QByteArray() : textParameter(v.toText()), null);
            break;
        default:
            key += 'x';
            bound.add(kText, null ? QByteArray() : textParameter(v.toText()), null);
            break;
        }
        // n counts only input parameters, so the placeholders are numbered $1..$n in the order the
        // inputs are declared.
        ++n;
    }
    QByteArray sql;
    if (prepared_.find(key) == prepared_.end()) {
        // The name goes into the statement text: only a plain (optionally schema-qualified) name.
        if (!SqlText::isSafeIdentifier(name) || name.startsWith('"'))
            throw AdoError(LayerError::InvalidArgument, "'" + name + "' is not a procedure name");
        sql = "SELECT * FROM " + name.toUtf8() + "(";
        for (int i = 0; i < n; ++i)
            sql += (i ? ",$" : "$") + QByteArray::number(i + 1);
        sql += ")";
    }
    return sql;
}

namespace {

// An output parameter's value from the row a procedure call returned: Null without a row or a
// column of its name.
Variant outputValue(const PGresult* res, const Parameter& p) {
    // Only the first row is read; a call that returns no row leaves every output Null.
    if (PQntuples(res) < 1) return Variant::null();
    const int nf = PQnfields(res);
    const QString& wanted = p.lowerName();
    for (int i = 0; i < nf; ++i) {
        // The first column whose name matches wins; a parameter with no matching column gets Null.
        if (!sameName(wanted, PQfname(res, i))) continue;
        if (PQgetisnull(res, 0, i)) return Variant::null();
        return toParameterType(readValue(PQgetvalue(res, 0, i), PQgetlength(res, 0, i), PQftype(res, i)),
                               p.Type());
    }
    return Variant::null();
}

} // namespace

void PgBackend::callProcedure(const QString& name, QList<Parameter>& params) {
    if (!conn_) throw AdoError(LayerError::ConnectionFailed, "The connection is closed");
    const QByteArray sql = bindCall(name, params, nullptr, callBound_, callKey_);
    // callBound_ and callKey_ are members, so repeated calls reuse their buffers.
    PGresult* res = run(callKey_, sql, callBound_);
    for (Parameter& p : params)
        if (p.isOutput()) p.setValue(outputValue(res, p));
    PQclear(res);
}

QByteArray PgBackend::preparedName(const QString& key, const QByteArray& sql, const Bound& bound) {
    auto it = prepared_.find(key);
    if (it != prepared_.end()) return it->second;
    // Past 500 cached statements, every one is dropped on the server and in the map, and the new
    // statement is prepared from scratch.
    if (prepared_.size() >= 500) {
        runSimple("DEALLOCATE ALL");
        prepared_.clear();
    }
    // The counter is never reset, so a new name cannot clash with one still prepared on the
    // server.
    QByteArray name = "ado_" + QByteArray::number(++nextStatement_);
    ++roundTrips_;
    // The Oid array is read straight from types; a type of 0 lets the server infer that parameter.
    PGresult* res = PQprepare(conn_, name.constData(), sql.constData(), int(bound.types.size()),
                              reinterpret_cast<const Oid*>(bound.types.data()));
    checkCommand(res);
    PQclear(res);
    prepared_.insert_or_assign(key, name);
    return name;
}

void PgBackend::callProcedureBatch(const QString& name, QList<Parameter>& params,
                                   std::vector<std::vector<Variant>>& calls) {
    if (!conn_) throw AdoError(LayerError::ConnectionFailed, "The connection is closed");
    // An empty batch sends nothing and leaves no round trip.
    if (calls.empty()) return;
    // Every call binds before anything is sent: a value the server cannot take stops the batch
    // before its first call, not in the middle of it.
    std::vector<Bound> bounds(calls.size());
    QString key;
    QByteArray sql;
    // The key depends only on the name and declared types, so every call yields the same key. sql
    // stays empty unless that key is not yet prepared.
    for (size_t i = 0; i < calls.size(); ++i) {
        sql = bindCall(name, params, &calls[i], bounds[i], key);
        bounds[i].finish();
    }
    // Prepared outside the pipeline, once per connection like every other statement.
    const QByteArray statement = preparedName(key, sql, bounds[0]);

    // The calls go out together and their results come back together: one round trip for the
    // whole batch. A failing call aborts the ones after it (the server skips them up to the
    // sync point); the first failure is the one reported.
    if (PQenterPipelineMode(conn_) != 1) failConnection(QStringLiteral("cannot send a batch of calls"));
    ++roundTrips_;
    // Each call is queued with the same prepared name; nothing is read until the sync below.
    for (const Bound& b : bounds)
        if (PQsendQueryPrepared(conn_, statement.constData(), int(b.size()), b.pointers.data(),
                                b.lengths.data(), b.formats.data(), 0) != 1)
            failConnection(QStringLiteral("sending a batch of calls"));
    if (PQpipelineSync(conn_) != 1) failConnection(QStringLiteral("sending a batch of calls"));

    std::optional<AdoError> first;
    size_t next = 0;
    for (;;) {
        PGresult* res = PQgetResult(conn_);
        // In pipeline mode a null result separates one call's results from the next; it is not the
        // end of the batch.
        if (!res) {
            // The end of one call's results; a lost server ends them all.
            if (PQstatus(conn_) == CONNECTION_BAD)
                failConnection(QStringLiteral("reading a batch of results"));
            continue;
        }
        const ExecStatusType st = PQresultStatus(res);
        // The sync result follows the last call's results and ends the reading.
        if (st == PGRES_PIPELINE_SYNC) {
            PQclear(res);
            break;
        }
        if (st == PGRES_TUPLES_OK || st == PGRES_COMMAND_OK) {
            // Outputs are copied into the call's own value row. Rows past the number of calls are
            // ignored.
            if (next < calls.size())
                for (qsizetype i = 0; i < params.size(); ++i)
                    if (params[i].isOutput()) calls[next][size_t(i)] = outputValue(res, params[i]);
        } else if (st != PGRES_PIPELINE_ABORTED && !first) {
            first = resultError(res);
        }
        PQclear(res);
        // next advances for every non-null result, aborted ones included, so it stays aligned with
        // the call index when each call returns one result.
        ++next;
        if (PQstatus(conn_) == CONNECTION_BAD) failConnection(QStringLiteral("reading a batch of results"));
    }
    // Pipeline mode is left before the stored error is thrown, so the connection returns to
    // ordinary mode for the next statement.
    if (PQexitPipelineMode(conn_) != 1) failConnection(QStringLiteral("ending a batch of calls"));
    if (first) throw *first;
}

void PgBackend::begin() {
    // Runs as simple queries; an error in them fails through checkCommand like any other
    // statement.
    runSimple("BEGIN");
}
void PgBackend::commit() {
    runSimple("COMMIT");
}
void PgBackend::rollback() {
    runSimple("ROLLBACK");
}

QStringList PgBackend::primaryKey(const QString& table) {
    // to_regclass returns NULL for an unknown table, so the query yields no rows and an empty list
    // instead of an error. array_position keeps the columns in the key's own order.
    ResultSet rs = execute(
        QStringLiteral("SELECT a.attname FROM pg_index i JOIN pg_attribute a ON a.attrelid = i.indrelid "
                       "AND a.attnum = ANY(i.indkey) WHERE i.indrelid = to_regclass(?) AND i.indisprimary "
                       "ORDER BY array_position(i.indkey, a.attnum)"),
        {BindValue{Variant(table), false}});
    QStringList out;
    for (size_t r = 0; r < rs.rows.size(); ++r)
        out << rs.rows.value(r, 0).toText();
    return out;
}

} // namespace ado
