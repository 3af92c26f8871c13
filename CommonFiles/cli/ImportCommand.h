#pragma once

#include "CommonFiles/cli/CtlCommand.h"

// import [--test [--plan [--json]]] [--backfill [--batch N]] [--from DATE --to DATE] [--vars FACILITY~ID,...]
class ImportCommand : public CtlCommand {
public:
    QString name() const override { return QStringLiteral("import"); }
    int run(const QStringList& args) override;
};
