/*
 * Defines every start-up key of the OPTIONS, SOURCE, TARGET and VESKDRAQ groups with its default
 * text, in the order of one table, so that reading the file afterwards finds each key already
 * defined and only overrides it. DefineTree adds only a key that is not yet defined, so a key
 * defined earlier, or a second call, keeps the value it already holds.
 */
#include "CommonFiles/config/ConfigurationKeys.h"

#include "CommonFiles/config/QTXConfiguration.h"
#include "CommonFiles/foundation/AppInfo.h"
#include "CommonFiles/foundation/OleDate.h"

void DefineStartupKeys(QTXConfiguration& config) {
    // Read once, so the three date defaults come from the same moment: the default last run is the
    // date part of now moved back one day, and the fixed range runs from this moment one day back
    // to this moment.
    const double now = OleDate::now();
    const QString defaultLastRun = OleDate::toConfigText(OleDate::addDays(OleDate::datePart(now), -1));
    const QString fixStart = OleDate::toConfigText(OleDate::addDays(now, -1));
    const QString fixEnd = OleDate::toConfigText(now);

    // The default is a QString rather than a literal, so computed texts such as the dates and the
    // application title sit in the same table as the fixed ones.
    struct Key {
        QLatin1String path;
        QString value;
    };
    // Group entries such as OPTIONS, SOURCE or VESKDRAQ get an empty text: they only hold the keys
    // below them.
    const Key keys[] = {
        {Keys::Options, ""},
        {Keys::InstanceServiceName, QString::fromLatin1(AppInfo::Title)},
        {Keys::RefreshStatusSeconds, "1"},
        {Keys::RefreshLogSeconds, "2"},
        {Keys::RefreshLogSize, "4096"},
        {Keys::LogVerbosity, "0"},
        {Keys::KeepLogsFor, "30"},
        {Keys::EncryptProtectConfig, "NO"},
        {Keys::PasswordProtectConfig, "NO"},
        {Keys::PasswordProtectConfigPassword, Keys::DefaultConfigPassword},
        {Keys::PasswordProtectInteractiveImport, "NO"},
        {Keys::AutomatedImport, ""},
        {Keys::Schedule, ""},
        {Keys::ScheduleDaily, "YES"},
        {Keys::ScheduleDailyHour, "0"},
        {Keys::ScheduleDailyMinute, "1"},
        {Keys::ScheduleHourly, "NO"},
        {Keys::ScheduleHourlyMinute, "1"},
        {Keys::ScheduleMinutely, "NO"},
        {Keys::ScheduleMinutelyMinute, "10"},
        {Keys::SubmitCalcRequest, "YES"},
        {Keys::RealOperationMode, "YES"},
        {Keys::DefaultLastRun, defaultLastRun},
        {Keys::StartDateShiftMinute, "0"},
        {Keys::Throttle, "FALSE"},
        {Keys::PollWait, "500"},
        {Keys::MsgBefore, "TRUE"},
        {Keys::MsgAfter, "TRUE"},
        {Keys::AskForDatesHideUi, "FALSE"},
        {Keys::AskForDatesFixStartDate, fixStart},
        {Keys::AskForDatesFixEndDate, fixEnd},
        {Keys::LimitFacility, ""},
        {Keys::Source, ""},
        {Keys::SourceRecovery, ""},
        {Keys::SourceRecoveryAttempts, "6"},
        {Keys::SourceRecoverySeconds, "10"},
        {Keys::StaticCommonImport, "FALSE"},
        {Keys::SourceCache, ""},
        {Keys::CacheEnabled, "TRUE"},
        {Keys::CacheLimitByDataPoints, "TRUE"},
        {Keys::CacheLimitByDays, "TRUE"},
        {Keys::CacheLimitByBytes, "TRUE"},
        {Keys::CacheDataPointsSetpoint, "60480"},
        {Keys::CacheDaysSetpoint, "14"},
        {Keys::CacheBytesSetpoint, "483840"},
        {Keys::Target, ""},
        {Keys::TargetRecovery, ""},
        {Keys::TargetRecoveryAttempts, "6"},
        {Keys::TargetRecoverySeconds, "10"},
        {Keys::VeskDraq, ""},
        {Keys::TargetDbType, "2"},
        {Keys::TargetProvider, "SQLNCLI"},
        {Keys::TargetDataSource, "type_in_name_of_your_datasource"},
        {Keys::TargetCustomizations, ""},
        {Keys::TargetConnectionTimeout, "15"},
        {Keys::TargetCommandTimeout, "30"},
        {Keys::InterfaceId, "0"},
        {Keys::IndirectType, "FALSE"},
    };
    // DefineTree leaves an existing key alone, so a key defined before this call keeps its value.
    for (const Key& k : keys)
        config.DefineTree(k.path, k.value);
}
