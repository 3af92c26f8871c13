/*
 * Implements the collector tests' date helpers and the TargetTest fixture. SetUp prepares the
 * process and a fresh log, then builds a host on SQLite in a temporary folder or on the shared
 * PostgreSQL cluster. It creates the target there and writes the connection and run settings the
 * program reads. TearDown clears the service flag and closes the log. OpenRoot and AddFacility
 * work on the target made in SetUp.
 */
#include "tests/collector/CollectorTestSupport.h"

#include "CommonFiles/foundation/ActivityLog.h"
#include "CommonFiles/foundation/AppGlobals.h"
#include "CommonFiles/foundation/OleDate.h"
#include "CommonFiles/foundation/QTXLoggerTXT.h"
#include "CommonFiles/target/ConnectionManager.h"
#include "CommonFiles/target/TargetConnection.h"
#include "tests/support/PgCluster.h"

#include <stdexcept>

namespace CollectorTest {

QString Text(double date) {
    // Truncates rather than rounds, so a time of 12:00:00.999 reads 12:00:00.
    return OleDate::toIsoMs(date).left(19);
}

double Date(int y, int mo, int d, int h, int mi, int s) {
    return OleDate::fromParts(y, mo, d, h, mi, s);
}

Variant TimeOfDay(int h, int mi) {
    // 1899-12-30 is day zero of the OLE date, so the value carries only the time of day as its
    // fraction.
    return Variant::fromDate(OleDate::fromParts(1899, 12, 30, h, mi));
}

} // namespace CollectorTest

void TargetTest::SetUp() {
    CollectorTest::InitProcess();
    CollectorTest::StartNewLog();
    fixtures::DatabaseHost host;
    if (GetParam() == fixtures::Engine::SQLite) {
        // The folder is held by the fixture so the SQLite files live as long as the test.
        folder_ = std::make_unique<TempDir>();
        host = fixtures::DatabaseHost::sqliteFolder(folder_->path());
    } else {
        PgEnvironment::ensure();
        PgCluster& pg = PgCluster::shared();
        // The cluster is shared across tests and started only when no earlier test left it
        // running.
        if (!pg.running()) pg.start();
        host = fixtures::DatabaseHost::postgres(QStringLiteral("127.0.0.1"), pg.port(), pg.superuser());
    }
    // The target is created only after the host is chosen, for either engine.
    target_.emplace(fixtures::TargetDatabase::create(host));

    using CollectorTest::SetConfig;
    SetConfig(QStringLiteral("VESKDRAQ\\VESKDRAQ_CONNECTION_DBTYPE"), QStringLiteral("2"));
    SetConfig(QStringLiteral("VESKDRAQ\\VESKDRAQ_CONNECTION_PROVIDER"), QStringLiteral("SQLNCLI"));
    SetConfig(QStringLiteral("VESKDRAQ\\VESKDRAQ_CONNECTION_DATASOURCE"), host.dataSource());
    SetConfig(QStringLiteral("VESKDRAQ\\VESKDRAQ_CONNECTION_CUSTOMIZATIONS"), QString());
    SetConfig(QStringLiteral("OPTIONS\\NOIU\\LIMITFACILITY"), QString());
    SetConfig(QStringLiteral("OPTIONS\\AUTOMATED_IMPORT\\SUBMIT_CALC_REQUEST"), QStringLiteral("NO"));
    SetConfig(QStringLiteral("OPTIONS\\AUTOMATED_IMPORT\\STARTDATE_SHIFT_MINUTE"), QStringLiteral("0"));
    SetConfig(QStringLiteral("VESKDRAQ\\G2_INDIRECT_TYPE"), QStringLiteral("FALSE"));
    // Runs act as a service by default; a test that wants interactive behaviour switches this off,
    // and TearDown resets it.
    SetRunAsNTService(true);
}

void TargetTest::TearDown() {
    SetRunAsNTService(false);
    AppLog().closeLog();
}

ado::Connection TargetTest::OpenRoot() {
    ConnectionManager manager;
    // Unusable settings throw rather than yield an unopened connection.
    if (!InitTargetConnectionManager(manager))
        throw std::runtime_error("the connection settings are unusable");
    ado::Connection cn;
    manager.ConfigCnn4QTXROOT(cn);
    cn.Open();
    return cn;
}

void TargetTest::AddFacility(const QString& filename, const QString& name, const Variant& lockDate) {
    // An empty name becomes the file name plus " plant"; the third field is always null.
    target().addFacility({filename, Variant(name.isEmpty() ? filename + QStringLiteral(" plant") : name),
                          Variant::null(), lockDate});
}
