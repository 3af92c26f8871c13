#pragma once

#include "CommonFiles/foundation/Variant.h"
#include "platform/ado/Connection.h"
#include "platform/ado/Recordset.h"

#include <QList>
#include <QString>

#include <cstdint>

// Helpers the collector's classes share for their statements on the target.
namespace CollectorQueries {

// Opens a static recordset on a statement whose '?' placeholders take the values in order:
// integers as adInteger, everything else as text. Facility names and ids reach the target only
// this way, never pasted into the statement text.
ado::Recordset OpenBound(ado::Connection& connection, const QString& sql, const QList<Variant>& values,
                         int lockType = ado::adLockReadOnly);

// Runs a statement whose '?' placeholders take the values in order, each bound with its own type
// (integer, double, date; everything else as text). Returns the rows it changed, -1 if unknown.
std::int64_t ExecuteBound(ado::Connection& connection, const QString& sql, const QList<Variant>& values);

struct ColumnValue {
    QString column;
    Variant value;
};

// Writes the row of a table that the key columns identify: an UPDATE of the other columns
// WHERE the key columns hold the key, and an INSERT of every column when no row changed. A table
// without a primary key (g2_server_run at many sites) has no other way to find its row: a
// recordset update would match it on every value it read, which a long text, a duplicate row or
// a time the server keeps finer than the millisecond defeats.
void WriteRow(ado::Connection& connection, const QString& table, const QList<ColumnValue>& key,
              const QList<ColumnValue>& values);

// Closes a connection when it goes out of scope, also when a statement failed on it.
class ClosingConnection {
public:
    ClosingConnection() = default;
    ~ClosingConnection() { connection.Close(); }
    ClosingConnection(const ClosingConnection&) = delete;
    ClosingConnection& operator=(const ClosingConnection&) = delete;

    ado::Connection connection;
};

// A date column or text as the general date text the run maps keep (whole seconds).
QString GeneralDateText(const Variant& value);

} // namespace CollectorQueries
