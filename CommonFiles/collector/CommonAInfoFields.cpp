/*
 * Finds, per facility, the columns that a companion "_I" table carries beyond its data table, and
 * stores them in the gatherer as tab-separated lines. Read opens each facility in sorted order
 * through fieldsOfFacility, which probes table columns with columnsOf. List splits the stored
 * lines back into Field records.
 */
#include "CommonFiles/collector/CommonAInfoFields.h"

#include "CommonFiles/collector/CollectorQueries.h"
#include "CommonFiles/collector/CommonVarGatherer.h"
#include "CommonFiles/foundation/HashTable.h"
#include "CommonFiles/target/TargetConnection.h"
#include "platform/ado/Connection.h"
#include "platform/ado/Recordset.h"

#include <QMap>
#include <QSet>
#include <QStringList>

#include <algorithm>
#include <exception>
#include <optional>

namespace {

// The scan order of these tables sets the order in which fields first appear.
const char* const DataTables[] = {"DATATBL", "DATADD4", "DATADDH", "DATADD3",
                                  "DATADDF", "DATADD5", "DATADD1", "DATADDX"};

// The upper-case column names of a table, in order; nullopt when the facility has no such table.
// The names are fixed words of this program, never operator input.
std::optional<QStringList> columnsOf(ado::Connection& cn, const QString& table) {
    try {
        ado::Recordset rs;
        // "where 1=0" returns no rows but still exposes the column names. Any error, a missing
        // table included, yields nullopt.
        rs.Open(QStringLiteral("select * from ") + table + QStringLiteral(" where 1=0"), cn);
        QStringList names;
        for (int i = 0; i < rs.FieldCount(); ++i)
            names << rs.FieldName(i).toUpper();
        rs.Close();
        return names;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// The facility's field lines; nothing when the connection settings cannot be used.
std::optional<QString> fieldsOfFacility(const QString& facility) {
    CollectorQueries::ClosingConnection cn;
    QString error;
    bool managerFailed = false;
    // When the connection manager failed, the result is nullopt, which aborts Read. Any other open
    // failure gives an empty text, so the facility offers no field.
    if (!OpenTargetFacility(cn.connection, facility, error, managerFailed, {TargetFeedback::Silent}))
        return managerFailed ? std::nullopt : std::optional<QString>(QString());
    QStringList order;
    QMap<QString, QStringList> tablesOf; // field -> companion tables that carry it
    for (const char* name : DataTables) {
        const QString table = QString::fromLatin1(name);
        const std::optional<QStringList> companion = columnsOf(cn.connection, table + QStringLiteral("_I"));
        if (!companion) continue;
        // If the data table cannot be read, every companion column counts as a field.
        const QStringList own = columnsOf(cn.connection, table).value_or(QStringList());
        for (const QString& column : *companion) {
            if (own.contains(column)) continue;
            // Example: DATATBL_I has ID, VALUE and NOTE while DATATBL has ID and VALUE, and
            // DATADD4_I also has NOTE. That yields one line: "NOTE<TAB>Additional info in
            // DATATBL_I, DATADD4_I".
            if (!tablesOf.contains(column)) order << column;
            tablesOf[column] << table + QStringLiteral("_I");
        }
    }
    QStringList lines;
    for (const QString& field : order)
        lines << field + QLatin1Char('\t') + QStringLiteral("Additional info in ") +
                     tablesOf.value(field).join(QStringLiteral(", "));
    return lines.join(QLatin1Char('\n'));
}

} // namespace

bool CommonAInfoFields::Read(CommonVarGatherer& gatherer) {
    // Fields are collected in a new table and handed to the gatherer only after every facility
    // succeeded, so a failure leaves the gatherer's old table in place.
    auto fields = std::make_shared<HashTable>();
    QStringList facilities = gatherer.FacilID2FacilNameHash()->Keys();
    std::sort(facilities.begin(), facilities.end());
    for (const QString& facility : facilities) {
        const std::optional<QString> lines = fieldsOfFacility(facility);
        if (!lines) return false;
        fields->setItem(facility, Variant(*lines));
    }
    gatherer.setFacilID2ainfoHash(fields);
    return true;
}

QList<CommonAInfoFields::Field> CommonAInfoFields::List(const CommonVarGatherer& gatherer) {
    QList<Field> out;
    const std::shared_ptr<HashTable> fields = gatherer.FacilID2ainfoHash();
    if (!fields) return out;
    QStringList facilities = fields->Keys();
    std::sort(facilities.begin(), facilities.end());
    for (const QString& facility : facilities) {
        const QString text = fields->item(facility).toText();
        for (const QString& line : text.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            const qsizetype tab = line.indexOf(QLatin1Char('\t'));
            // A line without a tab has a negative index, so left returns the whole line as the id
            // and the description stays empty.
            out.append({facility.toUpper(), line.left(tab), tab < 0 ? QString() : line.mid(tab + 1)});
        }
    }
    return out;
}
