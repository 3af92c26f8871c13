/*
 * Explains what an import would do for one variable's slot at a given date by running the import's
 * own pieces and recording each step in a SlotExplanation. Explain drives the steps in a fixed
 * order: loadCollector prepares the collector and lock date, readVariable reads the variable's
 * settings, listSettings records them, findSlot cuts the slot that holds the date, readValue reads
 * the readings and statistic with a Recorder observing, readStoredRow seeks the stored row, and
 * decide runs the writer in test mode. A step that fails sets the error through fail and returns
 * false or null, which stops the chain, and the partly filled explanation is returned.
 */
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
#include "CommonFiles/startup/ImportPreparation.h"
#include "CommonFiles/foundation/AppError.h"
#include "CommonFiles/stats/CommonTypeArrayStat.h"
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

// A null limit or dead band shows as "(none)" rather than as an empty value.
QString text(const Variant& v) {
    return v.isNull() ? QStringLiteral("(none)") : v.toText();
}

// Collects what the statistic's passes decide for the one slot read.
class Recorder : public StatObserver {
public:
    explicit Recorder(SlotExplanation& x) : x_(x) {}

    // Each call appends one Reading, so the explanation lists readings in the order the observer
    // is told of them.
    void onReading(const SourceReading& r, Fate fate, DeadBandEffect deadBand,
                   const Totals& running) override {
        SlotExplanation::Reading reading;
        reading.time = r.TimeDate;
        reading.value = r.Data.toText();
        reading.filterValue = r.FilterResult.toText();
        reading.used = fate == Fate::Used;
        reading.kind = fate;
        // The dead band only matters to INVENTORY.
        reading.deadBandEffect =
            x_.statistic == QLatin1String("INVENTORY") ? deadBand : DeadBandEffect::NoDrop;
        reading.fate = fateText(fate, reading.deadBandEffect);
        // number stays unset for an empty, null or non-numeric value, so such a reading carries no
        // figure.
        if (!r.Data.isEmpty() && !r.Data.isNull() && r.Data.isNumeric()) reading.number = r.Data.toDouble();
        // A running value is recorded only for a used reading and only once at least one reading
        // counts. For statistics other than TOTAL, INVENTORY and DIFF, runningValue gives nothing.
        if (reading.used && running.count > 0) reading.running = runningValue(running);
        x_.readings.append(reading);
    }

    // The inputs are cleared so that only this result's inputs remain. When no reading was used,
    // the method returns after the count and result are set, leaving the inputs empty. For a TIME
    // statistic the threshold is kept before that point.
    void onResult(const QString& statistic, const Totals& t, const Variant& result) override {
        x_.statisticComputed = true;
        if (statistic.startsWith(QLatin1String("TIME"))) x_.threshold = t.threshold;
        x_.usedCount = t.count;
        x_.statisticResult = result.isNull() ? QString() : result.toText();
        x_.inputs.clear();
        if (t.count == 0) return;
        const auto add = [&](const char* name, double v) {
            x_.inputs.append({QString::fromLatin1(name), v});
        };
        // Each statistic lists only the totals it is computed from. For example, DIFF gives count,
        // first and last, while RANGE gives count, minimum and maximum.
        add("count", t.count);
        if (statistic == QLatin1String("AVERAGE") || statistic == QLatin1String("TOTAL")) add("sum", t.sum);
        if (statistic == QLatin1String("FIRST") || statistic == QLatin1String("DIFF")) add("first", t.first);
        if (statistic == QLatin1String("LAST") || statistic == QLatin1String("DIFF")) add("last", t.last);
        if (statistic == QLatin1String("MINIMUM") || statistic == QLatin1String("RANGE"))
            add("minimum", t.minimum);
        if (statistic == QLatin1String("MAXIMUM") || statistic == QLatin1String("RANGE"))
            add("maximum", t.maximum);
        if (statistic == QLatin1String("INVENTORY")) add("inventory", t.inventory);
        // Every statistic whose name starts with TIME shares the threshold and the above, below
        // and equal figures.
        if (statistic.startsWith(QLatin1String("TIME"))) {
            add("threshold", t.threshold);
            add("above", t.above);
            add("below", t.below);
            add("equal", t.equal);
        }
    }

    // Marks the statistic computed, as onResult does, and keeps the reason as one sentence that
    // names the statistic.
    void onFailure(const QString& statistic, const QString& reason) override {
        x_.statisticComputed = true;
        x_.statisticFailure = statistic + QStringLiteral(" failed: ") + reason;
    }

private:
    // What the statistic would be if the slot ended at this reading.
    std::optional<double> runningValue(const Totals& t) const {
        // TOTAL and INVENTORY read straight from the running totals. DIFF needs Difference, which
        // can throw AppError, and a throw gives no running value.
        if (x_.statistic == QLatin1String("TOTAL")) return t.sum;
        if (x_.statistic == QLatin1String("INVENTORY")) return t.inventory;
        if (x_.statistic == QLatin1String("DIFF")) {
            try {
                return CommonTypeArrayStat::Difference(t.first, t.last);
            } catch (const AppError&) {
                return std::nullopt; // the statistic says why when it fails the same way
            }
        }
        return std::nullopt;
    }

    // Turns a fate into the text shown beside each reading. Only a used reading's text depends on
    // the dead band effect.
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

using E = SlotExplanation::Error;

// Sets the explanation's error; false, so that a step can return it.
bool fail(SlotExplanation& x, E error, const QString& why) {
    x.error = error;
    x.errorText = why;
    return false;
}

// Records the settings as label/value pairs in display order. The collector lines end the list,
// and the offset line appears only when stamps are indirect.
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

// Why the preparation gave no collector, in the explanation's words.
void failedPreparation(SlotExplanation& x, const ImportPreparation::Result& prepared) {
    using F = ImportPreparation::Failure;
    // Apart from None and Stopped, every failure is reported as TargetUnreachable, naming what
    // could not be read or reached.
    switch (prepared.failure) {
    case F::ConnectionManager:
        fail(x, E::TargetUnreachable, QStringLiteral("the target's connection settings cannot be used"));
        break;
    case F::Connection:
        fail(x, E::TargetUnreachable, QStringLiteral("the target cannot be reached: ") + prepared.errorText);
        break;
    case F::None:
    case F::Stopped: // the facility check said why
        break;
    case F::CollectorUnreadable:
    case F::CollectorMissing:
    case F::CollectorDisabled:
        fail(x, E::TargetUnreachable,
             QStringLiteral("the collector (id=") + QString::number(prepared.collectorId) +
                 QStringLiteral(") cannot be read from the target"));
        break;
    case F::VariablesUnreadable:
        fail(x, E::TargetUnreachable,
             QStringLiteral("the collector's variables cannot be read from the target"));
        break;
    }
}

// Walks the gatherer from its first facility. Within a matching facility it steps through that
// facility's variables, so an id is matched only under its own facility. The gatherer's cursor is
// left moved.
bool isLinked(CommonVarGatherer& all, const QString& facility, std::int32_t varId) {
    all.MoveFirst();
    while (!all.EOF_Facility()) {
        if (all.Current_Facility() == facility)
            for (; !all.EOF_Variable(); all.MoveNext_Variable())
                if (all.Current_Variable() == varId) return true;
        all.MoveNext_Facility();
    }
    return false;
}

// The collector, its linked variables and the facility's lock date, as an import prepares them
// (without the interactive import's super-user login and version check: nothing is written), and
// the variable found among them. Nothing when the explanation ends here.
std::unique_ptr<CommonVarGatherer> loadCollector(SlotExplanation& x) {
    ImportPreparation::Steps steps;
    // A disabled collector's slots are still worth explaining.
    steps.requireEnabled = false;
    // Last runs are not read. Only this facility's lock date is asked for, through lockDatesOf.
    steps.readLastRuns = false;
    steps.lockDatesOf = QStringList{x.facility};
    // The callback gets the root connection during preparation. When it returns false, fail has
    // already recorded either an unreadable facility list (TargetUnreachable) or a missing
    // facility (UnknownFacility).
    steps.collectorRead = [&x](ado::Connection& root, const CommonVarGatherer&) {
        try {
            if (!FacilityTable::Read(root, x.facility).isEmpty()) return true;
        } catch (const std::exception& e) {
            return fail(x, E::TargetUnreachable,
                        QStringLiteral("the target's facilities cannot be read: ") +
                            QString::fromLocal8Bit(e.what()));
        }
        return fail(x, E::UnknownFacility,
                    QStringLiteral("no facility ") + x.facility + QStringLiteral(" in the target"));
    };
    ImportPreparation::Result prepared = ImportPreparation::Load(steps);
    if (prepared.failure != ImportPreparation::Failure::None) {
        failedPreparation(x, prepared);
        return nullptr;
    }
    CommonVarGatherer& all = *prepared.gatherer;
    // The link test comes before the lock-date check, so an unlinked variable is reported as such
    // even when lock dates could not be read.
    if (!isLinked(all, x.facility, x.varId)) {
        fail(x, E::UnknownVariable,
             x.facility + QLatin1Char('~') + QString::number(x.varId) +
                 QStringLiteral(" is not a variable linked to the collector"));
        return nullptr;
    }
    // The facility's display name is filled only when the gatherer has a name table that holds
    // this facility; otherwise it stays empty.
    if (all.FacilID2FacilNameHash() && all.FacilID2FacilNameHash()->Exists(x.facility))
        x.facilityName = all.FacilID2FacilNameHash()->item(x.facility).toText();
    if (!prepared.lockDatesRead) {
        fail(x, E::TargetUnreachable,
             QStringLiteral("the lock date of ") + x.facility + QStringLiteral(" cannot be read"));
        return nullptr;
    }
    x.lockDate = all.LookupLastRun()->LockDate(x.facility);
    // Ownership of the gatherer passes to the caller.
    return std::move(prepared.gatherer);
}

// The variable's settings as the import reads them.
std::shared_ptr<CommonTypeVarRec> readVariable(SlotExplanation& x, const CommonVarGatherer& all) {
    // A separate gatherer that holds just this variable, while sharing the collector's info, last
    // runs and facility names, so ReadVeskDRAQ reads the settings for this one variable.
    CommonVarGatherer one;
    one.CopyCollectorInfo(all);
    one.setLookupLastRun(all.LookupLastRun());
    one.setFacilID2FacilNameHash(all.FacilID2FacilNameHash());
    one.ADHOCAddVariable(x.facility, x.varId);
    CommonTypeVar records;
    records.ReadVeskDRAQ(one);
    std::shared_ptr<CommonTypeVarRec> variable = records.GetVarRecord(x.facility, x.varId);
    if (!variable) {
        // With no record, a facility flagged incomplete means the facility could not be read,
        // which is reported differently from a variable whose settings are missing.
        if (records.IncompleteFacility(x.facility))
            fail(x, E::TargetUnreachable,
                 QStringLiteral("the facility ") + x.facility + QStringLiteral(" cannot be reached"));
        else
            fail(x, E::UnknownVariable,
                 QStringLiteral("the settings of ") + x.facility + QLatin1Char('~') +
                     QString::number(x.varId) + QStringLiteral(" cannot be read"));
        return nullptr;
    }
    const CommonTypeVarRec& v = *variable;
    x.variableNumber = v.gNumber();
    x.name = v.gName();
    x.units = v.gUnits();
    x.varType = v.gVarType();
    // The statistic's name is upper-cased so that the exact-case comparisons here and in Recorder
    // match whatever case the setting is written in.
    x.statistic = v.gScadaStat().toUpper();
    x.scaleFactor = v.gScadaFactor();
    x.decimalPlaces = v.gDecPlaces();
    x.approvalLevel = v.gDataApproval();
    x.textVariable = VarTypeFunctions::IsTextParameter(v.gVarType());
    x.filtered = !v.gFilterTag().isEmpty();
    // A limit counts only when it is a number. A null, empty or text value leaves it unset.
    const auto number = [](const Variant& limit) -> std::optional<double> {
        if (limit.isNull() || limit.isEmpty() || !limit.isNumeric()) return std::nullopt;
        return limit.toDouble();
    };
    x.lowLimit = number(v.gLowRangeFilter());
    x.highLimit = number(v.gHighRangeFilter());
    // The dead band is kept only for INVENTORY, the one statistic whose readings it changes.
    if (x.statistic == QLatin1String("INVENTORY")) x.deadBand = number(v.gDeadBand());
    return variable;
}

// The slot holding the date, cut by the import's own slot manager over a range around it.
bool findSlot(SlotExplanation& x, const std::shared_ptr<CommonTypeVarRec>& variable, bool indirect,
              double offset) {
    const CommonTypeVarRec& v = *variable;
    const std::int32_t length = CommonTypeVarRec::SlotLengthMinutes(v.gVarType());
    if (!CommonTypeDateManager::SupportsVarType(v.gVarType()))
        return fail(
            x, E::NoSlot,
            QStringLiteral("variable type ") + v.gVarType() +
                QStringLiteral(" has intervals shorter than a minute: the import cuts no slot for it"));
    // The cutter runs from two days plus one slot length before the date to the same span after
    // it, so the slot that holds the date is among those cut. For example, a 60-minute slot asked
    // for at noon is cut from 11:00 two days earlier to 13:00 two days later.
    const double around = OleDate::addDays(OleDate::addMinutes(x.requested, length), 2);
    CommonTypeDateManager cutter;
    cutter.Init(OleDate::addDays(OleDate::addMinutes(x.requested, -length), -2), around, variable, offset);
    for (; !cutter.Eof(); cutter.MoveNext()) {
        double stamp = cutter.VeskDRAQslotDateStamp();
        // With indirect stamps, the cut stamp is shifted by the collector's time zone offset. The
        // shifted stamp is the one tested, recorded and used for the stored row.
        if (indirect) stamp = OleDate::addMinutes(stamp, offset);
        // The comparison is made in milliseconds, and a slot holds its start but not its end. With
        // 60-minute slots stamped 10:00 and 11:00, a request at 11:00 falls in the second slot.
        if (OleDate::toMs(stamp) <= OleDate::toMs(x.requested) &&
            OleDate::toMs(x.requested) < OleDate::toMs(OleDate::addMinutes(stamp, length))) {
            x.windowStart = cutter.SlotStart();
            x.windowEnd = cutter.SlotEnd();
            x.stamp = stamp;
            // Daily-home types are kept in DATATBL and the others in their interval's table.
            // storedStamp is the stamp that table's row carries for this slot.
            x.table = CommonFacilityWriter::IsDailyHome(v.gVarType())
                          ? QStringLiteral("DATATBL")
                          : VarTypeFunctions::DataTableName(v.gVarType());
            x.storedStamp = CommonFacilityWriter::SlotStamp(v.gVarType(), x.stamp);
            return true;
        }
    }
    return fail(x, E::NoSlot,
                QStringLiteral("no slot of ") + x.facility + QLatin1Char('~') + QString::number(x.varId) +
                    QStringLiteral(" holds ") + OleDate::toMmDdYyyyHhNnSs(x.requested));
}

// The readings and the statistic, through the import's reader with its parameters, and the value
// put in its stored form by the import's rule.
bool readValue(SlotExplanation& x, const CommonTypeVarRec& v) {
    Variant value = Variant::null();
    // A missing source tag, or a reader that refuses the variable, is not an error. notRead
    // records that an import would skip the variable, and decide then keeps the outcome text set
    // here.
    if (v.gScadaTag().isEmpty()) {
        x.notRead = true;
        x.outcomeText = QStringLiteral("the variable has no source tag: an import reads nothing for it");
    } else {
        CustomSource reader;
        SetReaderForVariable(reader, v);
        if (!reader.Validate()) {
            x.notRead = true;
            x.outcomeText = QStringLiteral(
                "the variable's statistic, source tag or filter tag is refused: an import skips it");
        } else {
            Recorder recorder(x);
            // The recorder is attached only for this read and detached before it goes out of
            // scope, so the reader keeps no pointer to it afterwards.
            reader.setStatObserver(&recorder);
            reader.setStartdate(x.windowStart);
            reader.setEnddate(x.windowEnd);
            bool error = false;
            // A text variable takes the text result and the others the numeric one. The error flag
            // means the source could not be reached, which is not the same as a slot without
            // readings.
            value = x.textVariable ? reader.GetTextResult(error) : reader.GetDoubleResult(error);
            reader.setStatObserver(nullptr);
            if (error) return fail(x, E::SourceUnreachable, QStringLiteral("the source cannot be reached"));
        }
    }
    // A null or empty result means no value, and the stored-form fields then stay unset.
    x.hasValue = !value.isNull() && !value.isEmpty();
    if (x.textVariable && x.hasValue) x.statisticResult = value.toText();
    if (x.hasValue) {
        // StoredValue applies the import's scaling and rounding, and storable tells whether the
        // scaled value is within the number range.
        const StoredValue s = StoredValue::For(value, v);
        x.storable = s.storable;
        x.unscaled = s.unscaled;
        x.scaled = s.scaled;
        x.valueNumber = s.number;
        x.valueText = s.text;
    }
    return true;
}

// The stored row, through the seek the writer makes before it writes.
bool readStoredRow(SlotExplanation& x, const CommonTypeVarRec& v) {
    CollectorQueries::ClosingConnection fc;
    QString why;
    bool managerFailed = false;
    if (!OpenTargetFacility(fc.connection, x.facility, why, managerFailed))
        return fail(x, E::TargetUnreachable,
                    QStringLiteral("the facility ") + x.facility + QStringLiteral(" cannot be reached: ") +
                        why);
    try {
        std::int32_t forced = 0;
        // This is the seek the writer makes. Daily-home types look up DATATBL by date and id; the
        // others use the interval table sized by the type's intervals per day. NoMatch after the
        // seek tells whether a row exists.
        if (CommonFacilityWriter::IsDailyHome(v.gVarType())) {
            DatatblInt table;
            table.Connect(fc.connection);
            table.SeekDateVarId(x.storedStamp, x.varId, x.storedValue, x.storedText, &x.storedAuditUser,
                                &x.storedAuditTime, &forced, &x.storedStatus);
            x.stored = !table.NoMatch();
        } else {
            DataDDInt table;
            table.ConnectTo(fc.connection, VarTypeFunctions::IntervalsPerDay(v.gVarType()));
            double storedStamp = 0.0;
            table.SeekData(x.storedStamp, x.varId, storedStamp, x.storedValue, x.storedText,
                           &x.storedAuditUser, &x.storedAuditTime, &x.storedStatus, &forced);
            x.stored = !table.NoMatch();
        }
    } catch (const std::exception& e) {
        return fail(x, E::TargetUnreachable,
                    QStringLiteral("the stored value cannot be read: ") + QString::fromLocal8Bit(e.what()));
    }
    return true;
}

// What an import would do now: the import's rule for a slot without a value, else the writer
// itself, in test mode, for this one slot.
bool decide(SlotExplanation& x, const CommonTypeVarRec& v) {
    // For a variable the import would not read, the outcome text readValue set is kept.
    if (x.notRead) return true;
    // Without a storable value the import writes nothing, so the outcome is a Null one at the
    // stored stamp, and the writer is not run.
    if (!x.hasValue || !x.storable) {
        x.outcome = SlotOutcome::NullAt(x.storedStamp);
        x.outcomeText = !x.hasValue ? QStringLiteral("no value for the slot: an import writes nothing")
                                    : QStringLiteral("the scaled value is beyond the number range: an import "
                                                     "writes nothing");
        return true;
    }
    CommonFacilityWriter writer;
    writer.setfacilID(x.facility);
    writer.setLockDate(x.lockDate);
    // In test mode the writer decides the outcome as an import would, for this one slot. A false
    // return means it could not reach the facility.
    writer.setTestMode(true);
    if (!writer.WriteToVeskDRAQ(v.gVarType(), x.varId, x.stamp, x.valueNumber, x.valueText,
                                v.gDataApproval()))
        return fail(x, E::TargetUnreachable,
                    QStringLiteral("the writer cannot reach the facility ") + x.facility);
    x.outcome = writer.LastOutcome();
    const SlotOutcome& o = x.outcome;
    // Each outcome kind becomes one sentence. Changed sets the stored value and status against the
    // new value and the variable's approval level, which becomes the new status.
    switch (o.kind) {
    case SlotOutcome::Kind::LockDate:
        x.outcomeText = QStringLiteral("refused: the slot is before the facility's lock date ") +
                        OleDate::toMmDdYyyyHhNnSs(x.lockDate);
        break;
    case SlotOutcome::Kind::Approval:
        x.outcomeText =
            QStringLiteral("refused: the stored row's status ") + QString::number(o.storedStatus) +
            QStringLiteral(" is above the variable's approval level ") + QString::number(v.gDataApproval());
        break;
    case SlotOutcome::Kind::New:
        x.outcomeText = QStringLiteral("new: ") + x.valueText + QStringLiteral(" would be written");
        break;
    case SlotOutcome::Kind::Unchanged:
        x.outcomeText =
            QStringLiteral("unchanged: the target holds ") + x.valueText + QStringLiteral(" already");
        break;
    case SlotOutcome::Kind::Changed:
        x.outcomeText = QStringLiteral("changed: ") + (x.textVariable ? o.storedText : num(o.storedValue)) +
                        QStringLiteral(" (status ") + QString::number(o.storedStatus) +
                        QStringLiteral(") would become ") + x.valueText + QStringLiteral(" (status ") +
                        QString::number(v.gDataApproval()) + QLatin1Char(')');
        break;
    case SlotOutcome::Kind::Null:
    case SlotOutcome::Kind::Failed:
        // The writer hands neither back after a True.
        break;
    }
    return true;
}

} // namespace

// Splits at the last '~' as VariableSettings::ParseName does, but a negative id is accepted here.
// For example, " f1 ~ 12 " gives F1 and 12.
bool SlotExplainer::ParseVariable(const QString& spec, QString& facilityId, std::int32_t& varId) {
    const QString item = spec.trimmed();
    const qsizetype tilde = item.lastIndexOf(QLatin1Char('~'));
    if (tilde <= 0) return false;
    facilityId = item.left(tilde).trimmed().toUpper();
    bool ok = false;
    varId = item.mid(tilde + 1).trimmed().toInt(&ok);
    return ok && !facilityId.isEmpty();
}

// Steps back one slot length from rangeEnd and aligns the result to its slot. For daily-home types
// the length is 1440 minutes and only the date part is kept, so any rangeEnd gives the date of the
// day before it. A type with no slot length returns rangeEnd normalized.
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
    // The date is normalized once, so every later stamp comparison starts from the same value.
    x.requested = OleDate::normalize(date);

    const std::unique_ptr<CommonVarGatherer> collector = loadCollector(x);
    if (!collector) return x;
    const std::shared_ptr<CommonTypeVarRec> variable = readVariable(x, *collector);
    if (!variable) return x;
    // Whether stamps are indirect comes from the collector settings in the configuration, and the
    // offset comes from the collector loaded above. Both feed the settings list and the slot
    // search.
    const bool indirect = Variant(ReadCollectorSettings(AppConfig()).indirectType).toBool();
    const double offset = collector->CollectorTimeZoneOffset();
    listSettings(x, *variable, indirect, offset);
    // The && chain stops at the first step that fails, so decide runs only after the slot, the
    // value and the stored row have all been read.
    if (findSlot(x, variable, indirect, offset) && readValue(x, *variable) && readStoredRow(x, *variable))
        decide(x, *variable);
    return x;
}
