#pragma once

#include "CommonFiles/config/ConfigurationKeys.h"

#include <QString>
#include <QStringList>

class QTXConfiguration;

// The automated import's settings as the "Automated Import Configuration" dialog edits them: the
// schedule, the default last-run date, the start-date shift, the recalculation request and the
// operation mode. The number fields hold the texts the operator typed; Apply validates, clamps and
// stores them, and puts a field's stored value back when its text is no number.
class AutomatedImportSettings {
public:
    static constexpr const char* KeyDaily = Keys::ScheduleDaily.data();
    static constexpr const char* KeyHourly = Keys::ScheduleHourly.data();
    static constexpr const char* KeyMinutely = Keys::ScheduleMinutely.data();
    static constexpr const char* KeyDailyHour = Keys::ScheduleDailyHour.data();
    static constexpr const char* KeyDailyMinute = Keys::ScheduleDailyMinute.data();
    static constexpr const char* KeyHourlyMinute = Keys::ScheduleHourlyMinute.data();
    static constexpr const char* KeyMinutelyMinute = Keys::ScheduleMinutelyMinute.data();
    static constexpr const char* KeyShift = Keys::StartDateShiftMinute.data();
    static constexpr const char* KeyDefaultLastRun = Keys::DefaultLastRun.data();
    static constexpr const char* KeyCalcRequest = Keys::SubmitCalcRequest.data();
    static constexpr const char* KeyRealMode = Keys::RealOperationMode.data();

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
