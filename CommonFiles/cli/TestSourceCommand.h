#pragma once

#include "CommonFiles/cli/CtlCommand.h"

// test-source: connects to the source and says how it went.
class TestSourceCommand : public CtlCommand {
public:
    QString name() const override { return QStringLiteral("test-source"); }
    int run(const QStringList& args) override;
    // After start-up: connects, prints how it went; true when it worked.
    static bool check();
};
