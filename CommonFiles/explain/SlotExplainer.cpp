#include "CommonFiles/explain/SlotExplainer.h"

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
#include "CommonFiles/import/SourceReaderSetup.h"
#include "CommonFiles/import/StoredValue.h"
#include "CommonFiles/stats/StatObserver.h"
#include "CommonFiles/target/DataDDInt.h"
#include "CommonFiles/target/DatatblInt.h"
#include "CommonFiles/target/FacilityTable.h"
#include "CommonFiles/target/TargetConnection.h"
#include "custom/CustomSource.h"

#include <exception>
#include <memory>

namespace {

QString num(double d) {
    return Variant::numberText(d);
}

QString text(const Variant& v) {
    return v.isNull() ? QStringLiteral("(none)") : v.toText();
}

// Collects what the statistic's passes decide for the one slot read.
class Recorder : public StatObserver {
public:
    explicit Recorder(SlotExplanation& x) : x_(x) {}

    void onReading(const SourceReading& r, Fate fate, DeadBandEffect deadBand) override {
        SlotExplanation::Reading reading;
        reading.time = r.TimeDate;
        reading.value = r.Data.toText();
        reading.filterValue = r.FilterResult.toText();
        reading.used = fate == Fate::Used;
        // The dead band only matters to INVENTORY.
        reading.fate =
            fateText(fate, x_.statistic == QLatin1String("INVENTORY") ? deadBand : DeadBandEffect::NoDrop);
        x_.readings.append(reading);
    }

    void onResult(const QString& statistic, const Totals& t, const Variant& result) override {
        x_.statisticComputed = true;
        x_.usedCount = t.count;
        x_.statisticResult = result.isNull() ? QString() : result.toText();
        x_.inputs.clear();
        if (t.count == 0) return;
        const auto add = [&](const char* name, double v) {
            x_.inputs.append({QString::fromLatin1(name), v});
        };
        add("count", t.count);
        if (statistic == QLatin1String("AVERAGE") || statistic == QLatin1String("TOTAL")) add("sum", t.sum);
        if (statistic == QLatin1String("FIRST") || statistic == QLatin1String("DIFF")) add("first", t.first);
        if (statistic == QLatin1String("LAST") || statistic == QLatin1String("DIFF")) add("last", t.last);
        if (statistic == QLatin1String("MINIMUM") || statistic == QLatin1String("RANGE"))
            add("minimum", t.minimum);
        if (statistic == QLatin1String("MAXIMUM") || statistic == QLatin1String("RANGE"))
            add("maximum", t.maximum);
        if (statistic == QLatin1String("INVENTORY")) add("inventory", t.inventory);
        if (statistic.startsWith(QLatin1String("TIME"))) {
            add("threshold", t.threshold);
            add("above", t.above);
            add("below", t.below);
            add("equal", t.equal);
        }
    }

    void onFailure(const QString& statistic, const QString& reason) override {
        x_.statisticComputed = true;
        x_.statisticFailure = statistic + QStringLiteral(" failed: ") + reason;
    }

private:
    static QString fateText(Fate fate, DeadBandEffect deadBand) {
        switch (fate) {
        case Fate::Used:
            switch (deadBand) {
            case DeadBandEffect::DropCounted:
                return QStringLiteral("used; a drop beyond the dead band (counted into INVENTORY)");
            case DeadBandEffect::DropWithinDeadBand:
                return QStringLiteral("used; a drop within the dead band (not counted into INVENTORY)");
            case DeadBandEffect::NoDrop:
                break;
            }
            return QStringLiteral("used");
        case Fate::BelowLowLimit:
            return QStringLiteral("dropped: below the low range limit");
        case Fate::AboveHighLimit:
            return QStringLiteral("dropped: above the high range limit");
        case Fate::NoFilterValue:
            return QStringLiteral("dropped: the filter signal has no value at this instant");
        case Fate::FilterRejected:
            return QStringLiteral("dropped: the filter condition does not hold");
        case Fate::NotNumeric:
            return QStringLiteral("dropped: empty or not a number");
        }
        return {};
    }

    SlotExplanation& x_;
};

SlotExplanation failed(SlotExplanation x, SlotExplanation::Error error, const QString& why) {
    x.error = error;
    x.errorText = why;
    return x;
}

void listSettings(SlotExplanation& x, const CommonTypeVarRec& v, bool indirect, double offset) {
    const auto add = [&](const QString& key, const QString& value) { x.settings.append({key, value}); };
    add(QStringLiteral("Name"), v.gName());
    add(QStringLiteral("Number"), QString::number(v.gNumber()));
    add(QStringLiteral("Description"), v.gDesc());
    add(QStringLiteral("Units"), v.gUnits());
    // The names the variable picker shows, the target's code after them.
    add(QStringLiteral("Type"), VarTypeFunctions::IntervalName(v.gVarType()) + QStringLiteral(", ") +
                                    VarTypeFunctions::VarKindName(v.gVarType()) + QStringLiteral(" (") +
                                    v.gVarType() + QLatin1Char(')'));
    add(QStringLiteral("InterfaceType"), QString::number(v.gInterfaceType()));
    add(QStringLiteral("Window start (minutes after the slot's start)"),
        QString::number(v.gStartTimeMinutes()));
    add(QStringLiteral("Window end (minutes after the slot's start)"), QString::number(v.gStopTimeMinutes()));
    add(QStringLiteral("Source tag"), v.gScadaTag());
    add(QStringLiteral("Statistic"), v.gScadaStat());
    add(QStringLiteral("Scale factor"), num(v.gScadaFactor()));
    add(QStringLiteral("Decimal places"),
        v.gDecPlaces() == 9999 ? QStringLiteral("9999 (not rounded)") : QString::number(v.gDecPlaces()));
    add(QStringLiteral("Approval level"), QString::number(v.gDataApproval()));
    add(QStringLiteral("Low range limit"), text(v.gLowRangeFilter()));
    add(QStringLiteral("High range limit"), text(v.gHighRangeFilter()));
    add(QStringLiteral("Dead band"), text(v.gDeadBand()));
    add(QStringLiteral("Filter tag"), v.gFilterTag().isEmpty() ? QStringLiteral("(none)") : v.gFilterTag());
    add(QStringLiteral("Filter operator"), v.gFilterOperand());
    add(QStringLiteral("Filter value"), num(v.gFilterValue()));
    add(QStringLiteral("Collector: indirect (UTC) stamps"),
        indirect ? QStringLiteral("yes") : QStringLiteral("no"));
    if (indirect) add(QStringLiteral("Collector: time zone offset (minutes)"), num(offset));
}

} // namespace

bool SlotExplainer::ParseVariable(const QString& spec, QString& facilityId, std::int32_t& varId) {
    const QString item = spec.trimmed();
    const qsizetype tilde = item.lastIndexOf(QLatin1Char('~'));
    if (tilde <= 0) return false;
    facilityId = item.left(tilde).trimmed().toUpper();
    bool ok = false;
    varId = item.mid(tilde + 1).trimmed().toInt(&ok);
    return ok && !facilityId.isEmpty();
}

double SlotExplainer::LastSlotBefore(const QString& varType, double rangeEnd) {
    const bool daily = CommonFacilityWriter::IsDailyHome(varType);
    const std::int32_t length = daily ? 1440 : CommonTypeVarRec::SlotLengthMinutes(varType);
    if (length <= 0) return OleDate::normalize(rangeEnd);
    const double before = OleDate::addMinutes(rangeEnd, -length);
    return daily ? OleDate::datePart(OleDate::normalize(before))
                 : VarTypeFunctions::AlignToSlot(before, varType);
}

SlotExplanation SlotExplainer::Explain(const QString& facilityId, std::int32_t varId, double date) {
    SlotExplanation x;
    x.facility = facilityId.trimmed().toUpper();
    x.varId = varId;
    x.requested = OleDate::normalize(date);
    using E = SlotExplanation::Error;

    // The collector, its linked variables and the facilities' lock dates, as an import prepares
    // them (without the interactive import's super-user login: nothing is written).
    CommonVarGatherer all;
    {
        CollectorQueries::ClosingConnection root;
        QString why;
        bool managerFailed = false;
        if (!OpenTargetRoot(root.connection, why, managerFailed))
            return failed(x, E::TargetUnreachable,
                          managerFailed ? QStringLiteral("the target's connection settings cannot be used")
                                        : QStringLiteral("the target cannot be reached: ") + why);
        const std::int32_t collector = Variant(ReadCollectorSettings(AppConfig()).interfaceId).toInt32();
        if (!all.ReadAboutCollector(collector, root.connection))
            return failed(x, E::TargetUnreachable,
                          QStringLiteral("the collector (id=") + QString::number(collector) +
                              QStringLiteral(") cannot be read from the target"));
        bool known = false;
        try {
            known = !FacilityTable::Read(root.connection, x.facility).isEmpty();
        } catch (const std::exception& e) {
            return failed(x, E::TargetUnreachable,
                          QStringLiteral("the target's facilities cannot be read: ") +
                              QString::fromLocal8Bit(e.what()));
        }
        if (!known)
            return failed(x, E::UnknownFacility,
                          QStringLiteral("no facility ") + x.facility + QStringLiteral(" in the target"));
        if (!all.ReadVeskDRAQ(all.CollectorID(), root.connection))
            return failed(x, E::TargetUnreachable,
                          QStringLiteral("the collector's variables cannot be read from the target"));
    }
    bool linked = false;
    all.MoveFirst();
    while (!all.EOF_Facility() && !linked) {
        if (all.Current_Facility() == x.facility)
            while (!all.EOF_Variable() && !linked) {
                linked = all.Current_Variable() == varId;
                all.MoveNext_Variable();
            }
        all.MoveNext_Facility();
    }
    const QString label = x.facility + QLatin1Char('~') + QString::number(varId);
    if (!linked)
        return failed(x, E::UnknownVariable,
                      label + QStringLiteral(" is not a variable linked to the collector"));
    if (all.FacilID2FacilNameHash() && all.FacilID2FacilNameHash()->Exists(x.facility))
        x.facilityName = all.FacilID2FacilNameHash()->item(x.facility).toText();
    if (!all.LookupLastRun()->ReadVeskDRAQFacilLockDates(QStringList{x.facility}))
        return failed(x, E::TargetUnreachable,
                      QStringLiteral("the lock date of ") + x.facility + QStringLiteral(" cannot be read"));
    x.lockDate = all.LookupLastRun()->LockDate(x.facility);

    CommonVarGatherer one;
    one.CopyCollectorInfo(all);
    one.setLookupLastRun(all.LookupLastRun());
    one.setFacilID2FacilNameHash(all.FacilID2FacilNameHash());
    one.ADHOCAddVariable(x.facility, varId);
    CommonTypeVar records;
    records.ReadVeskDRAQ(one);
    const std::shared_ptr<CommonTypeVarRec> variable = records.GetVarRecord(x.facility, varId);
    if (!variable) {
        return failed(x, records.IncompleteFacility(x.facility) ? E::TargetUnreachable : E::UnknownVariable,
                      records.IncompleteFacility(x.facility)
                          ? QStringLiteral("the facility ") + x.facility +
                                QStringLiteral(" cannot be reached")
                          : QStringLiteral("the settings of ") + label + QStringLiteral(" cannot be read"));
    }
    const CommonTypeVarRec& v = *variable;
    x.variableNumber = v.gNumber();
    x.name = v.gName();
    x.units = v.gUnits();
    x.varType = v.gVarType();
    x.statistic = v.gScadaStat().toUpper();
    x.scaleFactor = v.gScadaFactor();
    x.decimalPlaces = v.gDecPlaces();
    x.approvalLevel = v.gDataApproval();
    x.textVariable = VarTypeFunctions::IsTextParameter(v.gVarType());
    x.filtered = !v.gFilterTag().isEmpty();
    const bool indirect = Variant(ReadCollectorSettings(AppConfig()).indirectType).toBool();
    const double offset = one.CollectorTimeZoneOffset();
    listSettings(x, v, indirect, offset);

    // The slot holding the date, cut by the import's own slot manager over a range around it.
    const std::int32_t length = CommonTypeVarRec::SlotLengthMinutes(v.gVarType());
    if (!CommonTypeDateManager::SupportsVarType(v.gVarType()))
        return failed(
            x, E::NoSlot,
            QStringLiteral("variable type ") + v.gVarType() +
                QStringLiteral(" has intervals shorter than a minute: the import cuts no slot for it"));
    const double around = OleDate::addDays(OleDate::addMinutes(x.requested, length), 2);
    CommonTypeDateManager cutter;
    cutter.Init(OleDate::addDays(OleDate::addMinutes(x.requested, -length), -2), around, variable, offset);
    bool found = false;
    for (; !cutter.Eof(); cutter.MoveNext()) {
        double stamp = cutter.VeskDRAQslotDateStamp();
        if (indirect) stamp = OleDate::addMinutes(stamp, offset);
        if (OleDate::toMs(stamp) <= OleDate::toMs(x.requested) &&
            OleDate::toMs(x.requested) < OleDate::toMs(OleDate::addMinutes(stamp, length))) {
            x.windowStart = cutter.SlotStart();
            x.windowEnd = cutter.SlotEnd();
            x.stamp = stamp;
            found = true;
            break;
        }
    }
    if (!found)
        return failed(x, E::NoSlot,
                      QStringLiteral("no slot of ") + label + QStringLiteral(" holds ") +
                          OleDate::toMmDdYyyyHhNnSs(x.requested));
    const bool daily = CommonFacilityWriter::IsDailyHome(v.gVarType());
    x.table = daily ? QStringLiteral("DATATBL") : VarTypeFunctions::DataTableName(v.gVarType());
    x.storedStamp = daily ? OleDate::datePart(x.stamp) : VarTypeFunctions::AlignToSlot(x.stamp, v.gVarType());

    // The readings and the statistic, through the import's reader with its parameters.
    Variant value = Variant::null();
    if (v.gScadaTag().isEmpty()) {
        x.outcome = SlotExplanation::Outcome::NotRead;
        x.outcomeText = QStringLiteral("the variable has no source tag: an import reads nothing for it");
    } else {
        CustomSource reader;
        SetReaderForVariable(reader, v);
        if (!reader.Validate()) {
            x.outcome = SlotExplanation::Outcome::NotRead;
            x.outcomeText = QStringLiteral(
                "the variable's statistic, source tag or filter tag is refused: an import skips it");
        } else {
            Recorder recorder(x);
            reader.setStatObserver(&recorder);
            reader.setStartdate(x.windowStart);
            reader.setEnddate(x.windowEnd);
            bool error = false;
            value = x.textVariable ? reader.GetTextResult(error) : reader.GetDoubleResult(error);
            reader.setStatObserver(nullptr);
            if (error) return failed(x, E::SourceUnreachable, QStringLiteral("the source cannot be reached"));
        }
    }
    x.hasValue = !value.isNull() && !value.isEmpty();
    if (x.textVariable && x.hasValue) x.statisticResult = value.toText();
    if (x.hasValue) {
        const StoredValue s = StoredValue::For(value, v);
        x.storable = s.storable;
        x.unscaled = s.unscaled;
        x.scaled = s.scaled;
        x.valueNumber = s.number;
        x.valueText = s.text;
    }

    // The stored row, through the seek the writer makes before it writes.
    {
        CollectorQueries::ClosingConnection fc;
        QString why;
        bool managerFailed = false;
        if (!OpenTargetFacility(fc.connection, x.facility, why, managerFailed))
            return failed(x, E::TargetUnreachable,
                          QStringLiteral("the facility ") + x.facility +
                              QStringLiteral(" cannot be reached: ") + why);
        try {
            std::int32_t forced = 0;
            if (daily) {
                DatatblInt table;
                table.Connect(fc.connection);
                table.SeekDateVarId(x.storedStamp, varId, x.storedValue, x.storedText, &x.storedAuditUser,
                                    &x.storedAuditTime, &forced, &x.storedStatus);
                x.stored = !table.NoMatch();
            } else {
                DataDDInt table;
                table.ConnectTo(fc.connection, VarTypeFunctions::IntervalsPerDay(v.gVarType()));
                double storedStamp = 0.0;
                table.SeekData(x.storedStamp, varId, storedStamp, x.storedValue, x.storedText,
                               &x.storedAuditUser, &x.storedAuditTime, &x.storedStatus, &forced);
                x.stored = !table.NoMatch();
            }
        } catch (const std::exception& e) {
            return failed(x, E::TargetUnreachable,
                          QStringLiteral("the stored value cannot be read: ") +
                              QString::fromLocal8Bit(e.what()));
        }
    }

    // What an import would do now: the writer itself, in test mode, for this one slot.
    if (x.outcome == SlotExplanation::Outcome::NotRead) return x;
    if (!x.hasValue || !x.storable) {
        x.outcome = SlotExplanation::Outcome::Null;
        x.outcomeText = !x.hasValue ? QStringLiteral("no value for the slot: an import writes nothing")
                                    : QStringLiteral("the scaled value is beyond the number range: an import "
                                                     "writes nothing");
        return x;
    }
    CommonFacilityWriter writer;
    writer.setfacilID(x.facility);
    writer.setLockDate(x.lockDate);
    writer.setTestMode(true);
    if (!writer.WriteToVeskDRAQ(v.gVarType(), varId, x.stamp, x.valueNumber, x.valueText, v.gDataApproval()))
        return failed(x, E::TargetUnreachable,
                      QStringLiteral("the writer cannot reach the facility ") + x.facility);
    using O = SlotExplanation::Outcome;
    if (writer.ApprovalLevelDisabledWrite && writer.LockDateDisabledWrite) {
        x.outcome = O::BlockedByLockDate;
        x.outcomeText = QStringLiteral("refused: the slot is before the facility's lock date ") +
                        OleDate::toMmDdYyyyHhNnSs(x.lockDate);
    } else if (writer.ApprovalLevelDisabledWrite) {
        x.outcome = O::BlockedByApproval;
        x.outcomeText =
            QStringLiteral("refused: the stored row's status ") + QString::number(x.storedStatus) +
            QStringLiteral(" is above the variable's approval level ") + QString::number(v.gDataApproval());
    } else if (!x.stored) {
        x.outcome = O::New;
        x.outcomeText = QStringLiteral("new: ") + x.valueText + QStringLiteral(" would be written");
    } else if (writer.StoredValueUnchanged) {
        x.outcome = O::Unchanged;
        x.outcomeText =
            QStringLiteral("unchanged: the target holds ") + x.valueText + QStringLiteral(" already");
    } else {
        x.outcome = O::Changed;
        x.outcomeText = QStringLiteral("changed: ") + (x.textVariable ? x.storedText : num(x.storedValue)) +
                        QStringLiteral(" (status ") + QString::number(x.storedStatus) +
                        QStringLiteral(") would become ") + x.valueText + QStringLiteral(" (status ") +
                        QString::number(v.gDataApproval()) + QLatin1Char(')');
    }
    return x;
}
