#pragma once

#include <cstdint>

// The target server's clock as measured from this computer: the local clock (OleDate::now) plus
// whole seconds. A clock nobody measured is the local clock, as in service mode, which never
// measures one. A value: whoever measured it hands it on with what it starts (an import's
// request), so no measurement outlives the work it was made for.
class ServerClock {
public:
    ServerClock() = default;
    explicit ServerClock(std::int32_t offsetSeconds) : offset_(offsetSeconds) {}

    // Whole seconds from the local clock to the server's.
    std::int32_t offsetSeconds() const { return offset_; }
    // The server's time now.
    double now() const;

private:
    std::int32_t offset_ = 0;
};
