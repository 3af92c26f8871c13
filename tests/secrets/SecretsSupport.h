#pragma once

#include "tests/support/ChildProcess.h"
#include "tests/support/TempDir.h"

#include <QString>
#include <QStringList>

#include <functional>

// What the tests of this folder share: the programs run as processes with a per-host key of
// their own (or none), and the service's log followed while it runs.
namespace secrets {

// A key file of 32 random bytes, mode 0640, as docs/deploy.md makes /etc/k48213/key.
QString MakeKeyFile(const QString& path);

// The environment of a child in `home` with the key file `keyFile` (a path where there is none:
// no key), without a credentials folder.
QStringList ChildEnvironment(const QString& home, const QString& keyFile);

// k48213ctl --home home args..., stdout and stderr apart.
ChildProcess::Result Ctl(const QString& home, const QString& keyFile, const QStringList& args);

// Every line of the service's logs in the folder, oldest file first.
QStringList ServiceLogLines(const QString& home);
// Waits until `done` holds for the service's log lines; false after timeoutMs or when the
// service ended first.
bool WaitForServiceLog(const QString& home, ChildProcess& service,
                       const std::function<bool(const QStringList&)>& done, int timeoutMs);
// How many lines contain the text.
int CountLines(const QStringList& lines, const QString& text);

} // namespace secrets
