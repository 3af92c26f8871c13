/*
 * Reads what the target already holds for one variable over a time range, at the slot stamps an
 * import would write. Read first loads the collector as an import does and builds a one-variable
 * gatherer to read that variable's settings. It then cuts the range into slot stamps and keeps at
 * most MaxSlots of the newest. Each remaining stamp is looked up in the facility's daily table or
 * its interval table, depending on the variable's type. Every failure returns an error text in the
 * result, and a failing table read also drops the values already gathered.
 */
#include "CommonFiles/inspect/HeldValues.h"

#include "CommonFiles/collector/CollectorQueries.h"
#include "CommonFiles/collector/CommonTypeDateManager.h"
#include "CommonFiles/collector/CommonTypeVar.h"
#include "CommonFiles/collector/CommonTypeVarRec.h"
#include "CommonFiles/collector/CommonVarGatherer.h"
#include "CommonFiles/config/AppConfig.h"
#include "CommonFiles/config/CollectorSettings.h"
#include "CommonFiles/foundation/OleDate.h"
#include "CommonFiles/foundation/VarTypeFunctions.h"
#include "CommonFiles/import/CommonFacilityWriter.h"
#include "CommonFiles/startup/ImportPreparation.h"
#include "CommonFiles/target/DataDDInt.h"
#include "CommonFiles/target/DatatblInt.h"
#include "CommonFiles/target/TargetConnection.h"

#include <exception>

namespace {

// The stamps of the slots of [from, to) as the import hands them to the writer, oldest first.
std::vector<double> slotStamps(const std::shared_ptr<CommonTypeVarRec>& variable, double from, double to,
                               bool indirect, double offset) {
    std::vector<double> out;
    CommonTypeDateManager cutter;
    // A range that cannot be cut returns no stamps, so the caller sees zero slots in range.
    if (!cutter.Init(from, to, variable, offset)) return out;
    const QString& varType = variable->gVarType();
    for (; !cutter.Eof(); cutter.MoveNext()) {
        double stamp = cutter.VeskDRAQslotDateStamp();
        // For an indirect collector each stamp moves by the offset in minutes before the writer's
        // slot rounding.
        if (indirect) stamp = OleDate::addMinutes(stamp, offset);
        stamp = CommonFacilityWriter::SlotStamp(varType, stamp);
        // Compared in whole milliseconds, so a stamp that lands on or before the previous one is
        // dropped and the list stays strictly rising. For example, two cut slots that both map to
        // 10:00 yield one stamp.
        if (out.empty() || OleDate::toMs(stamp) > OleDate::toMs(out.back())) out.push_back(stamp);
    }
    return out;
}

} // namespace

HeldValues::Result HeldValues::Read(const QString& facility, std::int32_t varId, double from, double to) {
    Result r;
    // The collector as an import prepares it: its time zone offset stamps an indirect collector's
    // slots.
    ImportPreparation::Steps steps;
    // A read needs neither the enabled flag nor the last runs.
    steps.requireEnabled = false;
    steps.readLastRuns = false;
    steps.lockDatesOf = QStringList{};
    ImportPreparation::Result prepared = ImportPreparation::Load(steps);
    // A missing gatherer counts as a failure even when none is reported. Only a connection failure
    // carries the error text.
    if (prepared.failure != ImportPreparation::Failure::None || !prepared.gatherer) {
        r.error = prepared.failure == ImportPreparation::Failure::Connection
                      ? QStringLiteral("the target cannot be reached: ") + prepared.errorText
                      : QStringLiteral("the collector cannot be read from the target");
        return r;
    }
    const CommonVarGatherer& all = *prepared.gatherer;
    // A gatherer holding just this variable, with the collector information copied, so
    // ReadVeskDRAQ reads only its settings.
    CommonVarGatherer one;
    one.CopyCollectorInfo(all);
    one.ADHOCAddVariable(facility, varId);
    CommonTypeVar records;
    records.ReadVeskDRAQ(one);
    const std::shared_ptr<CommonTypeVarRec> variable = records.GetVarRecord(facility, varId);
    // IncompleteFacility separates an unreachable facility from a variable whose settings cannot
    // be read.
    if (!variable) {
        r.error = records.IncompleteFacility(facility)
                      ? QStringLiteral("the facility ") + facility + QStringLiteral(" cannot be reached")
                      : QStringLiteral("the settings of ") + facility + QLatin1Char('~') +
                            QString::number(varId) + QStringLiteral(" cannot be read");
        return r;
    }
    r.name = variable->gName();
    r.units = variable->gUnits();
    r.varType = variable->gVarType();
    r.textFamily = VarTypeFunctions::IsTextParameter(r.varType);
    // Name, units and type are already in the result, so the caller can show them beside this
    // error.
    if (!CommonTypeDateManager::SupportsVarType(r.varType)) {
        r.error =
            QStringLiteral("variable type ") + r.varType + QStringLiteral(" has no slots the import cuts");
        return r;
    }
    const bool indirect = Variant(ReadCollectorSettings(AppConfig()).indirectType).toBool();
    std::vector<double> stamps = slotStamps(variable, from, to, indirect, all.CollectorTimeZoneOffset());
    r.slotsInRange = std::int32_t(stamps.size());
    // slotsInRange keeps the full count. The stamps run oldest first, so erasing from the front
    // keeps the newest; with a MaxSlots of 1000, 1200 stamps keep the last 1000.
    if (stamps.size() > std::size_t(MaxSlots)) stamps.erase(stamps.begin(), stamps.end() - MaxSlots);

    CollectorQueries::ClosingConnection fc;
    QString why;
    bool managerFailed = false;
    if (!OpenTargetFacility(fc.connection, facility, why, managerFailed)) {
        r.error = QStringLiteral("the facility ") + facility + QStringLiteral(" cannot be reached: ") + why;
        return r;
    }
    try {
        r.values.reserve(stamps.size());
        // Daily-home types are read from the daily table, and the others from the interval table
        // sized by the type's intervals per day.
        if (CommonFacilityWriter::IsDailyHome(r.varType)) {
            DatatblInt table;
            table.Connect(fc.connection);
            const std::vector<DatatblInt::StoredRow> rows = table.SeekBatch(stamps, varId);
            // Rows pair with stamps by position. If the batch returns fewer rows than stamps, the
            // later stamps get no value.
            for (std::size_t i = 0; i < stamps.size() && i < rows.size(); ++i)
                r.values.push_back({stamps[i], rows[i].found, rows[i].value, rows[i].text, rows[i].status});
        } else {
            DataDDInt table;
            table.ConnectTo(fc.connection, VarTypeFunctions::IntervalsPerDay(r.varType));
            const std::vector<DataDDInt::StoredRow> rows = table.SeekDataBatch(stamps, varId);
            for (std::size_t i = 0; i < stamps.size() && i < rows.size(); ++i)
                r.values.push_back({stamps[i], rows[i].found, rows[i].value, rows[i].text, rows[i].status});
        }
    } catch (const std::exception& e) {
        // A failed read clears the values, so the result never holds values for only some of the
        // stamps.
        r.values.clear();
        r.error = QStringLiteral("the stored values cannot be read: ") + QString::fromLocal8Bit(e.what());
    }
    return r;
}
