#pragma once

#include "CommonFiles/settings/SettingsMessage.h"

#include <QString>

// One read from the source with parameters the operator types ("Source Read Test"): a signal's
// statistic over a date range, with the range, filter and dead-band parameters an import variable
// would carry, read through a reader of its own on the configured source. Nothing is written.
class SourceReadTest {
public:
    enum class Read { Double, Text };

    QString sourceTag = QStringLiteral("BIO_FIT_6001_1");
    QString statistic = QStringLiteral("AVERAGE");
    QString highRange;
    QString lowRange;
    QString deadBand;
    QString filterTag;
    QString filterOp;
    QString filterValue;
    double startDate; // local OLE dates
    double endDate;

    SourceReadTest();

    // The captions of the number fields, as the messages name them.
    static constexpr const char* HighRangeCaption = "High Range Filter";
    static constexpr const char* LowRangeCaption = "Low Range Filter";
    static constexpr const char* DeadBandCaption = "Dead Band";

    // Reads once and returns what to show: the value (or "[NULL]") under "Double Result" or
    // "Text Result", or why there is none.
    SettingsMessage Run(Read kind) const;
};
