#pragma once

#include "CommonFiles/foundation/HashTable.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <memory>

class CommonLastRun;
class CommonVarGatherer;
class Variant;

// The variable picker's list without its widgets: one row per linked variable with its fourteen
// columns, the facility and search filter, the selection rules, the header sort and the gatherer
// of the chosen variables. The dialog shows the rows in this order, hidden and selected as here.
class PickVariableList {
public:
    enum Column {
        FacilId = 0,
        VarId,
        Facility,
        VarNum,
        LocPath,
        VarName,
        Units,
        ScadaTag,
        Stat,
        TrackEvery,
        Type,
        Description,
        Factor,
        DecPlaces,
        ColumnCount
    };
    static const QStringList& ColumnNames(); // "facilid", "varid", "Facility", "Var #", ...
    static const QStringList& Headers();     // "FacilID", "varid", "Facility", " Var #", ...

    // What the search box shows while it is empty.
    static QString SearchPlaceholder() { return QStringLiteral("Search"); }

    struct Row {
        std::array<QString, ColumnCount> text;
        bool hidden = false;
        bool selected = false;
    };

    // One row per variable of the gatherer, facility by facility, ids only; the facility box's
    // entries ("All" and the facility names in gatherer order). Keeps the gatherer's collector
    // description, facility names and last-run lookup for the result.
    void PreLoadVariables(CommonVarGatherer& gatherer);
    QStringList facilityEntries() const { return facilityEntries_; }

    // How a facility's VarDesc rows are read: the rows of the facility's variables (any others
    // are ignored), each as the ten columns varnum, name, vartype, units, decplaces, description,
    // scadatag, statistic, scalefactor, LOCID keyed by varid, and the location path of a LOCID.
    // Throws on a read error; returns false when the facility cannot be reached.
    struct FacilityReader {
        virtual ~FacilityReader() = default;
        virtual bool open(const QString& facilityId) = 0;
        virtual QHash<qint32, QList<Variant>> readVarDesc() = 0;
        virtual QString locationPath(const QString& locationId) = 0;
    };
    // Fills the descriptive columns with one read per facility; a facility that cannot be reached
    // keeps its rows with its name and empty descriptive columns. Sorts as the list opens.
    void fillDescriptiveColumns(FacilityReader& reader);
    // The same against the target the settings name.
    void fillDescriptiveColumnsFromTarget();
    // The ten VarDesc values (null for a variable the facility does not describe) into a row.
    static void fillRow(Row& row, const QList<Variant>* values, const QString& locationPath);

    // Shows the rows of the facility (containment, "All" for every one) that contain the search
    // text in one of the columns Facility to factor; hides and deselects the others. A search box
    // that reads exactly the placeholder searches nothing.
    void applyFilter(const QString& facilityBoxText, const QString& searchBoxText);
    void selectAll();
    void selectNone();
    void setSelected(int row, bool selected);

    // A header click: that column first (descending if it was ascending first, else ascending),
    // then the facility id ascending.
    void sortByHeader(int column);
    struct SortKey {
        int column;
        bool ascending;
    };
    const QList<SortKey>& sortKeys() const { return sortKeys_; }

    const QList<Row>& rows() const { return rows_; }
    int rowCount() const { return static_cast<int>(rows_.size()); }

    // A new gatherer of the selected rows in list order, with the kept collector description,
    // facility names and last-run lookup; nothing after an error.
    std::unique_ptr<CommonVarGatherer> resultVarGatherer() const;

private:
    void sort();

    QList<Row> rows_;
    QStringList facilityEntries_;
    QList<SortKey> sortKeys_{{FacilId, true}, {VarNum, true}};
    std::shared_ptr<CommonVarGatherer> collectorInfo_; // the description only
    std::shared_ptr<HashTable> facilityNames_;
    std::shared_ptr<CommonLastRun> lastRun_;
};
