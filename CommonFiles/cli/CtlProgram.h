#pragma once

#include <QStringList>

// k48213ctl: what operators script on the collector's server, over the same libraries and the same
// start-up as the program: run an import now, test the connections, show and set last-run dates,
// show what an import wrote. Runs the command line (without the program's name) and returns the
// exit status: 0 done, 1 the command failed, 2 bad usage.
int RunCtl(QStringList args);
