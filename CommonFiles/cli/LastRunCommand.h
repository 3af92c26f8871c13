#pragma once

#include "CommonFiles/cli/CtlCommand.h"

// lastrun show | lastrun set FACILITY DATE
class LastRunCommand : public CtlCommand {
public:
    QString name() const override { return QStringLiteral("lastrun"); }
    int run(const QStringList& args) override;
};
