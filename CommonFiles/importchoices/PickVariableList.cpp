/*
 * Builds the rows of the variable picker. PreLoadVariables lists every facility's variables from a
 * gatherer with only their ids and facility name. fillDescriptiveColumns then opens each facility
 * through a FacilityReader, reads its VarDesc rows and fills the remaining columns. applyFilter,
 * sort and the selection methods change those rows in place. resultVarGatherer builds a new
 * gatherer from the selected rows, adding the facility names, last run and collector information
 * kept from the preload.
 */
#include "CommonFiles/importchoices/PickVariableList.h"

#include "CommonFiles/collector/CommonVarGatherer.h"
#include "CommonFiles/foundation/AppError.h"
#include "CommonFiles/foundation/AppGlobals.h"
#include "CommonFiles/foundation/QTXLoggerTXT.h"
#include "CommonFiles/foundation/VarTypeFunctions.h"
#include "CommonFiles/foundation/Variant.h"
#include "CommonFiles/target/GetLocationPath.h"
#include "CommonFiles/target/TargetConnection.h"
#include "platform/ado/Connection.h"
#include "platform/ado/Recordset.h"

#include <algorithm>
#include <exception>

namespace {

// The VarDesc columns in the order fillRow takes them.
enum VarDescColumn {
    // These follow varid in the query, which readVarDesc reads as field 0 and uses as the key.
    // Fields 1 to vdCount fill the list in this order.
    vdVarnum = 0,
    vdName,
    vdVartype,
    vdUnits,
    vdDecplaces,
    vdDescription,
    vdScadatag,
    vdStatistic,
    vdScalefactor,
    vdLocid,
    vdCount
};

QString textOf(const Variant& v) {
    // Null and empty Variants both become an empty string.
    return v.isNull() || v.isEmpty() ? QString() : v.toText();
}

// Numbers compare as numbers ("Var #" 9 before 10), everything else as text in any letter case.
int compareCells(const QString& a, const QString& b) {
    double x = 0, y = 0;
    // For example, "9" sorts before "10". If only one cell parses as a number, both are compared
    // as text.
    if (Variant::parseNumber(a, x) && Variant::parseNumber(b, y)) return x < y ? -1 : (x > y ? 1 : 0);
    return QString::compare(a, b, Qt::CaseInsensitive);
}

class TargetFacilityReader : public PickVariableList::FacilityReader {
public:
    bool open(const QString& facilityId) override {
        // Each open drops the previous facility's connection and cached paths, so paths never
        // carry over to another facility.
        connection_.Close();
        paths_.clear();
        QString error;
        bool managerFailed = false;
        // With silent feedback, the only message a failure shows is the connection manager's own,
        // and only when that was the cause.
        if (OpenTargetFacility(connection_, facilityId, error, managerFailed, {TargetFeedback::Silent}))
            return true;
        if (managerFailed) ShowConnectionManagerFailure();
        connection_.Close();
        return false;
    }
    QHash<qint32, QList<Variant>> readVarDesc() override {
        QHash<qint32, QList<Variant>> out;
        ado::Recordset rs;
        rs.Open(
            QStringLiteral("select varid,varnum,name,vartype,units,decplaces,description,scadatag,statistic,"
                           "scalefactor,LOCID FROM VarDesc"),
            connection_, ado::adOpenStatic, ado::adLockReadOnly);
        while (!rs.Eof()) {
            QList<Variant> values;
            values.reserve(vdCount);
            for (int i = 1; i <= vdCount; ++i)
                values.append(rs.Fields(i));
            const Variant id = rs.Fields(0);
            // Rows with a null or non-numeric varid are skipped. A repeated varid keeps the last
            // row read.
            if (!id.isNull() && id.isNumeric()) out.insert(id.toInt32(), values);
            rs.MoveNext();
        }
        rs.Close();
        return out;
    }
    QString locationPath(const QString& locationId) override {
        // Many variables share a location: its path is walked once per facility.
        auto it = paths_.find(locationId);
        // The first lookup walks the path and stores it; later lookups of the same id return the
        // stored path.
        if (it == paths_.end()) it = paths_.insert(locationId, GetLocationPath(locationId, connection_));
        return *it;
    }
    ~TargetFacilityReader() override { connection_.Close(); }

private:
    ado::Connection connection_;
    QHash<QString, QString> paths_;
};

} // namespace

const QStringList& PickVariableList::ColumnNames() {
    static const QStringList names{"facilid",  "varid",       "Facility", "Var #",    "LocPath",
                                   "Var Name", "Units",       "ScadaTag", "Stat",     "TrackEvery",
                                   "Type",     "Description", "factor",   "DecPlaces"};
    return names;
}

const QStringList& PickVariableList::Headers() {
    static const QStringList headers{"FacilID",   "varid",       "Facility",     " Var #",    "Location Path",
                                     " Var Name", " Units",      "Scada Tag",    "Statistic", "Track Every",
                                     "Type",      "Description", "Scale Factor", "Dec Pl"};
    return headers;
}

void PickVariableList::PreLoadVariables(CommonVarGatherer& gatherer) {
    rows_.clear();
    // "All" heads the facility box, followed by each facility's name in gatherer order.
    facilityEntries_ = QStringList{QStringLiteral("All")};
    facilityNames_ = gatherer.FacilID2FacilNameHash();
    lastRun_ = gatherer.LookupLastRun();
    // The collector information is copied into a gatherer of its own, so resultVarGatherer can
    // pass it on later.
    collectorInfo_ = std::make_shared<CommonVarGatherer>();
    collectorInfo_->CopyCollectorInfo(gatherer);
    gatherer.MoveFirst();
    while (!gatherer.EOF_Facility()) {
        const QString facilityId = gatherer.Current_Facility();
        // Without a name hash, every row's facility name is empty.
        const QString name = facilityNames_ ? textOf(facilityNames_->item(facilityId)) : QString();
        while (!gatherer.EOF_Variable()) {
            Row row;
            row.text[FacilId] = facilityId;
            row.text[VarId] = QString::number(gatherer.Current_Variable());
            row.text[Facility] = name;
            rows_.append(row);
            gatherer.MoveNext_Variable();
        }
        facilityEntries_.append(name);
        gatherer.MoveNext_Facility();
    }
    // Every row starts shown.
    applyFilter(QStringLiteral("All"), QString());
}

void PickVariableList::fillRow(Row& row, const QList<Variant>* values, const QString& locationPath) {
    // Columns from VarNum on are cleared first, so a row without a full VarDesc entry keeps only
    // the columns before VarNum.
    for (int c = VarNum; c < ColumnCount; ++c)
        row.text[c].clear();
    if (!values || values->size() < vdCount) return;
    const QList<Variant>& v = *values;
    const QString vartype = textOf(v[vdVartype]);
    row.text[VarNum] = textOf(v[vdVarnum]);
    row.text[LocPath] = locationPath;
    row.text[VarName] = textOf(v[vdName]);
    row.text[Units] = textOf(v[vdUnits]);
    row.text[ScadaTag] = textOf(v[vdScadatag]);
    row.text[Stat] = textOf(v[vdStatistic]);
    row.text[TrackEvery] = VarTypeFunctions::IntervalName(vartype);
    row.text[Type] = VarTypeFunctions::VarKindName(vartype);
    row.text[Description] = textOf(v[vdDescription]);
    const QString factor = textOf(v[vdScalefactor]);
    double number = 0;
    // A missing or non-numeric factor shows as 1.
    row.text[Factor] =
        Variant::parseNumber(factor, number) ? Variant::numberText(number) : QStringLiteral("1");
    const QString places = textOf(v[vdDecplaces]);
    // Decimal places that do not parse show as 0. A value of 9999 shows as "Not Fixed", which
    // matches StoredValue treating 9999 as no rounding.
    if (!Variant::parseNumber(places, number))
        row.text[DecPlaces] = QStringLiteral("0");
    else if (number == 9999)
        row.text[DecPlaces] = QStringLiteral("Not Fixed");
    else
        row.text[DecPlaces] = Variant::numberText(number);
}

void PickVariableList::fillDescriptiveColumns(FacilityReader& reader) {
    int i = 0;
    // A facility is opened once for each run of adjacent rows with its id. PreLoadVariables
    // appends each facility's rows next to each other.
    while (i < rows_.size()) {
        const QString facilityId = rows_[i].text[FacilId];
        int end = i;
        while (end < rows_.size() && rows_[end].text[FacilId] == facilityId)
            ++end;
        QHash<qint32, QList<Variant>> described;
        bool readable = false;
        if (reader.open(facilityId)) {
            try {
                described = reader.readVarDesc();
                readable = true;
            } catch (const AppError& e) {
                AppLog().WriteLog(QStringLiteral("Error in CommonPickVariable: ") +
                                      QString::number(e.number()) + QStringLiteral("\r\n") + e.description(),
                                  0);
            } catch (const std::exception& e) {
                AppLog().WriteLog(QStringLiteral("Error in CommonPickVariable: 0\r\n") +
                                      QString::fromLocal8Bit(e.what()),
                                  0);
            }
        }
        for (; i < end; ++i) {
            Row& row = rows_[i];
            const QList<Variant>* values = nullptr;
            QHash<qint32, QList<Variant>>::const_iterator it;
            if (readable) {
                it = described.constFind(row.text[VarId].toInt());
                if (it != described.constEnd()) values = &*it;
            }
            QString path;
            // The location path is looked up only for complete rows with a numeric LOCID. A failed
            // lookup leaves the path empty.
            if (values && values->size() == vdCount) {
                const QString locid = textOf((*values)[vdLocid]).trimmed();
                if (!locid.isEmpty() && Variant::isNumericText(locid)) {
                    try {
                        path = reader.locationPath(locid);
                    } catch (const std::exception&) {
                        path.clear();
                    }
                }
            }
            fillRow(row, values, path);
        }
    }
    // Ends sorted ascending by facility id, then by variable number, comparing numerically where
    // both cells parse.
    sortKeys_ = {{FacilId, true}, {VarNum, true}};
    sort();
}

void PickVariableList::fillDescriptiveColumnsFromTarget() {
    TargetFacilityReader reader;
    fillDescriptiveColumns(reader);
}

void PickVariableList::applyFilter(const QString& facilityBoxText, const QString& searchBoxText) {
    const QString facility = facilityBoxText.toUpper();
    // The placeholder text counts as no search.
    const QString search = searchBoxText == SearchPlaceholder() ? QString() : searchBoxText.toUpper();
    for (Row& row : rows_) {
        // The facility match is a case-insensitive substring test on the name, so "North" also
        // shows "North East".
        bool shown = facility == QLatin1String("ALL") || row.text[Facility].toUpper().contains(facility);
        if (shown && !search.isEmpty()) {
            shown = false;
            // The search looks at the columns from Facility through Factor.
            for (int c = Facility; c <= Factor && !shown; ++c)
                shown = row.text[c].toUpper().contains(search);
        }
        row.hidden = !shown;
        // Hiding a row deselects it, so filtering a row away also removes it from the result.
        if (!shown) row.selected = false;
    }
}

void PickVariableList::selectAll() {
    // Visible rows become selected and hidden rows deselected.
    for (Row& row : rows_)
        row.selected = !row.hidden;
}

void PickVariableList::selectNone() {
    for (Row& row : rows_)
        row.selected = false;
}

void PickVariableList::setSelected(int row, bool selected) {
    if (row >= 0 && row < rows_.size()) rows_[row].selected = selected;
}

void PickVariableList::sortByHeader(int column) {
    if (column < 0 || column >= ColumnCount) return;
    // Clicking the same column again switches ascending to descending. A first click, or a click
    // after descending, sorts ascending. Facility id then breaks ties.
    const bool wasAscendingFirst =
        !sortKeys_.isEmpty() && sortKeys_.first().column == column && sortKeys_.first().ascending;
    sortKeys_ = {{column, !wasAscendingFirst}};
    if (column != FacilId) sortKeys_.append({FacilId, true});
    sort();
}

void PickVariableList::sort() {
    const QList<SortKey> keys = sortKeys_;
    // stable_sort keeps rows that are equal on every key in their previous order.
    std::stable_sort(rows_.begin(), rows_.end(), [&keys](const Row& a, const Row& b) {
        for (const SortKey& k : keys) {
            const int c = compareCells(a.text[k.column], b.text[k.column]);
            if (c != 0) return k.ascending ? c < 0 : c > 0;
        }
        return false;
    });
}

std::unique_ptr<CommonVarGatherer> PickVariableList::resultVarGatherer() const {
    try {
        auto result = std::make_unique<CommonVarGatherer>();
        for (const Row& row : rows_) {
            if (!row.selected) continue;
            // Adds each selected row by facility id and numeric variable id, in the rows' current
            // order.
            result->ADHOCAddVariable(row.text[FacilId], Variant(row.text[VarId]).toInt32());
        }
        if (facilityNames_) result->setFacilID2FacilNameHash(facilityNames_);
        if (lastRun_) result->setLookupLastRun(lastRun_);
        if (collectorInfo_) result->CopyCollectorInfo(*collectorInfo_);
        return result;
    } catch (const std::exception&) {
        return nullptr;
    }
}
