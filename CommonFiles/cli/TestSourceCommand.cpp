/*
 * Checks that the source database can be reached and that the configured site has readings, and
 * prints each result. run only validates arguments and start-up before calling check. check
 * rejects a sealed-account problem before connecting, then counts SYSTEMS rows and runs
 * CustomSource::CheckSite on the open connection.
 */
#include "CommonFiles/cli/TestSourceCommand.h"

#include "CommonFiles/config/AppConfig.h"
#include "CommonFiles/config/QTXConfiguration.h"
#include "CommonFiles/foundation/AppError.h"
#include "custom/CustomConfiguration.h"
#include "custom/CustomSource.h"
#include "platform/ado/Connection.h"
#include "platform/ado/Recordset.h"

#include <exception>

int TestSourceCommand::run(const QStringList& args) {
    if (!args.isEmpty()) return badUsage(name() + QStringLiteral(" takes no arguments"));
    if (!startUp(Access::Reads)) return 1;
    return check() ? 0 : 1;
}

bool TestSourceCommand::check() {
    // A non-empty problem text stops the check before any connection is attempted.
    if (const QString sealed = CustomSource::SealedAccountProblem(); !sealed.isEmpty()) {
        out(QStringLiteral("Connection to source failed: ") + sealed);
        return false;
    }
    CustomSource source;
    ado::Connection connection;
    bool ok = false;
    try {
        connection.Open(source.GenerateSourceConnString(false));
        ado::Recordset rs;
        rs.Open(QStringLiteral("select count(*) from SYSTEMS"), connection);
        out(QStringLiteral("Connection to source succeeded: ") + rs.Fields(0).toText() +
            QStringLiteral(" site(s) in SYSTEMS."));
        // A connection that opens is not yet a source to import from: the site must have readings.
        QString table, problem;
        // ok becomes true only here, so a thrown exception leaves it false.
        ok = CustomSource::CheckSite(connection, table, problem);
        out(ok ? QStringLiteral("Site '") + AppConfig().item(SourceKeys::SiteId) +
                     QStringLiteral("': readings in table ") + table + QLatin1Char('.')
               : QTXConfiguration::maskSecrets(problem, AppConfig().item(SourceKeys::SqlUrl)));
    } catch (const std::exception& e) {
        // Prefers an AppError's own text over what(). Either message is passed through maskSecrets
        // with the configured SQL URL before it is printed.
        const auto* appError = dynamic_cast<const AppError*>(&e);
        out(QStringLiteral("Connection to source failed: ") +
            QTXConfiguration::maskSecrets(appError ? appError->text() : QString::fromLocal8Bit(e.what()),
                                          AppConfig().item(SourceKeys::SqlUrl)));
    }
    // The connection is a plain ado::Connection, so it is closed here explicitly on both the
    // success and the exception path.
    connection.Close();
    out(QStringLiteral("Source: ") + source.GenerateSourceConnString(true));
    return ok;
}
