#pragma once

#include "CommonFiles/foundation/ActivityLog.h"
#include "CommonFiles/target/StagedCalls.h"
#include "platform/ado/Command.h"
#include "platform/ado/Connection.h"

#include <QString>

#include <cstdint>
#include <vector>

// The stored procedures of a facility's daily table (DATATBL): seek, write, flag and delete the
// value of a variable on a day (the facility writer passes midnight). A seek that finds nothing
// sets NoMatch and leaves the outputs as the caller passed them, except forced, which becomes 0.
// Database errors reach the caller. Optional outputs are pointers; nullptr means "not asked for".
class DatatblInt {
public:
    DatatblInt() = default;

    // Binds to an open facility connection and prepares the four commands; rows are audited as
    // writingUser (the run's GetWriteAsUser).
    void Connect(const ado::Connection& cn, const QString& writingUser = DefaultWriteAsUser());
    void SeekDateVarId(double date, std::int32_t varId, double& value, QString& text,
                       QString* auditUser = nullptr, double* auditTimestamp = nullptr,
                       std::int32_t* forced = nullptr, std::int32_t* status = nullptr);
    void deletedtbl(double date, std::int32_t varId);
    void WriteData(double date, std::int32_t varId, double value, const QString& text, std::int32_t status);
    void SetForced(double date, std::int32_t varId, std::int32_t forced);
    // Rewrites the day's row with a new status when one exists and its status differs.
    void SetStatus(double date, std::int32_t varId, std::int32_t status);
    // What a seek of a day found: found false (NoMatch) leaves the rest as it is.
    struct StoredRow {
        bool found = false;
        double value = 0.0;
        QString text; // trimmed
        QString auditUser;
        double auditTimestamp = 0.0;
        std::int32_t forced = 0;
        std::int32_t status = 0;
    };
    // One write of WriteDataBatch, with WriteData's arguments.
    struct DayWrite {
        double date = 0.0;
        std::int32_t varId = 0;
        double value = 0.0;
        QString text;
        std::int32_t status = 0;
    };
    // The seeks of many days of one variable, and many writes, each sent as one batch of calls
    // (one round trip where the engine allows it). A failure throws (see Command::ExecuteBatch).
    std::vector<StoredRow> SeekBatch(const std::vector<double>& dates, std::int32_t varId);
    void WriteDataBatch(const std::vector<DayWrite>& writes);
    // Staging, as DataDDInt's: SeekDateVarId of a staged day answers from StageSeeks' batch (once);
    // after DeferWrites, WriteData queues until FlushWrites.
    void StageSeeks(const std::vector<double>& dates, std::int32_t varId);
    void DeferWrites() { staging_.deferWrites(); }
    void FlushWrites();
    void DropStaged();

    bool NoMatch() const { return noMatch_; }

private:
    ado::Command prepare(const QString& name);
    void setWriteInputs(const DayWrite& w);
    void setSeekInputs(double date, std::int32_t varId);
    StoredRow seekOutputs();

    StagedCalls<StoredRow, DayWrite> staging_;

    ado::Connection cn_;
    QString writingUser_;
    bool noMatch_ = true;
    ado::Command seek_;
    ado::Command delete_;
    ado::Command write_;
    ado::Command setForced_;
};
