/*
 * Reads and writes the source cache switches and set points. Apply writes the switches before the
 * set points and collects warnings for the caller instead of showing them. An AppError from the
 * store makes Load return false, or marks the Result as not applied with the keys already written
 * left in place. The set point texts are rewritten in place, so the dialog shows what was stored.
 */
#include "CommonFiles/settings/SourceCacheSettings.h"

#include "CommonFiles/config/ConfigurationKeys.h"
#include "CommonFiles/config/QTXConfiguration.h"
#include "CommonFiles/foundation/AppError.h"
#include "CommonFiles/foundation/QTXmsgBoxHandler.h"
#include "CommonFiles/foundation/Variant.h"

#include <algorithm>

namespace {

QString trueFalse(bool b) {
    return b ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
}

// One set point; a number past 32 bits raises the overflow error, as the conversion does
// everywhere in the program.
void applySetPoint(QTXConfiguration& config, QLatin1String key, QString& text,
                   SourceCacheSettings::Bounds bounds, QList<SettingsMessage>& out) {
    // A value that is no number writes nothing. The field is refilled from the store and the
    // warning is queued.
    if (!Variant(text).isNumeric()) {
        out.append({QStringLiteral("Invalid value provided for '") + key +
                        QStringLiteral("'. Will use previous value."),
                    MsgBox::Exclamation, QString::fromLatin1(SourceCacheSettings::ValidationTitle)});
        text = config.item(key);
        return;
    }
    // The conversion comes before the clamp, so a number past 32 bits throws rather than being
    // clamped. Example: "2000000" for data points is stored as 1296000, and the field then shows
    // 1296000.
    const std::int32_t n = std::clamp(Variant(text).toInt32(), bounds.lowest, bounds.highest);
    config.setItem(key, QString::number(n));
    text = QString::number(n);
}

} // namespace

bool SourceCacheSettings::Load(const QTXConfiguration& config) try {
    const auto on = [&](QLatin1String k) { return config.item(k) == QLatin1String("TRUE"); };
    dataPoints = config.item(Keys::CacheDataPointsSetpoint);
    days = config.item(Keys::CacheDaysSetpoint);
    bytes = config.item(Keys::CacheBytesSetpoint);
    limitByDataPoints = on(Keys::CacheLimitByDataPoints);
    limitByDays = on(Keys::CacheLimitByDays);
    limitByBytes = on(Keys::CacheLimitByBytes);
    enabled = on(Keys::CacheEnabled);
    return true;
} catch (const AppError&) {
    return false;
}

SourceCacheSettings::Result SourceCacheSettings::Apply(QTXConfiguration& config) {
    Result r;
    try {
        config.setItem(Keys::CacheEnabled, trueFalse(enabled));
        config.setItem(Keys::CacheLimitByDataPoints, trueFalse(limitByDataPoints));
        config.setItem(Keys::CacheLimitByDays, trueFalse(limitByDays));
        config.setItem(Keys::CacheLimitByBytes, trueFalse(limitByBytes));
        applySetPoint(config, Keys::CacheDataPointsSetpoint, dataPoints, DataPointsBounds, r.messages);
        applySetPoint(config, Keys::CacheBytesSetpoint, bytes, BytesBounds, r.messages);
        applySetPoint(config, Keys::CacheDaysSetpoint, days, DaysBounds, r.messages);
        enabled = config.item(Keys::CacheEnabled) == QLatin1String("TRUE");
    } catch (const AppError&) {
        // Set points written before the throw stay stored, and the messages collected so far are
        // still returned.
        r.applied = false;
    }
    return r;
}
