/*
 * Checks that the target's root database opens and prints the result. The ClosingConnection closes
 * it when check returns.
 */
#include "CommonFiles/cli/TestTargetCommand.h"

#include "CommonFiles/cli/LogMirror.h"
#include "CommonFiles/collector/CollectorQueries.h"

int TestTargetCommand::run(const QStringList& args) {
    if (!args.isEmpty()) return badUsage(name() + QStringLiteral(" takes no arguments"));
    if (!startUp(Access::Reads)) return 1;
    return check() ? 0 : 1;
}

bool TestTargetCommand::check() {
    CollectorQueries::ClosingConnection root;
    const bool ok = openRoot(root.connection);
    mirror().flush();
    out(ok ? QStringLiteral("Connection to Vesk DRAQ succeeded.")
           : QStringLiteral("Connection to Vesk DRAQ failed."));
    return ok;
}
