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

} // namespace

int ImportCommand::run(const QStringList& args) {
    bool test = false;
    bool backfill = false;
    QString from, to, vars;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        if (a == QLatin1String("--test"))
            test = true;
        else if (a == QLatin1String("--backfill"))
            backfill = true;
        else if (a == QLatin1String("--from") || a == QLatin1String("--to") || a == QLatin1String("--vars")) {
            if (i + 1 >= args.size()) return badUsage(a + QStringLiteral(" needs a value"));
            (a == QLatin1String("--from") ? from : a == QLatin1String("--to") ? to : vars) = args[++i];
        } else {
            return badUsage(QStringLiteral("unknown option for import: ") + a);
        }
    }
    if (from.isEmpty() != to.isEmpty()) return badUsage(QStringLiteral("--from and --to go together"));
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
