/*
 * Builds a fresh target database, on SQLite files in a temporary folder or on the shared
 * PostgreSQL cluster, and writes the VESKDRAQ connection settings into AppConfig() so they point
 * at it. openRoot and openFacility read those settings through a newly initialised
 * ConnectionManager each time, so they see whatever configure() last wrote; calling configure(1)
 * later switches the same target to type 1.
 */
#include "tests/support/TargetSite.h"

#include "CommonFiles/config/AppConfig.h"
#include "CommonFiles/config/ConfigurationKeys.h"
#include "CommonFiles/config/QTXConfiguration.h"
#include "CommonFiles/foundation/AppGlobals.h"
#include "CommonFiles/foundation/QTXLoggerTXT.h"
#include "CommonFiles/target/ConnectionManager.h"
#include "CommonFiles/target/TargetConnection.h"
#include "tests/support/PgCluster.h"

#include <QFile>

namespace {

// Evaluated at static initialisation, so any test executable linking this file registers
// PgEnvironment, which starts the shared cluster before the tests run.
const bool pgRegistered = PgEnvironment::ensure();

// The configuration keys exist once per process, as start-up defines them.
void defineKeys() {
    // The lambda runs once per process, however many sites are built.
    static const bool defined = [] {
        DefineStartupKeys(AppConfig());
        return true;
    }();
    (void)defined;
}

} // namespace

TargetSite::TargetSite(fixtures::Engine engine) {
    (void)pgRegistered;
    defineKeys();
    if (engine == fixtures::Engine::SQLite) {
        dir_ = std::make_unique<TempDir>();
        host_ = fixtures::DatabaseHost::sqliteFolder(dir_->path());
    } else {
        // The cluster is not started here; the environment registered above starts it.
        PgCluster& pg = PgCluster::shared();
        host_ = fixtures::DatabaseHost::postgres(QStringLiteral("127.0.0.1"), pg.port(), pg.superuser());
    }
    target_ = fixtures::TargetDatabase::create(host_);
    configure();
}

TargetSite::~TargetSite() = default;

void TargetSite::configure(int dbType) const {
    QTXConfiguration& config = AppConfig();
    // The provider text follows dbType: 1 gets the first string, any other value the second; the
    // data source is the host's either way.
    config.setItem(QStringLiteral("VESKDRAQ\\VESKDRAQ_CONNECTION_DBTYPE"), QString::number(dbType));
    config.setItem(QStringLiteral("VESKDRAQ\\VESKDRAQ_CONNECTION_PROVIDER"),
                   dbType == 1 ? QStringLiteral("OraOLEDB.Oracle") : QStringLiteral("SQLNCLI"));
    config.setItem(QStringLiteral("VESKDRAQ\\VESKDRAQ_CONNECTION_DATASOURCE"), host_.dataSource());
    config.setItem(QStringLiteral("VESKDRAQ\\VESKDRAQ_CONNECTION_CUSTOMIZATIONS"), QString());
    config.setItem(QStringLiteral("VESKDRAQ\\VESKDRAQ_CONNECTION_TIMEOUT"), QStringLiteral("15"));
    config.setItem(QStringLiteral("VESKDRAQ\\VESKDRAQ_CONNECTION_COMMAND_TIMEOUT"), QStringLiteral("30"));
}

ado::Connection TargetSite::openRoot() const {
    ConnectionManager manager;
    // EXPECT_TRUE reports a failed initialisation but lets the method go on to configure and open
    // the connection.
    EXPECT_TRUE(InitTargetConnectionManager(manager));
    ado::Connection cn;
    manager.ConfigCnn4QTXROOT(cn);
    cn.Open();
    return cn;
}

ado::Connection TargetSite::openFacility(const QString& facility) const {
    ConnectionManager manager;
    EXPECT_TRUE(InitTargetConnectionManager(manager));
    ado::Connection cn;
    manager.ConfigCnn4FACILITY(cn, facility);
    cn.Open();
    return cn;
}
