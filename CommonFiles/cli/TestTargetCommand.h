#pragma once

#include "CommonFiles/cli/CtlCommand.h"

// test-target: connects to the target's root database and says how it went.
class TestTargetCommand : public CtlCommand {
public:
    QString name() const override { return QStringLiteral("test-target"); }
    int run(const QStringList& args) override;
    // After start-up: connects, prints how it went; true when it worked.
    static bool check();
};
