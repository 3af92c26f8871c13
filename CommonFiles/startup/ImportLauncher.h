#pragma once

#include "CommonFiles/foundation/ServerClock.h"
#include "CommonFiles/import/CommonImport.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class CommonVarGatherer;
class CustomSource;
class RunJournal;
class WritePlan;
namespace ado {
class Connection;
}

// What the caller of one import asks for, beyond the settings.
struct ImportRequest {
    bool test = false;     // read and check everything, write nothing into the target
    bool backfill = false; // each variable's slots in one target transaction (CommonImport::Options)
    std::int32_t backfillBatch = CommonImport::DefaultBackfillBatch; // slots sent together by a backfill
    // A fixed range in place of the date dialog and the configured fixed range of an interactive
    // run; the service's run always takes its own range.
    struct Range {
        double start = 0;
        double end = 0;
    };
    std::optional<Range> range;
    // For ImportSelectedVariables without a picker: the variables as "FACILITY~ID" (the facility's
    // file name, any letter case; the id after the last '~'). An entry that names no variable
    // linked to the collector is passed to unknownVariable and left out.
    QStringList variables;
    std::function<void(const QString& entry)> unknownVariable;
    CommonImport::ProgressHook progress; // after every slot; empty: none
    // Who asked, as the run journal records it: the program's own run mode (the service or the
    // main window), or an operator's command.
    enum class Origin { RunMode, CommandLine };
    Origin origin = Origin::RunMode;
    // Filled with what the run's writer decided in each slot (CommonImport::Options::plan); none:
    // no plan. Emptied when the run starts. A backfill makes no plan: it is refused with one.
    WritePlan* plan = nullptr;
    // The target server's clock as the caller measured it (SyncServerTime): an indirect-type
    // collector's service range ends at its hour. The service measures none: the local clock.
    ServerClock serverClock;
};

// Where the runs are journaled (RunJournal). The environment variable K48213_NO_JOURNAL (any
// value) turns the journal off for the process: it is there to measure what the journal costs.
struct JournalOptions {
    QString path;      // "": the application folder's journal (RunJournal::DefaultPath)
    int pageLimit = 0; // the most pages the file may grow to; 0: no limit
};

// The dialogs an import may need, registered by the main window; the import never sees a widget.
// Without a registered dialog an interactive import takes the headless path: fixed dates (as with
// OPTIONS\NOIU\ASKFORDATES\HIDE_UI "TRUE"), no variable picker, no super-user login.
struct ImportDialogs {
    // Returns false when the operator cancelled; userName is the name entered.
    std::function<bool(ado::Connection& con, QString& userName)> superUserLogin;
    // The chosen variables as a new gatherer (nothing: nothing chosen); cancelled set on Cancel.
    std::function<std::unique_ptr<CommonVarGatherer>(CommonVarGatherer& all, bool& cancelled)> pickVariables;
    // The range an operator picked; false when cancelled.
    std::function<bool(double& start, double& end)> pickDates;
    // The same for an indirect-type collector, initialised with the collector's zone and offsets.
    std::function<bool(std::int32_t timeZoneId, double collectorOffset, double interfaceOffset, double& start,
                       double& end)>
        pickDatesUTC;
};

// The outcome of the last import a launcher started, for headless callers.
enum class ImportOutcome {
    NotRun,    // prepared nothing or was stopped before the run (no collector, cancelled, nothing to import)
    Succeeded, // "Import was successful."
    Failed,    // "Import terminated with error(s)."
};

// How imports start, in both run modes: prepare (target, collector, linked variables, last-run
// and lock dates), settle the date range, run, report. Every step reports through LogActivity;
// message boxes go through AppMsgBox, which answers them silently in service mode.
//
// The launcher keeps what lives from one import to the next: the source reader (which
// SOURCE\STATICCOMMONIMPORT keeps connected), the dialogs the window registered, and the last
// outcome. Only one import runs at a time: the import lets events through, so a menu command or a
// timer can arrive during one, and a second call then reports "An import is already running." and
// returns without touching the target.
class ImportLauncher {
public:
    ImportLauncher();
    ~ImportLauncher();
    ImportLauncher(const ImportLauncher&) = delete;
    ImportLauncher& operator=(const ImportLauncher&) = delete;

    void ImportAll(const ImportRequest& request);
    // The variables the registered picker (or the request's list) chooses; interactive only.
    void ImportSelectedVariables(const ImportRequest& request);

    void setDialogs(ImportDialogs dialogs) { dialogs_ = std::move(dialogs); }
    void setJournal(JournalOptions options) { journal_ = std::move(options); }
    ImportOutcome lastOutcome() const { return lastOutcome_; }
    bool isRunning() const { return running_; }
    std::unique_ptr<CustomSource>& sourceReader() { return sourceReader_; }

    // The first steps of every import: target, collector, linked variables with their last-run
    // and lock dates; nothing when one of them fails (it says why). The variable picker lists
    // what this returns.
    std::unique_ptr<CommonVarGatherer> PrepareImport();

    // The line that closes a run whose slots were refused by an approval level or a lock date (a
    // test run: would be), and where to see them; "" when none was.
    static QString RefusedSlotsLine(std::int32_t byApproval, std::int32_t byLockDate, bool testMode,
                                    std::int64_t runId);

private:
    // The interactive import's checks on the root connection before the collector is read: the
    // super-user login when the collector is protected, the collector's version. False when the
    // operator cancelled.
    bool interactiveChecks(ado::Connection& connection);
    bool SelectImportDates(CommonVarGatherer& gatherer, const ImportRequest& request);
    bool SelectImportDatesUTC(CommonVarGatherer& gatherer, const ImportRequest& request);
    void RunImport(CommonVarGatherer& gatherer, const ImportRequest& request);
    // The run's journal, its run begun; nothing when K48213_NO_JOURNAL turns it off.
    std::unique_ptr<RunJournal> openJournal(CommonVarGatherer& gatherer, const ImportRequest& request);
    // A service run whose preparation failed, recorded as a failed run.
    void JournalUnstartedRun(const ImportRequest& request);
    std::unique_ptr<CommonVarGatherer> chooseVariables(CommonVarGatherer& all, const ImportRequest& request);
    bool alreadyRunning();

    std::unique_ptr<CustomSource> sourceReader_;
    ImportDialogs dialogs_;
    JournalOptions journal_;
    ImportOutcome lastOutcome_ = ImportOutcome::NotRun;
    bool running_ = false;
    QString preparationFailure_; // the last preparation's failure, "" when it succeeded
};
