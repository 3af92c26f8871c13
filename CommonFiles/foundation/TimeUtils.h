#pragma once

#include <cstdint>
#include <optional>

// UTC conversion. Dates are local OLE day counts (OleDate).
namespace TimeUtils {

// Seconds to add to UTC to get local time now (positive east of Greenwich), daylight saving
// included when it is in effect, from the system time zone.
std::int32_t UtcOffsetSeconds();
// The same at a given local date.
std::int32_t UtcOffsetSecondsAt(double localDate);
// The date (now when none is given) minus UtcOffsetSeconds().
double ToUTC(std::optional<double> date = {});

} // namespace TimeUtils
