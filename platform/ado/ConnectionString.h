#pragma once

#include <QList>
#include <QPair>
#include <QString>

namespace ado {

// An OLE DB connection string taken apart, and the engine it selects (see Connection.h for the
// rules). Its static helpers are the quoting and naming rules that every builder of a connection
// string (the target's, the source's, the reference databases') shares.
class ConnectionString {
public:
    enum class Engine { Sqlite, Postgres, Odbc };

    // Throws AdoError BadConnectionString / UnknownProvider.
    static ConnectionString parse(const QString& text);

    // Value of a key (case-insensitive), empty when absent.
    QString value(const QString& key) const;
    bool has(const QString& key) const;
    void set(const QString& key, const QString& value);

    Engine engine() const { return engine_; }
    QString provider() const { return value("Provider"); }
    QString dataSource() const { return value("Data Source"); }
    QString catalog() const { return value("Initial Catalog"); }
    QString userId() const { return value("User ID"); }
    QString password() const { return value("Password"); }

    // SQLite: the folder, without the "sqlite:" prefix. PostgreSQL: host and port.
    QString sqliteFolder() const;
    QString pgHost() const;
    int pgPort() const;
    // PostgreSQL: the database and the role, folded to lower case as the names were when the
    // deployer created them unquoted (every letter, not only ASCII ones: MÜHLE is mühle).
    QString pgDatabase() const;
    QString pgUser() const;
    // The string handed to SQLDriverConnect.
    QString odbcString() const;

    // A value as an OLE DB connection string holds it whole: unchanged when it can be, else
    // quoted ("..." or '...'; with both kinds inside, the enclosing one doubled). Every connection
    // string the program builds quotes its values with this, so a name or password holding ';',
    // a leading quote or brace, or blanks at either end reaches the server as it was written.
    static QString quoteValue(const QString& value);
    // The text with the value of every secret key (Password, PWD) written "###": the form a
    // connection string may take in a log line or on screen. Text that does not parse is
    // masked whole.
    static QString masked(const QString& text);
    // The text followed by further keywords (a deployer's, from an environment variable), one ';'
    // between them; the text itself when there are none.
    static QString withKeywords(const QString& text, const QString& keywords);
    // SQLite: the file name a database name stands for: NAME.sqlite, with '/' and '%' written
    // as %2F and %25, so every name is one file in the folder.
    static QString sqliteFileName(const QString& name);
    // PostgreSQL: the fold of a catalog or user name (see pgDatabase).
    static QString pgFold(const QString& name);

private:
    static ConnectionString parsePairs(const QString& text);
    void chooseEngine();
    static QString quoteOdbc(const QString& key, const QString& value, bool freeTds);

    QList<QPair<QString, QString>> pairs_; // keys as written, in order
    Engine engine_ = Engine::Odbc;
    enum class OdbcKind { Passthrough, SqlServer, Oracle, Postgres } odbcKind_ = OdbcKind::Passthrough;
};

} // namespace ado
