/*
 * Runs one import across the gatherer's facilities and variables. For each facility it checks the
 * lock date, works out the date range, opens a CommonFacilityWriter and walks every variable's
 * slots. Each slot's value comes from the source reader and is written through the writer, either
 * one slot at a time with per-slot retries or, in backfill mode, queued inside one transaction per
 * variable that is redone from the start when the target is lost. Each slot's outcome updates the
 * session statistics, the variable's tally, the optional journal and the optional write plan. A
 * finished facility may then get its last run date stored.
 */
#include "CommonFiles/import/CommonImport.h"

#include "CommonFiles/collector/CommonLastRun.h"
#include "CommonFiles/collector/CommonTypeDateManager.h"
#include "CommonFiles/collector/CommonTypeVar.h"
#include "CommonFiles/collector/CommonTypeVarRec.h"
#include "CommonFiles/collector/CommonVarGatherer.h"
#include "CommonFiles/config/AppConfig.h"
#include "CommonFiles/config/ImportSettings.h"
#include "CommonFiles/config/QTXConfiguration.h"
#include "CommonFiles/foundation/ActivityLog.h"
#include "CommonFiles/foundation/AppGlobals.h"
#include "CommonFiles/foundation/CpuState.h"
#include "CommonFiles/foundation/LogContext.h"
#include "CommonFiles/foundation/OleDate.h"
#include "CommonFiles/foundation/QTXLoggerTXT.h"
#include "CommonFiles/foundation/RoundTo.h"
#include "CommonFiles/foundation/VarTypeFunctions.h"
#include "CommonFiles/import/CommonFacilityWriter.h"
#include "CommonFiles/import/RunJournal.h"
#include "CommonFiles/import/SourceReaderSetup.h"
#include "CommonFiles/import/StoredValue.h"
#include "CommonFiles/import/WritePlan.h"
#include "custom/CustomSource.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>
#include <optional>

namespace {

// Each caller gets its own ImportSettings value from ReadImportSettings; the import calls this per
// facility, per variable, per walk and, when throttling, per slot.
ImportSettings settings() {
    return ReadImportSettings(AppConfig());
}

bool isTrue(const QString& text) {
    return Variant(text).toBool();
}

std::int32_t toInt(const QString& text) {
    return Variant(text).toInt32();
}

QString boolText(bool b) {
    return b ? QStringLiteral("True") : QStringLiteral("False");
}

QString num(double d) {
    return Variant::numberText(d);
}

// The milliseconds from the date's own midnight, divided by 1000. A date at 06:30 gives 23400; the
// date part itself plays no role.
double secondsSinceMidnight(double date) {
    const double d = OleDate::normalize(date);
    return static_cast<double>(OleDate::toMs(d) - OleDate::toMs(OleDate::datePart(d))) / 1000.0;
}

// "mm/dd/yyyy HH:nn" (month first), as OleDate::format gives it, appended to out without parsing
// the pattern or formatting with printf for every line of a run.
void appendMinuteStamp(QString& out, double date) {
    // All seven parts are filled by toParts; seconds and milliseconds are read but only minutes
    // are printed.
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, sec = 0, ms = 0;
    OleDate::toParts(OleDate::normalize(date), y, mo, d, h, mi, sec, ms);
    // The fixed layout below writes exactly four year digits from y/100 and y%100, which only
    // holds for years 0 to 9999; other years go through snprintf instead.
    if (y < 0 || y > 9999) {
        char text[40];
        const int n = std::snprintf(text, sizeof text, "%02d/%02d/%04d %02d:%02d", mo, d, y, h, mi);
        out += QLatin1String(text, n);
        return;
    }
    // Writes the two decimal digits of v, which must be 0..99; month, day, hour, minute and both
    // halves of the year are in that range here.
    const auto two = [](char* p, int v) {
        p[0] = char('0' + v / 10);
        p[1] = char('0' + v % 10);
    };
    char text[16];
    two(text, mo);
    text[2] = '/';
    two(text + 3, d);
    text[5] = '/';
    // The year is split into two pairs, so 2031 is written as "20" then "31".
    two(text + 6, y / 100);
    two(text + 8, y % 100);
    text[10] = ' ';
    two(text + 11, h);
    text[13] = ':';
    two(text + 14, mi);
    // The text is exactly 16 characters: 2+1+2+1+4+1+2+1+2 for "mm/dd/yyyy HH:nn".
    out += QLatin1String(text, 16);
}

} // namespace

// sourceReader_ is initialized from a reference to a unique_ptr, which cannot be copied, so it
// refers to the caller's pointer: when StartImport replaces the reader, the caller holds the new
// one.
CommonImport::CommonImport(std::unique_ptr<CustomSource>& sourceReader) : sourceReader_(sourceReader) {}
CommonImport::CommonImport(std::unique_ptr<CustomSource>& sourceReader, Options options)
    : sourceReader_(sourceReader), options_(std::move(options)) {}
CommonImport::~CommonImport() = default;

// Events are processed at least once, even for zero or negative milliseconds. The thread then
// sleeps in steps of at most 50 ms, so a 120 ms wait sleeps about 50, 50 and 20 ms, handling
// events between the steps.
void CommonImport::SleepWithEvents(std::int64_t milliseconds) {
    QElapsedTimer timer;
    timer.start();
    do {
        QCoreApplication::processEvents();
        const std::int64_t left = milliseconds - timer.elapsed();
        if (left <= 0) break;
        QThread::msleep(static_cast<unsigned long>(std::min<std::int64_t>(left, 50)));
    } while (true);
}

// Returns false when the variable settings cannot be read or when a variable stops the run; true
// after every facility has been walked.
bool CommonImport::StartImport(CommonVarGatherer& aVarGatgerer, bool TestMode) {
    variables_ = std::make_unique<CommonTypeVar>();
    gatherer_ = &aVarGatgerer;

    // A non-static import, or one without a reader yet, starts from a new CustomSource. A static
    // import keeps its reader, and so its connection, from run to run.
    if (!isTrue(settings().staticCommonImport) || !sourceReader_) {
        AppLog().WriteLog(QStringLiteral("StartImport: Custom Source Reset"), 0);
        sourceReader_ = std::make_unique<CustomSource>();
    }
    CustomSource& reader = *sourceReader_;

    testMode_ = TestMode;
    if (!variables_->ReadVeskDRAQ(aVarGatgerer)) return false;

    // The run writes as its collector's write-as user: the facility writers and the last-run
    // records carry it, so nothing another run sets can change whose name these rows bear.
    const QString collectorUser = aVarGatgerer.CollectorWriteAsUser();
    // A blank or whitespace-only collector user becomes an empty string before it reaches the
    // last-run records and each facility's writer.
    const QString writeAs = collectorUser.trimmed().isEmpty() ? QString() : collectorUser;
    aVarGatgerer.LookupLastRun()->setWriteAsUser(writeAs);

    // startSeconds_ is the time of day at which the run began; LogSessionStatistics measures
    // elapsed time against it.
    startTime_ = OleDate::now();
    startSeconds_ = secondsSinceMidnight(startTime_);
    aVarGatgerer.MoveFirst();

    const std::shared_ptr<CommonLastRun> lastRun = aVarGatgerer.LookupLastRun();
    const std::shared_ptr<HashTable> names = aVarGatgerer.FacilID2FacilNameHash();
    while (!aVarGatgerer.EOF_Facility()) {
        const QString facility = aVarGatgerer.Current_Facility();
        currentFacility_ = facility;
        LogContext::setFacility(facility);
        // The end date as read at the start of the facility; this is the value a real service run
        // later stores as the last run date.
        const double e0 = lastRun->enddate(facility);
        const QString facilityName =
            names && names->Exists(facility) ? names->item(facility).toText() : QString();
        LogActivity(QStringLiteral("Processing facility '") + facilityName + QStringLiteral("' (") +
                        facility + QStringLiteral(")"),
                    0);

        RunJournal* const journal = options_.journal;
        const std::optional<double> lastRunBefore = lastRun->StoredLastRun(facility);
        // A facility whose range breaks its lock date is skipped whole, with no writer and no
        // variables. The journal still opens and closes it, from DefaultStart since no range was
        // worked out, so it shows up with the reason.
        if (lastRun->ViolatesLockDate(facility)) {
            LogActivity(QStringLiteral("Unable to import into '") + facilityName +
                            QStringLiteral("' because selected date range violates Lock Date of ") +
                            OleDate::toGeneralDate(lastRun->LockDate(facility)),
                        0);
            if (journal) {
                journal->BeginFacility(facility, facilityName, lastRun->DefaultStart(), e0, lastRunBefore,
                                       lastRun->LockDate(facility));
                journal->EndFacility(facility, lastRunBefore, QStringLiteral("lock date"));
            }
            if (WritePlan* plan = planSink()) {
                plan->BeginFacility(facility, facilityName, lastRun->DefaultStart(), e0,
                                    lastRun->LockDate(facility));
                plan->SkipFacility(QStringLiteral("the range violates the lock date"));
            }
            aVarGatgerer.MoveNext_Facility();
            continue;
        }

        // Only the start moves: a shift of -15 starts the range 15 minutes earlier, while the end
        // stays at enddate.
        double rangeStart = lastRun->startdate(facility);
        const double rangeEnd = lastRun->enddate(facility);
        const std::int32_t shift = toInt(settings().startDateShiftMinute);
        if (shift != 0) rangeStart = OleDate::addMinutes(rangeStart, shift);
        if (journal)
            journal->BeginFacility(facility, facilityName, rangeStart, rangeEnd, lastRunBefore,
                                   lastRun->LockDate(facility));
        if (WritePlan* plan = planSink())
            plan->BeginFacility(facility, facilityName, rangeStart, rangeEnd, lastRun->LockDate(facility));

        reader.PrepareForNextFacility(Variant(aVarGatgerer.CollectorTimeZoneOffset()),
                                      Variant(aVarGatgerer.CollectorTimeZoneOffset()),
                                      Variant(aVarGatgerer.InterfaceTimezoneOffset()));
        LogActivity(QStringLiteral("Date Range for import into ") + facility + QStringLiteral(" is set to ") +
                        OleDate::toMmDdYyyyHhNnSs(rangeStart) + QStringLiteral(" to ") +
                        OleDate::toMmDdYyyyHhNnSs(rangeEnd),
                    0);

        // One writer per facility, given its facility id, lock date, test mode and write-as user
        // before any variable writes through it. Dropping it at the end of the facility drops its
        // connection too.
        writer_ = std::make_unique<CommonFacilityWriter>();
        writer_->setfacilID(facility);
        writer_->setLockDate(lastRun->LockDate(facility));
        writer_->setTestMode(testMode_);
        writer_->setWriteAsUser(writeAs);
        while (!aVarGatgerer.EOF_Variable()) {
            const std::shared_ptr<CommonTypeVarRec> record =
                variables_->GetVarRecord(facility, aVarGatgerer.Current_Variable());
            if (record) {
                // The tally is per variable. The statistics snapshot lets JournalVariable count
                // only this variable's connection retries.
                tally_ = {};
                const Statistics before = stats_;
                PlanVariable(*record);
                const bool finished = ImportVariable(record, rangeStart, rangeEnd);
                JournalVariable(*record, before);
                // The lock-date and approval refusals are added from the slot outcomes of this
                // variable's tally.
                stats_.refusedByLockDate += tally_.outcomes[std::size_t(SlotOutcome::Kind::LockDate)];
                stats_.refusedByApproval += tally_.outcomes[std::size_t(SlotOutcome::Kind::Approval)];
                if (WritePlan* plan = planSink()) plan->EndVariable(tally_.failure);
                // A stopped variable ends the whole import. Later facilities are not walked, and
                // this facility's last run date is not stored.
                if (!finished) {
                    writer_.reset();
                    if (journal) journal->EndFacility(facility, lastRunBefore, QStringLiteral("stopped"));
                    LogSessionStatistics();
                    return false;
                }
            }
            aVarGatgerer.MoveNext_Variable();
        }

        // Stays at the stored date unless the new one is persisted below, so the journal records
        // what the next run will actually start from.
        std::optional<double> lastRunAfter = lastRunBefore;
        // A variable whose settings could not be read was not imported; recording the facility
        // as done would leave its slots behind for good, since the next run starts from here.
        if (!reader.HoldLastRunDate() && RunAsNTService() && variables_->IncompleteFacility(facility)) {
            LogActivity(
                QStringLiteral("WARNING : Last Run Date of ") + facility +
                    QStringLiteral(" not updated: the settings of its variables could not all be read"),
                0);
        } else if (!reader.HoldLastRunDate() && RunAsNTService() && testMode_) {
            // A test run wrote nothing, so the next real run must still start where the last one
            // stopped: recording the date (and queuing its recalculation) would lose the range.
            LogActivity(QStringLiteral("Test mode : Last Run Date of ") + facility +
                            QStringLiteral(" not updated (a real run would record ") +
                            OleDate::toMmDdYyyyHhNnSs(e0) + QStringLiteral(")"),
                        0);
        } else if (!reader.HoldLastRunDate() && RunAsNTService()) {
            // PersistLastRunDate gets e0, the end date read before the range was shifted.
            if (lastRun->PersistLastRunDate(aVarGatgerer.CollectorID(), facility, e0))
                lastRunAfter = e0;
            else
                LogActivity(QStringLiteral("WARNING : Unable to persist Last Run Date ") +
                                OleDate::toGeneralDate(e0),
                            0);
        }
        // The journal marks the facility incomplete whenever some variable settings were unread,
        // test run or not.
        if (journal)
            journal->EndFacility(facility, lastRunAfter,
                                 variables_->IncompleteFacility(facility) ? QStringLiteral("incomplete")
                                                                          : QStringLiteral("done"));
        writer_.reset();
        aVarGatgerer.MoveNext_Facility();
    }

    // Clears the facility from the log context so the statistics lines carry none.
    LogContext::setFacility(QString());
    LogSessionStatistics();
    return true;
}

// Returns false only when the slots cannot be set up or the walk stops. A variable that fails
// validation returns true, so the facility goes on with its next variable.
bool CommonImport::ImportVariable(const std::shared_ptr<CommonTypeVarRec>& variable, double rangeStart,
                                  double rangeEnd) {
    const CommonTypeVarRec& v = *variable;
    const QString label =
        v.gName() + QStringLiteral(" (#") + QString::number(v.gNumber()) + QStringLiteral(")");
    LogContext::setVariable(v.gFacilID() + QLatin1Char('~') + QString::number(v.gID()));
    LogActivity(QStringLiteral("Processing ") + label, 0);

    CustomSource& reader = *sourceReader_;
    reader.PrepareForNextVariable();
    SetReaderForVariable(reader, v);

    ++stats_.attemptedVariables;

    CommonTypeDateManager slotManager;
    // A failed slot setup stops the whole import, after the variable was already counted as
    // attempted.
    if (!slotManager.Init(rangeStart, rangeEnd, variable, gatherer_->CollectorTimeZoneOffset())) {
        tally_.failure = QStringLiteral("its slots could not be set up");
        return false;
    }

    if (!reader.Validate()) {
        LogActivity(QStringLiteral("Validation failed for ") + label +
                        QStringLiteral(". Skipping import for this variable."),
                    0);
        ++stats_.failedValidation;
        tally_.failure = QStringLiteral("validation failed");
        return true;
    }

    // The recovery counts and waits and the throttle flag are read once per variable. secondsText
    // keeps the wait as configured, for the log lines.
    const ImportSettings s = settings();
    sourceRecovery_ = {toInt(s.sourceRecovery.attempts), toInt(s.sourceRecovery.seconds),
                       s.sourceRecovery.seconds};
    targetRecovery_ = {toInt(s.targetRecovery.attempts), toInt(s.targetRecovery.seconds),
                       s.targetRecovery.seconds};
    throttle_ = isTrue(s.throttle);

    // A backfill wraps the walk in a transaction with redo. Otherwise both Stopped and TargetLost
    // end the run.
    if (options_.backfill) return ImportVariableInOneTransaction(variable, slotManager, rangeStart, rangeEnd);
    return WalkVariable(variable, slotManager, rangeStart, rangeEnd) == Walk::Done;
}

// Gives Done when every slot was handled, Stopped when the source or a per-slot target write gave
// up, and TargetLost when a write inside the backfill transaction failed and the variable must be
// redone.
CommonImport::Walk CommonImport::WalkVariable(const std::shared_ptr<CommonTypeVarRec>& variable,
                                              CommonTypeDateManager& slotManager, double rangeStart,
                                              double rangeEnd) {
    const CommonTypeVarRec& v = *variable;
    CustomSource& reader = *sourceReader_;
    const QString label =
        v.gName() + QStringLiteral(" (#") + QString::number(v.gNumber()) + QStringLiteral(")");
    const std::int32_t n = slotManager.NumberOfSlots();
    // Whole days between the dates of the range ends, ignoring times: a range from 22:00 on one
    // day to 01:00 two days later gives 2.
    const double dayDifference = std::fabs(OleDate::datePart(OleDate::normalize(rangeEnd)) -
                                           OleDate::datePart(OleDate::normalize(rangeStart)));
    const auto d = static_cast<std::int32_t>(std::llround(dayDifference));

    if (IsCacheFillRequested(n, d)) {
        // The cache starts at the earlier of the first slot's start and the range start, so a
        // first slot that opens before the range is covered. With no slots at all it starts at the
        // range start.
        const double firstSlot = slotManager.Eof() ? rangeStart : slotManager.SlotStart();
        reader.setStartdate(std::min(OleDate::normalize(firstSlot), OleDate::normalize(rangeStart)));
        reader.setEnddate(rangeEnd);
        bool noData = false;
        if (!CACHE_FILL_Query(reader, noData)) return Walk::Stopped;
        // A source without data for the range is not an error: the variable counts as done and
        // checked against the source, and nothing is written.
        if (noData) {
            LogActivity(QStringLiteral("Cache reader could not find data for ") + label +
                            QStringLiteral(". Skipping import for this variable."),
                        0);
            tally_.failure = QStringLiteral("no data in the source");
            tally_.sourceChecked = true;
            return Walk::Done;
        }
        LogActivity(QStringLiteral("Cache was successfully filled with ") + QString::number(qint64(n) * 24) +
                        QStringLiteral(" Bytes for ") + label,
                    1);
    }

    const bool indirect = isTrue(settings().indirectType);
    // Slots are queued only inside a backfill transaction with a batch size above 1; otherwise
    // each slot is written as it is read.
    const bool batched = inBatch_ && options_.backfillBatch > 1;
    queued_.clear();
    std::int32_t done = 0;
    while (!slotManager.Eof()) {
        // The slot's dates are read after the state is cleared, so the whole slot body runs with
        // it clean.
        ClearVectorUpperState(); // see CpuState.h: left dirty, it slows the whole slot
        const double slotStart = slotManager.SlotStart();
        const double slotEnd = slotManager.SlotEnd();
        // The stamp written under is the slot manager's. For an indirect type it is moved by the
        // collector's time zone offset in minutes, after the source read, which uses the unshifted
        // slot bounds.
        double stamp = slotManager.VeskDRAQslotDateStamp();
        // A variable without a source tag reads and writes nothing; its slots are only counted and
        // reported as progress.
        if (!v.gScadaTag().isEmpty()) {
            reader.setStartdate(slotStart);
            reader.setEnddate(slotEnd);
            Variant value;
            if (!ReadSlotValue(v.gVarType(), value, reader)) return Walk::Stopped;
            if (indirect) stamp = OleDate::addMinutes(stamp, gatherer_->CollectorTimeZoneOffset());
            // A null or empty reading is only counted as a null slot and never reaches the writer.
            if (value.isNull() || value.isEmpty())
                CountNull(v, stamp);
            else if (!(batched ? QueueSlotValue(value, v, stamp) : WriteSlotValue(value, v, stamp)))
                return batchBroken_ ? Walk::TargetLost : Walk::Stopped;
        }
        // Every slot is counted, read or not, and the throttle wait comes after each one.
        ++tally_.slotCount;
        if (throttle_) ThrottlePerformance();
        slotManager.MoveNext();
        ++done;
        if (options_.progress) options_.progress({currentFacility_, v.gName(), done, n});
    }
    // Slots still queued after the last slot are written here. Losing that write loses the
    // transaction, so the variable is redone.
    if (batched && !FlushSlotBatch(v)) return Walk::TargetLost;
    // Only a variable with a source tag is marked as checked against the source.
    tally_.sourceChecked = !v.gScadaTag().isEmpty();
    return Walk::Done;
}

// Each attempt opens a batch, walks every slot and commits; only a committed walk returns true. A
// batch that cannot begin counts as a lost target. With zero or fewer attempts nothing is walked
// and the target is reported unreachable.
bool CommonImport::ImportVariableInOneTransaction(const std::shared_ptr<CommonTypeVarRec>& variable,
                                                  CommonTypeDateManager& firstWalk, double rangeStart,
                                                  double rangeEnd) {
    // A redo must count each slot once: the counters go back to where the variable began, except
    // the connection failures, which did happen.
    const Statistics before = stats_;
    const VariableTally tallyBefore = tally_;
    // If before the variable two target failures were counted and one attempt fails, the counters
    // go back to their earlier values and then take the third failure, so retries add up while
    // slot counts restart.
    const auto rewind = [&] {
        const std::int32_t sourceFailures = stats_.sourceConnectionFailures;
        const std::int32_t targetFailures = stats_.targetConnectionFailures;
        stats_ = before;
        // Why the variable stopped (an unreachable source) outlives the attempt; its counts do not.
        const QString failure = tally_.failure;
        tally_ = tallyBefore;
        tally_.failure = failure;
        stats_.sourceConnectionFailures = sourceFailures;
        stats_.targetConnectionFailures = targetFailures;
    };
    const std::int32_t attempts = targetRecovery_.attempts;
    for (std::int32_t i = 1; i <= attempts; ++i) {
        std::optional<CommonTypeDateManager> again;
        CommonTypeDateManager* walker = &firstWalk;
        // The first walk used up the caller's slot manager, so each redo walks a freshly set up
        // one. A redo whose setup fails stops the run.
        if (i > 1) {
            again.emplace();
            if (!again->Init(rangeStart, rangeEnd, variable, gatherer_->CollectorTimeZoneOffset()))
                return false;
            walker = &*again;
        }
        // Lines reported during the attempt gather in pending_ through ReportOutcome and reach the
        // log only after a commit.
        pending_.clear();
        batchBroken_ = false;
        Walk walk = Walk::TargetLost;
        if (writer_->BeginBatch()) {
            inBatch_ = true;
            walk = WalkVariable(variable, *walker, rangeStart, rangeEnd);
            inBatch_ = false;
            if (walk == Walk::Done && !writer_->CommitBatch()) walk = Walk::TargetLost;
        }
        // Reset after the walk, so a write outside the transaction is never taken for a broken
        // batch.
        batchBroken_ = false;
        if (walk == Walk::Done) {
            // The variable's lines reach the log file in one write, as its rows reached the target
            // in one transaction: a write per line was a tenth of a backfill's time.
            struct LineBatch {
                LineBatch() { AppLog().BeginLineBatch(); }
                ~LineBatch() { AppLog().EndLineBatch(); }
            } batch;
            for (const PendingLine& line : pending_)
                LogActivity(line.text, line.level);
            pending_.clear();
            return true;
        }
        // Nothing of the attempt stays: neither its rows nor its lines nor its counts.
        writer_->RollbackBatch();
        pending_.clear();
        rewind();
        // A stopped source is not retried; only a lost target counts a failure, drops the
        // connection, waits and tries again, and the next BeginBatch opens a fresh connection.
        if (walk == Walk::Stopped) return false;
        ++stats_.targetConnectionFailures;
        LogTargetRecovery(attempts - i + 1);
    }
    LogActivity(QStringLiteral("Unable to connect to Vesk DRAQ."), 0);
    tally_.failure = QStringLiteral("target unreachable");
    return false;
}

// attemptsLeft includes the attempt that just failed: with 3 attempts, the first failure logs 3.
void CommonImport::LogTargetRecovery(std::int32_t attemptsLeft) {
    LogActivity(QStringLiteral("Connection error occured while communicating with Vesk DRAQ. Will attempt "
                               "to re-connect to source for ") +
                    QString::number(attemptsLeft) + QStringLiteral(" times"),
                1);
    LogActivity(QStringLiteral("Waiting for ") + targetRecovery_.secondsText +
                    QStringLiteral(" seconds before attempting to re-connect ... "),
                1);
    // Dropping the connection makes the writer's next call open a new one after the wait.
    writer_->DestroyConnection();
    SleepWithEvents(std::int64_t(targetRecovery_.seconds) * 1000);
}

// Inside a transaction the line is held, so an attempt that is rolled back leaves no lines in the
// log.
void CommonImport::ReportOutcome(const QString& line, int level) {
    if (inBatch_)
        pending_.push_back({line, level});
    else
        LogActivity(line, level);
}

// Three tests in order: fewer slots than the data-point setpoint, fewer days than the day
// setpoint, or fewer bytes than the byte setpoint, at 8 bytes per slot. The first that holds logs
// its reason and asks for the fill. With the byte test on, 500 slots make 4000 bytes, which asks
// for a fill when the setpoint is 5000.
bool CommonImport::IsCacheFillRequested(std::int32_t slotCount, std::int32_t days) const {
    const ImportSettings s = settings();
    if (!s.cacheEnabled) return false;
    const QString pointsSet = s.cacheDataPointsSetpoint;
    if (s.cacheByDataPoints && slotCount < Variant(pointsSet).toDouble()) {
        LogActivity(QStringLiteral("Source Cache Fill Requested due to number of datapoints (") +
                        QString::number(slotCount) + QStringLiteral(") being less than ") + pointsSet,
                    1);
        return true;
    }
    const QString daysSet = s.cacheDaysSetpoint;
    if (s.cacheByDays && days < Variant(daysSet).toDouble()) {
        LogActivity(QStringLiteral("Source Cache Fill Requested due to number of days (") +
                        QString::number(days) + QStringLiteral(") being less than ") + daysSet,
                    1);
        return true;
    }
    const QString bytesSet = s.cacheBytesSetpoint;
    const qint64 bytes = qint64(slotCount) * 8;
    if (s.cacheByBytes && double(bytes) < Variant(bytesSet).toDouble()) {
        LogActivity(QStringLiteral("Source Cache Fill Requested due to number of Bytes (") +
                        QString::number(bytes) + QStringLiteral(") being less than ") + bytesSet,
                    1);
        return true;
    }
    return false;
}

// Runs attempt up to the configured number of times. A source fault is checked before the error
// flag and ends at once with its own failure text. Each error counts a source failure, drops the
// reader's connection unless the import is static, and waits. Zero or fewer attempts give false
// without trying.
template <typename Attempt> bool CommonImport::WithSourceRecovery(CustomSource& reader, Attempt attempt) {
    const std::int32_t attempts = sourceRecovery_.attempts;
    const std::int32_t seconds = sourceRecovery_.seconds;
    for (std::int32_t i = 1; i <= attempts; ++i) {
        bool error = false;
        attempt(error);
        if (!reader.sourceFault().isEmpty()) {
            // Waiting for a reconnection cannot give a site a data table; the facility stops
            // before a null is written for readings that exist.
            LogActivity(QStringLiteral("Unable to read source data - the import stops without retrying."), 0);
            tally_.failure = reader.sourceFault();
            return false;
        }
        if (!error) return true;
        ++stats_.sourceConnectionFailures;
        LogActivity(
            QStringLiteral("Connection error occured while communicating with source. Will attempt to "
                           "re-connect to source for ") +
                QString::number(attempts - i + 1) + QStringLiteral(" times"),
            1);
        LogActivity(QStringLiteral("Waiting for ") + sourceRecovery_.secondsText +
                        QStringLiteral(" seconds before attempting to re-connect ... "),
                    1);
        if (!isTrue(settings().staticCommonImport)) reader.DestroyConnection();
        SleepWithEvents(std::int64_t(seconds) * 1000);
    }
    LogActivity(QStringLiteral("Unable to connect to source."), 0);
    tally_.failure = QStringLiteral("source unreachable");
    return false;
}

// noData is set only by an attempt without error, and a physical read is counted only when the
// cache was filled.
bool CommonImport::CACHE_FILL_Query(CustomSource& reader, bool& noData) {
    return WithSourceRecovery(reader, [&](bool& error) {
        if (AppLog().Verbosity() >= 3)
            AppLog().WriteLog(QStringLiteral("CACHE_FILL_Query(): ") + reader.LogCustomSourceQuery(), 3);
        const bool filled = reader.CacheFill(error);
        if (error) return;
        if (filled) CountPhysicalRead();
        noData = !filled;
    });
}

// Text types are read as text and the rest as doubles. value is assigned only after a read without
// error, so a failed read leaves the caller's value as it was.
bool CommonImport::ReadSlotValue(const QString& varType, Variant& value, CustomSource& reader) {
    const bool text = VarTypeFunctions::IsTextParameter(varType);
    return WithSourceRecovery(reader, [&](bool& error) {
        // The trace is built only when it is written: it costs more than the slot's statistic.
        if (AppLog().Verbosity() >= 3)
            AppLog().WriteLog((text ? QStringLiteral("TXT_Query(): ") : QStringLiteral("DBL_Query(): ")) +
                                  reader.LogCustomSourceQuery(),
                              3);
        Variant result = text ? reader.GetTextResult(error) : reader.GetDoubleResult(error);
        if (error) return;
        CountPhysicalRead();
        value = std::move(result);
    });
}

void CommonImport::LogAboutToWrite(const CommonTypeVarRec& v, double dateStamp, double number,
                                   const QString& text) const {
    // Only at verbosity 9 is the line built, from the variable's type, id, stamp, value, text and
    // approval level.
    if (AppLog().Verbosity() >= 9)
        AppLog().WriteLog(QStringLiteral("About to write ") + v.gVarType() + QStringLiteral(" ") +
                              QString::number(v.gID()) + QStringLiteral(" ") +
                              OleDate::toGeneralDate(dateStamp) + QStringLiteral(" ") + num(number) +
                              QStringLiteral(" ") + text + QStringLiteral(" ") +
                              QString::number(v.gDataApproval()),
                          9);
}

// An unstorable value counts as a null slot. The others wait in queued_ until backfillBatch of
// them are there: with a batch of 50, the 50th slot writes all 50.
bool CommonImport::QueueSlotValue(const Variant& value, const CommonTypeVarRec& v, double dateStamp) {
    const StoredValue stored = StoredValue::For(value, v);
    if (!stored.storable) {
        CountNull(v, dateStamp);
        return true;
    }
    queued_.push_back({dateStamp, stored.number, stored.text});
    if (std::int32_t(queued_.size()) < options_.backfillBatch) return true;
    return FlushSlotBatch(v);
}

// An empty queue is a success. After a successful batch, each slot's lines and counts follow its
// outcome, in queue order.
bool CommonImport::FlushSlotBatch(const CommonTypeVarRec& v) {
    if (queued_.empty()) return true;
    if (!writer_->WriteBatchToVeskDRAQ(v.gVarType(), v.gID(), queued_, v.gDataApproval())) {
        // The transaction is lost with the call: the whole variable is redone instead.
        queued_.clear();
        batchBroken_ = true;
        return false;
    }
    // Each slot's lines come out together, in the order a per-slot run logs them.
    const std::vector<SlotOutcome>& outcomes = writer_->BatchOutcomes();
    for (std::size_t i = 0; i < queued_.size() && i < outcomes.size(); ++i) {
        const CommonFacilityWriter::BatchSlot& slot = queued_[i];
        const SlotOutcome& outcome = outcomes[i];
        LogAboutToWrite(v, slot.date, slot.value, slot.text);
        CommonFacilityWriter::LogHeldWriteTrace(v.gVarType(), outcome);
        RecordWriteOutcome(outcome.stamp, v, slot.text, outcome.written(), outcome.physical,
                           outcome.refused());
        CountSlot(outcome, slot.value, slot.text);
    }
    queued_.clear();
    return true;
}

// Outside a transaction a failed write counts a target failure, reconnects after the wait and
// retries the same slot. After the last attempt the variable fails as target unreachable and the
// walk stops. Inside a transaction the first failure returns at once.
bool CommonImport::WriteSlotValue(const Variant& value, const CommonTypeVarRec& v, double dateStamp) {
    const std::int32_t attempts = targetRecovery_.attempts;

    const StoredValue stored = StoredValue::For(value, v);
    if (!stored.storable) {
        CountNull(v, dateStamp);
        return true;
    }
    const double number = stored.number;
    const QString& text = stored.text;

    for (std::int32_t i = 1; i <= attempts; ++i) {
        LogAboutToWrite(v, dateStamp, number, text);
        if (!writer_->WriteToVeskDRAQ(v.gVarType(), v.gID(), dateStamp, number, text, v.gDataApproval())) {
            if (inBatch_) {
                // The transaction is lost with the call: the whole variable is redone instead.
                batchBroken_ = true;
                return false;
            }
            ++stats_.targetConnectionFailures;
            LogTargetRecovery(attempts - i + 1);
            continue;
        }
        // The writer resets these flags at each write, so they are read right after the call that
        // set them.
        RecordWriteOutcome(writer_->PerfromedWriteDateStamp, v, text, writer_->PerfromedLogicalWrite,
                           writer_->PerfromedPhysicalWrite, writer_->ApprovalLevelDisabledWrite);
        CountSlot(writer_->LastOutcome(), number, text);
        return true;
    }
    LogActivity(QStringLiteral("Unable to connect to Vesk DRAQ."), 0);
    tally_.failure = QStringLiteral("target unreachable");
    return false;
}

// The line reads as "Wrote mm/dd/yyyy HH:nn  facility:number", then the name, value and units,
// separated by tabs and a space. A logical write logs it at level 0; a physical write only counts.
// A refusal counts a skipped write and logs the same line wrapped at level 1. A test-mode write
// counts as logical but not physical.
void CommonImport::RecordWriteOutcome(double dateStamp, const CommonTypeVarRec& v, const QString& valueText,
                                      bool logicalWrite, bool physicalWrite, bool refusedByApproval) {
    // Built in one buffer: this line is written for every slot.
    const QString facility = v.gFacilID(), name = v.gName(), units = v.gUnits();
    QString line;
    line.reserve(40 + facility.size() + name.size() + valueText.size() + units.size());
    line += QLatin1String("Wrote ");
    appendMinuteStamp(line, dateStamp);
    line += QLatin1String("  ");
    line += facility;
    line += QLatin1Char(':');
    line += QString::number(v.gNumber());
    line += QLatin1Char('\t');
    line += name;
    line += QLatin1Char('\t');
    line += valueText;
    line += QLatin1Char(' ');
    line += units;
    if (logicalWrite) {
        ++stats_.logicalWrites;
        ReportOutcome(line, 0);
    }
    if (physicalWrite) ++stats_.physicalWrites;
    if (refusedByApproval) {
        ++stats_.skippedWrites;
        ReportOutcome(
            QStringLiteral("Approval Level of Data (Or Lock Date) disallowed interface to write record '") +
                line + QStringLiteral("'"),
            1);
    }
}

// newestSlot keeps the latest stamp of a slot that counts as written. Refused stamps are kept only
// for a journal, split by lock date or approval; a plan gets every slot.
void CommonImport::CountSlot(const SlotOutcome& outcome, double newValue, const QString& newText) {
    ++tally_.outcomes[std::size_t(outcome.kind)];
    if (outcome.written() && (!tally_.newestSlot || outcome.stamp > *tally_.newestSlot))
        tally_.newestSlot = outcome.stamp;
    if (options_.journal && outcome.refused())
        (outcome.kind == SlotOutcome::Kind::LockDate ? tally_.lockDateStamps : tally_.approvalStamps)
            .push_back(outcome.stamp);
    if (WritePlan* plan = planSink()) plan->AddSlot(outcome, newValue, newText);
}

// The journal keeps the raw date stamp; JournalVariable turns span ends into slot stamps later.
void CommonImport::CountNull(const CommonTypeVarRec& v, double dateStamp) {
    if (options_.journal) tally_.nullStamps.push_back(dateStamp);
    // Only a plan lists the slot under its stamp; working the stamp out costs more than the rest of
    // a null slot, so a run without a plan only counts it.
    if (!planSink()) {
        ++tally_.outcomes[std::size_t(SlotOutcome::Kind::Null)];
        return;
    }
    CountSlot(SlotOutcome::NullAt(CommonFacilityWriter::SlotStamp(v.gVarType(), dateStamp)));
}

// Written counts new, changed and unchanged slots alike; retries are the source and target
// failures since the snapshot taken before the variable.
void CommonImport::JournalVariable(const CommonTypeVarRec& v, const Statistics& before) {
    if (!options_.journal) return;
    RunJournal::Variable row;
    row.facility = v.gFacilID();
    row.id = v.gID();
    row.number = v.gNumber();
    row.name = v.gName();
    row.varType = v.gVarType();
    const auto count = [&](SlotOutcome::Kind kind) { return tally_.outcomes[std::size_t(kind)]; };
    row.slotCount = tally_.slotCount;
    row.unchanged = count(SlotOutcome::Kind::Unchanged);
    row.written = count(SlotOutcome::Kind::New) + count(SlotOutcome::Kind::Changed) + row.unchanged;
    row.nulls = count(SlotOutcome::Kind::Null);
    row.lockDate = count(SlotOutcome::Kind::LockDate);
    row.approval = count(SlotOutcome::Kind::Approval);
    row.retries = (stats_.sourceConnectionFailures - before.sourceConnectionFailures) +
                  (stats_.targetConnectionFailures - before.targetConnectionFailures);
    row.failure = tally_.failure;
    row.newestSlot = tally_.newestSlot;
    row.sourceTag = v.gScadaTag().trimmed().toUpper();
    const std::int16_t perDay = VarTypeFunctions::IntervalsPerDay(v.gVarType());
    // 96 intervals a day give 15-minute slots; a type without a positive count is treated as daily
    // at 1440.
    row.slotMinutes = perDay > 0 ? 1440 / perDay : 1440;
    row.sourceChecked = tally_.sourceChecked;
    if (sourceReader_) row.readings = sourceReader_->ReadingsSeen();
    // The slot manager steps by the slot's length; a daily table's slot is a day.
    const std::int32_t length = CommonTypeVarRec::SlotLengthMinutes(v.gVarType());
    // The span length in minutes used to join stamps: a daily home or a type without a positive
    // slot length steps by a day.
    const double minutes = CommonFacilityWriter::IsDailyHome(v.gVarType()) || length <= 0 ? 1440.0 : length;
    for (const auto& [kind, stamps] : {std::pair{SlotOutcome::Kind::Null, &tally_.nullStamps},
                                       std::pair{SlotOutcome::Kind::LockDate, &tally_.lockDateStamps},
                                       std::pair{SlotOutcome::Kind::Approval, &tally_.approvalStamps}})
        for (RunJournal::SlotSpan& span : RunJournal::Spans(kind, *stamps, minutes)) {
            // Only null stamps are raw slot dates; refused stamps are already the writer's stamps,
            // so only null spans are converted.
            if (kind == SlotOutcome::Kind::Null) {
                span.first = CommonFacilityWriter::SlotStamp(v.gVarType(), span.first);
                span.last = CommonFacilityWriter::SlotStamp(v.gVarType(), span.last);
            }
            row.spans.push_back(span);
        }
    // Null and refusal spans, gathered list by list, are merged into one order by their first
    // stamp.
    std::sort(row.spans.begin(), row.spans.end(),
              [](const RunJournal::SlotSpan& a, const RunJournal::SlotSpan& b) { return a.first < b.first; });
    options_.journal->RecordVariable(row);
}

WritePlan* CommonImport::planSink() const {
    // A backfill never fills a plan, so every plan call in the walk is skipped in that mode.
    return options_.backfill ? nullptr : options_.plan;
}

void CommonImport::PlanVariable(const CommonTypeVarRec& v) {
    if (WritePlan* plan = planSink())
        plan->BeginVariable(v.gID(), v.gNumber(), v.gName(), v.gVarType(), v.gUnits(), v.gDataApproval(),
                            VarTypeFunctions::IsTextParameter(v.gVarType()));
}

// Reads the settings again on each slot. The wait must be a whole number from 1 to 9999
// milliseconds; any other value logs why and skips the wait, so a setting of 250 sleeps 250 ms.
// Events are processed before and after the sleep as MsgBefore and MsgAfter ask.
void CommonImport::ThrottlePerformance() {
    try {
        const ImportSettings s = settings();
        if (!isTrue(s.throttle)) return;
        const QString waitText = s.pollWait;
        const QString prefix =
            QStringLiteral("Error in ThrottlePerformance : Artificial Wait between Source Polling ");
        if (!Variant(waitText).isNumeric()) {
            LogActivity(prefix +
                            QStringLiteral("needs to be a whole number between 1 and 9999. Artificial Wait "
                                           "between Source Polling is: 0"),
                        0);
            return;
        }
        const double w = Variant(waitText).toDouble();
        const QString suffix = QStringLiteral(". Artificial Wait between Source Polling is: ") + num(w);
        if (w != std::floor(w)) {
            LogActivity(prefix + QStringLiteral("needs to be a whole number") + suffix, 0);
            return;
        }
        if (w > 9999) {
            LogActivity(prefix + QStringLiteral("is not less than 10,000") + suffix, 0);
            return;
        }
        if (w < 1) {
            LogActivity(prefix + QStringLiteral("is not greater than 0") + suffix, 0);
            return;
        }
        AppLog().WriteLog(QStringLiteral("Throttle = True. System will sleep ") + num(w) +
                              QStringLiteral(" milliseconds between queries."),
                          9);
        const bool before = isTrue(s.msgBefore);
        if (before) {
            AppLog().WriteLog(
                QStringLiteral("Processing DoEvents before putting the system to sleep. MsgBefore = ") +
                    boolText(true),
                9);
            QCoreApplication::processEvents();
        } else {
            AppLog().WriteLog(
                QStringLiteral("Skipping DoEvents before putting the system to sleep. MsgBefore = ") +
                    boolText(false),
                9);
        }
        AppLog().WriteLog(
            QStringLiteral("Program will sleep for ") + num(w) + QStringLiteral(" milliseconds."), 9);
        QThread::msleep(static_cast<unsigned long>(w));
        const bool after = isTrue(s.msgAfter);
        if (after) {
            AppLog().WriteLog(
                QStringLiteral("Processing DoEvents after putting the system to sleep. MsgAfter = ") +
                    boolText(true),
                9);
            QCoreApplication::processEvents();
        } else {
            AppLog().WriteLog(
                QStringLiteral("Skipping DoEvents after putting the system to sleep. MsgAfter = ") +
                    boolText(false),
                9);
        }
    } catch (const std::exception&) {
        // A throttle setting that cannot be read only costs the wait.
    }
}

void CommonImport::LogSessionStatistics() {
    // Elapsed is held at no less than 0.00001 seconds so the rates below never divide by zero. For
    // instance, 1200 reads over 60 seconds log 20 reads per second.
    endSeconds_ = secondsSinceMidnight(OleDate::now());
    double elapsed = endSeconds_ - startSeconds_;
    if (elapsed < 0.00001) elapsed = 0.00001;
    const auto line = [](const char* label, const QString& value) {
        LogActivity(QStringLiteral(" ") + QString::fromLatin1(label) + QStringLiteral("\t") + value, 0);
    };
    LogActivity(QStringLiteral("Session Statistics :"), 0);
    line("# of Physical Read Transactions   : ", QString::number(stats_.physicalReads));
    line("# of Logical Write Transactions   : ", QString::number(stats_.logicalWrites));
    line("# of Physical Write Transactions  : ", QString::number(stats_.physicalWrites));
    line("# of Skipped Write Transactions   : ", QString::number(stats_.skippedWrites));
    line("# of Source Connection Failures   : ", QString::number(stats_.sourceConnectionFailures));
    line("# of Target Connection Failures   : ", QString::number(stats_.targetConnectionFailures));
    line("# of Attempted Variables          : ", QString::number(stats_.attemptedVariables));
    line("# of Variables to Fail Validation : ", QString::number(stats_.failedValidation));
    line("# Seconds Elapsed                 : ", num(RoundTo(elapsed, 0)));
    line("# Read Transactions per Second    : ", num(RoundTo(stats_.physicalReads / elapsed, 2)));
    line("# Write Transactions  per Second  : ", num(RoundTo(stats_.logicalWrites / elapsed, 2)));
    // An empty line closes the statistics block.
    LogActivity(QString(), 0);
}
