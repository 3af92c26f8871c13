#pragma once

#include "CommonFiles/cli/CtlCommand.h"

// runs [--last N] [--json] | runs show ID [--json]: the run journal of the application folder.
class RunsCommand : public CtlCommand {
public:
    QString name() const override { return QStringLiteral("runs"); }
    int run(const QStringList& args) override;
};
