/*
 * Lists the facilities the gatherer finds for the collector id in the application configuration,
 * each with the last-run record the target holds for it, and writes edited last-run dates back.
 * Load and Save each open the target root with silent feedback, through a connection holder that
 * goes out of scope when they return. Load sets the collector id on the shared readWrite_ object,
 * and Save writes through that same object.
 */
#include "CommonFiles/inspect/LastRunDates.h"

#include "CommonFiles/collector/CollectorQueries.h"
#include "CommonFiles/collector/CommonVarGatherer.h"
#include "CommonFiles/config/AppConfig.h"
#include "CommonFiles/config/ConfigurationKeys.h"
#include "CommonFiles/config/QTXConfiguration.h"
#include "CommonFiles/foundation/AppError.h"
#include "CommonFiles/foundation/OleDate.h"
#include "CommonFiles/foundation/Variant.h"
#include "CommonFiles/target/TargetConnection.h"
#include "platform/ado/Connection.h"

#include <exception>

namespace {

// An AppError brings its own text, and any other exception becomes "0 - " plus what(), so every
// error has the "number - description" form.
QString errorText(const std::exception& e) {
    if (const auto* app = dynamic_cast<const AppError*>(&e)) return app->text();
    return QStringLiteral("0 - ") + QString::fromLocal8Bit(e.what());
}

} // namespace

// Both outputs are cleared first so an early return leaves nothing from an earlier call, and rows
// gets its new list only after the loop finishes.
bool LastRunDates::Load(QList<Row>& rows, QString& error) {
    rows.clear();
    error.clear();
    try {
        CollectorQueries::ClosingConnection root;
        bool managerFailed = false;
        // Unusable settings give an empty list, not an error; an unreachable target gives one.
        if (!OpenTargetRoot(root.connection, error, managerFailed, {TargetFeedback::Silent}))
            return managerFailed;
        // The collector id goes to readWrite_ before any last-run read, so each ReadLastRunInfo
        // below reads for this collector.
        const std::int16_t collector = Variant(AppConfig().item(Keys::InterfaceId)).toInt16();
        readWrite_.setInterfaceID(collector);
        CommonVarGatherer gatherer;
        // If the gatherer cannot read the collector's facilities, the result is an empty list and
        // true, not an error.
        if (!gatherer.ReadVeskDRAQ(collector, root.connection)) return true;
        const auto names = gatherer.FacilID2FacilNameHash();
        QList<Row> loaded;
        for (gatherer.MoveFirst(); !gatherer.EOF_Facility(); gatherer.MoveNext_Facility()) {
            Row row;
            row.facilityId = gatherer.Current_Facility();
            // A null hash, or a facility id missing from it, gives an empty name instead of a
            // failure.
            row.facility =
                names && names->Exists(row.facilityId) ? names->item(row.facilityId).toText() : QString();
            double lastRun = 0;
            // When no last-run record can be read, the row keeps empty last-run fields but is
            // still listed.
            if (readWrite_.ReadLastRunInfo(row.facilityId, root.connection, lastRun, 0)) {
                row.lastRun = readWrite_.LastRun();
                row.auditUser = readWrite_.AuditUser();
                row.workStation = readWrite_.WorkStation();
                row.netUser = readWrite_.NetUser();
                row.ip = readWrite_.IP();
                row.localPath = readWrite_.LocalPath();
            }
            loaded.append(row);
        }
        rows = loaded;
        return true;
    } catch (const std::exception& e) {
        rows.clear();
        error = errorText(e);
        return false;
    }
}

// A blank date is skipped. A date that fails to parse, or a write that fails, makes the result
// false, but the loop goes on with the remaining rows.
bool LastRunDates::Save(const QList<Edit>& rows) {
    if (rows.isEmpty()) return false;
    try {
        CollectorQueries::ClosingConnection root;
        QString error;
        bool managerFailed = false;
        if (!OpenTargetRoot(root.connection, error, managerFailed, {TargetFeedback::Silent})) return false;
        bool result = true;
        for (const Edit& row : rows) {
            // Whitespace counts as blank, so "  " is skipped and is not written.
            const QString text = row.lastRun.trimmed();
            if (text.isEmpty()) continue;
            double date = 0;
            if (!OleDate::parse(text, date)) {
                result = false;
                continue;
            }
            if (!readWrite_.SetLastRunDate(row.facilityId, date, root.connection, 0)) result = false;
        }
        return result;
    } catch (const std::exception&) {
        return false;
    }
}
