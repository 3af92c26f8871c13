#pragma once

#include "tests/support/ChildProcess.h"

#include <QString>
#include <QStringList>

// A demo application folder (configuration, SQLite target and source with a plant's readings)
// made by the demo-data program as tools/demo makes it: the folder the tests that run k48213 or
// k48213ctl as processes start from.
class DemoFolder {
public:
    // Runs k48213-demo-data for folder with its options ("--days", "1", "--end", "2024-03-03");
    // its exit code and what it printed, stdout and stderr together.
    static ChildProcess::Result create(const QString& folder, const QStringList& options = {},
                                       int timeoutMs = 300000);
};
