/*
 * Tests how the service view turns configuration text into its status refresh seconds, log refresh
 * seconds and log size. It also checks that ReadServiceViewSettings fills those and the service
 * name from the store, with defaults.
 */
#include "CommonFiles/settings/ServiceViewSettings.h"

#include "CommonFiles/config/ConfigurationKeys.h"
#include "CommonFiles/config/QTXConfiguration.h"

#include <gtest/gtest.h>

namespace {

TEST(ServiceViewSettings, RefreshSecondsAndLogSizeOfEveryKindOfText) {
    // Zero and negatives give 1, and halves round to even: 2.5 gives 2 and 3.5 gives 4. Unreadable
    // or empty text gives 99, 2 and 4096. Large values cap at 99, 86400 and 67108864, and 1e9 is
    // read as a number.
    const struct {
        const char* text;
        int status;
        int logSeconds;
        int logSize;
    } cases[] = {
        {"0", 1, 1, 1},        {"1", 1, 1, 1},
        {"500", 99, 500, 500}, {"abc", 99, 2, 4096},
        {"", 99, 2, 4096},     {"-3", 1, 1, 1},
        {"2.5", 2, 2, 2},      {"3.5", 4, 4, 4},
        {"99", 99, 99, 99},    {"1e9", 99, 86400, 67108864},
    };
    for (const auto& c : cases) {
        const QString t = QString::fromLatin1(c.text);
        EXPECT_EQ(ServiceViewSettings::StatusRefreshSecondsOf(t), c.status) << c.text;
        EXPECT_EQ(ServiceViewSettings::LogRefreshSecondsOf(t), c.logSeconds) << c.text;
        EXPECT_EQ(ServiceViewSettings::LogSizeOf(t), c.logSize) << c.text;
    }
}

TEST(ServiceViewSettings, ReadsTheKeysWithTheirDefaults) {
    QTXConfiguration config;
    DefineStartupKeys(config);
    ServiceViewSettings s = ReadServiceViewSettings(config);
    // The title names no unit: the tests' folder is not the package's, so its service is k48213.
    EXPECT_EQ(s.serviceName, QStringLiteral("k48213"));
    EXPECT_EQ(s.statusRefreshSeconds, 1);
    EXPECT_EQ(s.logRefreshSeconds, 2);
    EXPECT_EQ(s.logSizeBytes, 4096);
    config.setItem(QStringLiteral("OPTIONS\\INSTANCE_SERVICE_NAME"), QStringLiteral("k48213@north"));
    config.setItem(QStringLiteral("OPTIONS\\REFRESH_STATUS_SECONDS"), QStringLiteral("500"));
    s = ReadServiceViewSettings(config);
    EXPECT_EQ(s.serviceName, QStringLiteral("k48213@north"));
    // The stored 500 reads back as 99, the same cap the text parser applies.
    EXPECT_EQ(s.statusRefreshSeconds, 99);
}

} // namespace
