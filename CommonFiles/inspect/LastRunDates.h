#pragma once

#include "CommonFiles/collector/CommonLastRunReadWrite.h"

#include <QList>
#include <QString>

// The last-run viewer's logic: every facility with variables linked to this collector, with the
// last-run record the target keeps for it, and writing edited dates back row by row.
class LastRunDates {
public:
    struct Row {
        QString facility;   // name
        QString facilityId; // file name
        QString lastRun;    // general date text; the only column written back
        QString auditUser;
        QString workStation;
        QString netUser;
        QString ip;
        QString localPath;
    };
    // One edited row as Save reads it back.
    struct Edit {
        QString facilityId;
        QString lastRun;
    };

    // The facilities of the configured collector (VESKDRAQ\G2_SERVER_INTERFACE_ID), in the
    // gatherer's order. An unusable connection setting or a collector without facilities gives
    // no rows and true; a failure on the way (the target cannot be reached, an unreadable
    // collector id) gives no rows, false and `error` as "number - description".
    bool Load(QList<Row>& rows, QString& error);

    // Writes each row's date: an empty date is skipped, a text that is no date makes the result
    // false and is skipped too, and every other row is still written. False without rows, or when
    // the target cannot be reached.
    bool Save(const QList<Edit>& rows);

    CommonLastRunReadWrite& readWrite() { return readWrite_; }

private:
    CommonLastRunReadWrite readWrite_;
};
