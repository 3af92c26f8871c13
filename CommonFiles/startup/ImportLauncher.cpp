/*
 * Runs an import from the request to its journal entry. ImportAll and ImportSelectedVariables
 * refuse a call made while another is in progress, and prepare the collector and its linked
 * variables through ImportPreparation. ImportSelectedVariables also narrows them to the requested
 * or picked variables. Both then settle the date range and pass the gatherer to RunImport, which
 * opens the run journal, drives CommonImport and records the result in lastOutcome_. Failures
 * before the import are reported to the log and to the operator, and a scheduled run that could
 * not start is journaled as failed. The dialogs_ callbacks supply the interactive steps.
 */
#include "CommonFiles/startup/ImportLauncher.h"

#include "CommonFiles/collector/CommonLastRun.h"
#include "CommonFiles/collector/CommonVarGatherer.h"
#include "CommonFiles/config/AppConfig.h"
#include "CommonFiles/config/CollectorSettings.h"
#include "CommonFiles/config/CommonAINFOnavigator.h"
#include "CommonFiles/config/QTXConfiguration.h"
#include "CommonFiles/foundation/ActivityLog.h"
#include "CommonFiles/foundation/AppError.h"
#include "CommonFiles/foundation/AppGlobals.h"
#include "CommonFiles/foundation/LogContext.h"
#include "CommonFiles/foundation/NetInfo.h"
#include "CommonFiles/foundation/OleDate.h"
#include "CommonFiles/foundation/QTXLoggerTXT.h"
#include "CommonFiles/foundation/QTXmsgBoxHandler.h"
#include "CommonFiles/foundation/Variant.h"
#include "CommonFiles/import/CommonImport.h"
#include "CommonFiles/import/RunJournal.h"
#include "CommonFiles/import/WritePlan.h"
#include "CommonFiles/startup/CommonGlobals.h"
#include "CommonFiles/startup/ImportPreparation.h"
#include "CommonFiles/startup/ProgramEntryPoint.h"
#include "CommonFiles/target/TargetConnection.h"
#include "custom/CustomSource.h"
#include "platform/ado/Connection.h"

#include <QSet>

#include <exception>
#include <functional>

namespace {

CollectorSettings settings() {
    // Each call reads the collector settings again through ReadCollectorSettings.
    return ReadCollectorSettings(AppConfig());
}

void report(const QString& text, int level = 0) {
    LogActivity(text, level);
}

void show(const QString& text) {
    // The box uses the exclamation style and is given no title.
    AppMsgBox().QtxMsgBox(Variant(text), MsgBox::Exclamation);
}

double toDate(const QString& text) {
    return Variant(text).toDate();
}

bool hideDateUi() {
    return settings().hideDatesUi;
}

void ReportFixedRange(double start, double end) {
    report(QStringLiteral("Date Range selected : from ") + OleDate::toMmDdYyyyHhNnSs(start) +
           QStringLiteral(" to ") + OleDate::toMmDdYyyyHhNnSs(end));
}

// The range of a run that does not take the service's own: the caller's, the operator's from the
// date dialog (unless the dialog is switched off or none is registered), or the configured fixed
// one. False when the operator cancelled.
bool SettleRange(CommonLastRun& lastRun, const ImportRequest& request,
                 const std::function<bool(double& start, double& end)>& pick) {
    double start = 0, end = 0;
    // A range in the request comes first, then the date dialog, then the configured fixed dates.
    // Only the dialog can cancel, and only the range it picks is logged.
    if (request.range) {
        start = request.range->start;
        end = request.range->end;
    } else if (!hideDateUi() && pick) {
        report(QStringLiteral("Waiting for user to select import date range ..."));
        if (!pick(start, end)) {
            report(QStringLiteral("Import cancelled by user."));
            return false;
        }
        ReportFixedRange(start, end);
    } else {
        start = toDate(settings().fixStartDate);
        end = toDate(settings().fixEndDate);
    }
    // The range becomes the last run's defaults, which openJournal later reads back as the run's
    // range.
    lastRun.setDefaultStart(start);
    lastRun.setDefaultEnd(end);
    return true;
}

// Says why a preparation gave no collector to import; false when it did not.
bool ReportPreparationFailure(const ImportPreparation::Result& prepared) {
    using F = ImportPreparation::Failure;
    // Returns true only for None. Every failure reports itself and returns false, so the caller
    // stops on false.
    switch (prepared.failure) {
    case F::None:
        return true;
    case F::ConnectionManager:
    case F::Connection:
        // Both connection failures go to the same display, flagged by whether the manager itself
        // failed.
        ShowRootConnectionFailure(prepared.failure == F::ConnectionManager, prepared.errorText);
        break;
    case F::Stopped: // the step said why
        break;
    case F::CollectorUnreadable: {
        const QString text = QStringLiteral("Cannot import without valid collector information.");
        report(text);
        show(text);
        break;
    }
    case F::CollectorMissing: {
        const QString text = QStringLiteral("Collector (id=") + prepared.configuredId +
                             QStringLiteral(") does not exist or has been deleted. Use 'Configuration \\ "
                                            "Collector Configuration' to select a collector.");
        report(text);
        report(QStringLiteral("Unable to import at this time"));
        show(text);
        break;
    }
    case F::CollectorDisabled: {
        // This case reads the gatherer for the collector's name, the auditing user and the time,
        // so a disabled result must carry one.
        const CommonVarGatherer& g = *prepared.gatherer;
        const QString text = QStringLiteral("Collector '") + g.CollectorName() +
                             QStringLiteral("' was marked as DISABLED by Vesk DRAQ user '") +
                             g.CollectorChangedAuditUSer() + QStringLiteral("' on '") +
                             OleDate::toGeneralDate(g.CollectorChangedTimeStamp()) + QStringLiteral("'");
        report(text);
        report(QStringLiteral("Unable to import at this time"));
        show(text);
        break;
    }
    case F::VariablesUnreadable:
        show(QStringLiteral("Failed to read Vesk DRAQ for list of variables to import into."));
        break;
    }
    return false;
}

// Why a preparation gave no collector to import, in one line for the run journal.
QString PreparationFailureReason(const ImportPreparation::Result& prepared) {
    using F = ImportPreparation::Failure;
    const QString prefix = QStringLiteral("The import could not start: ");
    // Each failure maps to one line that starts with the same prefix. None gives an empty text, so
    // a successful preparation leaves no reason behind.
    switch (prepared.failure) {
    case F::None:
        return QString();
    case F::ConnectionManager:
    case F::Connection:
        return prefix + QStringLiteral("no connection to Vesk DRAQ (") + prepared.errorText +
               QStringLiteral(")");
    case F::Stopped:
        return prefix + QStringLiteral("it was stopped before the collector was read");
    case F::CollectorUnreadable:
        return prefix + QStringLiteral("the collector could not be read");
    case F::CollectorMissing:
        return prefix + QStringLiteral("collector (id=") + prepared.configuredId +
               QStringLiteral(") does not exist");
    case F::CollectorDisabled:
        return prefix + QStringLiteral("the collector is disabled");
    case F::VariablesUnreadable:
        return prefix + QStringLiteral("the list of variables could not be read");
    }
    // Reached only for a failure value outside the listed cases, which gets the bare prefix.
    return prefix;
}

// Holds a launcher's running flag for one import call.
class RunningGuard {
public:
    // The flag is set on construction and cleared on destruction. Every return from an import
    // call, and an exception passing through it, therefore clears it.
    explicit RunningGuard(bool& flag) : flag_(flag) { flag_ = true; }
    ~RunningGuard() { flag_ = false; }
    RunningGuard(const RunningGuard&) = delete;
    RunningGuard& operator=(const RunningGuard&) = delete;

private:
    bool& flag_;
};

} // namespace

ImportLauncher::ImportLauncher() = default;
ImportLauncher::~ImportLauncher() = default;

bool ImportLauncher::alreadyRunning() {
    // The flag is set only while an import call is in progress on this launcher, so only a call
    // made during one is refused here. The refusal is logged but not shown to the operator.
    if (!running_) return false;
    report(QStringLiteral("An import is already running."));
    return true;
}

std::unique_ptr<CommonVarGatherer> ImportLauncher::chooseVariables(CommonVarGatherer& all,
                                                                   const ImportRequest& request) {
    // The new gatherer gets the full set's collector details, last-run lookup and facility maps,
    // but only the variables added below.
    auto chosen = std::make_unique<CommonVarGatherer>();
    chosen->CopyCollectorInfo(all);
    chosen->setLookupLastRun(all.LookupLastRun());
    chosen->setFacilID2FacilNameHash(all.FacilID2FacilNameHash());
    chosen->setFacilID2ainfoHash(all.FacilID2ainfoHash());
    QSet<QString> linked;
    // Each linked variable becomes a key of the form FACILITY~id, built from the facility as the
    // gatherer gives it.
    all.MoveFirst();
    while (!all.EOF_Facility()) {
        while (!all.EOF_Variable()) {
            linked.insert(all.Current_Facility() + QLatin1Char('~') +
                          QString::number(all.Current_Variable()));
            all.MoveNext_Variable();
        }
        all.MoveNext_Facility();
    }
    for (const QString& entry : request.variables) {
        // The id follows the last '~': a facility's name may hold one itself.
        const QString item = entry.trimmed();
        // Traced: " Tank~7 ~ 12 " is trimmed, split at its last '~', and gives the facility
        // "TANK~7" and the id 12. An entry with no '~', or with '~' first, leaves ok false and is
        // treated as unknown.
        const qsizetype tilde = item.lastIndexOf(QLatin1Char('~'));
        const QString facility = tilde > 0 ? item.left(tilde).trimmed().toUpper() : QString();
        bool ok = false;
        const int id = tilde > 0 ? item.mid(tilde + 1).toInt(&ok) : 0;
        // An entry that is malformed or not linked to the collector is passed as it was given,
        // untrimmed, to unknownVariable when that is set; otherwise it is skipped silently.
        if (!ok || !linked.contains(facility + QLatin1Char('~') + QString::number(id))) {
            if (request.unknownVariable) request.unknownVariable(entry);
            continue;
        }
        chosen->ADHOCAddVariable(facility, id);
    }
    return chosen;
}

bool ImportLauncher::interactiveChecks(ado::Connection& connection) {
    // A service run skips both the credential prompt and the version check.
    if (RunAsNTService()) return true;
    if (settings().passwordProtectInteractiveImport) {
        report(QStringLiteral("Waiting for user to provide Vesk DRAQ Super User credentials ..."));
        QString user;
        // Without a login dialog nobody can prove the credentials: the import does not start.
        const bool provided = dialogs_.superUserLogin && dialogs_.superUserLogin(connection, user);
        if (!provided) {
            report(QStringLiteral("Import cancelled by user."));
            return false;
        }
        report(QStringLiteral("Vesk DRAQ user '") + user.toUpper() +
               QStringLiteral("' credentials were provided."));
    }
    // The version check runs after the credentials, on its own root connection, and never stops
    // the import.
    ValidateCollectorVersion();
    return true;
}

std::unique_ptr<CommonVarGatherer> ImportLauncher::PrepareImport() {
    AppLog().LSM_Run();

    ImportPreparation::Steps steps;
    // Preparation calls this once it is connected, and a false result stops the preparation there.
    steps.connected = [this](ado::Connection& connection) { return interactiveChecks(connection); };
    // This step only logs the collector's name and always lets preparation go on.
    steps.collectorRead = [](ado::Connection&, const CommonVarGatherer& collector) {
        report(QStringLiteral("Scanning all facilities for variables that are linked to Collector '") +
               collector.CollectorName() + QStringLiteral("' ..."));
        return true;
    };
    ImportPreparation::Result prepared = ImportPreparation::Load(steps);
    // The reason is stored on every call, empty when preparation succeeded, so JournalUnstartedRun
    // records this call's reason and not an earlier one.
    preparationFailure_ = PreparationFailureReason(prepared);
    if (!ReportPreparationFailure(prepared)) return nullptr;
    CommonVarGatherer& gatherer = *prepared.gatherer;
    // Last runs that could not be read are only a warning, and the import goes on.
    if (!prepared.lastRunsRead)
        report(QStringLiteral("WARNING : Unable to read Last Run Settings from Vesk DRAQ"));

    report(QStringLiteral("Found ") + QString::number(gatherer.TotalVariable()) +
           QStringLiteral(" variable(s) in ") + QString::number(gatherer.TotalFacility()) +
           QStringLiteral(" facility(s) that are linked to Collector '") + gatherer.CollectorName() +
           QStringLiteral("'"));
    // Logs each linked variable at level 1. The walk leaves the cursor past the last facility, so
    // a later walk has to call MoveFirst first, as chooseVariables does.
    gatherer.MoveFirst();
    while (!gatherer.EOF_Facility()) {
        while (!gatherer.EOF_Variable()) {
            report(QStringLiteral("Found Variable Detail : ") + gatherer.Current_Facility() +
                       QLatin1Char('~') + QString::number(gatherer.Current_Variable()),
                   1);
            gatherer.MoveNext_Variable();
        }
        gatherer.MoveNext_Facility();
    }
    // Lock dates that could not be read only raise a message, and the gatherer is still returned.
    if (!prepared.lockDatesRead) show(QStringLiteral("Failed to read Lock Dates for Vesk DRAQ facilites."));
    return std::move(prepared.gatherer);
}

bool ImportLauncher::SelectImportDates(CommonVarGatherer& gatherer, const ImportRequest& request) {
    // When indirectType reads as true, the whole choice of dates goes to the UTC variant.
    if (Variant(settings().indirectType).toBool()) return SelectImportDatesUTC(gatherer, request);
    CommonLastRun& lastRun = *gatherer.LookupLastRun();
    if (RunAsNTService()) {
        // A service run imports from the configured default last run up to now, and a range in the
        // request is not used.
        lastRun.setDefaultStart(toDate(settings().defaultLastRun));
        lastRun.setDefaultEnd(OleDate::now());
        return true;
    }
    return SettleRange(lastRun, request, dialogs_.pickDates);
}

bool ImportLauncher::SelectImportDatesUTC(CommonVarGatherer& gatherer, const ImportRequest& request) {
    CommonLastRun& lastRun = *gatherer.LookupLastRun();
    if (RunAsNTService()) {
        // Traced with a collector offset of 60 minutes, a default last run of 10:00 gives a start
        // of 09:00. A server time of 14:37 is cut to 14:00, and an interface offset of -300 then
        // gives an end of 19:00.
        const double start =
            OleDate::addMinutes(toDate(settings().defaultLastRun), -gatherer.CollectorTimeZoneOffset());
        const double server = OleDate::normalize(request.serverClock.now());
        const double hour = OleDate::addMinutes(OleDate::datePart(server), OleDate::hour(server) * 60.0);
        const double end = OleDate::addMinutes(hour, -gatherer.InterfaceTimezoneOffset());
        lastRun.setDefaultStart(start);
        lastRun.setDefaultEnd(end);
        AppLog().WriteLog(QStringLiteral("NT Service UTC Dates from: ") + OleDate::toGeneralDate(start) +
                              QStringLiteral(" to ") + OleDate::toGeneralDate(end),
                          5);
        return true;
    }
    // The picker is built only when pickDatesUTC exists. Otherwise SettleRange gets an empty
    // function and falls back to the fixed dates, as the local path does.
    std::function<bool(double&, double&)> pick;
    if (dialogs_.pickDatesUTC)
        pick = [&](double& start, double& end) {
            return dialogs_.pickDatesUTC(gatherer.CollectorTimeZoneID(), gatherer.CollectorTimeZoneOffset(),
                                         gatherer.InterfaceTimezoneOffset(), start, end);
        };
    return SettleRange(lastRun, request, pick);
}

std::unique_ptr<RunJournal> ImportLauncher::openJournal(CommonVarGatherer& gatherer,
                                                        const ImportRequest& request) {
    // Setting K48213_NO_JOURNAL turns the journal off. RunImport then runs without one and tags
    // its log lines with run id 0.
    if (qEnvironmentVariableIsSet("K48213_NO_JOURNAL")) return nullptr;
    auto journal =
        std::make_unique<RunJournal>(journal_.path.isEmpty() ? RunJournal::DefaultPath() : journal_.path);
    journal->setPageLimit(journal_.pageLimit);
    RunJournal::Run run;
    // Traced: test plus backfill gives "test backfill", backfill alone gives "backfill", and
    // neither gives "real".
    run.mode = request.test ? (request.backfill ? QStringLiteral("test backfill") : QStringLiteral("test"))
                            : (request.backfill ? QStringLiteral("backfill") : QStringLiteral("real"));
    run.origin = request.origin == ImportRequest::Origin::CommandLine ? QStringLiteral("command line")
                 : RunAsNTService()                                   ? QStringLiteral("service")
                                                                      : QStringLiteral("window");
    run.user = AppNetInfo().NetUser();
    // When NetUser returns nothing, the USER environment variable names the user.
    if (run.user.isEmpty()) run.user = qEnvironmentVariable("USER");
    run.rangeStart = gatherer.LookupLastRun()->DefaultStart();
    run.rangeEnd = gatherer.LookupLastRun()->DefaultEnd();
    // The journal keeps its runs as long as the log keeps its files.
    journal->BeginRun(run, AppLog().RetentionDays());
    return journal;
}

void ImportLauncher::JournalUnstartedRun(const ImportRequest& request) {
    // A scheduled run that could not start is a failed run: without it, a target that stays away
    // would leave the journal's last word "succeeded" for as long as it is gone.
    if (!RunAsNTService() || request.test || qEnvironmentVariableIsSet("K48213_NO_JOURNAL")) return;
    RunJournal journal(journal_.path.isEmpty() ? RunJournal::DefaultPath() : journal_.path);
    journal.setPageLimit(journal_.pageLimit);
    RunJournal::Run run;
    run.mode = QStringLiteral("real");
    run.origin = QStringLiteral("service");
    run.user = AppNetInfo().NetUser();
    if (run.user.isEmpty()) run.user = qEnvironmentVariable("USER");
    // The range recorded is the one a service run would have used: the configured default last run
    // up to now.
    OleDate::parse(settings().defaultLastRun, run.rangeStart);
    run.rangeEnd = OleDate::now();
    journal.RecordUnstartedRun(run, AppLog().RetentionDays(), preparationFailure_);
}

void ImportLauncher::RunImport(CommonVarGatherer& gatherer, const ImportRequest& request) {
    const bool testMode = request.test;
    // The plan is cleared first, so a caller never reads an earlier run's plan. A backfill asked
    // for a plan returns before any journal is opened.
    if (request.plan) {
        request.plan->clear();
        if (request.backfill) {
            // The backfill redoes a whole variable after a lost connection: its slots cannot be
            // told once each, so it makes no plan and is not started as if it would.
            report(QStringLiteral("A write plan is made by a per-slot import, not by a backfill: nothing "
                                  "was imported."));
            lastOutcome_ = ImportOutcome::NotRun;
            return;
        }
    }
    const std::unique_ptr<RunJournal> journal = openJournal(gatherer, request);
    // This run's log lines carry the journal's run id, or 0 without a journal, until the context
    // is cleared at the end.
    LogContext::setRun(journal ? journal->runId() : 0);
    report(QStringLiteral("Import started."));
    if (testMode)
        report(QStringLiteral("Test mode : values are read and checked as in a real run, but nothing is "
                              "written to Vesk DRAQ."));
    bool ok = false;
    CommonImport::Statistics statistics;
    try {
        // The journal stays owned here, and CommonImport only receives its pointer.
        CommonImport import(sourceReader_, {request.backfill, request.backfillBatch, request.progress,
                                            journal.get(), request.plan});
        AppAInfoNavigator().LoadMap();
        ok = import.StartImport(gatherer, testMode);
        statistics = import.statistics();
    } catch (const std::exception& e) {
        // An unexpected failure must not pass for a finished import, nor end the service.
        const auto* appError = dynamic_cast<const AppError*>(&e);
        // An AppError's own text is preferred over what().
        report(QStringLiteral("Error in RunImport : ") +
               (appError ? appError->text() : QString::fromLocal8Bit(e.what())));
        ok = false;
    }
    report(ok ? QStringLiteral("Import was successful.")
              : QStringLiteral("Import terminated with error(s)."));
    const QString refused = RefusedSlotsLine(statistics.refusedByApproval, statistics.refusedByLockDate,
                                             testMode, journal && !journal->broken() ? journal->runId() : 0);
    if (!refused.isEmpty()) report(refused);
    lastOutcome_ = ok ? ImportOutcome::Succeeded : ImportOutcome::Failed;
    // The journal's run ends after the refused line is logged, with the same success or failure
    // the log reported.
    if (journal) journal->EndRun(ok ? QStringLiteral("succeeded") : QStringLiteral("failed"));
    LogContext::clear();
}

QString ImportLauncher::RefusedSlotsLine(std::int32_t byApproval, std::int32_t byLockDate, bool testMode,
                                         std::int64_t runId) {
    // When both counts are zero or less, there is no line. Traced: 3 and 0 in a real run give
    // "Refused: 3 slot(s) by an approval level and 0 by a lock date; their values were not
    // written." followed by where to look.
    if (byApproval <= 0 && byLockDate <= 0) return QString();
    // The per-slot lines say it at verbosity 1 only; without this line an operator at 0 sees a
    // successful import and never learns that values were held back.
    const QString counts = QString::number(byApproval) +
                           QStringLiteral(" slot(s) by an approval level and ") +
                           QString::number(byLockDate) + QStringLiteral(" by a lock date");
    const QString where =
        runId > 0 ? QStringLiteral("Run History (Automated Import > Run History, or k48213ctl runs show ") +
                        QString::number(runId) + QStringLiteral(") lists them per variable.")
                  : QStringLiteral("The level-1 log lines name each one.");
    return testMode ? QStringLiteral("A real run would refuse ") + counts + QStringLiteral(". ") + where
                    : QStringLiteral("Refused: ") + counts +
                          QStringLiteral("; their values were not written. ") + where;
}

void ImportLauncher::ImportAll(const ImportRequest& request) {
    if (alreadyRunning()) return;
    RunningGuard guard(running_);
    // The outcome is reset before preparation, so a call that stops early reports NotRun and not
    // the previous result.
    lastOutcome_ = ImportOutcome::NotRun;
    std::unique_ptr<CommonVarGatherer> gatherer = PrepareImport();
    if (!gatherer) {
        // Only a failed preparation is journaled here. An empty variable set or a cancelled date
        // choice leaves no journal entry.
        JournalUnstartedRun(request);
        return;
    }
    if (gatherer->TotalVariable() < 1) {
        report(QStringLiteral("Nothing to import into at this time."));
        return;
    }
    if (SelectImportDates(*gatherer, request)) RunImport(*gatherer, request);
}

void ImportLauncher::ImportSelectedVariables(const ImportRequest& request) {
    // A service run is refused before the running check, so it never sets the flag.
    if (RunAsNTService()) {
        report(QStringLiteral("Operation is not supported in NTSERVICE mode."));
        return;
    }
    if (alreadyRunning()) return;
    RunningGuard guard(running_);
    lastOutcome_ = ImportOutcome::NotRun;
    // Without a picker, the request must list its variables. When both are present, the request's
    // list is used.
    if (!dialogs_.pickVariables && request.variables.isEmpty()) {
        report(QStringLiteral("Operation is not supported without the variable picker."));
        return;
    }
    std::unique_ptr<CommonVarGatherer> all = PrepareImport();
    // Unlike ImportAll, a failed preparation here is not journaled.
    if (!all) return;
    if (all->TotalVariable() < 1) {
        report(QStringLiteral("Nothing to import into at this time."));
        return;
    }
    bool cancelled = false;
    std::unique_ptr<CommonVarGatherer> chosen = request.variables.isEmpty()
                                                    ? dialogs_.pickVariables(*all, cancelled)
                                                    : chooseVariables(*all, request);
    // The picker may set cancelled. It is checked before the null result, so a cancel is reported
    // as a cancel and not as "Nothing returned".
    if (cancelled) {
        report(QStringLiteral("Import cancelled by user."));
        return;
    }
    if (!chosen) {
        report(QStringLiteral("Nothing returned. Unable to import."));
        return;
    }
    if (chosen->TotalVariable() < 1) {
        report(QStringLiteral("Nothing to import into at this time."));
        return;
    }
    report(QStringLiteral("User selected ") + QString::number(chosen->TotalVariable()) +
           QStringLiteral(" variable(s) in ") + QString::number(chosen->TotalFacility()) +
           QStringLiteral(" facility(s) that are linked to Collector ") + settings().interfaceId);
    chosen->MoveFirst();
    while (!chosen->EOF_Facility()) {
        while (!chosen->EOF_Variable()) {
            report(QStringLiteral("User Selected Variable Detail : ") + chosen->Current_Facility() +
                       QLatin1Char('~') + QString::number(chosen->Current_Variable()),
                   1);
            chosen->MoveNext_Variable();
        }
        chosen->MoveNext_Facility();
    }
    if (SelectImportDates(*chosen, request)) RunImport(*chosen, request);
}
