/*
 * Gathers, per facility, the ids of the variables a collector imports, walks them as a two-level
 * cursor, and reads the collector's own settings and time-zone bias. ReadVeskDRAQ reads the
 * facility table, opens each facility and adds each enabled variable of the collector to a
 * comma-separated id list kept per upper-cased facility. MoveFirst, MoveNext_Facility and
 * MoveNext_Variable then walk those lists, with EOF_Facility and EOF_Variable ending each level.
 * ReadAboutCollector fills the collector's name, audit fields, date adjustment and time-zone
 * offset, and CopyCollectorInfo hands these, not the variable lists, to another gatherer.
 */
#include "CommonFiles/collector/CommonVarGatherer.h"

#include "CommonFiles/collector/CollectorQueries.h"
#include "CommonFiles/config/AppConfig.h"
#include "CommonFiles/config/CollectorSettings.h"
#include "CommonFiles/config/QTXConfiguration.h"
#include "CommonFiles/foundation/AppGlobals.h"
#include "CommonFiles/foundation/OleDate.h"
#include "CommonFiles/foundation/QTXLoggerTXT.h"
#include "CommonFiles/foundation/TimeUtils.h"
#include "CommonFiles/target/FacilityTable.h"
#include "CommonFiles/target/TargetConnection.h"
#include "platform/ado/Connection.h"
#include "platform/ado/Recordset.h"

#include <exception>

using CollectorQueries::ClosingConnection;
using CollectorQueries::OpenBound;

CommonVarGatherer::CommonVarGatherer()
    : facilID2FacilNameHash_(std::make_shared<HashTable>()),
      facilID2ainfoHash_(std::make_shared<HashTable>()), lookupLastRun_(std::make_shared<CommonLastRun>()) {}

bool CommonVarGatherer::ReadVeskDRAQ(std::int32_t interface_id, ado::Connection& aRootCNN) {
    try {
        // The facility maps are replaced on each read, while the variable lists and their count
        // are kept; Clear empties those.
        facilID2FacilNameHash_ = std::make_shared<HashTable>();
        facilID2ainfoHash_ = std::make_shared<HashTable>();

        const QString limit = ReadCollectorSettings(AppConfig()).limitFacility;
        if (!limit.isEmpty())
            AppLog().WriteLog(QStringLiteral("Limiting gathering variables to facility: ") + limit.toUpper(),
                              1);
        for (const FacilityTable::Facility& facility : FacilityTable::Read(aRootCNN, limit)) {
            GatherFacilityVariables(facility.id, interface_id);
            // The name is recorded even for a facility that could not be opened and added no
            // variables.
            facilID2FacilNameHash_->Add(facility.id, Variant(facility.name));
        }
        collectorId_ = interface_id;
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

void CommonVarGatherer::GatherFacilityVariables(const QString& facilityId, std::int32_t interface_id) {
    ClosingConnection cn;
    QString error;
    bool managerFailed = false;
    if (!OpenTargetFacility(cn.connection, facilityId, error, managerFailed, {TargetFeedback::Silent})) {
        if (managerFailed) ShowConnectionManagerFailure();
        return;
    }
    try {
        ado::Recordset rs = OpenBound(
            cn.connection,
            QStringLiteral(
                "Select Varid from Vardesc where G2_Interface_ID = ? and G2_Enabled = -1 order by varid"),
            {Variant(interface_id)});
        // The query orders by varid, so each facility's list is built in ascending id order.
        while (!rs.Eof()) {
            ADHOCAddVariable(facilityId, rs.Fields(0).toInt32());
            rs.MoveNext();
        }
        rs.Close();
    } catch (const std::exception&) {
        // A facility that cannot be reached contributes no variables; those added so far stay.
    }
}

bool CommonVarGatherer::ADHOCAddVariable(const QString& facilityId, std::int32_t variableId) {
    try {
        // Each facility's list is a text starting with a comma, such as ",12,15"; a new id is
        // appended as "," plus the id, and the count grows only for an id not yet listed.
        const QString key = facilityId.toUpper();
        const QString id = QString::number(variableId);
        if (varLists_.Exists(key)) {
            const QString text = varLists_.item(key).toText();
            // A duplicate returns true without changing the list or the count.
            if (IsVariableListed(variableId, text)) return true;
            varLists_.setItem(key, Variant(text + QLatin1Char(',') + id));
        } else {
            varLists_.Add(key, Variant(QLatin1Char(',') + id));
        }
        ++totalVariables_;
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool CommonVarGatherer::IsVariableListed(std::int32_t variableId, const QString& idText) {
    // Whole pieces are compared: for ",12,15" the pieces are "", "12" and "15", so 15 is listed
    // but 1 is not, and the empty first piece never matches a number.
    return idText.split(QLatin1Char(',')).contains(QString::number(variableId));
}

void CommonVarGatherer::Clear() {
    varLists_.RemoveAll();
    totalVariables_ = 0;
}

bool CommonVarGatherer::EOF_Facility() const {
    // -1 means MoveFirst found nothing to walk; past the last facility the cursor equals the key
    // count.
    return facilityCursor_ == -1 || facilityCursor_ >= facilityKeys_.size();
}

bool CommonVarGatherer::EOF_Variable() const {
    return variableCursor_ == -1 || variableCursor_ >= variableIds_.size();
}

void CommonVarGatherer::MoveNext_Variable() {
    if (variableCursor_ != -1) ++variableCursor_;
}

void CommonVarGatherer::loadFacilityIds() {
    QString text = varLists_.item(facilityKeys_.at(facilityCursor_)).toText();
    // The leading comma is stripped so the split gives only ids: ",12,15" gives "12" and "15".
    if (text.startsWith(QLatin1Char(','))) text.remove(0, 1);
    variableIds_ = text.split(QLatin1Char(','));
    variableCursor_ = 0;
}

void CommonVarGatherer::MoveNext_Facility() {
    if (facilityCursor_ == -1) return;
    if (facilityCursor_ + 1 < facilityKeys_.size()) {
        ++facilityCursor_;
        loadFacilityIds();
    } else {
        // Parking the cursor at the key count makes EOF_Facility true, and Current_Variable then
        // returns 0.
        facilityCursor_ = static_cast<std::int32_t>(facilityKeys_.size());
    }
}

void CommonVarGatherer::MoveFirst() {
    facilityCursor_ = -1;
    variableCursor_ = -1;
    facilityKeys_.clear();
    variableIds_.clear();
    // With no variables gathered both cursors stay at -1, so both EOF tests are true at once.
    if (totalVariables_ == 0) return;
    facilityKeys_ = varLists_.Keys();
    if (facilityKeys_.isEmpty()) return;
    facilityCursor_ = 0;
    loadFacilityIds();
}

std::int32_t CommonVarGatherer::Current_Variable() const {
    if (EOF_Facility() || EOF_Variable()) return 0;
    return Variant(variableIds_.at(variableCursor_)).toInt32();
}

QString CommonVarGatherer::Current_Facility() const {
    if (EOF_Facility()) return QString();
    return facilityKeys_.at(facilityCursor_).toUpper();
}

bool CommonVarGatherer::ReadAboutCollector(std::int32_t interface_id, ado::Connection& aRootCNN) {
    try {
        ado::Recordset rs =
            OpenBound(aRootCNN,
                      QStringLiteral("Select audituser, audittimestamp, name,description,enabled,"
                                     "override_audituser,collector_dateadjust, collector_qtxtimezoneid "
                                     "from g2_server where interface_id=?"),
                      {Variant(interface_id)});
        if (rs.Eof()) {
            rs.Close();
            return false;
        }
        name_ = rs.Fields(QStringLiteral("name")).toText().trimmed();
        description_ = rs.Fields(QStringLiteral("description")).toText().trimmed();
        enabled_ = rs.Fields(QStringLiteral("enabled")).toBool();
        writeAsUser_ = rs.Fields(QStringLiteral("override_audituser")).toText().trimmed();
        changedAuditUser_ = rs.Fields(QStringLiteral("audituser")).toText().trimmed();
        const Variant stamp = rs.Fields(QStringLiteral("audittimestamp"));
        // An audit time stamp that is null or not a date reads as 0.
        changedTimeStamp_ = (!stamp.isNull() && stamp.isDate()) ? stamp.toDate() : 0.0;
        collectorId_ = interface_id;
        timeZoneId_ = rs.Fields(QStringLiteral("collector_qtxtimezoneid")).toInt32();
        const Variant dateAdjust = rs.Fields(QStringLiteral("collector_dateadjust"));
        // The row set is closed before the bias query runs on the same connection; the date
        // adjustment was taken from it first and is converted afterwards.
        rs.Close();
        collectorTimeZoneOffset_ = ReadCollectorTimeZoneBias(timeZoneId_, aRootCNN);
        dateAdjust_ = dateAdjust.toDouble();
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

double CommonVarGatherer::ReadCollectorTimeZoneBias(std::int32_t timeZoneId, ado::Connection& connection) {
    try {
        const double now = OleDate::now();
        // The computer's own offset is refreshed on every call, even when no bias row is found or
        // the query fails.
        interfaceTimeZoneOffset_ = GetComputerUtcOffset();
        ado::Recordset rs =
            OpenBound(connection,
                      QStringLiteral("select bias_standard, bias_daylight , start_standard, "
                                     "start_daylight from qtxtimezone_bias where qtxtimezoneid = ? "
                                     "and yearid=?"),
                      {Variant(timeZoneId), Variant(OleDate::year(now))});
        if (rs.Eof()) {
            rs.Close();
            // No row for the zone and the current year gives an offset of 0, as does any
            // exception.
            return 0;
        }
        const Variant biasStandard = rs.Fields(QStringLiteral("bias_standard"));
        const Variant biasDaylight = rs.Fields(QStringLiteral("bias_daylight"));
        const Variant startStandard = rs.Fields(QStringLiteral("start_standard"));
        const Variant startDaylight = rs.Fields(QStringLiteral("start_daylight"));
        rs.Close();
        // Without a daylight start the standard bias is used; every bias is negated, so a stored
        // 300 returns -300.
        if (startDaylight.toText().isEmpty()) return -biasStandard.toDouble();
        // No instant lies in daylight time when the standard start is missing or comes first in
        // the year.
        const std::int64_t nowMs = OleDate::toMs(now);
        // Daylight applies from the daylight start up to, but not including, the standard start,
        // compared in milliseconds.
        const bool inDaylight = !startStandard.isNull() && OleDate::toMs(startDaylight.toDate()) <= nowMs &&
                                nowMs < OleDate::toMs(startStandard.toDate());
        return inDaylight ? -biasDaylight.toDouble() : -biasStandard.toDouble();
    } catch (const std::exception&) {
        return 0;
    }
}

std::int32_t CommonVarGatherer::GetComputerUtcOffset() {
    // Integer division truncates toward zero: an offset of -19800 seconds gives -330 minutes.
    return TimeUtils::UtcOffsetSecondsAt(OleDate::now()) / 60;
}

void CommonVarGatherer::CopyCollectorInfo(const CommonVarGatherer& VarGatherer) {
    // Only the collector's settings and offsets are copied; this gatherer's variable lists,
    // cursors and facility maps stay as they are.
    changedAuditUser_ = VarGatherer.changedAuditUser_;
    changedTimeStamp_ = VarGatherer.changedTimeStamp_;
    dateAdjust_ = VarGatherer.dateAdjust_;
    description_ = VarGatherer.description_;
    enabled_ = VarGatherer.enabled_;
    collectorId_ = VarGatherer.collectorId_;
    name_ = VarGatherer.name_;
    timeZoneId_ = VarGatherer.timeZoneId_;
    collectorTimeZoneOffset_ = VarGatherer.collectorTimeZoneOffset_;
    writeAsUser_ = VarGatherer.writeAsUser_;
    interfaceTimeZoneOffset_ = VarGatherer.interfaceTimeZoneOffset_;
}
