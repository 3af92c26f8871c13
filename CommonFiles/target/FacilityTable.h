#pragma once

#include <QList>
#include <QString>

namespace ado {
class Connection;
}

// The facilities the root database lists (its Facility table), read one way for every caller: the
// import walks them, k48213ctl's show-written reads what was written to each.
class FacilityTable {
public:
    struct Facility {
        QString id; // the file name, upper case and without surrounding blanks
        QString name;
    };

    // Every facility by upper-cased file name, or only the one whose file name is onlyId (any
    // case). The name reaches the target as a bound value. Database errors reach the caller.
    static QList<Facility> Read(const ado::Connection& root, const QString& onlyId = {});
};
