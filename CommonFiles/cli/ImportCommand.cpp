#include "CommonFiles/cli/ImportCommand.h"

#include "CommonFiles/cli/LogMirror.h"
#include "CommonFiles/collector/CommonVarGatherer.h"
#include "CommonFiles/config/AppConfig.h"
#include "CommonFiles/config/CollectorSettings.h"
#include "CommonFiles/config/ConfigurationKeys.h"
#include "CommonFiles/config/QTXConfiguration.h"
#include "CommonFiles/foundation/OleDate.h"
#include "CommonFiles/foundation/Variant.h"
#include "CommonFiles/import/CommonImport.h"
#include "CommonFiles/startup/CommonGlobals.h"

#include <QElapsedTimer>
#include <QSet>

#include <memory>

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

    if (!serviceProtocol) {
        QTXConfiguration& config = AppConfig();
        if (from.isEmpty()) {
            start = Variant(ReadCollectorSettings(config).defaultLastRun).toDate();
            end = OleDate::now();
        }
        // In memory only: the configuration file is never saved by this command.
        config.setItem(Keys::AskForDatesHideUi, QStringLiteral("TRUE"));
        config.setItem(Keys::AskForDatesFixStartDate, OleDate::toConfigText(start));
        config.setItem(Keys::AskForDatesFixEndDate, OleDate::toConfigText(end));
    }

    ProgressPrinter printer(mirror());
    CommonImport::SetProgressHook([&printer](const CommonImport::Progress& p) { printer(p); });
    CommonImport::SetBackfill(backfill);

    if (vars.isEmpty()) {
        ImportAll(test);
    } else {
        const QStringList wanted = vars.split(QLatin1Char(','), Qt::SkipEmptyParts);
        ImportDialogs d;
        d.pickVariables = [wanted](CommonVarGatherer& all, bool& cancelled) {
            cancelled = false;
            auto chosen = std::make_unique<CommonVarGatherer>();
            chosen->CopyCollectorInfo(all);
            chosen->setLookupLastRun(all.LookupLastRun());
            chosen->setFacilID2FacilNameHash(all.FacilID2FacilNameHash());
            chosen->setFacilID2ainfoHash(all.FacilID2ainfoHash());
            QSet<QString> linked;
            all.MoveFirst();
            while (!all.EOF_Facility()) {
                while (!all.EOF_Variable()) {
                    linked.insert(all.Current_Facility() + QLatin1Char('~') +
                                  QString::number(all.Current_Variable()));
                    all.MoveNext_Variable();
                }
                all.MoveNext_Facility();
            }
            for (const QString& w : wanted) {
                // The id follows the last '~': a facility's name may hold one itself.
                const QString item = w.trimmed();
                const qsizetype tilde = item.lastIndexOf(QLatin1Char('~'));
                const QString facility = tilde > 0 ? item.left(tilde).trimmed().toUpper() : QString();
                bool ok = false;
                const int id = tilde > 0 ? item.mid(tilde + 1).toInt(&ok) : 0;
                const QString keyText = facility + QLatin1Char('~') + QString::number(id);
                if (!ok || !linked.contains(keyText)) {
                    err(QStringLiteral("warning: ") + w +
                        QStringLiteral(" is not a variable linked to the collector"));
                    continue;
                }
                chosen->ADHOCAddVariable(facility, id);
            }
            return chosen;
        };
        SetImportDialogs(std::move(d));
        ImportSelectedVariables(test);
    }
    CommonImport::SetProgressHook({});
    CommonImport::SetBackfill(false);
    mirror().flush();
    return LastImportOutcome() == ImportOutcome::Succeeded ? 0 : 1;
}

