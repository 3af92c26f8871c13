/*
 * Runs the built demo-data program with the folder as the first argument, followed by the options,
 * under the given time-out.
 */
#include "tests/support/DemoFolder.h"

ChildProcess::Result DemoFolder::create(const QString& folder, const QStringList& options, int timeoutMs) {
    return ChildProcess::run(ChildProcess::builtProgram(QStringLiteral("fixtures/k48213-demo-data")),
                             QStringList{folder} + options, ChildProcess::Options().withTimeout(timeoutMs));
}
