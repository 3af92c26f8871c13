#pragma once

#include <QList>
#include <QString>

class CommonVarGatherer;

// The additional-information fields a target offers, per facility: the further columns of the
// companion tables that carry the data tables' name with the ending "_I" (DATATBL_I, DATADDH_I,
// ...). A field is a column of a companion table that its data table does not have; its id is
// the column name in upper case, and a field that several companions carry is one field.
class CommonAInfoFields {
public:
    struct Field {
        QString facility; // upper-case facility id
        QString fieldId;  // upper-case column name
        QString description;
    };

    // Fills the gatherer's FacilID2ainfoHash for every facility of its FacilID2FacilNameHash
    // (ReadVeskDRAQ fills that): facility id -> its fields, one "id<TAB>description" line each. A
    // facility that cannot be opened, or has no companion table, offers no field. False, with the
    // gatherer's fields untouched, when the connection settings turn out unusable.
    static bool Read(CommonVarGatherer& gatherer);

    // The fields held in the gatherer, by facility id and then in column order.
    static QList<Field> List(const CommonVarGatherer& gatherer);
};
