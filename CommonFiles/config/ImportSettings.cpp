/*
 * Copies the settings of the import run out of the configuration store into an ImportSettings
 * value. Every key read here has to be defined already, since item throws for a key that is not.
 */
#include "CommonFiles/config/ImportSettings.h"

#include "CommonFiles/config/ConfigurationKeys.h"
#include "CommonFiles/config/QTXConfiguration.h"

ImportSettings ReadImportSettings(const QTXConfiguration& config) {
    // Case-sensitive and exact: "true" or "YES" read as false.
    const auto on = [&](QLatin1String key) { return config.item(key) == QLatin1String("TRUE"); };
    ImportSettings s;
    s.staticCommonImport = config.item(Keys::StaticCommonImport);
    s.startDateShiftMinute = config.item(Keys::StartDateShiftMinute);
    s.indirectType = config.item(Keys::IndirectType);
    // Each pair is ordered attempts first, then seconds, matching the Recovery fields.
    s.sourceRecovery = {config.item(Keys::SourceRecoveryAttempts), config.item(Keys::SourceRecoverySeconds)};
    s.targetRecovery = {config.item(Keys::TargetRecoveryAttempts), config.item(Keys::TargetRecoverySeconds)};
    s.throttle = config.item(Keys::Throttle);
    s.pollWait = config.item(Keys::PollWait);
    s.msgBefore = config.item(Keys::MsgBefore);
    s.msgAfter = config.item(Keys::MsgAfter);
    s.cacheEnabled = on(Keys::CacheEnabled);
    s.cacheByDataPoints = on(Keys::CacheLimitByDataPoints);
    s.cacheByDays = on(Keys::CacheLimitByDays);
    s.cacheByBytes = on(Keys::CacheLimitByBytes);
    s.cacheDataPointsSetpoint = config.item(Keys::CacheDataPointsSetpoint);
    s.cacheDaysSetpoint = config.item(Keys::CacheDaysSetpoint);
    s.cacheBytesSetpoint = config.item(Keys::CacheBytesSetpoint);
    return s;
}
