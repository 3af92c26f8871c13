#pragma once

#include <QString>

class QTXConfiguration;

// Where the target (Vesk DRAQ) is and how long to wait for it. The numbers stay texts: the
// connection manager's set-up converts them and reports a bad one as a failed set-up.
struct TargetConnectionSettings {
    QString dbType;
    QString provider;
    QString dataSource;
    QString customizations;
    QString connectionTimeout;
    QString commandTimeout;
};

TargetConnectionSettings ReadTargetConnectionSettings(const QTXConfiguration& config);
