/*
 * Builds parameterised statements for the target, binding each '?' to a value in order. WriteRow
 * builds on ExecuteBound to do an update-or-insert keyed by column values. GeneralDateText turns
 * dates into whole-second text.
 */
#include "CommonFiles/collector/CollectorQueries.h"

#include "CommonFiles/foundation/OleDate.h"
#include "platform/ado/Command.h"

namespace CollectorQueries {

ado::Recordset OpenBound(ado::Connection& connection, const QString& sql, const QList<Variant>& values,
                         int lockType) {
    ado::Command cmd;
    cmd.setActiveConnection(connection);
    cmd.setCommandType(ado::adCmdText);
    cmd.setCommandText(sql);
    // Parameters are named p1, p2, … in the order of the values. OpenBound binds only integers and
    // text, while ExecuteBound also binds doubles and dates.
    int n = 0;
    for (const Variant& v : values) {
        const int type = v.type() == Variant::Type::Integer ? ado::adInteger : ado::adVarWChar;
        cmd.appendParameter(
            cmd.CreateParameter(QStringLiteral("p") + QString::number(++n), type, ado::adParamInput, 0, v));
    }
    ado::Recordset rs;
    rs.Open(cmd, ado::adOpenStatic, lockType);
    return rs;
}

std::int64_t ExecuteBound(ado::Connection& connection, const QString& sql, const QList<Variant>& values) {
    ado::Command cmd;
    cmd.setActiveConnection(connection);
    cmd.setCommandType(ado::adCmdText);
    cmd.setCommandText(sql);
    int n = 0;
    for (const Variant& v : values) {
        const int type = v.type() == Variant::Type::Integer  ? ado::adInteger
                         : v.type() == Variant::Type::Double ? ado::adDouble
                         : v.isDateType()                    ? ado::adDate
                                                             : ado::adVarWChar;
        cmd.appendParameter(
            cmd.CreateParameter(QStringLiteral("p") + QString::number(++n), type, ado::adParamInput, 0, v));
    }
    // Stays -1 when Execute does not report a row count.
    std::int64_t affected = -1;
    cmd.Execute(&affected);
    return affected;
}

void WriteRow(ado::Connection& connection, const QString& table, const QList<ColumnValue>& key,
              const QList<ColumnValue>& values) {
    QStringList sets, where, columns, marks;
    QList<Variant> updateValues, insertValues;
    // updateValues lists the SET values first and the key values second, matching the order of '?'
    // in "SET … WHERE …".
    for (const ColumnValue& c : values) {
        sets << c.column + QStringLiteral("=?");
        updateValues << c.value;
    }
    for (const ColumnValue& c : key) {
        where << c.column + QStringLiteral("=?");
        updateValues << c.value;
    }
    // The INSERT lists key columns before value columns. For key {INTERFACE_ID=5, FILENAME=A} and
    // values {LASTRUN=d}, it binds [5, A, d], while the UPDATE binds [d, 5, A].
    for (const QList<ColumnValue>* part : {&key, &values}) {
        for (const ColumnValue& c : *part) {
            columns << c.column;
            marks << QStringLiteral("?");
            insertValues << c.value;
        }
    }
    const std::int64_t changed = ExecuteBound(connection,
                                              QStringLiteral("UPDATE ") + table + QStringLiteral(" SET ") +
                                                  sets.join(QLatin1Char(',')) + QStringLiteral(" WHERE ") +
                                                  where.join(QStringLiteral(" AND ")),
                                              updateValues);
    // Any nonzero count, including -1 for unknown, counts as written, so the INSERT runs only when
    // the UPDATE reports zero rows.
    if (changed != 0) return;
    ExecuteBound(connection,
                 QStringLiteral("INSERT INTO ") + table + QStringLiteral(" (") +
                     columns.join(QLatin1Char(',')) + QStringLiteral(") VALUES (") +
                     marks.join(QLatin1Char(',')) + QStringLiteral(")"),
                 insertValues);
}

QString GeneralDateText(const Variant& value) {
    // Dates, and texts that parse as dates, become general-date text. Any other value passes
    // through as its plain text.
    if (value.isDateType() || (value.isText() && value.isDate()))
        return OleDate::toGeneralDate(value.toDate());
    return value.toText();
}

} // namespace CollectorQueries
