#pragma once

#include <QString>

class QTXConfiguration;

// What the import run reads from the store. Texts that the run converts (a Boolean or a number
// written by hand in the file) stay texts here, so that a bad one fails where it is used, as it
// always has, and not whenever any setting is read.
struct ImportSettings {
    struct Recovery {
        QString attempts;
        QString seconds;
    };

    QString staticCommonImport;   // keep one source reader across runs (a Boolean text)
    QString startDateShiftMinute; // minutes added to each facility's range start
    QString indirectType;         // dates are UTC (a Boolean text)
    Recovery sourceRecovery;
    Recovery targetRecovery;

    QString throttle; // a Boolean text
    QString pollWait; // milliseconds between source queries while throttled
    QString msgBefore;
    QString msgAfter;

    bool cacheEnabled = false; // each of these is exactly "TRUE"
    bool cacheByDataPoints = false;
    bool cacheByDays = false;
    bool cacheByBytes = false;
    QString cacheDataPointsSetpoint;
    QString cacheDaysSetpoint;
    QString cacheBytesSetpoint;
};

ImportSettings ReadImportSettings(const QTXConfiguration& config);
