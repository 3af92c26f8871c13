/*
 * Prepares each parameterised test with a fresh reference target and source, on SQLite files in a
 * per-test folder or on the shared PostgreSQL cluster, and gives it helpers that read target rows
 * back as text. SetUp drops the shared launcher's source reader before the databases are replaced,
 * and TearDown drops it again. PointConfigurationAt needs SetUp to have run first, since it writes
 * host_'s data source into the configuration.
 */
#include "tests/support/ImportRunSupport.h"

#include "CommonFiles/config/AppConfig.h"
#include "CommonFiles/config/QTXConfiguration.h"
#include "CommonFiles/foundation/ActivityLog.h"
#include "CommonFiles/foundation/AppGlobals.h"
#include "CommonFiles/foundation/OleDate.h"
#include "CommonFiles/foundation/QTXLoggerTXT.h"
#include "CommonFiles/import/CommonImport.h"
#include "custom/CustomConfiguration.h"
#include "custom/CustomSource.h"
#include "tests/support/PgCluster.h"

// Null and empty stamps give an empty string; otherwise only the first 19 characters of the ISO
// text are kept, the "yyyy-MM-dd HH:mm:ss" form.
QString StampText(const Variant& value) {
    if (value.isNull() || value.isEmpty()) return QString();
    return OleDate::toIsoMs(value.toDate()).left(19);
}

// Null or empty gives the word "null", text comes back as it is, and any other value is printed
// through its double.
QString ValueText(const Variant& value) {
    if (value.isNull() || value.isEmpty()) return QStringLiteral("null");
    if (value.isText()) return value.toText();
    return Variant::numberText(value.toDouble());
}

void InitImportProcess() {
    writertest::InitProcess();
    // Runs the tree definition only on the first call in the process, although SetUp calls this
    // before every test.
    static const bool sourceKeys = [] {
        CustomConfiguration::DefineTree(AppConfig());
        return true;
    }();
    (void)sourceKeys;
}

ImportLauncher& Imports() {
    // One launcher for the whole process, so its state carries from test to test unless it is
    // reset.
    static ImportLauncher launcher;
    return launcher;
}

void ImportRunFixture::SetUp() {
    InitImportProcess();
    writertest::StartNewLog();
    Imports().sourceReader().reset();
    if (GetParam() == fixtures::Engine::SQLite) {
        // folder_ keeps the SQLite files alive for as long as the fixture lives.
        folder_ = std::make_unique<TempDir>();
        host_ = fixtures::DatabaseHost::sqliteFolder(folder_->path());
    } else {
        // Registers the environment once; the cluster is also started here when it is not running,
        // so a test does not rely on the environment having started it.
        PgEnvironment::ensure();
        PgCluster& pg = PgCluster::shared();
        if (!pg.running()) pg.start();
        host_ = fixtures::DatabaseHost::postgres(QStringLiteral("127.0.0.1"), pg.port(), pg.superuser());
    }
    // Both databases are built on host_, so they can only be created once the engine branch has
    // set it.
    target_.emplace(fixtures::TargetDatabase::create(host_));
    source_.emplace(fixtures::SourceDatabase::create(host_));
}

void ImportRunFixture::TearDown() {
    // The shared reader holds a source connection that the next test's database replacement
    // must not find open.
    Imports().sourceReader().reset();
    // The service flag and the application log are put back so the next test opens its own log
    // through StartNewLog.
    SetRunAsNTService(false);
    AppLog().closeLog();
}

void ImportRunFixture::PointConfigurationAt(const QString& siteId, int recoverySeconds) {
    using writertest::SetConfig;
    // With the default 0, both the SOURCE and TARGET recovery waits read "0"; the attempts stay at
    // 6.
    const QString seconds = QString::number(recoverySeconds);
    // The provider is MSDASQL when the target is reached over ODBC, and SQLNCLI otherwise.
    const QList<std::pair<QString, QString>> settings{
        {"VESKDRAQ\\VESKDRAQ_CONNECTION_DBTYPE", "2"},
        {"VESKDRAQ\\VESKDRAQ_CONNECTION_PROVIDER", overOdbc() ? "MSDASQL" : "SQLNCLI"},
        {"VESKDRAQ\\VESKDRAQ_CONNECTION_DATASOURCE", host_.dataSource()},
        {"VESKDRAQ\\VESKDRAQ_CONNECTION_CUSTOMIZATIONS", ""},
        {"VESKDRAQ\\VESKDRAQ_CONNECTION_TIMEOUT", "5"},
        {"VESKDRAQ\\VESKDRAQ_CONNECTION_COMMAND_TIMEOUT", "30"},
        {"VESKDRAQ\\G2_SERVER_INTERFACE_ID", QString::number(CollectorId)},
        {"VESKDRAQ\\G2_INDIRECT_TYPE", "FALSE"},
        {"K48213\\SQL_URL", host_.dataSource()},
        {"K48213\\SITE_ID", siteId},
        {"K48213\\DATA_TABLE", ""},
        {"SOURCE\\RECOVERY\\ATTEMPTS", "6"},
        {"SOURCE\\RECOVERY\\SECONDS", seconds},
        {"TARGET\\RECOVERY\\ATTEMPTS", "6"},
        {"TARGET\\RECOVERY\\SECONDS", seconds},
        {"SOURCE\\STATICCOMMONIMPORT", "FALSE"},
        {"SOURCE\\CACHE\\ENABLED", "TRUE"},
        {"OPTIONS\\AUTOMATED_IMPORT\\STARTDATE_SHIFT_MINUTE", "0"},
        {"OPTIONS\\PERFORMANCE\\THROTTLE", "FALSE"},
        {"OPTIONS\\NOIU\\ASKFORDATES\\HIDE_UI", "TRUE"},
        {"OPTIONS\\PASSWORD_PROTECT_INTERACTIVE_IMPORT", "NO"},
        {"OPTIONS\\LOG_VERBOSITY", "9"},
    };
    for (const auto& [key, value] : settings)
        SetConfig(key, value);
}

QStringList ImportRunFixture::ValueRows(const QString& facility) {
    QStringList out;
    const QStringList tables{"DATATBL", "DATADD4", "DATADDH", "DATADD3", "DATADDF", "DATADD5", "DATADD1"};
    for (const QString& table : tables) {
        // DATATBL stamps its rows in datestamp, and the other six tables use slotstarttime.
        const QString stamp = table == QLatin1String("DATATBL") ? "datestamp" : "slotstarttime";
        // A row shows textvalue when that is not null, and curvalue through ValueText otherwise;
        // textvalue "open" gives "DATATBL <varid> <stamp> open <status> <audituser>".
        for (const QList<Variant>& r :
             target().query(facility, "select varid, " + stamp +
                                          ", curvalue, textvalue, status, audituser from " + table))
            out.append(table + " " + r[0].toText() + " " + StampText(r[1]) + " " +
                       (r[3].isNull() ? ValueText(r[2]) : r[3].toText()) + " " + r[4].toText() + " " +
                       r[5].toText());
    }
    // The queries have no order by, so sorting makes the list independent of table and row order.
    out.sort();
    return out;
}

QStringList ImportRunFixture::Rows(const QString& facility, const QString& table, int varid) {
    const QString stamp = table == QLatin1String("DATATBL") ? "datestamp" : "slotstarttime";
    QStringList out;
    // Rows come back ordered by stamp; a row with both value columns null reads "<stamp>=null".
    for (const QList<Variant>& r : target().query(facility,
                                                  "select " + stamp + ", curvalue, textvalue from " + table +
                                                      " where varid = ? order by " + stamp,
                                                  {Variant(varid)}))
        out.append(StampText(r[0]) + "=" + (r[2].isNull() ? ValueText(r[1]) : r[2].toText()));
    return out;
}

QString ImportRunFixture::LastRun(const QString& facility) {
    const auto rows =
        target().query(QStringLiteral("QTXROOT"),
                       "select LASTRUN from g2_server_run where INTERFACE_ID = ? and FILENAME = ?",
                       {Variant(CollectorId), Variant(facility)});
    // No run record gives an empty string; otherwise only the first row is read.
    if (rows.isEmpty()) return QString();
    return StampText(rows[0][0]);
}
