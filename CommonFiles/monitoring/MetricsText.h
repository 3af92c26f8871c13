#pragma once

#include <QByteArray>

class HealthCheck;
struct FreshnessSnapshot;
struct ServiceState;

// The collector's metrics in the Prometheus text format: names with the k48213_ prefix and their
// base unit (seconds, timestamps as seconds since the epoch), counters ending in _total, the
// facility and the variable (FACILITY~ID) as labels. Computed from the journal's freshness and one
// health verdict; nothing in it is a setting, so it holds no secret.
class MetricsText {
public:
    static QByteArray Render(const FreshnessSnapshot& snapshot, const HealthCheck& health,
                             const ServiceState& service);
    // The content type of the format.
    static const char* ContentType();
};
