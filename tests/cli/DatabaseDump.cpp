/*
 * Turns every table of every database on a host into sorted text lines, so two states of the host
 * can be compared as plain text. DumpEveryDatabase chooses the engine. For SQLite it walks the
 * folder's *.sqlite files in name order; for PostgreSQL it lists the non-template databases
 * through the postgres database and opens each one in turn. Each per-database helper reads table
 * and column names from the engine's catalogue and hands them to dumpTable. dumpTable builds one
 * select, formats each cell through cellText, sorts the row lines and appends them after a header
 * with the row count to the shared output list.
 */
#include "tests/cli/DatabaseDump.h"

#include "CommonFiles/foundation/OleDate.h"
#include "CommonFiles/foundation/Variant.h"
#include "fixtures/RawDatabase.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <memory>

namespace {

// Doubles every embedded double quote and wraps the whole in double quotes, so any name is taken
// literally; a"b becomes "a""b".
QString quoted(const QString& name) {
    return QLatin1Char('"') + QString(name).replace(QLatin1Char('"'), QStringLiteral("\"\"")) +
           QLatin1Char('"');
}

// Null and empty both print as NULL, and dates are tested before text. Text is wrapped in single
// quotes without escaping. Anything else goes through its double value, so an integer 3 and a real
// 3.0 print alike.
QString cellText(const Variant& v) {
    if (v.isNull() || v.isEmpty()) return QStringLiteral("NULL");
    if (v.isDate()) return OleDate::toIsoMs(v.toDate());
    if (v.isText()) return QLatin1Char('\'') + v.toText() + QLatin1Char('\'');
    return Variant::numberText(v.toDouble());
}

// One table's rows as lines; its columns come from the engine's own catalogue so that every
// column shows, whatever the schema holds.
void dumpTable(fixtures::RawDatabase& db, const QString& label, const QString& table,
               const QStringList& columns, const QStringList& leaveOut, QStringList& out) {
    // Names are matched against leaveOut before quoting, so leaveOut holds bare column names,
    // compared without regard to case.
    QStringList kept;
    for (const QString& c : columns)
        if (!leaveOut.contains(c, Qt::CaseInsensitive)) kept.append(quoted(c));
    // A table whose every column is left out still shows how many rows it has.
    const QString select = kept.isEmpty() ? QStringLiteral("1") : kept.join(QStringLiteral(", "));
    QStringList rows;
    // table arrives already quoted, and schema-qualified for PostgreSQL, so it is spliced in
    // unchanged.
    for (const QList<Variant>& row :
         db.query(QStringLiteral("select ") + select + QStringLiteral(" from ") + table)) {
        QStringList cells;
        for (const Variant& v : row)
            cells.append(cellText(v));
        // With the select 1 fallback, every line reads "label: 1", which keeps the row count
        // visible.
        rows.append(label + QStringLiteral(": ") + cells.join(QStringLiteral(" | ")));
    }
    // The select has no order by, so sorting the finished lines is what makes the output
    // independent of the engine's row order.
    std::sort(rows.begin(), rows.end());
    // The header always precedes the rows, so an empty table still leaves one line, "label (0
    // rows)".
    out.append(label + QStringLiteral(" (") + QString::number(rows.size()) + QStringLiteral(" rows)"));
    out.append(rows);
}

void dumpSqliteFile(const QString& file, const QStringList& leaveOut, QStringList& out) {
    const std::unique_ptr<fixtures::RawDatabase> db = fixtures::RawDatabase::openSqlite(file, false);
    // The label's database part is the file name with only its last extension dropped: a.b.sqlite
    // gives a.b.
    const QString base = QFileInfo(file).completeBaseName();
    for (const auto& t :
         db->query(QStringLiteral("select name from sqlite_master where type = 'table' order by name"))) {
        const QString table = t[0].toText();
        QStringList columns;
        for (const auto& c : db->query(QStringLiteral("select name from pragma_table_info(?) order by cid"),
                                       {Variant(table)}))
            columns.append(c[0].toText());
        dumpTable(*db, base + QLatin1Char('.') + table, quoted(table), columns, leaveOut, out);
    }
}

void dumpPostgresDatabase(const fixtures::DatabaseHost& host, const QString& database,
                          const QStringList& leaveOut, QStringList& out) {
    const std::unique_ptr<fixtures::RawDatabase> db = fixtures::RawDatabase::openPostgres(host, database);
    // Only base tables outside the two system schemas, ordered by schema then name; views are not
    // dumped.
    for (const auto& t : db->query(QStringLiteral(
             "select table_schema, table_name from information_schema.tables where table_type = 'BASE TABLE' "
             "and table_schema not in ('pg_catalog', 'information_schema') order by 1, 2"))) {
        const QString schema = t[0].toText(), table = t[1].toText();
        QStringList columns;
        for (const auto& c :
             db->query(QStringLiteral("select column_name from information_schema.columns where "
                                      "table_schema = ? and table_name = ? order by ordinal_position"),
                       {Variant(schema), Variant(table)}))
            columns.append(c[0].toText());
        // The label joins database, schema and table unquoted, while the from clause quotes schema
        // and table separately.
        dumpTable(*db, database + QLatin1Char('.') + schema + QLatin1Char('.') + table,
                  quoted(schema) + QLatin1Char('.') + quoted(table), columns, leaveOut, out);
    }
}

} // namespace

QStringList DumpEveryDatabase(const fixtures::DatabaseHost& host, const QStringList& leaveOut) {
    QStringList out;
    if (host.isSqlite()) {
        const QFileInfoList files =
            QDir(host.folder()).entryInfoList({QStringLiteral("*.sqlite")}, QDir::Files, QDir::Name);
        for (const QFileInfo& f : files)
            dumpSqliteFile(f.absoluteFilePath(), leaveOut, out);
        // SQLite needs no server connection, so it returns here.
        return out;
    }
    // The database list comes from the postgres database; each listed database then gets its own
    // connection in dumpPostgresDatabase.
    const std::unique_ptr<fixtures::RawDatabase> server =
        fixtures::RawDatabase::openPostgres(host, QStringLiteral("postgres"));
    for (const auto& d :
         server->query(QStringLiteral("select datname from pg_database where not datistemplate order by 1")))
        dumpPostgresDatabase(host, d[0].toText(), leaveOut, out);
    return out;
}
