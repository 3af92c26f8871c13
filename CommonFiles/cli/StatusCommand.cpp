/*
 * Prints the service's state, the tail of its current log, the outcome of its newest import and
 * each facility's last run on the target. It then turns these into an exit code. The log is found
 * through the service's log-handle file. Its lines are scanned newest first, so the newest import
 * line decides the outcome. The root connection closes when the method returns, including after a
 * failed statement.
 */
#include "CommonFiles/cli/StatusCommand.h"

#include "CommonFiles/cli/LastRunCommand.h"
#include "CommonFiles/cli/LogMirror.h"
#include "CommonFiles/collector/CollectorQueries.h"
#include "CommonFiles/config/AppConfig.h"
#include "CommonFiles/foundation/AppGlobals.h"
#include "CommonFiles/service/QTXntSvcCM.h"
#include "CommonFiles/service/QTXntSvcWatcher.h"
#include "CommonFiles/settings/ServiceViewSettings.h"
#include "platform/service/SystemctlServiceManager.h"

#include <algorithm>

namespace {

// How much of the log's end is read, and how many of its lines are shown.
constexpr std::int64_t TailBytes = std::int64_t{64} * 1024;
constexpr qsizetype ShownLines = 10;

} // namespace

int StatusCommand::run(const QStringList& args) {
    if (!args.isEmpty()) return badUsage(name() + QStringLiteral(" takes no arguments"));
    if (!startUp(Access::Reads)) return 1;
    mirror().flush();
    const QString service = ReadServiceViewSettings(AppConfig()).serviceName;
    QTXntSvcCM manager;
    const QString state = manager.ServiceStatus(QString(), service);
    // Running is judged by comparing the status text with the text for the Running state, so any
    // other state text counts as not running.
    const bool running = state == QTXntSvcCM::StateText(QTXntSvcCM::Running);
    out(QStringLiteral("Service: ") + service + QStringLiteral(" (unit ") +
        SystemctlServiceManager::UnitNameOf(service) + QStringLiteral("): ") + state);

    // The service names its current log in its own log-handle file (the service program's
    // name, not this one's).
    QTXntSvcWatcher watcher;
    watcher.setLogHandleFile(AppDirectory() + QStringLiteral("/k48213.log_handle"));
    const QString log = watcher.LastLogFilePath();
    // Newest line first.
    const QStringList lines =
        log.isEmpty()
            ? QStringList()
            : QTXntSvcWatcher::LogTail(log, TailBytes).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    out(QStringLiteral("Log: ") +
        (log.isEmpty() ? QStringLiteral("(none: the service has not named a log)") : log));
    // Prints at most the ten newest lines, oldest of them first, so they read in log order and end
    // with the newest. With 3 lines, i runs 2, 1, 0. With no lines the start is -1 and nothing
    // prints.
    for (qsizetype i = std::min(ShownLines, lines.size()) - 1; i >= 0; --i)
        out(QStringLiteral("  ") + lines[i]);
    enum class Outcome { Unknown, Succeeded, Failed } outcome = Outcome::Unknown;
    // The first match breaks the loop, so only the newest import line counts. If the newest is
    // "terminated with error(s)" and an older one says "successful", the outcome is Failed.
    for (const QString& line : lines) {
        if (line.endsWith(QLatin1String("Import was successful."))) outcome = Outcome::Succeeded;
        if (line.endsWith(QLatin1String("Import terminated with error(s)."))) outcome = Outcome::Failed;
        if (outcome != Outcome::Unknown) break;
    }
    out(QStringLiteral("Last import: ") + (outcome == Outcome::Succeeded ? QStringLiteral("succeeded")
                                           : outcome == Outcome::Failed
                                               ? QStringLiteral("terminated with error(s)")
                                               : QStringLiteral("none in the current log")));

    CollectorQueries::ClosingConnection root;
    const bool target = openRoot(root.connection);
    if (target) LastRunCommand::printLastRuns(root.connection, configuredCollector());
    mirror().flush();
    // Exit code 0 needs all three: the service is running, the newest import succeeded, and the
    // root database opened. Anything else returns 1.
    return running && outcome == Outcome::Succeeded && target ? 0 : 1;
}
