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
// Why the stored settings cannot be used: one of them is sealed under a per-host key this host
// does not hold. Empty when they can. The passwords are read again first when the configuration
// file changed (a rotated password).
QString SealedTargetSettingsProblem(QTXConfiguration& config);
