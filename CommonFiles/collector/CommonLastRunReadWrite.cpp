/*
 * Reads and writes one interface's g2_server_run rows. The write updates only LASTRUN, or inserts
 * a row if none matches. ReadLastRunInfo reads one facility's row into the object's fields.
 * ReadAll lists every facility of an interface.
 */
#include "CommonFiles/collector/CommonLastRunReadWrite.h"

#include "CommonFiles/collector/CollectorQueries.h"
#include "CommonFiles/foundation/OleDate.h"
#include "platform/ado/Connection.h"
#include "platform/ado/Recordset.h"

#include <exception>

using CollectorQueries::OpenBound;
using CollectorQueries::WriteRow;

bool CommonLastRunReadWrite::SetLastRunDate(const QString& facility, double lastRun,
                                            ado::Connection& connection, std::int32_t interfaceId) {
    // An interfaceId of 0 falls back to interfaceID_. If both are 0, nothing is written.
    const std::int32_t id = interfaceId != 0 ? interfaceId : interfaceID_;
    if (id == 0) return false;
    try {
        // Only LASTRUN is set, so an inserted row carries just the two key columns and LASTRUN.
        WriteRow(
            connection, QStringLiteral("g2_server_run"),
            {{QStringLiteral("INTERFACE_ID"), Variant(id)}, {QStringLiteral("FILENAME"), Variant(facility)}},
            {{QStringLiteral("LASTRUN"), Variant::fromDate(lastRun)}});
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool CommonLastRunReadWrite::ReadLastRunInfo(const QString& facility, ado::Connection& connection,
                                             double& lastRun, std::int32_t interfaceId) {
    const std::int32_t id = interfaceId != 0 ? interfaceId : interfaceID_;
    if (id == 0) return false;
    try {
        ado::Recordset rs = OpenBound(
            connection,
            QStringLiteral("Select AUDITUSER, FILENAME, LASTRUN, WORKSTATION, NETUSER, IP, LOCALPATH from "
                           "g2_server_run where interface_id = ? and filename=?"),
            {Variant(id), Variant(facility)});
        // A row without a date is no last run to show.
        if (rs.Eof() || rs.Fields(QStringLiteral("LASTRUN")).isNull()) {
            rs.Close();
            return false;
        }
        // The fields are filled only once a dated row was found.
        lastRun = rs.Fields(QStringLiteral("LASTRUN")).toDate();
        lastRun_ = OleDate::toGeneralDate(lastRun);
        auditUser_ = rs.Fields(QStringLiteral("AUDITUSER")).toText();
        facilityID_ = rs.Fields(QStringLiteral("FILENAME")).toText();
        workStation_ = rs.Fields(QStringLiteral("WORKSTATION")).toText();
        netUser_ = rs.Fields(QStringLiteral("NETUSER")).toText();
        ip_ = rs.Fields(QStringLiteral("IP")).toText();
        localPath_ = rs.Fields(QStringLiteral("LOCALPATH")).toText();
        rs.Close();
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// Has no try block, so statement errors reach the caller, unlike SetLastRunDate and
// ReadLastRunInfo.
QList<CommonLastRunReadWrite::Recorded> CommonLastRunReadWrite::ReadAll(ado::Connection& connection,
                                                                        std::int32_t interfaceId) {
    ado::Recordset rs = OpenBound(
        connection,
        QStringLiteral("select FILENAME, LASTRUN from g2_server_run where INTERFACE_ID=? order by FILENAME"),
        {Variant(interfaceId)});
    QList<Recorded> rows;
    for (; !rs.Eof(); rs.MoveNext()) {
        const Variant last = rs.Fields(1);
        // The flag records whether LASTRUN was set, and a null date is stored as 0.0, so the flag
        // is needed to tell it apart.
        rows.append({rs.Fields(0).toText(), !last.isNull(), last.isNull() ? 0.0 : last.toDate()});
    }
    rs.Close();
    return rows;
}
