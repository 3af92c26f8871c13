/*
 * Writes values, comments and logbook entries for one facility through one lazily opened
 * connection that is probed before each write. A value write resets the outcome flags and passes
 * readyToWrite. It then picks the daily table or the interval table for the code's count, decides
 * lock-date slots without a seek, and seeks the stored row. kindAfterSeek judges the write by
 * approval level, and decided mirrors the outcome into the public flags. Table objects are cached
 * per connection and dropped whenever it changes. Batch writes reuse the per-slot path, with seeks
 * staged and writes deferred per run of distinct slots where the engine batches.
 */
#include "CommonFiles/import/CommonFacilityWriter.h"

#include "CommonFiles/foundation/ActivityLog.h"
#include "CommonFiles/foundation/AppError.h"
#include "CommonFiles/foundation/AppGlobals.h"
#include "CommonFiles/foundation/OleDate.h"
#include "CommonFiles/foundation/QTXLoggerTXT.h"
#include "CommonFiles/foundation/VarTypeFunctions.h"
#include "CommonFiles/foundation/Variant.h"
#include "CommonFiles/target/CommentsInt.h"
#include "CommonFiles/target/DataDDInt.h"
#include "CommonFiles/target/DatatblInt.h"
#include "CommonFiles/target/TargetConnection.h"
#include "platform/ado/Batching.h"
#include "platform/ado/Command.h"
#include "platform/ado/Recordset.h"

#include <exception>
#include <unordered_set>

using namespace ado;

namespace {

// "number - description" of a failure caught by the writer. Failures that are not numbered
// errors (a standard exception from below) are reported with number 0.
QString failureText(const std::exception& e) {
    // dynamic_cast keeps an AppError's own number and text; any other exception is reported with
    // 0.
    if (const auto* app = dynamic_cast<const AppError*>(&e)) return app->text();
    return QStringLiteral("0 - ") + QString::fromUtf8(e.what());
}

// Compares whole milliseconds, so dates that differ only by floating-point noise count as the same
// instant.
bool sameInstant(double a, double b) {
    return OleDate::toMs(a) == OleDate::toMs(b);
}

bool isBefore(double a, double b) {
    return OleDate::toMs(a) < OleDate::toMs(b);
}

// Daily-home types are stamped at midnight; all others at their slot start in the alignment order.
double stampIn(bool dailyHome, double date, const QString& varType) {
    return dailyHome ? OleDate::datePart(date) : VarTypeFunctions::AlignToSlot(date, varType);
}

} // namespace

// Starts with no connection, no cached tables and no open batch.
CommonFacilityWriter::CommonFacilityWriter() {
    DestroyConnection();
}

CommonFacilityWriter::~CommonFacilityWriter() {
    DestroyConnection();
}

void CommonFacilityWriter::setLockDate(double lockDate) {
    // Stored normalised; readyToWrite refuses every write while it is still zero.
    lockDate_ = OleDate::normalize(lockDate);
}

void CommonFacilityWriter::DestroyConnection() {
    // Cached tables were connected through the old connection, so they are forgotten before it
    // closes.
    inBatch_ = false;
    forgetTables();
    if (connection_) connection_->Close();
    connection_.reset();
}

void CommonFacilityWriter::forgetTables() {
    intervalTables_.clear();
    dailyTable_.reset();
}

DataDDInt& CommonFacilityWriter::intervalTable(std::int32_t intervalsPerDay) {
    // operator[] creates an empty entry for a new count, which is filled only after ConnectTo
    // returns. A connect that throws leaves the entry empty, and the next call retries it.
    std::unique_ptr<DataDDInt>& table = intervalTables_[intervalsPerDay];
    if (!table) {
        auto fresh = std::make_unique<DataDDInt>();
        // May refuse the count: nothing is kept.
        fresh->ConnectTo(*connection_, intervalsPerDay, GetWriteAsUser(writeAsUser_));
        table = std::move(fresh);
    }
    return *table;
}

DatatblInt& CommonFacilityWriter::dailyTable() {
    if (!dailyTable_) {
        auto fresh = std::make_unique<DatatblInt>();
        // Connected once per connection and reused by every daily write until forgetTables runs.
        fresh->Connect(*connection_, GetWriteAsUser(writeAsUser_));
        dailyTable_ = std::move(fresh);
    }
    return *dailyTable_;
}

bool CommonFacilityWriter::BeginBatch() {
    // readyToWrite probes the connection before the transaction starts; inBatch_ then lets later
    // writes skip the probe.
    if (!readyToWrite()) return false;
    try {
        connection_->BeginTrans();
        inBatch_ = true;
        return true;
    } catch (const std::exception& e) {
        AppLog().WriteLog(failureText(e), 0);
        return false;
    }
}

bool CommonFacilityWriter::CommitBatch() {
    // The batch flag is cleared first, so even after a failed commit later writes probe the
    // connection again.
    inBatch_ = false;
    if (!connection_) return false;
    try {
        connection_->CommitTrans();
        return true;
    } catch (const std::exception& e) {
        AppLog().WriteLog(failureText(e), 0);
        return false;
    }
}

void CommonFacilityWriter::RollbackBatch() {
    inBatch_ = false;
    if (!connection_) return;
    try {
        // A failing rollback is ignored without logging.
        connection_->RollbackTrans();
    } catch (const std::exception&) {
    }
}

bool CommonFacilityWriter::ConnectionAlive() {
    if (!connection_) return false;
    try {
        // Liveness is tested by running a query and reading its first field; any exception means
        // the connection is treated as dead.
        Recordset rs = connection_->Execute(QStringLiteral("select count(id) from approvalini"));
        (void)rs.Fields(0);
        rs.Close();
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool CommonFacilityWriter::OpenFacilityConnection() {
    // Kept only once it is open: a connection that never opened is not worth keeping, and the
    // next write then tries to open one again.
    auto cn = std::make_unique<Connection>();
    QString error;
    bool managerFailed = false;
    if (!OpenTargetFacility(*cn, facilityId_, error, managerFailed, {TargetFeedback::Silent})) {
        // When the connection manager itself failed, nothing is logged here.
        if (managerFailed) return false;
        const QList<Error> errors = cn->Errors();
        // Prefers the driver's first recorded error for the activity log, falling back to the text
        // OpenTargetFacility returned.
        const QString reason = errors.isEmpty() ? error
                                                : QString::number(errors.first().number) +
                                                      QStringLiteral(" - ") + errors.first().description;
        LogActivity(QStringLiteral("Unable to Open Connection to Vesk DRAQ. Error : ") + reason, 1);
        return false;
    }
    // Tables bound to any previous connection are dropped before the new one takes its place.
    forgetTables();
    connection_ = std::move(cn);
    return true;
}

bool CommonFacilityWriter::EnsureConnection() {
    // A connection that exists but died is not reopened here: the import's recovery destroys it
    // and tries again, which opens a new one.
    if (!connection_ && !OpenFacilityConnection()) return false;
    // A freshly opened connection is probed as well.
    return ConnectionAlive();
}

void CommonFacilityWriter::resetFlags() {
    PerfromedPhysicalWrite = false;
    PerfromedLogicalWrite = false;
    ApprovalLevelDisabledWrite = false;
    PerformedAINFOfieldsLogicalWrite = false;
    PerformedAINFOfieldsPhysicalWrite = false;
    PerfromedWriteDateStamp = 0.0;
    // outcome_ is reset too, so a write that fails before deciding reports the default outcome.
    outcome_ = SlotOutcome();
}

bool CommonFacilityWriter::readyToWrite() {
    // A facility whose lock date was never read receives no data at all.
    if (facilityId_.trimmed().isEmpty() || sameInstant(lockDate_, 0.0)) return false;
    // Inside a batch the connection was probed when the transaction began, and a connection lost
    // since fails the next statement, which loses the whole batch anyway.
    if (inBatch_ && connection_) return true;
    // Outside a batch each write probes the connection and opens one if none exists.
    return EnsureConnection();
}

// Returns true so that each write path can return its decision directly. The logical and refused
// flags are derived from the outcome kind.
bool CommonFacilityWriter::decided(SlotOutcome::Kind kind, double stamp, bool physical) {
    outcome_.kind = kind;
    outcome_.stamp = stamp;
    outcome_.physical = physical;
    PerfromedPhysicalWrite = physical;
    PerfromedLogicalWrite = outcome_.written();
    ApprovalLevelDisabledWrite = outcome_.refused();
    PerfromedWriteDateStamp = stamp;
    return true;
}

SlotOutcome::Kind CommonFacilityWriter::kindAfterSeek(bool found, double storedValue, QString storedText,
                                                      std::int32_t storedStatus, double value,
                                                      const QString& text, std::int32_t approvalLevel) {
    // With no stored row, the stored fields of outcome_ keep their reset values.
    if (!found) return SlotOutcome::Kind::New;
    // Only the approval level protects a stored row; an equal or higher level overwrites it
    // whatever it holds.
    SlotOutcome::Kind kind = SlotOutcome::Kind::Approval;
    // Example: stored level 2 and incoming level 1 gives Approval. Incoming level 2 with the same
    // value gives Unchanged. Incoming level 3 with the same value gives Changed, because Unchanged
    // also needs equal levels.
    if (approvalLevel >= storedStatus) {
        const bool same =
            storedStatus == approvalLevel && (textFamily_ ? storedText == text : storedValue == value);
        kind = same ? SlotOutcome::Kind::Unchanged : SlotOutcome::Kind::Changed;
    }
    outcome_.storedValue = storedValue;
    outcome_.storedStatus = storedStatus;
    outcome_.storedText = std::move(storedText);
    return kind;
}

bool CommonFacilityWriter::commentDecided(double stamp, bool refused) {
    ApprovalLevelDisabledWrite = refused;
    PerfromedLogicalWrite = !refused;
    // In test mode a comment counts as logically written but not physically written.
    PerfromedPhysicalWrite = !refused && !testMode_;
    PerfromedWriteDateStamp = stamp;
    return true;
}

bool CommonFacilityWriter::IsDailyHome(const QString& varType) {
    // A code is daily-home when it carries the daily marker, or when the table order finds no
    // sub-daily marker in it. A code holding both the daily and the hourly markers is therefore
    // daily-home.
    return VarTypeFunctions::IsDaily(varType) ||
           VarTypeFunctions::DataTableName(varType) == QLatin1String("DATATBL");
}

double CommonFacilityWriter::SlotStamp(const QString& varType, double date) {
    return stampIn(IsDailyHome(varType), date, varType);
}

QString CommonFacilityWriter::CutComment(const QString& comment) {
    if (comment.size() <= MaxCommentLength) return comment;
    qsizetype length = MaxCommentLength;
    // When the cut would split a surrogate pair, its high half is dropped too, so the result can
    // be one unit shorter than MaxCommentLength.
    if (comment.at(length - 1).isHighSurrogate()) --length;
    return comment.left(length);
}

bool CommonFacilityWriter::WriteToVeskDRAQ(const QString& varType, std::int32_t varId, double date,
                                           double value, const QString& text, std::int32_t approvalLevel,
                                           const KeyedHash<QString>* additionalInfo) {
    resetFlags();
    if (!readyToWrite()) return false;

    // Set on every call and read by kindAfterSeek during this write.
    textFamily_ = VarTypeFunctions::IsTextParameter(varType);
    const bool daily = IsDailyHome(varType);
    const double stamp = stampIn(daily, date, varType);
    const bool result = daily ? WriteDailyValue(varId, stamp, value, text, approvalLevel)
                              : WriteIntervalValue(VarTypeFunctions::IntervalsPerDay(varType), varId, stamp,
                                                   value, text, approvalLevel);

    // Additional fields are attempted only when the write returned true and approval did not
    // refuse it. A failure there is logged but does not change the result.
    if (result && additionalInfo && additionalInfo->Count() > 0 && !ApprovalLevelDisabledWrite) {
        if (!WriteToVeskDRAQainfo(varType, varId, stamp, *additionalInfo))
            AppLog().WriteLog(
                QStringLiteral("CommonFacilityWriter.WriteToVeskDRAQ() : WriteToVeskDRAQainfo returned "
                               "failure during write of Additional Info Fields"),
                9);
    }
    return result;
}

bool CommonFacilityWriter::WriteDailyValue(std::int32_t varId, double date, double value, const QString& text,
                                           std::int32_t approvalLevel) {
    try {
        // Slots before the lock date are decided without seeking the table.
        if (isBefore(date, lockDate_)) return decided(SlotOutcome::Kind::LockDate, date, false);

        DatatblInt& table = dailyTable();
        double storedValue = 0.0;
        QString storedText;
        QString auditUser;
        double auditTimestamp = 0.0;
        std::int32_t forced = 0;
        std::int32_t status = 0;
        // Fills the stored value, text and approval status; NoMatch then tells whether a row
        // existed.
        table.SeekDateVarId(date, varId, storedValue, storedText, &auditUser, &auditTimestamp, &forced,
                            &status);
        const SlotOutcome::Kind kind = kindAfterSeek(!table.NoMatch(), storedValue, std::move(storedText),
                                                     status, value, text, approvalLevel);
        if (kind == SlotOutcome::Kind::Approval) return decided(kind, date, false);
        // Test mode runs the whole decision, seek included, but skips the write, so the outcome is
        // logical only.
        if (!testMode_) table.WriteData(date, varId, value, text, approvalLevel);
        return decided(kind, date, !testMode_);
    } catch (const std::exception& e) {
        AppLog().WriteLog(failureText(e), 0);
        return false;
    }
}

bool CommonFacilityWriter::WriteIntervalValue(std::int32_t intervalsPerDay, std::int32_t varId,
                                              double slotStart, double value, const QString& text,
                                              std::int32_t approvalLevel) {
    try {
        if (isBefore(slotStart, lockDate_)) return decided(SlotOutcome::Kind::LockDate, slotStart, false);

        DataDDInt& table = intervalTable(intervalsPerDay);
        double storedStamp = 0.0;
        double storedValue = 0.0;
        QString storedText;
        QString auditUser;
        double auditTimestamp = 0.0;
        std::int32_t status = 0;
        std::int32_t forced = 0;
        table.SeekData(slotStart, varId, storedStamp, storedValue, storedText, &auditUser, &auditTimestamp,
                       &status, &forced);
        const SlotOutcome::Kind kind = kindAfterSeek(!table.NoMatch(), storedValue, std::move(storedText),
                                                     status, value, text, approvalLevel);
        if (kind == SlotOutcome::Kind::Approval) return decided(kind, slotStart, false);
        if (!testMode_) {
            // The trace is suppressed while a batch holds it; LogHeldWriteTrace can write the same
            // line from a recorded outcome.
            if (!holdWriteTrace_) AppLog().WriteLog(QStringLiteral("Writing DD Value to database."), 9);
            table.WriteData(slotStart, slotStart, varId, value, text, approvalLevel);
        }
        return decided(kind, slotStart, !testMode_);
    } catch (const std::exception& e) {
        AppLog().WriteLog(failureText(e), 0);
        return false;
    }
}

bool CommonFacilityWriter::WriteCOMtoVeskDRAQ(const QString& varType, std::int32_t varId, double date,
                                              const QString& comment) {
    resetFlags();
    if (!readyToWrite()) return false;

    // The comment is cut once, before the table is chosen, so both paths store at most
    // MaxCommentLength units.
    const QString stored = CutComment(comment);
    if (IsDailyHome(varType)) return WriteDailyComment(varId, OleDate::datePart(date), stored);
    return WriteIntervalComment(VarTypeFunctions::IntervalsPerDay(varType), varId,
                                VarTypeFunctions::AlignToSlot(date, varType), stored);
}

bool CommonFacilityWriter::WriteDailyComment(std::int32_t varId, double date, const QString& comment) {
    try {
        // A slot before the lock date is reported the same way as an approval refusal.
        if (isBefore(date, lockDate_)) return commentDecided(date, true);
        // Unlike the cached value tables, a comments table is created and connected on every call.
        CommentsInt comments;
        comments.Connect(*connection_, GetWriteAsUser(writeAsUser_));
        if (!testMode_) comments.WriteData(date, varId, comment);
        return commentDecided(date, false);
    } catch (const std::exception&) {
        // Failures here return false without logging.
        return false;
    }
}

bool CommonFacilityWriter::WriteIntervalComment(std::int32_t intervalsPerDay, std::int32_t varId,
                                                double slotStart, const QString& comment) {
    try {
        if (isBefore(slotStart, lockDate_)) return commentDecided(slotStart, true);
        DataDDInt& table = intervalTable(intervalsPerDay);
        if (!testMode_) table.WriteComment(slotStart, slotStart, varId, comment);
        return commentDecided(slotStart, false);
    } catch (const std::exception&) {
        return false;
    }
}

bool CommonFacilityWriter::LogbookExists(std::int32_t logbookId) {
    Command query;
    // Needs connection_ to be set; WriteToLogbook opens it before calling this.
    query.setActiveConnection(*connection_);
    query.setCommandText(QStringLiteral("select id from logbook where id=?"));
    query.setCommandType(adCmdText);
    query.appendParameter(query.CreateParameter(QStringLiteral("id"), adInteger, adParamInput, 0, logbookId));
    Recordset rs = query.ExecuteQuery();
    const bool found = !rs.Eof();
    rs.Close();
    return found;
}

bool CommonFacilityWriter::WriteToLogbook(std::int32_t logbookId, double dateStamp, double timeStamp,
                                          const QString& comment, std::int32_t defaultLogbookId) {
    // A blank comment counts as done, without opening any connection.
    if (comment.trimmed().isEmpty()) return true;
    // The entry needs the facility connection even when no value was written before it.
    if (!connection_ && !OpenFacilityConnection()) return false;
    try {
        std::int32_t lbid = 0;
        // Falls back to the default logbook when the given id has no row; when neither exists the
        // entry gets lbid 0.
        if (LogbookExists(logbookId))
            lbid = logbookId;
        else if (LogbookExists(defaultLogbookId))
            lbid = defaultLogbookId;
        // Test mode still looks the logbooks up but adds no entry.
        if (testMode_) return true;

        Recordset rs;
        rs.Open(QStringLiteral("select * from logbookentries where lbid=-1"), *connection_, adOpenStatic,
                adLockPessimistic);
        rs.AddNew();
        rs.setField(QStringLiteral("comment"), comment);
        rs.setField(QStringLiteral("timestamp"), Variant::fromDate(timeStamp));
        rs.setField(QStringLiteral("datestamp"), Variant::fromDate(dateStamp));
        rs.setField(QStringLiteral("lbid"), lbid);
        rs.setField(QStringLiteral("audituser"), GetWriteAsUser(writeAsUser_));
        rs.setField(QStringLiteral("audittimestamp"), Variant::fromDate(OleDate::now()));
        rs.Update();
        rs.Close();
        return true;
    } catch (const std::exception& e) {
        LogActivity(QStringLiteral("Error in WriteToLogbook: ") + failureText(e), 0);
        return false;
    }
}

bool CommonFacilityWriter::WriteToVeskDRAQainfo(const QString& varType, std::int32_t varId, double date,
                                                const KeyedHash<QString>& additionalInfo) {
    // The additional-information companions of the data tables are not written by this release:
    // nothing is stored, so the fields are not reported as written either.
    (void)varType;
    (void)varId;
    (void)date;
    (void)additionalInfo;
    return false;
}

bool CommonFacilityWriter::WriteBatchToVeskDRAQ(const QString& varType, std::int32_t varId,
                                                const std::vector<BatchSlot>& batch,
                                                std::int32_t approvalLevel) {
    // Outcomes are cleared at the start and again on any failure, so batchOutcomes_ holds one
    // entry per slot only after a successful batch.
    batchOutcomes_.clear();
    resetFlags();
    if (!readyToWrite()) return false;
    holdWriteTrace_ = true;
    // The guard resets holdWriteTrace_ on every return and on exceptions, so later single writes
    // trace again.
    struct HoldTrace {
        bool& hold;
        ~HoldTrace() { hold = false; }
    } holdTrace{holdWriteTrace_};
    if (!BatchesInOneRoundTrip(*connection_)) {
        // Gathering the calls would only add work where the engine takes them one at a time.
        for (const BatchSlot& slot : batch) {
            if (!WriteToVeskDRAQ(varType, varId, slot.date, slot.value, slot.text, approvalLevel)) {
                batchOutcomes_.clear();
                return false;
            }
            batchOutcomes_.push_back(outcome_);
        }
        return true;
    }
    const bool daily = IsDailyHome(varType);
    std::size_t begin = 0;
    // Splits the batch into runs of slots with distinct stamps. Example: stamps A, B, A, C give
    // runs [A, B] and [A, C], so the second A is sought after the first run's writes were flushed.
    while (begin < batch.size()) {
        // The batch' stored rows, as WriteToVeskDRAQ addresses them; a slot before the lock date
        // is refused without a seek, so it needs none.
        std::unordered_set<std::int64_t> addressed;
        std::vector<double> seeks;
        std::size_t end = begin;
        for (; end < batch.size(); ++end) {
            const double stamp = stampIn(daily, batch[end].date, varType);
            // Breaks before end advances, so the repeated slot opens the next run.
            if (!addressed.insert(OleDate::toMs(stamp)).second) break;
            if (!isBefore(stamp, lockDate_)) seeks.push_back(stamp);
        }
        // Seeks for the run's slots at or after the lock date are gathered into one staging call.
        if (!writeBatchRun(varType, varId, batch, begin, end, seeks, approvalLevel)) {
            batchOutcomes_.clear();
            return false;
        }
        begin = end;
    }
    return true;
}

bool CommonFacilityWriter::writeBatchRun(const QString& varType, std::int32_t varId,
                                         const std::vector<BatchSlot>& batch, std::size_t begin,
                                         std::size_t end, const std::vector<double>& seeks,
                                         std::int32_t approvalLevel) {
    DatatblInt* day = nullptr;
    DataDDInt* interval = nullptr;
    // Whatever happens, no staged row or queued write outlives the run: a later per-slot write
    // must reach the database.
    struct Unstage {
        DatatblInt*& day;
        DataDDInt*& interval;
        ~Unstage() {
            // Runs on every exit, including failures and exceptions, for whichever table was
            // chosen.
            if (day) day->DropStaged();
            if (interval) interval->DropStaged();
        }
    } unstage{day, interval};
    try {
        if (IsDailyHome(varType)) {
            day = &dailyTable();
            // Only the table the type code writes to is staged, and only when some slot needs a
            // seek.
            if (!seeks.empty()) day->StageSeeks(seeks, varId);
            // Test mode defers nothing, because its per-slot writes make no writes.
            if (!testMode_) day->DeferWrites();
        } else {
            interval = &intervalTable(VarTypeFunctions::IntervalsPerDay(varType));
            if (!seeks.empty()) interval->StageSeeks(seeks, varId);
            if (!testMode_) interval->DeferWrites();
        }
    } catch (const std::exception& e) {
        AppLog().WriteLog(failureText(e), 0);
        return false;
    }
    // The per-slot write takes every decision; its seek answers from the staged rows and its
    // write joins the queue.
    for (std::size_t i = begin; i < end; ++i) {
        const BatchSlot& slot = batch[i];
        // Any failed slot ends the run; the guard drops what was staged and queued, and the caller
        // clears the outcomes.
        if (!WriteToVeskDRAQ(varType, varId, slot.date, slot.value, slot.text, approvalLevel)) return false;
        batchOutcomes_.push_back(outcome_);
    }
    try {
        // Queued writes reach the database only here, and a failing flush fails the whole batch.
        if (day) day->FlushWrites();
        if (interval) interval->FlushWrites();
    } catch (const std::exception& e) {
        AppLog().WriteLog(failureText(e), 0);
        return false;
    }
    return true;
}

void CommonFacilityWriter::LogHeldWriteTrace(const QString& varType, const SlotOutcome& outcome) {
    // The line WriteIntervalValue logs before a write procedure runs; daily writes log none.
    if (outcome.physical && !IsDailyHome(varType))
        AppLog().WriteLog(QStringLiteral("Writing DD Value to database."), 9);
}
