#pragma once

#include "CommonFiles/foundation/OleDate.h"
#include "platform/ado/Command.h"

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <utility>
#include <vector>

// The batching a data table's procedures share (DataDDInt's interval tables, DatatblInt's daily
// table): one procedure called for many rows in one batch of calls (one round trip where the
// engine allows it), and the staging that lets a caller written for one slot at a time use it.
// Staged, the seeks of many slots of one variable are read in one batch, and each later seek of
// one of them (once) answers from that batch without a call; deferred, the writes queue until
// they are flushed as one batch.
//
// Row is what a seek of one slot reads, Write the arguments of one write. Slots are keyed by
// their date to the millisecond.
template <typename Row, typename Write> class StagedCalls {
public:
    // The calls of command for every item in one batch: bind(item) sets one call's inputs. A
    // failure throws (see ado::Command::ExecuteBatch).
    template <typename Item, typename Bind>
    static void Execute(ado::Command& command, const std::vector<Item>& items, Bind bind) {
        send(command, items, bind);
        command.ClearBatch();
    }
    // The same for a seek, whose every call gives a row: read() takes one call's outputs.
    template <typename Bind, typename Read>
    static std::vector<Row> Seek(ado::Command& seek, const std::vector<double>& dates, Bind bind, Read read) {
        send(seek, dates, bind);
        std::vector<Row> rows;
        rows.reserve(dates.size());
        while (seek.NextBatchResult())
            rows.push_back(read());
        seek.ClearBatch();
        return rows;
    }

    // Keeps the rows the seeks of dates read for varId, forgetting any staged before.
    void stage(const std::vector<double>& dates, std::int32_t varId, std::vector<Row> rows) {
        staged_.clear();
        stagedVarId_ = varId;
        for (std::size_t i = 0; i < rows.size() && i < dates.size(); ++i)
            staged_.insert_or_assign(OleDate::toMs(dates[i]), std::move(rows[i]));
    }
    // The staged row of the slot, handed out once; false when it was not staged.
    bool take(double date, std::int32_t varId, Row& row) {
        if (varId != stagedVarId_ || staged_.empty()) return false;
        const auto staged = staged_.find(OleDate::toMs(date));
        if (staged == staged_.end()) return false;
        row = std::move(staged->second);
        staged_.erase(staged);
        return true;
    }

    void deferWrites() { deferring_ = true; }
    bool deferring() const { return deferring_; }
    void defer(Write write) { deferred_.push_back(std::move(write)); }
    // The queued writes, to be sent now; writes are no longer deferred.
    std::vector<Write> takeDeferred() {
        deferring_ = false;
        std::vector<Write> writes;
        writes.swap(deferred_);
        return writes;
    }
    // Forgets the staged rows and the queued writes, and stops deferring.
    void drop() {
        staged_.clear();
        deferred_.clear();
        deferring_ = false;
    }

private:
    template <typename Item, typename Bind>
    static void send(ado::Command& command, const std::vector<Item>& items, Bind& bind) {
        command.ClearBatch();
        for (const Item& item : items) {
            bind(item);
            command.AddToBatch();
        }
        command.ExecuteBatch();
    }

    std::unordered_map<std::int64_t, Row> staged_; // by date in ms, of stagedVarId_
    std::int32_t stagedVarId_ = 0;
    bool deferring_ = false;
    std::vector<Write> deferred_;
};
