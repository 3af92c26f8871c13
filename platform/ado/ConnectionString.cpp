#include "platform/ado/ConnectionString.h"

#include "platform/ado/AdoTypes.h"

#include <odbcinst.h>

namespace ado {

namespace {

// Keys ADO knows under several spellings.
QString canonicalKey(const QString& key) {
    QString k = key.simplified().toLower();
    if (k == "server" || k == "address" || k == "addr" || k == "network address") return "data source";
    if (k == "database") return "initial catalog";
    if (k == "uid" || k == "user" || k == "user name") return "user id";
    if (k == "pwd") return "password";
    return k;
}

// Keys whose values never appear in a log line, a message or on screen.
bool isSecretKey(const QString& key) {
    const QString k = canonicalKey(key);
    return k == "password" || k.contains("password") || k.contains("secret") || k == "accesstoken";
}

// FreeTDS reads its connection strings differently from Microsoft's drivers (a port of its own,
// "}}" inside braces kept as it is), so the SQL Server string is written for the driver actually
// configured: known by its name, or by the library odbcinst.ini registers under that name.
bool isFreeTdsDriver(const QString& driver) {
    if (driver.contains("freetds", Qt::CaseInsensitive)) return true;
    char library[1024] = {};
    SQLGetPrivateProfileString(driver.toUtf8().constData(), "Driver", "", library, int(sizeof library),
                               "odbcinst.ini");
    return QString::fromLocal8Bit(library).contains("tdsodbc", Qt::CaseInsensitive);
}

} // namespace

ConnectionString ConnectionString::parse(const QString& text) {
    ConnectionString cs = parsePairs(text);
    cs.chooseEngine();
    return cs;
}

ConnectionString ConnectionString::parsePairs(const QString& text) {
    ConnectionString cs;
    const int n = int(text.size());
    int i = 0;
    QString lastKey;
    while (i < n) {
        // key up to '='
        int eq = int(text.indexOf('=', i));
        int semi = int(text.indexOf(';', i));
        if (eq < 0 || (semi >= 0 && semi < eq)) {
            // A segment without '=' is allowed only when blank (";;" or a trailing blank).
            const int end = semi < 0 ? n : semi;
            if (!text.mid(i, end - i).trimmed().isEmpty()) {
                // After a secret the segment is most likely the rest of an unquoted password.
                if (isSecretKey(lastKey))
                    throw AdoError(LayerError::BadConnectionString,
                                   "Connection string: the text after the value of '" + lastKey +
                                       "' has no '=' (a value holding ';' must be quoted)");
                throw AdoError(LayerError::BadConnectionString,
                               "Connection string: '" + text.mid(i, end - i).trimmed() + "' has no '='");
            }
            i = end + 1;
            continue;
        }
        const QString key = text.mid(i, eq - i).trimmed();
        if (key.isEmpty())
            throw AdoError(LayerError::BadConnectionString, "Connection string: a value has no key");
        int j = eq + 1;
        while (j < n && text[j].isSpace())
            ++j;
        QString value;
        if (j < n && (text[j] == '"' || text[j] == '\'')) {
            // A quote of the enclosing kind inside the value is written twice ("a""b" is a"b), as
            // OLE DB does; that is how a value holding ';' and both kinds of quote is written.
            const QChar q = text[j];
            int close = j + 1;
            for (;; close += 2) {
                close = int(text.indexOf(q, close));
                if (close < 0)
                    throw AdoError(LayerError::BadConnectionString,
                                   "Connection string: unterminated quote in the value of '" + key + "'");
                if (close + 1 >= n || text[close + 1] != q) break;
            }
            value = text.mid(j + 1, close - j - 1).replace(QString(2, q), QString(q));
            int k = close + 1;
            while (k < n && text[k].isSpace())
                ++k;
            if (k < n && text[k] != ';')
                throw AdoError(LayerError::BadConnectionString,
                               "Connection string: text after the quoted value of '" + key + "'");
            i = k + 1;
        } else if (j < n && text[j] == '{') {
            // ODBC style braces, e.g. Driver={PostgreSQL Unicode}
            int close = int(text.indexOf('}', j + 1));
            if (close < 0)
                throw AdoError(LayerError::BadConnectionString,
                               "Connection string: unterminated '{' in the value of '" + key + "'");
            value = text.mid(j, close - j + 1);
            int k = close + 1;
            while (k < n && text[k] != ';')
                ++k;
            i = k + 1;
        } else {
            const int end = semi < 0 ? n : semi;
            value = text.mid(j, end - j).trimmed();
            i = end + 1;
        }
        cs.set(key, value);
        lastKey = key;
    }
    return cs;
}

QString ConnectionString::value(const QString& key) const {
    const QString k = canonicalKey(key);
    for (const auto& p : pairs_)
        if (canonicalKey(p.first) == k) return p.second;
    return {};
}

bool ConnectionString::has(const QString& key) const {
    const QString k = canonicalKey(key);
    for (const auto& p : pairs_)
        if (canonicalKey(p.first) == k) return true;
    return false;
}

void ConnectionString::set(const QString& key, const QString& value) {
    const QString k = canonicalKey(key);
    for (auto& p : pairs_) {
        if (canonicalKey(p.first) == k) {
            p.second = value; // a repeated key: the last one wins, as in ADO
            return;
        }
    }
    pairs_.append({key, value});
}

void ConnectionString::chooseEngine() {
    const QString ds = dataSource();
    if (ds.startsWith("sqlite:", Qt::CaseInsensitive)) {
        engine_ = Engine::Sqlite;
        return;
    }
    const QString p = provider().trimmed().toUpper();
    const bool odbcProvider = p == "ODBC" || p == "MSDASQL" || p == "MSDASQL.1";
    if (ds.startsWith("postgresql://", Qt::CaseInsensitive) ||
        ds.startsWith("postgres://", Qt::CaseInsensitive)) {
        // The ODBC provider names the way to the server: its ODBC driver rather than libpq.
        engine_ = odbcProvider ? Engine::Odbc : Engine::Postgres;
        if (odbcProvider) odbcKind_ = OdbcKind::Postgres;
        return;
    }
    if (p == "SQLITE") {
        engine_ = Engine::Sqlite;
    } else if (p == "POSTGRESQL") {
        engine_ = Engine::Postgres;
    } else if (p.startsWith("SQLNCLI") || p == "SQLOLEDB" || p == "SQLOLEDB.1" ||
               p.startsWith("MSOLEDBSQL")) {
        engine_ = Engine::Odbc;
        odbcKind_ = OdbcKind::SqlServer;
    } else if (p == "ORAOLEDB.ORACLE" || p == "ORAOLEDB.ORACLE.1") {
        engine_ = Engine::Odbc;
        odbcKind_ = OdbcKind::Oracle;
    } else if (odbcProvider || (p.isEmpty() && (has("Driver") || has("DSN")))) {
        engine_ = Engine::Odbc;
        odbcKind_ = OdbcKind::Passthrough;
    } else if (p.isEmpty()) {
        throw AdoError(LayerError::UnknownProvider, "Connection string names no Provider");
    } else {
        throw AdoError(LayerError::UnknownProvider,
                       "Provider cannot be found: '" + provider().trimmed() + "'");
    }
}

QString ConnectionString::sqliteFolder() const {
    QString ds = dataSource();
    if (ds.startsWith("sqlite:", Qt::CaseInsensitive)) ds = ds.mid(7);
    return ds;
}

QString ConnectionString::pgHost() const {
    QString ds = dataSource();
    const int scheme = int(ds.indexOf("://"));
    if (scheme >= 0) ds = ds.mid(scheme + 3);
    while (ds.endsWith('/'))
        ds.chop(1);
    if (ds.startsWith('[')) { // [ipv6]:port
        const int close = int(ds.indexOf(']'));
        return close > 0 ? ds.mid(1, close - 1) : ds;
    }
    const int colon = int(ds.lastIndexOf(':'));
    return colon >= 0 ? ds.left(colon) : ds;
}

int ConnectionString::pgPort() const {
    QString ds = dataSource();
    const int scheme = int(ds.indexOf("://"));
    if (scheme >= 0) ds = ds.mid(scheme + 3);
    while (ds.endsWith('/'))
        ds.chop(1);
    const int close = int(ds.lastIndexOf(']'));
    const int colon = int(ds.lastIndexOf(':'));
    if (colon < 0 || colon < close) return 5432;
    bool ok = false;
    const int port = ds.mid(colon + 1).toInt(&ok);
    if (!ok || port <= 0 || port > 65535)
        throw AdoError(LayerError::BadConnectionString,
                       "Connection string: bad port in Data Source '" + dataSource() + "'");
    return port;
}

QString ConnectionString::pgFold(const QString& name) {
    return name.toLower();
}

QString ConnectionString::pgUser() const {
    return pgFold(userId());
}

QString ConnectionString::pgDatabase() const {
    return catalog().isEmpty() ? pgUser() : pgFold(catalog());
}

QString ConnectionString::sqliteFileName(const QString& name) {
    QString file;
    file.reserve(name.size() + 7);
    for (const QChar c : name) {
        if (c == QLatin1Char('%'))
            file += QLatin1String("%25");
        else if (c == QLatin1Char('/'))
            file += QLatin1String("%2F");
        else
            file += c;
    }
    return file + QLatin1String(".sqlite");
}

QString ConnectionString::quoteValue(const QString& value) {
    int first = 0;
    while (first < value.size() && value[first].isSpace())
        ++first;
    const bool special =
        value.contains(QLatin1Char(';')) ||
        (!value.isEmpty() && (value.front().isSpace() || value.back().isSpace())) ||
        (first < value.size() && (value[first] == QLatin1Char('"') || value[first] == QLatin1Char('\'') ||
                                  value[first] == QLatin1Char('{')));
    if (!special) return value;
    if (!value.contains(QLatin1Char('"'))) return QLatin1Char('"') + value + QLatin1Char('"');
    if (!value.contains(QLatin1Char('\''))) return QLatin1Char('\'') + value + QLatin1Char('\'');
    return QLatin1Char('"') + QString(value).replace(QLatin1Char('"'), QStringLiteral("\"\"")) +
           QLatin1Char('"');
}

QString ConnectionString::withKeywords(const QString& text, const QString& keywords) {
    const QString extra = keywords.trimmed();
    if (extra.isEmpty()) return text;
    return text + (text.isEmpty() || text.endsWith(';') ? QString() : QStringLiteral(";")) + extra;
}

QString ConnectionString::masked(const QString& text) {
    try {
        const ConnectionString cs = parsePairs(text);
        QStringList parts;
        for (const auto& p : cs.pairs_)
            parts << p.first + "=" +
                         (isSecretKey(p.first) ? QStringLiteral("###")
                          // A braced ODBC value is kept with its braces, as written.
                          : p.second.startsWith('{') ? p.second
                                                     : quoteValue(p.second));
        return parts.join(';') + (text.trimmed().endsWith(';') ? ";" : "");
    } catch (const AdoError&) {
        return QStringLiteral("###");
    }
}

QString ConnectionString::quoteOdbc(const QString& key, const QString& value, bool freeTds) {
    const bool untrimmed = value != value.trimmed();
    if (!(value.contains(';') || value.contains('{') || value.contains('}') || value.contains('=') ||
          untrimmed))
        return value;
    if (freeTds && value.contains('}')) {
        // FreeTDS ends a braced value at its first single '}' and keeps a doubled one doubled, so
        // a value holding '}' only travels bare, which it may when nothing else needs braces.
        if (value.contains(';') || value.startsWith('{') || untrimmed)
            throw AdoError(LayerError::BadConnectionString,
                           "Connection string: FreeTDS cannot take a " + key +
                               " that holds '}' together with ';', a leading '{' or blanks at either end");
        return value;
    }
    QString v = value;
    v.replace("}", "}}");
    return "{" + v + "}";
}

QString ConnectionString::odbcString() const {
    QStringList parts;
    switch (odbcKind_) {
    case OdbcKind::Passthrough:
        for (const auto& p : pairs_) {
            const QString k = p.first.trimmed().toLower();
            if (k == "provider") continue;
            parts << p.first.trimmed() + "=" + p.second;
        }
        break;
    case OdbcKind::SqlServer: {
        const QString driver =
            qEnvironmentVariable("K48213_ODBC_DRIVER_SQLSERVER", "ODBC Driver 18 for SQL Server");
        const bool freeTds = isFreeTdsDriver(driver);
        QString server = dataSource().trimmed();
        QString port;
        if (freeTds) {
            // FreeTDS takes the port as a key of its own: in "host,port" the whole text would be
            // the server name its login announces. A port makes an instance name moot (the
            // instance is only looked up to find its port).
            if (server.startsWith("tcp:", Qt::CaseInsensitive)) server = server.mid(4);
            const int comma = int(server.lastIndexOf(','));
            if (comma >= 0) {
                port = server.mid(comma + 1).trimmed();
                server = server.left(comma).trimmed();
                const int backslash = int(server.indexOf('\\'));
                if (backslash >= 0) server = server.left(backslash);
                bool ok = false;
                const int number = port.toInt(&ok);
                if (!ok || number <= 0 || number > 65535)
                    throw AdoError(LayerError::BadConnectionString,
                                   "Connection string: bad port in Data Source '" + dataSource() + "'");
                port = QString::number(number);
            }
        }
        parts << "Driver={" + driver + "}"
              << "Server=" + quoteOdbc("Server", server, freeTds);
        if (!port.isEmpty()) parts << "Port=" + port;
        if (!catalog().isEmpty()) parts << "Database=" + quoteOdbc("Database", catalog(), freeTds);
        if (userId().isEmpty())
            parts << "Trusted_Connection=yes";
        else
            parts << "UID=" + quoteOdbc("UID", userId(), freeTds)
                  << "PWD=" + quoteOdbc("PWD", password(), freeTds);
        if (has("Application Name")) parts << "APP=" + quoteOdbc("APP", value("Application Name"), freeTds);
        break;
    }
    case OdbcKind::Postgres: {
        // The names fold as they do over libpq, so both ways reach the same database and role.
        const QString driver = qEnvironmentVariable("K48213_ODBC_DRIVER_POSTGRESQL", "PostgreSQL Unicode");
        parts << "Driver={" + driver + "}"
              << "Server=" + quoteOdbc("Server", pgHost(), false) << "Port=" + QString::number(pgPort())
              << "Database=" + quoteOdbc("Database", pgDatabase(), false)
              << "UID=" + quoteOdbc("UID", pgUser(), false) << "PWD=" + quoteOdbc("PWD", password(), false);
        break;
    }
    case OdbcKind::Oracle: {
        QString driver = qEnvironmentVariable("K48213_ODBC_DRIVER_ORACLE", "Oracle");
        parts << "Driver={" + driver + "}"
              << "DBQ=" + quoteOdbc("DBQ", dataSource(), false) << "UID=" + quoteOdbc("UID", userId(), false)
              << "PWD=" + quoteOdbc("PWD", password(), false);
        break;
    }
    }
    if (odbcKind_ != OdbcKind::Passthrough) {
        // Keys the OLE DB form carries for the provider itself stay behind; anything else a
        // deployer added through the customisation (Encrypt=, TrustServerCertificate=, ...) is the
        // driver's.
        static const QStringList oleDbOnly{"provider",        "data source",     "initial catalog",
                                           "user id",         "password",        "persist security info",
                                           "ole db services", "application name"};
        for (const auto& p : pairs_)
            if (!oleDbOnly.contains(canonicalKey(p.first))) parts << p.first.trimmed() + "=" + p.second;
    }
    return parts.join(';');
}

} // namespace ado
