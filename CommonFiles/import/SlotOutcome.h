#pragma once

#include <QString>

#include <array>
#include <cstdint>

// What became of one slot, decided once: by the facility writer for a value it was handed (the
// lock date, the stored row's approval level, whether the row already holds the value), by the
// import for a slot without a value to hand over. Everything that reports on slots (the run's
// counters and lines, the run journal, the write plan, explain) reads this value; nothing reads
// the writer's flags to decide again.
//
// A plain value, cheap to hand on per slot: the stored row's text is the seek's own string (shared,
// not copied), and nothing else is allocated.
struct SlotOutcome {
    enum class Kind : std::uint8_t {
        New,       // no stored row: the value is (or in test mode would be) written
        Changed,   // the stored row holds another value or status: it is overwritten
        Unchanged, // the stored row holds this value and status already (it is still written)
        LockDate,  // refused: the slot is before the facility's lock date (no seek)
        Approval,  // refused: the stored row's status is above the approval level
        Null,      // no value for the slot (or none that can be stored): nothing is handed over
        Failed,    // the writer could not decide: no facility or lock date, no connection, an error
    };
    static constexpr int KindCount = 7;
    using Counts = std::array<std::int32_t, KindCount>;

    Kind kind = Kind::Failed;
    bool physical = false;         // a write procedure ran (never in test mode)
    std::int32_t storedStatus = 0; // the stored row's status, when hasStored()
    double stamp = 0.0;            // the slot's date stamp in the target; 0 when Failed
    double storedValue = 0.0;      // the stored row's value, when hasStored()
    QString storedText;            // the stored row's text, when hasStored()

    // The value counts as written (also in test mode).
    bool written() const { return kind == Kind::New || kind == Kind::Changed || kind == Kind::Unchanged; }
    // The lock date or an approval refused the value.
    bool refused() const { return kind == Kind::LockDate || kind == Kind::Approval; }
    // The decision was taken on a stored row.
    bool hasStored() const {
        return kind == Kind::Changed || kind == Kind::Unchanged || kind == Kind::Approval;
    }

    static SlotOutcome NullAt(double stamp) {
        SlotOutcome o;
        o.kind = Kind::Null;
        o.stamp = stamp;
        return o;
    }

    // "new", "changed", "unchanged", "lock date", "approval", "null", "failed": the words the write
    // plan's window, text and JSON use.
    static QString Name(Kind kind);
};
