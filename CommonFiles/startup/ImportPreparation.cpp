/*
 * Loads the collector an import or an explanation works from: the configured id becomes a number,
 * the target's root database is opened, and the collector's row, its linked variables and, if
 * asked, the last-run dates are read into one CommonVarGatherer. Any step can end the load with a
 * Failure, leaving the gatherer as far as it got, and the caller's Steps hooks run on the open
 * root between steps. The root connection is closed before the lock dates are read, for the
 * facilities the caller names or else every facility the gatherer lists.
 */
#include "CommonFiles/startup/ImportPreparation.h"

#include "CommonFiles/collector/CollectorQueries.h"
#include "CommonFiles/collector/CommonLastRun.h"
#include "CommonFiles/collector/CommonVarGatherer.h"
#include "CommonFiles/config/AppConfig.h"
#include "CommonFiles/config/CollectorSettings.h"
#include "CommonFiles/foundation/AppError.h"
#include "CommonFiles/foundation/Variant.h"
#include "CommonFiles/target/TargetConnection.h"
#include "platform/ado/Connection.h"

// Defaulted here, where CommonVarGatherer is a complete type, since destroying the unique_ptr
// member needs the full type.
ImportPreparation::Result::Result() = default;
ImportPreparation::Result::Result(Result&&) noexcept = default;
ImportPreparation::Result& ImportPreparation::Result::operator=(Result&&) noexcept = default;
ImportPreparation::Result::~Result() = default;

namespace {

QStringList facilitiesOf(CommonVarGatherer& gatherer) {
    QStringList facilities;
    gatherer.MoveFirst();
    while (!gatherer.EOF_Facility()) {
        facilities.append(gatherer.Current_Facility());
        gatherer.MoveNext_Facility();
    }
    // Rewinds after the walk so the next reader of the gatherer starts at its first facility.
    gatherer.MoveFirst();
    return facilities;
}

} // namespace

ImportPreparation::Result ImportPreparation::Load(const Steps& steps) {
    Result r;
    r.configuredId = ReadCollectorSettings(AppConfig()).interfaceId;
    try {
        r.collectorId = Variant(r.configuredId).toInt32();
    } catch (const AppError&) {
        // An id that is not a number is kept as 0.
        r.collectorId = 0;
    }
    {
        CollectorQueries::ClosingConnection root;
        bool managerFailed = false;
        if (!OpenTargetRoot(root.connection, r.errorText, managerFailed)) {
            r.failure = managerFailed ? Failure::ConnectionManager : Failure::Connection;
            return r;
        }
        if (steps.connected && !steps.connected(root.connection)) {
            r.failure = Failure::Stopped;
            return r;
        }
        r.gatherer = std::make_unique<CommonVarGatherer>();
        CommonVarGatherer& g = *r.gatherer;
        if (!g.ReadAboutCollector(r.collectorId, root.connection)) {
            // A set CollectorID means the row was found but could not be read in full.
            r.failure = g.CollectorID() != 0 ? Failure::CollectorUnreadable : Failure::CollectorMissing;
            return r;
        }
        if (steps.requireEnabled && !g.CollectorEnabled()) {
            r.failure = Failure::CollectorDisabled;
            return r;
        }
        if (steps.collectorRead && !steps.collectorRead(root.connection, g)) {
            r.failure = Failure::Stopped;
            return r;
        }
        if (!g.ReadVeskDRAQ(g.CollectorID(), root.connection)) {
            r.failure = Failure::VariablesUnreadable;
            return r;
        }
        // True when the caller skipped the last-run read, so a skipped read is not reported as a
        // failed one.
        r.lastRunsRead =
            !steps.readLastRuns || g.LookupLastRun()->ReadVeskDRAQ(g.CollectorID(), root.connection);
    }
    // Each facility's lock date comes from the facility's own database, not the root's.
    r.lockDatesRead = r.gatherer->LookupLastRun()->ReadVeskDRAQFacilLockDates(
        steps.lockDatesOf ? *steps.lockDatesOf : facilitiesOf(*r.gatherer));
    return r;
}
