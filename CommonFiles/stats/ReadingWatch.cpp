/*
 * Tracks one signal's readings for ReadingWatch. ValueOf reduces each Variant to a comparable
 * number, with texts compared by qHash, and see records first, newest and latest change.
 */
#include "CommonFiles/stats/ReadingWatch.h"

#include <QHash>

ReadingWatch::Value ReadingWatch::ValueOf(const Variant& data) {
    Value v;
    switch (data.type()) {
    case Variant::Type::Empty:
    case Variant::Type::Null:
        return v;
    case Variant::Type::Double:
    case Variant::Type::Date:
        v.number = data.doubleValue();
        break;
    case Variant::Type::Boolean:
    case Variant::Type::Integer:
        v.number = static_cast<double>(data.integerValue());
        break;
    case Variant::Type::Text:
        v.number = static_cast<double>(qHash(data.toText()));
        break;
    }
    v.null = false;
    return v;
}

void ReadingWatch::see(double time, const Variant& data) {
    // Equal time stamps are ignored too, so a reading fetched again by the next slot's query is
    // counted once.
    if (count_ > 0 && time <= newest_.time) return;
    const Reading reading{time, ValueOf(data)};
    if (count_ == 0)
        first_ = reading;
    else if (!(reading.value == newest_.value))
        changedAt_ = time;
    newest_ = reading;
    ++count_;
}
