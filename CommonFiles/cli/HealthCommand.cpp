/*
 * Reports the freshness verdict from the run journal as plugin-style text lines or as indented
 * JSON, and makes the verdict the exit status. Start-up only reads, and its failure becomes the
 * UNKNOWN line. Thresholds come from the configuration and the time from OleDate::now().
 */
#include "CommonFiles/cli/HealthCommand.h"

#include "CommonFiles/cli/LogMirror.h"
#include "CommonFiles/config/AppConfig.h"
#include "CommonFiles/foundation/OleDate.h"
#include "CommonFiles/import/RunJournal.h"
#include "CommonFiles/monitoring/FreshnessSnapshot.h"
#include "CommonFiles/monitoring/HealthCheck.h"
#include "CommonFiles/service/MonitoringSetup.h"

#include <QJsonDocument>

int HealthCommand::run(const QStringList& args) {
    bool json = false;
    for (const QString& a : args) {
        // --json is the only accepted word; giving it twice changes nothing.
        if (a != QLatin1String("--json")) return badUsage(QStringLiteral("unknown option for health: ") + a);
        json = true;
    }
    // The plugins' convention: whatever goes wrong, the answer is one line and an exit status; the
    // log's lines, if any, go to stderr.
    mirror().toStandardError();
    if (!startUp(Access::Reads)) {
        out(QStringLiteral("K48213 UNKNOWN - the configuration cannot be read"));
        // The exit status is the Unknown state's value rather than 1, because monitoring plugins
        // read it.
        return static_cast<int>(HealthState::Unknown);
    }
    const FreshnessSnapshot snapshot = FreshnessSnapshot::Load(RunJournal::DefaultPath());
    const HealthCheck health =
        HealthCheck::Evaluate(snapshot, ReadHealthThresholds(AppConfig()), OleDate::now());
    if (json)
        out(QString::fromUtf8(QJsonDocument(health.Json()).toJson(QJsonDocument::Indented)).trimmed());
    else
        for (const QString& line : health.Lines())
            out(line);
    // The exit status comes from the verdict itself, not from whether printing worked.
    return health.exitCode();
}
