/*
 * Tracks, per facility, the start, end and lock dates of an import run, and records finished runs
 * in g2_server_run. ReadVeskDRAQ and ReadVeskDRAQFacilLockDates fill the maps first. startdate,
 * LockDate and ViolatesLockDate read those maps. PersistLastRunDate writes through its own root
 * connection and may queue a CALCQUEUE request. Lock dates come from each facility's own database,
 * last runs from the root database.
 */
#include "CommonFiles/collector/CommonLastRun.h"

#include "CommonFiles/collector/CollectorQueries.h"
#include "CommonFiles/config/AppConfig.h"
#include "CommonFiles/config/CollectorSettings.h"
#include "CommonFiles/config/QTXConfiguration.h"
#include "CommonFiles/foundation/ActivityLog.h"
#include "CommonFiles/foundation/AppGlobals.h"
#include "CommonFiles/foundation/NetInfo.h"
#include "CommonFiles/foundation/OleDate.h"
#include "CommonFiles/foundation/QTXLoggerTXT.h"
#include "CommonFiles/target/TargetConnection.h"
#include "platform/ado/Connection.h"
#include "platform/ado/Recordset.h"

#include <QStringList>

#include <exception>

using CollectorQueries::ClosingConnection;
using CollectorQueries::GeneralDateText;
using CollectorQueries::OpenBound;
using CollectorQueries::WriteRow;

// Start and end begin as the same instant until the setters change them.
CommonLastRun::CommonLastRun() : defaultStart_(OleDate::now()), defaultEnd_(defaultStart_) {}

bool CommonLastRun::ReadVeskDRAQ(std::int32_t interfaceId, ado::Connection& rootConnection) {
    try {
        lastRunMap_.SetSize(2048, 0, 0);
        // Cleared so a repeated read keeps no last run from an earlier one.
        storedLastRuns_.clear();
        // Outside the service, the maps stay empty and the read still reports success.
        if (!RunAsNTService()) return true;
        ado::Recordset rs =
            OpenBound(rootConnection,
                      QStringLiteral("Select Filename,lastrun from g2_server_run where interface_id = ?"),
                      {Variant(interfaceId)});
        while (!rs.Eof()) {
            const QString facility = rs.Fields(0).toText();
            const Variant lastRun = rs.Fields(1);
            // A row without a date says nothing about where the facility stopped; left out of the
            // map, the facility starts at DefaultStart like a facility without a row.
            if (!lastRun.isNull()) {
                lastRunMap_.Add(facility, Variant(GeneralDateText(lastRun)));
                // Keeps the target's date itself, unrounded, under the upper-cased name, for
                // StoredLastRun.
                storedLastRuns_.insert(facility.toUpper(), lastRun.toDate());
                AppLog().WriteLog(QStringLiteral("Last Run Date for facility ") + facility +
                                      QStringLiteral(" was detected to be ") + GeneralDateText(lastRun),
                                  0);
            }
            rs.MoveNext();
        }
        rs.Close();
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool CommonLastRun::ReadVeskDRAQFacilLockDates(const QString& facilities) {
    // An empty text splits into one empty name, which the list overload skips.
    return ReadVeskDRAQFacilLockDates(facilities.split(QLatin1Char('~')));
}

bool CommonLastRun::ReadVeskDRAQFacilLockDates(const QStringList& facilities) {
    try {
        for (const QString& facility : facilities) {
            // An empty list (or a doubled separator) names no facility.
            if (facility.isEmpty()) continue;
            double lockDate = 0;
            // Stops at the first failure, but lock dates already read stay in lockDateMap_.
            if (!ReadFacilityLockDate(facility, lockDate)) return false;
            // Looked up upper-cased, so kept upper-cased.
            lockDateMap_.setItem(facility.toUpper(), Variant(OleDate::toGeneralDate(lockDate)));
        }
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool CommonLastRun::ReadFacilityLockDate(const QString& facility, double& lockDate) {
    // A facility that opens but has no LockDate setting gets 1970-01-01, unlike an unread
    // facility, which LockDate reports as 0.0.
    lockDate = OleDate::fromParts(1970, 1, 1);
    ClosingConnection cn;
    QString error;
    bool managerFailed = false;
    // Any open failure fails the read, whether or not the manager itself failed.
    if (!OpenTargetFacility(cn.connection, facility, error, managerFailed, {TargetFeedback::Silent}))
        return false;
    try {
        ado::Recordset rs;
        rs.Open(QStringLiteral("Select curvalue from Settings Where Setting = 'LockDate'"), cn.connection);
        if (!rs.Eof()) {
            const Variant value = rs.Fields(0);
            // An empty text is what Oracle stores as null: no lock date either.
            if (!value.isNull() && !(value.isText() && value.toText().trimmed().isEmpty()))
                lockDate = value.toDate();
        }
        rs.Close();
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

double CommonLastRun::startdate(const QString& facility) {
    const QString key = facility.toUpper();
    // Inserts DefaultStart for an unseen facility, so later calls return the same start.
    if (!lastRunMap_.Exists(key)) lastRunMap_.Add(key, Variant(OleDate::toGeneralDate(defaultStart_)));
    const double lastRun = lastRunMap_.item(key).toDate();
    const double lock = LockDate(key);
    // Takes the later of last run and lock date, compared at milliseconds, and a tie keeps the
    // last run. Example: last run 2 March and lock 5 March gives 5 March.
    return OleDate::toMs(lastRun) >= OleDate::toMs(lock) ? lastRun : lock;
}

// Every facility ends at the same DefaultEnd.
double CommonLastRun::enddate(const QString&) const {
    return defaultEnd_;
}

double CommonLastRun::LockDate(const QString& facility) const {
    const QString key = facility.toUpper();
    if (key.isEmpty() || !lockDateMap_.Exists(key)) return 0.0;
    return lockDateMap_.item(key).toDate();
}

std::optional<double> CommonLastRun::StoredLastRun(const QString& facility) const {
    const auto found = storedLastRuns_.constFind(facility.toUpper());
    if (found == storedLastRuns_.constEnd()) return std::nullopt;
    return *found;
}

bool CommonLastRun::ViolatesLockDate(const QString& facility) const {
    // True when the lock date lies after the run's end. Example: lock 10 March and end 9 March
    // means the whole window is locked.
    return OleDate::toMs(LockDate(facility)) > OleDate::toMs(enddate(facility));
}

bool CommonLastRun::PersistLastRunDate(std::int32_t interfaceId, const QString& facility, double lastRun) {
    ClosingConnection cn;
    QString error;
    bool managerFailed = false;
    // Opens its own root connection, so the caller's connection is not needed and this one closes
    // on return.
    if (!OpenTargetRoot(cn.connection, error, managerFailed, {TargetFeedback::Silent})) return false;
    try {
        NetInfo& host = AppNetInfo();
        // Refreshed before WorkStation, NetUser and IPAddrs are read for the row.
        host.GetNetInfo();

        // The row is found by INTERFACE_ID and FILENAME, and the audit, host and path columns are
        // rewritten each time.
        WriteRow(cn.connection, QStringLiteral("g2_server_run"),
                 {{QStringLiteral("INTERFACE_ID"), Variant(interfaceId)},
                  {QStringLiteral("FILENAME"), Variant(facility)}},
                 {{QStringLiteral("AUDITUSER"), Variant(GetWriteAsUser(writeAsUser_))},
                  {QStringLiteral("AUDITTIMESTAMP"), Variant::fromDate(OleDate::now())},
                  {QStringLiteral("LASTRUN"), Variant::fromDate(lastRun)},
                  {QStringLiteral("WORKSTATION"), Variant(host.WorkStation())},
                  {QStringLiteral("NETUSER"), Variant(host.NetUser())},
                  {QStringLiteral("IP"), Variant(host.IPAddrs())},
                  {QStringLiteral("LOCALPATH"), Variant(AppDirectory())}});

        AppLog().WriteLog(QStringLiteral("Updated Last Run Date for facility ") + facility +
                              QStringLiteral(" to ") + OleDate::toGeneralDate(lastRun),
                          0);
        if (ReadCollectorSettings(AppConfig()).submitCalcRequest)
            SubmitCalcRequest(cn.connection, facility, lastRun);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

void CommonLastRun::SubmitCalcRequest(ado::Connection& rootConnection, const QString& facility,
                                      double lastRun) {
    try {
        // Starts at midnight of the facility's start day, then shifts by the configured minutes. A
        // start of 14:30 with a shift of 30 gives 00:30 on the same day. startdate may also add a
        // DefaultStart entry here.
        double start = OleDate::datePart(startdate(facility));
        const std::int32_t shift = Variant(ReadCollectorSettings(AppConfig()).startDateShiftMinute).toInt32();
        if (shift != 0) start = OleDate::addMinutes(start, shift);

        ado::Recordset rs;
        // A static, pessimistically locked recordset is opened so that AddNew and Update can
        // insert the queue row through it.
        rs.Open(QStringLiteral("select * from CALCQUEUE where ID=0"), rootConnection, ado::adOpenStatic,
                ado::adLockPessimistic);
        rs.AddNew();
        rs.setField(QStringLiteral("status"), Variant(0));
        rs.setField(QStringLiteral("vlist"), Variant(QString()));
        rs.setField(QStringLiteral("datestart"), Variant::fromDate(start));
        rs.setField(QStringLiteral("dateend"), Variant::fromDate(lastRun));
        rs.setField(QStringLiteral("facility"), Variant(facility));
        rs.setField(QStringLiteral("audituser"), Variant(GetWriteAsUser(writeAsUser_)));
        rs.Update();
        rs.Close();
        AppLog().WriteLog(QStringLiteral("Submitted Calc Request for facility ") + facility +
                              QStringLiteral(" for dates from ") + OleDate::toMmDdYyyyHhNnSs(start) +
                              QStringLiteral(" to ") + OleDate::toMmDdYyyyHhNnSs(lastRun),
                          0);
    } catch (const std::exception&) {
        // A recalculation request that cannot be queued does not undo the recorded last run.
    }
}
