/*
 * Turns the stored refresh texts into the numbers the service windows use, each through one
 * clamping parse. ReadServiceViewSettings gathers them together with the resolved service name.
 */
#include "CommonFiles/settings/ServiceViewSettings.h"

#include "CommonFiles/config/ConfigurationKeys.h"
#include "CommonFiles/config/QTXConfiguration.h"
#include "CommonFiles/config/ServiceUnitName.h"
#include "CommonFiles/foundation/AppGlobals.h"
#include "CommonFiles/foundation/Variant.h"

#include <algorithm>

namespace {

// Parses the text, rounds halves to even and clamps into min..max before the cast; with the bounds
// used here the cast stays within 32 bits. Text that is no number yields otherwise as it is.
// Example: "150.5" rounds to 150, which the status refresh clamps to 99.
std::int32_t clampedNumber(const QString& text, double min, double max, std::int32_t otherwise) {
    double value = 0;
    if (!Variant::parseNumber(text, value)) return otherwise;
    return static_cast<std::int32_t>(std::clamp(Variant::roundHalfEven(value), min, max));
}

} // namespace

std::int32_t ServiceViewSettings::StatusRefreshSecondsOf(const QString& text) {
    return clampedNumber(text, 1, 99, 99);
}

std::int32_t ServiceViewSettings::LogRefreshSecondsOf(const QString& text) {
    return clampedNumber(text, 1, 86400, 2);
}

std::int32_t ServiceViewSettings::LogSizeOf(const QString& text) {
    return clampedNumber(text, 1, 64.0 * 1024 * 1024, 4096);
}

ServiceViewSettings ReadServiceViewSettings(const QTXConfiguration& config) {
    ServiceViewSettings s;
    s.serviceName = ServiceUnitName(config.item(Keys::InstanceServiceName), AppDirectory());
    s.statusRefreshSeconds =
        ServiceViewSettings::StatusRefreshSecondsOf(config.item(Keys::RefreshStatusSeconds));
    s.logRefreshSeconds = ServiceViewSettings::LogRefreshSecondsOf(config.item(Keys::RefreshLogSeconds));
    s.logSizeBytes = ServiceViewSettings::LogSizeOf(config.item(Keys::RefreshLogSize));
    return s;
}
