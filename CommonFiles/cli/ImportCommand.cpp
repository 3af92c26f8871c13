#include "CommonFiles/cli/ImportCommand.h"

#include "CommonFiles/cli/LogMirror.h"
#include "CommonFiles/config/AppConfig.h"
#include "CommonFiles/config/CollectorSettings.h"
#include "CommonFiles/foundation/OleDate.h"
#include "CommonFiles/foundation/Variant.h"
#include "CommonFiles/import/CommonImport.h"
#include "CommonFiles/startup/ImportLauncher.h"

#include <QElapsedTimer>

namespace {

struct ProgressPrinter {
    explicit ProgressPrinter(LogMirror& mirror) : mirror_(mirror) {}
    LogMirror& mirror_;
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
        CtlCommand::out(QStringLiteral("progress: ") + p.facility + QStringLiteral(" / ") + p.variable +
                        QStringLiteral(": ") + QString::number(p.slotsDone) + QStringLiteral(" of ") +
                        QString::number(p.slotsTotal) + QStringLiteral(" slots"));
    }
};

// A batch is held in memory and sent whole: beyond this, nothing is gained and a slow link only
// waits longer for the first reply.
constexpr std::int32_t MaxBackfillBatch = 100000;

} // namespace

int ImportCommand::run(const QStringList& args) {
    bool test = false;
    bool backfill = false;
    QString from, to, vars, batch;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        if (a == QLatin1String("--test"))
            test = true;
        else if (a == QLatin1String("--backfill"))
            backfill = true;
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
    double start = 0, end = 0;
    if (!from.isEmpty() && !OleDate::parse(from, start)) return badUsage(notADate(from));
    if (!to.isEmpty() && !OleDate::parse(to, end)) return badUsage(notADate(to));

    // The service protocol (last runs read and recorded) applies to the whole collector without
    // dates; a fixed range or a chosen set of variables is an operator's run.
    const bool serviceProtocol = from.isEmpty() && vars.isEmpty();
    if (!startUp(serviceProtocol, true)) return 1;

    ImportRequest request;
    request.test = test;
    request.backfill = backfill;
    request.backfillBatch = batchSize;
    request.origin = ImportRequest::Origin::CommandLine;
    if (!serviceProtocol) {
        if (from.isEmpty()) {
            start = Variant(ReadCollectorSettings(AppConfig()).defaultLastRun).toDate();
            end = OleDate::now();
        }
        request.range = ImportRequest::Range{start, end};
    }
    ProgressPrinter printer(mirror());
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
    return imports.lastOutcome() == ImportOutcome::Succeeded ? 0 : 1;
}
