#pragma once

#include <QByteArray>
#include <QStringList>

class HealthCheck;
struct FreshnessSnapshot;
struct ServiceState;

// The service's status page: plain HTML with its style inside, no script, readable in any browser
// and in a terminal one. The verdict, the service's state and next import, the problems, each
// facility's freshness and last-run date, each variable's newest reading, the last runs with their
// outcome and the tail of the log. Every text from the journal or the log is escaped.
class StatusPage {
public:
    static QByteArray Render(const FreshnessSnapshot& snapshot, const HealthCheck& health,
                             const ServiceState& service, const QStringList& logTail);
};
