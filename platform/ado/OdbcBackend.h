#pragma once

#include "platform/ado/Backend.h"
#include "platform/ado/TextHash.h"

namespace ado {

// SQL Server, Oracle (and, in tests, psqlODBC, the SQLite ODBC driver and a scripted driver)
// through the ODBC API of unixODBC, with the wide-character entry points so texts cross as UTF-16.
//
// Every statement is drained: all results up to SQLMoreResults' SQL_NO_DATA are read and every
// error among them (with all its diagnostic records) fails the call, and the cursor is closed
// however the call ends, so a failed call never leaves SQL Server's connection busy.
// Integers are bound and fetched by size: 32-bit ones as SQL_C_SLONG, wider ones as SQL_C_SBIGINT
// where the driver has it, else as decimal text (Oracle's driver has no SQL_C_SBIGINT).
class OdbcBackend : public Backend {
public:
    OdbcBackend() = default;
    ~OdbcBackend() override;

    void open(const ConnectionString& cs, int connectionTimeout, int commandTimeout) override;
    void close() noexcept override;
    bool isOpen() const override { return dbc_ != nullptr; }
    void setCommandTimeout(int seconds) override;

    ResultSet execute(const QString& sql, const std::vector<BindValue>& params) override;
    void callProcedure(const QString& name, QList<Parameter>& params) override;
    // psqlODBC: the calls as one text of `SELECT * FROM NAME(?,...)` statements, their rows read
    // in turn (the driver does not prepare such a text on the server: it puts each bound value
    // into it as a quoted literal and sends the whole as one query). Elsewhere one call at a time.
    void callProcedureBatch(const QString& name, QList<Parameter>& params,
                            std::vector<std::vector<Variant>>& calls) override;
    bool batchesInOneRoundTrip() const override { return multiCallText_; }

    void begin() override;
    void commit() override;
    void rollback() override;

    QStringList primaryKey(const QString& table) override;
    ReturningStyle returningStyle() const override { return returning_; }
    ResultSet insertRow(const QString& table, const QStringList& columns,
                        const std::vector<BindValue>& values, const QString& generatedKey) override;
    QString quoteIdentifier(const QString& name) const override;
    QString dbmsName() const override { return "ODBC (" + dbms_ + ")"; }

private:
    using Handle = void*;
    struct Diagnostic {
        QString state;
        int native = 0;
        QString message;
    };

    QList<Diagnostic> diagnostics(short handleType, Handle handle) const;
    // Fails the call with every diagnostic gathered; a lost server closes the session first.
    [[noreturn]] void raise(const QList<Diagnostic>& errors, const QString& context);
    bool lostConnection(const QList<Diagnostic>& errors) const;
    void check(short rc, short handleType, Handle handle, const QString& context);
    Handle statement(const QString& sql);
    Handle freshStatement();
    ResultSet run(const QString& sql, const std::vector<BindValue>& params, const QString& context);
    // Executes a prepared statement and reads every result it hands back.
    ResultSet drain(Handle stmt, const QString& context);
    ResultSet readResult(Handle stmt, QList<Diagnostic>& errors);
    void endTransaction(bool commit);

    Handle env_ = nullptr;
    Handle dbc_ = nullptr;
    TextMap<Handle> cache_;
    int commandTimeout_ = 30;
    QString dbms_;
    ReturningStyle returning_ = ReturningStyle::None;
    bool oracle_ = false;
    bool multiCallText_ = false; // several calls go as one statement text (psqlODBC)
    bool bigint_ = true;         // the driver converts SQL_C_SBIGINT
    QString quote_ = "\"";       // SQL_IDENTIFIER_QUOTE_CHAR; empty when the driver has none
    QString userSchema_;         // Oracle: the connected user's schema, where unqualified tables are
};

} // namespace ado
