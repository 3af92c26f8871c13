#pragma once

#include "CommonFiles/foundation/Variant.h"
#include "CommonFiles/import/CommonFacilityWriter.h"
#include "CommonFiles/import/SlotOutcome.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class CommonFacilityWriter;
class CommonTypeDateManager;
class CommonTypeVar;
class CommonTypeVarRec;
class CommonVarGatherer;
class CustomSource;
class RunJournal;
class WritePlan;

// One import run: every facility and variable the gatherer lists, cut into the variable's slots,
// read from the source, scaled, rounded and written through one facility writer per facility.
// Source and target connection failures are retried (SOURCE\RECOVERY, TARGET\RECOVERY); when the
// attempts run out the run stops with False after its statistics block. A service run records
// each finished facility's last-run date; an interactive run never does, and a run in test mode
// writes nothing into the target at all (no value, no last-run date, no recalculation request).
//
// A CommonImport serves one run. Failures that no step handles (a setting that is not a Boolean,
// say) are raised to the caller.
class CommonImport {
public:
    // What a headless caller shows as progress: called after every slot of a variable.
    struct Progress {
        QString facility;
        QString variable;
        std::int32_t slotsDone = 0;
        std::int32_t slotsTotal = 0;
    };
    using ProgressHook = std::function<void(const Progress&)>;

    // The backfill's slots per batch unless asked otherwise: past it a larger batch saves no
    // measurable time, even over a slow link (bench/README.md).
    static constexpr std::int32_t DefaultBackfillBatch = 500;

    // How one run goes beyond the settings: the caller's request.
    struct Options {
        // The backfill mode, for operators who load months of history at once: each variable's
        // slots are written inside one target transaction instead of one autocommit statement
        // per call. Every rule of a normal run holds (seek, lock date, approval level, test
        // mode, the same log lines). When the target connection fails inside a variable, the
        // variable is rolled back and, after the recovery wait, written again from its first
        // slot: nothing is stored twice or lost, and the counters and the "Wrote" lines count
        // each slot once (a variable's outcome lines are logged when its transaction commits).
        // The service and the interactive window never ask for it.
        bool backfill = false;
        // In the backfill mode, how many slots of a variable go to the target together: their
        // stored rows are read in one round trip and their writes sent in one (1: one slot at a
        // time, as the other modes write).
        std::int32_t backfillBatch = DefaultBackfillBatch;
        ProgressHook progress; // empty: no progress reported
        // Where the run records its facilities and variables (RunJournal); none: nowhere. The
        // journal keeps its own failures to itself.
        RunJournal* journal = nullptr;
        // Where each slot's outcome goes as the writer decided it (WritePlan); none: nowhere. A
        // test import with a plan is the write plan of the range. Not fed by a backfill, whose
        // redo of a variable would count its slots twice.
        WritePlan* plan = nullptr;
    };

    // sourceReader is the source reader the caller keeps between runs (SOURCE\STATICCOMMONIMPORT
    // keeps it connected); the run creates it when there is none or when it must start afresh.
    explicit CommonImport(std::unique_ptr<CustomSource>& sourceReader);
    CommonImport(std::unique_ptr<CustomSource>& sourceReader, Options options);
    ~CommonImport();
    CommonImport(const CommonImport&) = delete;
    CommonImport& operator=(const CommonImport&) = delete;

    bool StartImport(CommonVarGatherer& aVarGatgerer, bool TestMode);

    // The counters of the run, for the caller and the tests.
    struct Statistics {
        std::int32_t logicalWrites = 0;
        std::int32_t physicalWrites = 0;
        std::int32_t skippedWrites = 0;
        std::int32_t physicalReads = 0;
        std::int32_t sourceConnectionFailures = 0;
        std::int32_t targetConnectionFailures = 0;
        std::int32_t attemptedVariables = 0;
        std::int32_t failedValidation = 0;
        // Slots whose value was refused (a test run: would be), by the facility's lock date and
        // by the approval level of the stored row; the run's closing line tells the operator.
        std::int32_t refusedByLockDate = 0;
        std::int32_t refusedByApproval = 0;
    };
    const Statistics& statistics() const { return stats_; }

    // One variable's share of the run, for the run journal: its slots by outcome, reset when the
    // variable starts (and when a backfill redoes it).
    struct VariableTally {
        std::int32_t slotCount = 0;
        SlotOutcome::Counts outcomes{};
        QString failure;
        std::optional<double> newestSlot; // the newest stamp a value was written (or would be) at
        bool sourceChecked = false;       // its source was read over the whole range
        // With a journal: where the slots without a value were (as the slot manager stamps them;
        // only each span's ends are made the target's stamps) and where the refused ones were.
        std::vector<double> nullStamps;
        std::vector<double> lockDateStamps;
        std::vector<double> approvalStamps;
    };

    // Sleeps in small steps and lets pending events run meanwhile, so timers and windows stay
    // responsive during recovery and throttling waits.
    static void SleepWithEvents(std::int64_t milliseconds);

    // The rule of the cache fill, public for its tests: N slots, D calendar days.
    bool IsCacheFillRequested(std::int32_t slotCount, std::int32_t days) const;

private:
    // How the walk over a variable's slots ended.
    enum class Walk {
        Done,       // every slot handled (or the variable skipped)
        Stopped,    // a failure the run cannot go on after (the source could not be reached, ...)
        TargetLost, // backfill only: a target call failed inside the variable's transaction
    };

    bool ImportVariable(const std::shared_ptr<CommonTypeVarRec>& variable, double rangeStart,
                        double rangeEnd);
    Walk WalkVariable(const std::shared_ptr<CommonTypeVarRec>& variable, CommonTypeDateManager& slots,
                      double rangeStart, double rangeEnd);
    bool ImportVariableInOneTransaction(const std::shared_ptr<CommonTypeVarRec>& variable,
                                        CommonTypeDateManager& slots, double rangeStart, double rangeEnd);
    void LogTargetRecovery(std::int32_t attemptsLeft);
    // LogActivity, or held until the variable's transaction commits.
    void ReportOutcome(const QString& line, int level);
    void ThrottlePerformance();
    bool CACHE_FILL_Query(CustomSource& reader, bool& noData);
    // Calls attempt(error) until it reports no error or the source recovery's attempts are spent,
    // reporting each lost connection and waiting (and reconnecting) between attempts; false when
    // the source stayed unreachable. The cache fill and the slot read share it.
    template <typename Attempt> bool WithSourceRecovery(CustomSource& reader, Attempt attempt);
    bool ReadSlotValue(const QString& varType, Variant& value, CustomSource& reader);
    bool WriteSlotValue(const Variant& value, const CommonTypeVarRec& variable, double dateStamp);
    void LogAboutToWrite(const CommonTypeVarRec& variable, double dateStamp, double number,
                         const QString& text) const;
    // The backfill's batching: a slot's value joins the variable's batch, and a full batch (or the
    // last slots of the variable) goes to the writer; false when the target call failed.
    bool QueueSlotValue(const Variant& value, const CommonTypeVarRec& variable, double dateStamp);
    bool FlushSlotBatch(const CommonTypeVarRec& variable);
    void CountPhysicalRead() { ++stats_.physicalReads; }
    void RecordWriteOutcome(double dateStamp, const CommonTypeVarRec& variable, const QString& valueText,
                            bool logicalWrite, bool physicalWrite, bool refusedByApproval);
    // Every slot's outcome passes here once: the variable's tally and the write plan.
    void CountSlot(const SlotOutcome& outcome, double newValue = 0, const QString& newText = QString());
    // A slot without a value to write (none, or none that can be stored), under the stamp a write
    // would have used.
    void CountNull(const CommonTypeVarRec& variable, double dateStamp);
    void JournalVariable(const CommonTypeVarRec& variable, const Statistics& before);
    // The write plan's hooks; nothing without a plan.
    WritePlan* planSink() const;
    void PlanVariable(const CommonTypeVarRec& variable);
    void LogSessionStatistics();

    std::unique_ptr<CustomSource>& sourceReader_;
    Options options_;
    std::unique_ptr<CommonTypeVar> variables_;
    CommonVarGatherer* gatherer_ = nullptr;
    bool testMode_ = false;
    double startTime_ = 0;
    double startSeconds_ = 0;
    double endSeconds_ = 0;
    std::unique_ptr<CommonFacilityWriter> writer_;
    QString currentFacility_;
    Statistics stats_;
    VariableTally tally_;

    // Read once per variable rather than once per slot: a run does not change them.
    struct Recovery {
        std::int32_t attempts = 0;
        std::int32_t seconds = 0;
        QString secondsText;
    };
    Recovery sourceRecovery_;
    Recovery targetRecovery_;
    bool throttle_ = false;

    // Inside a backfill variable: its outcome lines, logged at the commit.
    bool inBatch_ = false;
    bool batchBroken_ = false;
    struct PendingLine {
        QString text;
        int level = 0;
    };
    std::vector<PendingLine> pending_;
    std::vector<CommonFacilityWriter::BatchSlot> queued_; // the backfill's batch being filled
};
