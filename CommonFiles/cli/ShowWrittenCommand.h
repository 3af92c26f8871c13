#pragma once

#include "CommonFiles/cli/CtlCommand.h"

// show-written [--rows N]: the newest values the collector wrote, per variable.
class ShowWrittenCommand : public CtlCommand {
public:
    QString name() const override { return QStringLiteral("show-written"); }
    int run(const QStringList& args) override;
};
