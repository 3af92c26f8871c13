#pragma once

#include <QString>

#include <cstdint>

class QTXConfiguration;

// What the service status and activity windows read from the store: the service to watch and
// how often and how much they refresh.
struct ServiceViewSettings {
    QString serviceName;                   // OPTIONS\INSTANCE_SERVICE_NAME, see ServiceUnitName
    std::int32_t statusRefreshSeconds = 1; // OPTIONS\REFRESH_STATUS_SECONDS
    std::int32_t logRefreshSeconds = 2;    // OPTIONS\REFRESH_LOG_SECONDS
    std::int32_t logSizeBytes = 4096;      // OPTIONS\REFRESH_LOGSIZE

    // The status refresh: a number rounded (halves to even) and kept within 1..99; any other text
    // refreshes every 99 seconds.
    static std::int32_t StatusRefreshSecondsOf(const QString& text);
    // The log refresh: a number rounded and kept within 1..86400; any other text (a hand-edited
    // file) the default, 2. A zero or negative interval would never refresh the log.
    static std::int32_t LogRefreshSecondsOf(const QString& text);
    // The log size: a number rounded and kept within 1 byte..64 MiB; any other text the default,
    // 4096. The window reads this much on every refresh.
    static std::int32_t LogSizeOf(const QString& text);
};

ServiceViewSettings ReadServiceViewSettings(const QTXConfiguration& config);
