/*
 * Lists the latest runs of the run journal, or shows one run in detail with its facility rows,
 * variable rows and log lines. Either view comes as tables and text or as indented JSON.
 * RunsCommand::run only parses options and then calls listRuns or showRun. Neither calls startUp
 * or opens a connection; RunHistory loads the journal. Both views replace a run's asked range with
 * the range it imported, where the journal holds one, and the JSON keeps the asked range alongside
 * it.
 */
#include "CommonFiles/cli/RunsCommand.h"

#include "CommonFiles/inspect/RunHistory.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

namespace {

// The number of runs listed when --last is not given.
constexpr int DefaultLast = 20;

QJsonValue dateValue(const QString& date) {
    // An empty date string becomes JSON null rather than "", e.g. a run still going has "ended":
    // null.
    return date.isEmpty() ? QJsonValue() : QJsonValue(date);
}

// The range a run imported, where it imported anything; else the range it was asked for. A
// service run asks from DEFAULT_LAST_RUN but imports each facility from its last run.
RunJournalReader::Run withImportedRange(RunJournalReader::Run r) {
    // Each end is replaced on its own, so a run with only an imported start keeps its asked end.
    if (!r.importedStart.isEmpty()) r.rangeStart = r.importedStart;
    if (!r.importedEnd.isEmpty()) r.rangeEnd = r.importedEnd;
    return r;
}

QJsonObject runJson(const RunJournalReader::Run& asked) {
    // "from" and "to" carry the imported range, and "requested_from" and "requested_to" carry the
    // asked one. Both pairs are equal when nothing was imported.
    const RunJournalReader::Run r = withImportedRange(asked);
    return {{"id", qint64(r.id)},
            {"started", r.started},
            {"ended", dateValue(r.ended)},
            {"status", r.status()},
            {"mode", r.mode},
            {"origin", r.origin},
            {"user", r.user},
            {"pid", qint64(r.pid)},
            {"from", r.rangeStart},
            {"to", r.rangeEnd},
            {"requested_from", asked.rangeStart},
            {"requested_to", asked.rangeEnd},
            {"facilities", qint64(r.facilities)},
            {"variables", qint64(r.variables)},
            {"written", qint64(r.written)},
            {"failed_variables", qint64(r.failures)}};
}

QJsonObject facilityJson(const RunJournalReader::Facility& f) {
    return {{"facility", f.facility},
            {"name", f.name},
            {"from", dateValue(f.rangeStart)},
            {"to", dateValue(f.rangeEnd)},
            {"lock_date", dateValue(f.lockDate)},
            {"last_run_before", dateValue(f.lastRunBefore)},
            {"last_run_after", dateValue(f.lastRunAfter)},
            {"outcome", f.outcome.isEmpty() ? QStringLiteral("unfinished") : f.outcome}};
}

QJsonObject variableJson(const RunJournalReader::Variable& v) {
    return {{"facility", v.facility},
            {"id", qint64(v.id)},
            {"number", qint64(v.number)},
            {"name", v.name},
            {"type", v.varType},
            {"slots", qint64(v.slotCount)},
            {"written", qint64(v.written)},
            {"unchanged", qint64(v.unchanged)},
            {"null", qint64(v.nulls)},
            {"lock_date", qint64(v.lockDate)},
            {"approval", qint64(v.approval)},
            {"retries", qint64(v.retries)},
            {"failure", v.failure}};
}

void printJson(const QJsonValue& value) {
    const QJsonDocument doc =
        value.isArray() ? QJsonDocument(value.toArray()) : QJsonDocument(value.toObject());
    CtlCommand::out(QString::fromUtf8(doc.toJson(QJsonDocument::Indented)).trimmed());
}

int listRuns(int last, bool json) {
    RunHistory history;
    QString error;
    // A load failure prints the journal path and the reason on stdout and gives status 1, not
    // usage status 2.
    if (!history.LoadRuns(last, error)) {
        CtlCommand::out(QStringLiteral("Unable to read the run journal ") +
                        QDir::toNativeSeparators(history.path()) + QStringLiteral(": ") + error);
        return 1;
    }
    // With no runs, JSON gives an empty array, while the text prints (none).
    if (json) {
        QJsonArray runs;
        for (const RunJournalReader::Run& r : history.runs())
            runs.append(runJson(r));
        printJson(runs);
        return 0;
    }
    CtlCommand::out(QStringLiteral("Runs in ") + QDir::toNativeSeparators(history.path()) +
                    QStringLiteral(":"));
    if (history.runs().isEmpty()) {
        CtlCommand::out(QStringLiteral("  (none)"));
        return 0;
    }
    QList<QStringList> rows;
    for (const RunJournalReader::Run& r : history.runs())
        rows.append(RunHistory::RunRow(withImportedRange(r)));
    CtlCommand::printTable(RunHistory::RunColumns(), rows);
    return 0;
}

int showRun(std::int64_t id, bool json) {
    RunHistory history;
    QString error;
    // An unknown id fails here, with the reason RunHistory gives.
    if (!history.LoadRun(id, error)) {
        CtlCommand::out(QStringLiteral("Unable to show run ") + QString::number(id) + QStringLiteral(": ") +
                        error);
        return 1;
    }
    if (json) {
        QJsonObject run = runJson(history.run());
        QJsonArray facilities, variables, lines;
        for (const RunJournalReader::Facility& f : history.facilities())
            facilities.append(facilityJson(f));
        for (const RunJournalReader::Variable& v : history.variables())
            variables.append(variableJson(v));
        for (const QString& line : history.lines())
            lines.append(line);
        // The detail arrays are added to the same object as the run's own fields, as three extra
        // keys.
        run.insert(QStringLiteral("facility_rows"), facilities);
        run.insert(QStringLiteral("variable_rows"), variables);
        run.insert(QStringLiteral("lines"), lines);
        printJson(run);
        return 0;
    }
    const RunJournalReader::Run& r = history.run();
    CtlCommand::out(QStringLiteral("Run ") + QString::number(r.id) + QStringLiteral(": ") + r.status() +
                    QStringLiteral(" (") + r.mode + QStringLiteral(", ") + r.origin + QStringLiteral(", ") +
                    r.user + QStringLiteral(")"));
    CtlCommand::out(QStringLiteral("  Started ") + r.started + QStringLiteral(", ended ") +
                    (r.ended.isEmpty() ? QStringLiteral("-") : r.ended));
    const RunJournalReader::Run imported = withImportedRange(r);
    QString range =
        QStringLiteral("  Range ") + imported.rangeStart + QStringLiteral(" to ") + imported.rangeEnd;
    // The asked range is added only where it differs from the imported one.
    if (imported.rangeStart != r.rangeStart || imported.rangeEnd != r.rangeEnd)
        range += QStringLiteral(" (asked for ") + r.rangeStart + QStringLiteral(" to ") + r.rangeEnd +
                 QStringLiteral(")");
    CtlCommand::out(range);
    CtlCommand::out(QStringLiteral("Facilities:"));
    QList<QStringList> rows;
    for (const RunJournalReader::Facility& f : history.facilities())
        rows.append(RunHistory::FacilityRow(f));
    if (rows.isEmpty())
        CtlCommand::out(QStringLiteral("  (none)"));
    else
        CtlCommand::printTable(RunHistory::FacilityColumns(), rows);
    CtlCommand::out(QStringLiteral("Variables:"));
    rows.clear();
    for (const RunJournalReader::Variable& v : history.variables())
        rows.append(RunHistory::VariableRow(v));
    if (rows.isEmpty())
        CtlCommand::out(QStringLiteral("  (none)"));
    else
        CtlCommand::printTable(RunHistory::VariableColumns(r.isTest()), rows);
    CtlCommand::out(QStringLiteral("Log lines:"));
    for (const QString& line : history.lines())
        CtlCommand::out(QStringLiteral("  ") + line);
    if (history.lines().isEmpty()) CtlCommand::out(QStringLiteral("  (none)"));
    return 0;
}

} // namespace

int RunsCommand::run(const QStringList& args) {
    bool json = false;
    int last = DefaultLast;
    std::int64_t show = 0;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        if (a == QLatin1String("--json")) {
            json = true;
        } else if (a == QLatin1String("--last")) {
            bool ok = false;
            // --last with nothing after it leaves ok false, so it is bad usage. A later --last
            // replaces an earlier one.
            last = i + 1 < args.size() ? args[++i].toInt(&ok) : 0;
            if (!ok || last < 1) return badUsage(QStringLiteral("--last needs a number of runs above 0"));
        } else if (a == QLatin1String("show") && i == 0) {
            bool ok = false;
            show = i + 1 < args.size() ? args[++i].toLongLong(&ok) : 0;
            if (!ok || show < 1) return badUsage(QStringLiteral("runs show needs the id of a run"));
        } else {
            return badUsage(QStringLiteral("unknown option for runs: ") + a);
        }
    }
    // show is above 0 only when an id of at least 1 was parsed; otherwise the runs are listed.
    // With show, --last is parsed but not used.
    return show > 0 ? showRun(show, json) : listRuns(last, json);
}
