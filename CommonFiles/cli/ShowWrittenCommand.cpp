/*
 * Lists, for each facility and data table, the values held by rows whose writer is the collector's
 * write-as user. Up to --rows lines are shown per variable, each with that variable's row count,
 * followed by the grand total. The facility list and the write-as user are read over a root
 * connection. Then each facility is opened in turn through OpenTargetFacility. Consecutive rows
 * with the same variable id in field 6 form one group, and a group's lines are held until its
 * count is known.
 */
#include "CommonFiles/cli/ShowWrittenCommand.h"

#include "CommonFiles/collector/CollectorQueries.h"
#include "CommonFiles/collector/CommonVarGatherer.h"
#include "CommonFiles/foundation/ActivityLog.h"
#include "CommonFiles/foundation/OleDate.h"
#include "CommonFiles/foundation/Variant.h"
#include "CommonFiles/target/ConnectionManager.h"
#include "CommonFiles/target/DataDDInt.h"
#include "CommonFiles/target/FacilityTable.h"
#include "CommonFiles/target/TargetConnection.h"

#include <exception>

int ShowWrittenCommand::run(const QStringList& args) {
    // One line per variable by default; --rows 0 prints no value lines but still counts rows.
    int rows = 1;
    for (qsizetype i = 0; i < args.size(); ++i) {
        if (args[i] != QLatin1String("--rows"))
            return badUsage(QStringLiteral("unknown option for show-written: ") + args[i]);
        if (i + 1 >= args.size()) return badUsage(QStringLiteral("--rows needs a value"));
        bool ok = false;
        rows = args[++i].toInt(&ok);
        // Negative or non-numeric counts are bad usage; a repeated --rows keeps the last value.
        if (!ok || rows < 0) return badUsage(QStringLiteral("bad value for --rows: ") + args[i]);
    }
    if (!startUp(Access::Reads)) return 1;
    CollectorQueries::ClosingConnection root;
    if (!openRoot(root.connection)) return 1;
    // The facilities as the import walks them.
    QStringList facilities;
    for (const FacilityTable::Facility& f : FacilityTable::Read(root.connection))
        facilities.append(f.id);
    // Rows this collector wrote carry its write-as user, or the program's own when it has none.
    QString writeAs = DefaultWriteAsUser();
    {
        CommonVarGatherer about;
        if (about.ReadAboutCollector(configuredCollector(), root.connection) &&
            !about.CollectorWriteAsUser().trimmed().isEmpty())
            writeAs = about.CollectorWriteAsUser();
    }
    out(QStringLiteral(
        "Facility     Variable                                        Slot              Value        "
        "Units   (rows)"));
    int total = 0;
    for (const QString& facility : facilities) {
        // A facility whose name is refused is reported and skipped without connecting.
        const QString problem = ConnectionManager::CatalogNameProblem(facility);
        if (!problem.isEmpty()) {
            out(ConnectionManager::printableName(facility) + QStringLiteral(": its name is refused, ") +
                problem + QLatin1Char('.'));
            continue;
        }
        CollectorQueries::ClosingConnection fc;
        QString error;
        bool managerFailed = false;
        if (!OpenTargetFacility(fc.connection, facility, error, managerFailed)) {
            // A failure of the connection manager itself ends the command with status 1; any other
            // open failure skips only that facility.
            if (managerFailed) return 1;
            out(facility + QStringLiteral(": ") + error);
            continue;
        }
        for (const QString& table : DataDDInt::DataTables()) {
            ado::Recordset rs;
            try {
                // Any exception while opening is taken to mean the facility lacks this table, and
                // the table is skipped.
                rs = DataDDInt::OpenWrittenBy(fc.connection, table, writeAs);
            } catch (const std::exception&) {
                continue; // a facility without this table
            }
            int currentVar = -1, shown = 0, count = 0;
            QStringList pending;
            // Appends the group's full row count to each held line, then adds it to the total. On
            // the first row nothing is held and the count is 0, so that call prints nothing.
            const auto emitVar = [&] {
                for (const QString& l : pending)
                    out(l + QStringLiteral("  (") + QString::number(count) + QStringLiteral(")"));
                total += count;
                pending.clear();
            };
            for (; !rs.Eof(); rs.MoveNext()) {
                const int varid = rs.Fields(6).toInt32();
                // A new variable id emits the previous group and restarts both counters.
                if (varid != currentVar) {
                    emitVar();
                    currentVar = varid;
                    shown = 0;
                    count = 0;
                }
                ++count;
                // Rows beyond the limit are still counted.
                if (shown >= rows) continue;
                ++shown;
                const Variant value = rs.Fields(3);
                const QString text = rs.Fields(4).toText();
                const QString valueText =
                    !text.isEmpty() || value.isNull() ? text : Variant::numberText(value.toDouble());
                pending.append(facility.leftJustified(12) + QLatin1Char(' ') +
                               rs.Fields(0).toText().left(47).leftJustified(47) + QLatin1Char(' ') +
                               OleDate::format(rs.Fields(2).toDate(), QStringLiteral("mm/dd/yyyy HH:nn")) +
                               QLatin1Char(' ') + valueText.rightJustified(12) + QLatin1Char(' ') +
                               rs.Fields(1).toText().leftJustified(7));
            }
            // The table's last group is emitted here, because no change of id follows it.
            emitVar();
        }
    }
    // The total counts every matching row, shown or not, over every facility that was opened.
    out(QString::number(total) + QStringLiteral(" value(s) written by the collector."));
    return 0;
}
