#pragma once

#include <QLatin1String>

class QTXConfiguration;

// The configuration file's key paths, written once. DefineStartupKeys defines them in this order
// with their defaults; code elsewhere reads them through the typed settings beside this file. The
// source group (K48213) is named in custom/CustomConfiguration.h.
namespace Keys {
inline constexpr QLatin1String Options("OPTIONS");
inline constexpr QLatin1String InstanceServiceName("OPTIONS\\INSTANCE_SERVICE_NAME");
inline constexpr QLatin1String RefreshStatusSeconds("OPTIONS\\REFRESH_STATUS_SECONDS");
inline constexpr QLatin1String RefreshLogSeconds("OPTIONS\\REFRESH_LOG_SECONDS");
inline constexpr QLatin1String RefreshLogSize("OPTIONS\\REFRESH_LOGSIZE");
inline constexpr QLatin1String LogVerbosity("OPTIONS\\LOG_VERBOSITY");
inline constexpr QLatin1String KeepLogsFor("OPTIONS\\KEEP_LOGS_FOR");
inline constexpr QLatin1String EncryptProtectConfig("OPTIONS\\ENCRYPT_PROTECT_CONFIG");
inline constexpr QLatin1String PasswordProtectConfig("OPTIONS\\PASSWORD_PROTECT_CONFIG");
inline constexpr QLatin1String PasswordProtectConfigPassword("OPTIONS\\PASSWORD_PROTECT_CONFIG_PASSWORD");
// The configuration password of a new configuration, which the change dialog tells the operator.
inline constexpr const char* DefaultConfigPassword = "70419";
inline constexpr QLatin1String
    PasswordProtectInteractiveImport("OPTIONS\\PASSWORD_PROTECT_INTERACTIVE_IMPORT");
inline constexpr QLatin1String AutomatedImport("OPTIONS\\AUTOMATED_IMPORT");
inline constexpr QLatin1String Schedule("OPTIONS\\AUTOMATED_IMPORT\\SCHEDULE");
inline constexpr QLatin1String ScheduleDaily("OPTIONS\\AUTOMATED_IMPORT\\SCHEDULE\\DAILY");
inline constexpr QLatin1String ScheduleDailyHour("OPTIONS\\AUTOMATED_IMPORT\\SCHEDULE\\DAILY_HOUR");
inline constexpr QLatin1String ScheduleDailyMinute("OPTIONS\\AUTOMATED_IMPORT\\SCHEDULE\\DAILY_MINUTE");
inline constexpr QLatin1String ScheduleHourly("OPTIONS\\AUTOMATED_IMPORT\\SCHEDULE\\HOURLY");
inline constexpr QLatin1String ScheduleHourlyMinute("OPTIONS\\AUTOMATED_IMPORT\\SCHEDULE\\HOURLY_MINUTE");
inline constexpr QLatin1String ScheduleMinutely("OPTIONS\\AUTOMATED_IMPORT\\SCHEDULE\\MINUTELY");
inline constexpr QLatin1String ScheduleMinutelyMinute("OPTIONS\\AUTOMATED_IMPORT\\SCHEDULE\\MINUTELY_MINUTE");
inline constexpr QLatin1String SubmitCalcRequest("OPTIONS\\AUTOMATED_IMPORT\\SUBMIT_CALC_REQUEST");
inline constexpr QLatin1String RealOperationMode("OPTIONS\\AUTOMATED_IMPORT\\REAL_OPERATION_MODE");
inline constexpr QLatin1String DefaultLastRun("OPTIONS\\AUTOMATED_IMPORT\\DEFAULT_LAST_RUN");
inline constexpr QLatin1String StartDateShiftMinute("OPTIONS\\AUTOMATED_IMPORT\\STARTDATE_SHIFT_MINUTE");
inline constexpr QLatin1String Throttle("OPTIONS\\PERFORMANCE\\THROTTLE");
inline constexpr QLatin1String PollWait("OPTIONS\\PERFORMANCE\\POLL_WAIT");
inline constexpr QLatin1String MsgBefore("OPTIONS\\PERFORMANCE\\MSG_BEFORE");
inline constexpr QLatin1String MsgAfter("OPTIONS\\PERFORMANCE\\MSG_AFTER");
inline constexpr QLatin1String AskForDatesHideUi("OPTIONS\\NOIU\\ASKFORDATES\\HIDE_UI");
inline constexpr QLatin1String AskForDatesFixStartDate("OPTIONS\\NOIU\\ASKFORDATES\\FIX_STARTDATE");
inline constexpr QLatin1String AskForDatesFixEndDate("OPTIONS\\NOIU\\ASKFORDATES\\FIX_ENDDATE");
inline constexpr QLatin1String LimitFacility("OPTIONS\\NOIU\\LIMITFACILITY");
inline constexpr QLatin1String Source("SOURCE");
inline constexpr QLatin1String SourceRecovery("SOURCE\\RECOVERY");
inline constexpr QLatin1String SourceRecoveryAttempts("SOURCE\\RECOVERY\\ATTEMPTS");
inline constexpr QLatin1String SourceRecoverySeconds("SOURCE\\RECOVERY\\SECONDS");
inline constexpr QLatin1String StaticCommonImport("SOURCE\\STATICCOMMONIMPORT");
inline constexpr QLatin1String SourceCache("SOURCE\\CACHE");
inline constexpr QLatin1String CacheEnabled("SOURCE\\CACHE\\ENABLED");
inline constexpr QLatin1String CacheLimitByDataPoints("SOURCE\\CACHE\\LIMIT_BY_DATAPOINTS");
inline constexpr QLatin1String CacheLimitByDays("SOURCE\\CACHE\\LIMIT_BY_DAYS");
inline constexpr QLatin1String CacheLimitByBytes("SOURCE\\CACHE\\LIMIT_BY_BYTES");
inline constexpr QLatin1String CacheDataPointsSetpoint("SOURCE\\CACHE\\LIMIT_BY_DATAPOINTS_SETPOINT");
inline constexpr QLatin1String CacheDaysSetpoint("SOURCE\\CACHE\\LIMIT_BY_DAYS_SETPOINT");
inline constexpr QLatin1String CacheBytesSetpoint("SOURCE\\CACHE\\LIMIT_BY_BYTES_SETPOINT");
inline constexpr QLatin1String Target("TARGET");
inline constexpr QLatin1String TargetRecovery("TARGET\\RECOVERY");
inline constexpr QLatin1String TargetRecoveryAttempts("TARGET\\RECOVERY\\ATTEMPTS");
inline constexpr QLatin1String TargetRecoverySeconds("TARGET\\RECOVERY\\SECONDS");
// The unit conversions (CommonUnitConvert defines them): a switch and numbered slots, each slot
// UnitConvertSlot + n + "\\" + one of the slot fields.
inline constexpr QLatin1String UnitConvert("TARGET\\UNITCONVERT");
inline constexpr QLatin1String UnitConvertEnabled("TARGET\\UNITCONVERT\\ENABLED");
inline constexpr QLatin1String UnitConvertSlot("TARGET\\UNITCONVERT\\UNIT");
inline constexpr QLatin1String UnitConvertSlotEnabled("ENABLED");
inline constexpr QLatin1String UnitConvertSlotFromUnit("FROMUNIT");
inline constexpr QLatin1String UnitConvertSlotFactor("FACTOR");
inline constexpr QLatin1String UnitConvertSlotToUnit("TOUNIT");
// The additional-information field map (its settings dialog defines it): two switches and
// numbered map entries, each AInfoMapEntry + n + "\\" + one of the entry fields.
inline constexpr QLatin1String AInfo("TARGET\\AINFO");
inline constexpr QLatin1String AInfoEnabled("TARGET\\AINFO\\ENABLED");
inline constexpr QLatin1String AInfoLogNumberWrites("TARGET\\AINFO\\LOGNUMBERWRITES");
inline constexpr QLatin1String AInfoMapEntry("TARGET\\AINFO\\MAP");
inline constexpr QLatin1String AInfoMapEnabled("ENABLED");
inline constexpr QLatin1String AInfoMapTargetId("TARGETID");
inline constexpr QLatin1String AInfoMapSourceId("SOURCEID");
// Monitoring (MonitoringSettings defines them): the service's HTTP listener, when a source counts
// as frozen, and the systemd journal. Defined once a file holds the group or a command sets a key.
inline constexpr QLatin1String Monitoring("OPTIONS\\MONITORING");
inline constexpr QLatin1String MonitoringHttpPort("OPTIONS\\MONITORING\\HTTP_PORT");
inline constexpr QLatin1String MonitoringHttpAddress("OPTIONS\\MONITORING\\HTTP_ADDRESS");
inline constexpr QLatin1String MonitoringFrozenAfter("OPTIONS\\MONITORING\\FROZEN_AFTER_MINUTES");
inline constexpr QLatin1String MonitoringSystemdJournal("OPTIONS\\MONITORING\\SYSTEMD_JOURNAL");
// Settings of single variables (VariableSettings defines them): numbered entries, each
// VariableEntry + n + "\\" + one of the entry fields, the variable named FACILITY~ID.
inline constexpr QLatin1String Variables("TARGET\\VARIABLES");
inline constexpr QLatin1String VariableEntry("TARGET\\VARIABLES\\VARIABLE");
inline constexpr QLatin1String VariableName("NAME");
inline constexpr QLatin1String VariableUnchangedMinutes("UNCHANGED_MINUTES");
inline constexpr QLatin1String VeskDraq("VESKDRAQ");
inline constexpr QLatin1String TargetDbType("VESKDRAQ\\VESKDRAQ_CONNECTION_DBTYPE");
inline constexpr QLatin1String TargetProvider("VESKDRAQ\\VESKDRAQ_CONNECTION_PROVIDER");
inline constexpr QLatin1String TargetDataSource("VESKDRAQ\\VESKDRAQ_CONNECTION_DATASOURCE");
inline constexpr QLatin1String TargetCustomizations("VESKDRAQ\\VESKDRAQ_CONNECTION_CUSTOMIZATIONS");
inline constexpr QLatin1String TargetConnectionTimeout("VESKDRAQ\\VESKDRAQ_CONNECTION_TIMEOUT");
inline constexpr QLatin1String TargetCommandTimeout("VESKDRAQ\\VESKDRAQ_CONNECTION_COMMAND_TIMEOUT");
inline constexpr QLatin1String InterfaceId("VESKDRAQ\\G2_SERVER_INTERFACE_ID");
inline constexpr QLatin1String IndirectType("VESKDRAQ\\G2_INDIRECT_TYPE");
} // namespace Keys

// Defines every key that start-up needs before the file is read, groups OPTIONS, SOURCE, TARGET
// and VESKDRAQ, in this order and with their defaults. The three date defaults are taken from
// OleDate::now() at the moment of the call. The source group (K48213) is defined by the source's
// own hook, CustomConfiguration::DefineTree.
void DefineStartupKeys(QTXConfiguration& config);
