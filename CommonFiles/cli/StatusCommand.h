#pragma once

#include "CommonFiles/cli/CtlCommand.h"

// status: the service's state, its current log and each facility's last run; exit 0 only when
// the service runs and its last import succeeded, so monitoring can call it.
class StatusCommand : public CtlCommand {
public:
    QString name() const override { return QStringLiteral("status"); }
    int run(const QStringList& args) override;
};
