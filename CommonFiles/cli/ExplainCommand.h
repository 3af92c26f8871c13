#pragma once

#include "CommonFiles/cli/CtlCommand.h"

// explain FACILITY~ID DATE [--json] [--svg FILE]: the story of one stored value (SlotExplainer),
// and its chart as an SVG file.
class ExplainCommand : public CtlCommand {
public:
    QString name() const override { return QStringLiteral("explain"); }
    int run(const QStringList& args) override;
};
