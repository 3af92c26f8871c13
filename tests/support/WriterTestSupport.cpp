/*
 * Supplies the writer tests' date helpers and their per-test fixture. SetUp runs the process
 * set-up and starts a new log, builds a target on the parameter's engine, seeds facility PLANT1
 * with approval level 1 and logbooks 7 and 8, points the VESKDRAQ settings at it, and switches to
 * service mode last. TearDown leaves service mode and closes AppLog().
 */
#include "tests/support/WriterTestSupport.h"

#include "CommonFiles/foundation/ActivityLog.h"
#include "CommonFiles/foundation/AppGlobals.h"
#include "CommonFiles/foundation/OleDate.h"
#include "CommonFiles/foundation/QTXLoggerTXT.h"
#include "tests/support/PgCluster.h"

namespace writertest {

double Date(int y, int mo, int d, int h, int mi, int s) {
    return OleDate::fromParts(y, mo, d, h, mi, s);
}

QString Text(double date) {
    // Keeps the first 19 characters of the millisecond ISO text, dropping the fraction so the
    // result reads yyyy-MM-dd HH:mm:ss.
    return OleDate::toIsoMs(date).left(19);
}

QString Text(const Variant& value) {
    // Null and Empty both give an empty text; any other value is read as a date.
    if (value.isNull() || value.isEmpty()) return QString();
    return Text(value.toDate());
}

std::string EngineName(const ::testing::TestParamInfo<fixtures::Engine>& info) {
    switch (info.param) {
    case fixtures::Engine::SQLite:
        return "SQLite";
    case fixtures::Engine::PostgreSQL:
        return "PostgreSQL";
    case fixtures::Engine::PostgreSQLOverOdbc:
        return "PostgreSQLOverOdbc";
    }
    // Reached only for a value outside the enum, which yields an empty name.
    return {};
}

} // namespace writertest

void WriterTest::SetUp() {
    writertest::InitProcess();
    writertest::StartNewLog();
    if (GetParam() == fixtures::Engine::SQLite) {
        folder_ = std::make_unique<TempDir>();
        host_ = fixtures::DatabaseHost::sqliteFolder(folder_->path());
    } else {
        // ensure() registers the environment once, and start() runs only when the cluster is not
        // yet running, so a test works even before the environment has started it.
        PgEnvironment::ensure();
        PgCluster& pg = PgCluster::shared();
        if (!pg.running()) pg.start();
        host_ = fixtures::DatabaseHost::postgres(QStringLiteral("127.0.0.1"), pg.port(), pg.superuser());
    }
    // Each test gets a new TargetDatabase in the optional, replacing the previous test's.
    target_.emplace(fixtures::TargetDatabase::create(host_));
    target().addFacility({Facility, QStringLiteral("Plant One"), Variant::null(), Variant::null()});
    target().addApprovalLevel(Facility, 1);
    target().addLogbook(Facility, 7);
    target().addLogbook(Facility, 8);

    using writertest::SetConfig;
    SetConfig(QStringLiteral("VESKDRAQ\\VESKDRAQ_CONNECTION_DBTYPE"), QStringLiteral("2"));
    SetConfig(QStringLiteral("VESKDRAQ\\VESKDRAQ_CONNECTION_PROVIDER"), QStringLiteral("SQLNCLI"));
    SetConfig(QStringLiteral("VESKDRAQ\\VESKDRAQ_CONNECTION_DATASOURCE"), host_.dataSource());
    SetConfig(QStringLiteral("VESKDRAQ\\VESKDRAQ_CONNECTION_CUSTOMIZATIONS"), QString());
    SetConfig(QStringLiteral("VESKDRAQ\\VESKDRAQ_CONNECTION_TIMEOUT"), QStringLiteral("15"));
    SetConfig(QStringLiteral("VESKDRAQ\\VESKDRAQ_CONNECTION_COMMAND_TIMEOUT"), QStringLiteral("30"));
    // TearDown sets this back to false.
    SetRunAsNTService(true);
}

void WriterTest::TearDown() {
    SetRunAsNTService(false);
    AppLog().closeLog();
}

QList<QList<Variant>> WriterTest::rows(const QString& sql, const QList<Variant>& params) {
    // Queries run against the facility's database, with the given positional parameters.
    return target().query(Facility, sql, params);
}
