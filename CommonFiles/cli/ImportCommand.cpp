#include "CommonFiles/cli/ImportCommand.h"

#include "CommonFiles/cli/LogMirror.h"
#include "CommonFiles/config/AppConfig.h"
#include "CommonFiles/config/CollectorSettings.h"
#include "CommonFiles/foundation/OleDate.h"
#include "CommonFiles/foundation/Variant.h"
#include "CommonFiles/import/CommonImport.h"
#include "CommonFiles/import/WritePlan.h"
#include "CommonFiles/importchoices/WritePlanReport.h"
#include "CommonFiles/startup/ImportLauncher.h"

#include <QElapsedTimer>
#include <QJsonDocument>

#include <algorithm>

namespace {

struct ProgressPrinter {
    ProgressPrinter(LogMirror& mirror, bool toStandardError) : mirror_(mirror), toErr_(toStandardError) {}
    LogMirror& mirror_;
    bool toErr_ = false;
    QElapsedTimer sinceLast;
    QElapsedTimer sinceMirror;
    void operator()(const CommonImport::Progress& p) {
        // Flushing after every line cost more than the slot's own statements; five times a second
        // keeps the mirror live to the eye.
        if (!sinceMirror.isValid() || sinceMirror.elapsed() >= 200) {
            mirror_.flush();
            sinceMirror.start();
        }
        if (!sinceLast.isValid()) sinceLast.start();
        if (sinceLast.elapsed() < 5000) return;
        sinceLast.restart();
        mirror_.flush();
        const QString line = QStringLiteral("progress: ") + p.facility + QStringLiteral(" / ") + p.variable +
                             QStringLiteral(": ") + QString::number(p.slotsDone) + QStringLiteral(" of ") +
                             QString::number(p.slotsTotal) + QStringLiteral(" slots");
        if (toErr_)
            CtlCommand::err(line);
        else
            CtlCommand::out(line);
    }
};

// A batch is held in memory and sent whole: beyond this, nothing is gained and a slow link only
// waits longer for the first reply.
constexpr std::int32_t MaxBackfillBatch = 100000;

void printPlan(const WritePlan& plan) {
    const WritePlanReport report(plan);
    CtlCommand::out(QString());
    CtlCommand::out(QStringLiteral("Write plan: what a real import of this range would do (") +
                    WritePlanReport::CountsLine(plan.totals()) + QStringLiteral(")"));
    CtlCommand::out(QStringLiteral("Facilities:"));
    QList<QStringList> rows;
    for (const WritePlan::Facility& f : plan.facilities())
        rows.append(report.FacilityRow(f));
    if (rows.isEmpty())
        CtlCommand::out(QStringLiteral("  (none)"));
    else
        CtlCommand::printTable(WritePlanReport::FacilityColumns(), rows);
    CtlCommand::out(QStringLiteral("Variables:"));
    rows.clear();
    for (const WritePlan::Variable& v : plan.variables())
        rows.append(report.VariableRow(v));
    if (rows.isEmpty())
        CtlCommand::out(QStringLiteral("  (none)"));
    else
        CtlCommand::printTable(WritePlanReport::VariableColumns(), rows);
    // New slots are many on a first import and hold nothing to compare: they are counted above and
    // listed by --json.
    CtlCommand::out(
        QStringLiteral("Slots whose stored value would change, or that are blocked (stored -> new):"));
    WritePlanReport::Filter filter;
    filter.changesOnly = true;
    rows.clear();
    for (const std::int32_t i : report.Select(filter)) {
        const WritePlan::Entry& e = plan.entries()[std::size_t(i)];
        QStringList row = report.SlotRow(e);
        // "stored -> new" in one column reads best in a terminal.
        const QString stored = row.takeAt(6), fresh = row.takeAt(6);
        row.append((stored.isEmpty() ? QStringLiteral("-") : stored) + QStringLiteral(" -> ") +
                   (fresh.isEmpty() ? QStringLiteral("-") : fresh));
        rows.append(row);
    }
    if (rows.isEmpty()) {
        CtlCommand::out(QStringLiteral("  (none)"));
        return;
    }
    QStringList columns = WritePlanReport::SlotColumns();
    columns.removeLast();
    columns.last() = QStringLiteral("Stored -> New");
    CtlCommand::printTable(columns, rows);
}

} // namespace

int ImportCommand::run(const QStringList& args) {
    bool test = false;
    bool backfill = false;
    bool plan = false;
    bool json = false;
    QString from, to, vars, batch;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        if (a == QLatin1String("--test"))
            test = true;
        else if (a == QLatin1String("--backfill"))
            backfill = true;
        else if (a == QLatin1String("--plan"))
            plan = true;
        else if (a == QLatin1String("--json"))
            json = true;
        else if (a == QLatin1String("--from") || a == QLatin1String("--to") || a == QLatin1String("--vars") ||
                 a == QLatin1String("--batch")) {
            if (i + 1 >= args.size()) return badUsage(a + QStringLiteral(" needs a value"));
            (a == QLatin1String("--from")   ? from
             : a == QLatin1String("--to")   ? to
             : a == QLatin1String("--vars") ? vars
                                            : batch) = args[++i];
        } else {
            return badUsage(QStringLiteral("unknown option for import: ") + a);
        }
    }
    if (from.isEmpty() != to.isEmpty()) return badUsage(QStringLiteral("--from and --to go together"));
    std::int32_t batchSize = CommonImport::DefaultBackfillBatch;
    if (!batch.isEmpty()) {
        if (!backfill) return badUsage(QStringLiteral("--batch goes with --backfill"));
        bool ok = false;
        batchSize = batch.toInt(&ok);
        if (!ok || batchSize < 1 || batchSize > MaxBackfillBatch)
            return badUsage(QStringLiteral("--batch takes a whole number from 1 to ") +
                            QString::number(MaxBackfillBatch) + QStringLiteral(": ") + batch);
    }
    // A plan is what a run would do; only a test run takes every decision without acting on it.
    if (plan && !test)
        return badUsage(QStringLiteral("--plan needs --test: the write plan comes from a test import, which "
                                       "writes nothing"));
    if (plan && backfill)
        return badUsage(QStringLiteral("--plan and --backfill do not go together: the plan is made by the "
                                       "per-slot import"));
    if (json && !plan) return badUsage(QStringLiteral("--json goes with --plan"));
    double start = 0, end = 0;
    if (!from.isEmpty() && !OleDate::parse(from, start)) return badUsage(notADate(from));
    if (!to.isEmpty() && !OleDate::parse(to, end)) return badUsage(notADate(to));
    // The date dialogs hand such a range on as it is; typed on a command line it is a slip.
    if (!from.isEmpty() && end < start)
        return badUsage(QStringLiteral("the range ends before it starts: --to ") + to +
                        QStringLiteral(" is earlier than --from ") + from);

    // The service protocol (last runs read and recorded) applies to the whole collector without
    // dates; a fixed range or a chosen set of variables is an operator's run.
    const bool serviceProtocol = from.isEmpty() && vars.isEmpty();
    // The JSON alone on stdout, so that a script can read it; the run's lines go to stderr.
    if (json) mirror().toStandardError();
    if (!startUp(Access::Writes, serviceProtocol, true)) return 1;

    ImportRequest request;
    request.test = test;
    request.backfill = backfill;
    request.backfillBatch = batchSize;
    request.origin = ImportRequest::Origin::CommandLine;
    WritePlan writePlan;
    if (plan) request.plan = &writePlan;
    if (!serviceProtocol) {
        if (from.isEmpty()) {
            start = Variant(ReadCollectorSettings(AppConfig()).defaultLastRun).toDate();
            end = OleDate::now();
        }
        request.range = ImportRequest::Range{start, end};
    }
    ProgressPrinter printer(mirror(), json);
    request.progress = [&printer](const CommonImport::Progress& p) { printer(p); };

    ImportLauncher imports;
    if (vars.isEmpty()) {
        imports.ImportAll(request);
    } else {
        request.variables = vars.split(QLatin1Char(','), Qt::SkipEmptyParts);
        request.unknownVariable = [](const QString& entry) {
            err(QStringLiteral("warning: ") + entry +
                QStringLiteral(" is not a variable linked to the collector"));
        };
        imports.ImportSelectedVariables(request);
    }
    mirror().flush();
    const bool succeeded = imports.lastOutcome() == ImportOutcome::Succeeded;
    // A run that stopped still shows what it decided up to there; its exit status says it stopped.
    if (plan && imports.lastOutcome() != ImportOutcome::NotRun) {
        if (json) {
            QJsonObject doc = WritePlanReport(writePlan).ToJson();
            doc.insert(QStringLiteral("succeeded"), succeeded);
            out(QString::fromUtf8(QJsonDocument(doc).toJson(QJsonDocument::Indented)).trimmed());
        } else {
            printPlan(writePlan);
        }
    }
    return succeeded ? 0 : 1;
}
