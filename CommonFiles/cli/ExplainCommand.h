#pragma once

#include "CommonFiles/cli/CtlCommand.h"

// explain FACILITY~ID DATE [--json]: the story of one stored value (SlotExplainer).
class ExplainCommand : public CtlCommand {
public:
    QString name() const override { return QStringLiteral("explain"); }
    int run(const QStringList& args) override;
};
