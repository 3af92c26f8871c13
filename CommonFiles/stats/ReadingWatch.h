#pragma once

#include "CommonFiles/foundation/Variant.h"

#include <cstdint>
#include <optional>

// What the source reader saw of one signal's readings as they went by: the first and the newest
// reading, and the newest one whose value differed from the reading before it. The import keeps
// it per variable for the run journal, which tells from it whether a signal still delivers
// readings and whether their value still moves, without a query of its own.
//
// Readings arrive oldest first; one stamped at or before the newest seen (read again by the next
// slot's query) changes nothing.
class ReadingWatch {
public:
    // A reading's value as the watch compares it: a number, no value (null), or a text's hash.
    struct Value {
        bool null = true;
        double number = 0.0;
        bool operator==(const Value& other) const {
            return null == other.null && (null || number == other.number);
        }
    };
    struct Reading {
        double time = 0.0;
        Value value;
    };

    static Value ValueOf(const Variant& data);

    void reset() { *this = ReadingWatch(); }
    void see(double time, const Variant& data);

    bool any() const { return count_ > 0; }
    std::int64_t count() const { return count_; }
    const Reading& first() const { return first_; }
    const Reading& newest() const { return newest_; }
    // The time of the newest reading whose value differs from the one before it (this watch's
    // readings only): none when every reading seen held the first one's value.
    std::optional<double> changedAt() const { return changedAt_; }

private:
    std::int64_t count_ = 0;
    Reading first_;
    Reading newest_;
    std::optional<double> changedAt_;
};
