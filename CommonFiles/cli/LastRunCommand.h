#pragma once

#include "CommonFiles/cli/CtlCommand.h"

// lastrun show | lastrun set FACILITY DATE
class LastRunCommand : public CtlCommand {
public:
    QString name() const override { return QStringLiteral("lastrun"); }
    int run(const QStringList& args) override;
    // Each facility's last run of the collector, from an open root connection.
    static void printLastRuns(ado::Connection& connection, std::int32_t collector);
};
