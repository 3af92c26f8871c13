/*
 * Shows the recorded last run of every facility of the configured collector, or sets one
 * facility's last run to a given date. Both go over a root connection that closes itself. Showing
 * starts up with read access and setting with write access, and the date is parsed before either.
 */
#include "CommonFiles/cli/LastRunCommand.h"

#include "CommonFiles/collector/CollectorQueries.h"
#include "CommonFiles/collector/CommonLastRunReadWrite.h"
#include "CommonFiles/foundation/OleDate.h"

int LastRunCommand::run(const QStringList& args) {
    // Exactly one word means show and exactly three mean set; any other count is bad usage, e.g.
    // "set F" alone.
    const bool show = args.size() == 1 && args[0] == QLatin1String("show");
    const bool set = args.size() == 3 && args[0] == QLatin1String("set");
    if (!show && !set) return badUsage(QStringLiteral("lastrun needs 'show' or 'set FACILITY DATE'"));
    // The arguments are checked before anything connects.
    double date = 0;
    if (set && !OleDate::parse(args[2], date)) return badUsage(notADate(args[2]));
    if (!startUp(set ? Access::Writes : Access::Reads)) return 1;
    const std::int32_t collector = configuredCollector();
    CollectorQueries::ClosingConnection root;
    if (!openRoot(root.connection)) return 1;
    if (show) {
        printLastRuns(root.connection, collector);
        return 0;
    }
    {
        CommonLastRunReadWrite rw;
        // The facility is trimmed and upper-cased, so " abc " sets the last run of ABC.
        const QString facility = args[1].trimmed().toUpper();
        if (!rw.SetLastRunDate(facility, date, root.connection, collector)) {
            // A refused set is reported on stdout with status 1, not as usage status 2.
            out(QStringLiteral("Unable to set the last run of ") + facility);
            return 1;
        }
        out(QStringLiteral("Last run of ") + facility + QStringLiteral(" set to ") +
            OleDate::toMmDdYyyyHhNnSs(date));
        return 0;
    }
}

void LastRunCommand::printLastRuns(ado::Connection& connection, std::int32_t collector) {
    const QList<CommonLastRunReadWrite::Recorded> rows =
        CommonLastRunReadWrite::ReadAll(connection, collector);
    out(QStringLiteral("Last runs of collector ") + QString::number(collector) + QStringLiteral(":"));
    for (const CommonLastRunReadWrite::Recorded& row : rows)
        out(QStringLiteral("  ") + row.facility.leftJustified(16) + QLatin1Char(' ') +
            (row.hasLastRun ? OleDate::toMmDdYyyyHhNnSs(row.lastRun) : QStringLiteral("(none)")));
    // An empty list still prints its header, then (none).
    if (rows.isEmpty()) out(QStringLiteral("  (none)"));
}
