#pragma once

#include <QString>
#include <QStringList>

class QTXConfiguration;

// The automated import's settings as the "Automated Import Configuration" dialog edits them: the
// schedule, the default last-run date, the start-date shift, the recalculation request and the
// operation mode. The number fields hold the texts the operator typed; Apply validates, clamps and
// stores them, and puts a field's stored value back when its text is no number.
class AutomatedImportSettings {
public:
    static constexpr const char* KeyDaily = "OPTIONS\\AUTOMATED_IMPORT\\SCHEDULE\\DAILY";
    static constexpr const char* KeyHourly = "OPTIONS\\AUTOMATED_IMPORT\\SCHEDULE\\HOURLY";
    static constexpr const char* KeyMinutely = "OPTIONS\\AUTOMATED_IMPORT\\SCHEDULE\\MINUTELY";
    static constexpr const char* KeyDailyHour = "OPTIONS\\AUTOMATED_IMPORT\\SCHEDULE\\DAILY_HOUR";
    static constexpr const char* KeyDailyMinute = "OPTIONS\\AUTOMATED_IMPORT\\SCHEDULE\\DAILY_MINUTE";
    static constexpr const char* KeyHourlyMinute = "OPTIONS\\AUTOMATED_IMPORT\\SCHEDULE\\HOURLY_MINUTE";
    static constexpr const char* KeyMinutelyMinute = "OPTIONS\\AUTOMATED_IMPORT\\SCHEDULE\\MINUTELY_MINUTE";
    static constexpr const char* KeyShift = "OPTIONS\\AUTOMATED_IMPORT\\STARTDATE_SHIFT_MINUTE";
    static constexpr const char* KeyDefaultLastRun = "OPTIONS\\AUTOMATED_IMPORT\\DEFAULT_LAST_RUN";
    static constexpr const char* KeyCalcRequest = "OPTIONS\\AUTOMATED_IMPORT\\SUBMIT_CALC_REQUEST";
    static constexpr const char* KeyRealMode = "OPTIONS\\AUTOMATED_IMPORT\\REAL_OPERATION_MODE";

    // The title of the warning for a field that is no number.
    static constexpr const char* ValidationTitle = "Validation failed";

    enum class Schedule { Daily, Hourly, Minutely };

    Schedule schedule = Schedule::Minutely;
    QString dailyHour = QStringLiteral("0");
    QString dailyMinute = QStringLiteral("1");
    QString hourlyMinute = QStringLiteral("1");
    QString minutelyMinute = QStringLiteral("10");
    QString startDateShift;
    double defaultLastRun = 0.0; // a local date and time (OleDate)
    bool submitCalcRequest = false;
    bool realOperationMode = false;

    // Fills the fields from the store in the dialog's order; false when DEFAULT_LAST_RUN is no
    // date, and the fields after it (calculation request, operation mode) then keep their values.
    bool Load(const QTXConfiguration& config);

    // Validates and stores every field in order. A field whose text is no number adds its
    // warning to `warnings` (shown under ValidationTitle), gets the stored value back and is
    // skipped. A number beyond -32768..32767 ends the apply there with false, keeping what was
    // stored before it.
    bool Apply(QTXConfiguration& config, QStringList& warnings);

    // The warning for a field that is no number.
    static QString InvalidValueWarning(const char* key);

    // The range Apply holds a number field to (it clamps into it); false for a key that is no
    // number field.
    static bool NumberRange(const QString& key, int& min, int& max);
};
