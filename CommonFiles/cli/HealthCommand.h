#pragma once

#include "CommonFiles/cli/CtlCommand.h"

// k48213ctl health [--json]: the freshness verdict from the run journal alone (no database
// connection), in the monitoring-plugins convention: one line with performance data, then a line
// per problem; exit 0 OK, 1 WARNING, 2 CRITICAL, 3 UNKNOWN.
class HealthCommand : public CtlCommand {
public:
    QString name() const override { return QStringLiteral("health"); }
    int run(const QStringList& args) override;
};
