#pragma once

#include <QString>

class QTXConfiguration;

// What gathering the collector's variables and choosing the import's range read from the store.
// Texts that are converted where they are used (an id, a date, a Boolean written by hand) stay
// texts here, so a bad one fails where it is used, as it always has.
struct CollectorSettings {
    QString interfaceId;    // the collector's G2 server interface id
    QString indirectType;   // dates are UTC (a Boolean text)
    QString limitFacility;  // gather only this facility when not empty
    QString defaultLastRun; // the service's range start when a facility has no last run
    QString startDateShiftMinute;
    bool submitCalcRequest = false;                // exactly "YES"
    bool passwordProtectInteractiveImport = false; // exactly "YES"
    bool hideDatesUi = false;                      // exactly "TRUE": the fixed range, no date dialog
    QString fixStartDate;
    QString fixEndDate;
};

CollectorSettings ReadCollectorSettings(const QTXConfiguration& config);
