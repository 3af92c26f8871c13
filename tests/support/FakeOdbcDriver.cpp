/*
 * Registers the scripted ODBC driver for this process and builds its connection strings and script
 * file. registerDrivers writes a private odbcinst.ini holding the system file's contents plus two
 * sections naming the same driver library. It then points ODBCSYSINI and ODBCINSTINI at that file.
 * This happens once per process, and later calls return at once.
 */
#include "tests/support/FakeOdbcDriver.h"

#include "tests/support/TempDir.h"

#include <QFile>

#include <memory>
#include <stdexcept>

bool FakeOdbcDriver::registerDrivers() {
    // The static folder lives until the process ends, so the ini file outlasts every ODBC use.
    static std::unique_ptr<TempDir> folder;
    if (folder) return true;
    folder = std::make_unique<TempDir>();
    QByteArray ini;
    QFile system(QStringLiteral("/etc/odbcinst.ini"));
    // Without a readable system file, the private file holds only the two test drivers.
    if (system.open(QIODevice::ReadOnly)) ini = system.readAll() + "\n";
    // Kept loaded once opened (DontDLClose), so a leak report under the sanitizers names the module.
    for (const QString& name : {sqlServerName(), oracleName()})
        ini += "[" + name.toUtf8() +
               "]\nDescription=K48213 scripted test driver\nDriver=" K48213_FAKEODBC_PATH
               "\nDontDLClose=1\nUsageCount=1\n\n";
    // The driver manager's trace is turned on only when the variable is set and non-empty.
    if (const QByteArray trace = qgetenv("K48213_FAKEODBC_TRACE"); !trace.isEmpty())
        ini += "[ODBC]\nTrace=Yes\nTraceFile=" + trace + "\n";
    QFile out(folder->file(QStringLiteral("odbcinst.ini")));
    // A failed open or a short write throws rather than leaving the drivers unregistered.
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(ini) != ini.size())
        throw std::runtime_error("cannot write the private odbcinst.ini");
    out.close();
    qputenv("ODBCSYSINI", folder->path().toLocal8Bit());
    qputenv("ODBCINSTINI", "odbcinst.ini");
    return true;
}

QString FakeOdbcDriver::sqlServerConnectionString(const QString& folder, const QString& name) {
    return QStringLiteral("Provider=ODBC;Driver={%1};Server=%2;Database=%3;UID=QTXDBA;PWD=secret")
        .arg(sqlServerName(), folder, name);
}

QString FakeOdbcDriver::oracleConnectionString(const QString& folder, const QString& name) {
    return QStringLiteral("Provider=ODBC;Driver={%1};DBQ=%2;UID=%3;PWD=secret")
        .arg(oracleName(), folder, name);
}

void FakeOdbcDriver::writeScript(const QString& folder, const QString& script) {
    QFile f(folder + QStringLiteral("/fakeodbc.script"));
    // Truncation replaces any earlier script, and a failed open or write throws.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(script.toUtf8()) < 0)
        throw std::runtime_error("cannot write the fake driver's script");
}
