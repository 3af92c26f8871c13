#include "CommonFiles/config/ConfigurationKeys.h"
#include "CommonFiles/config/QTXConfiguration.h"
#include "custom/CustomConfiguration.h"
#include "fixtures/DemoData.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/ProgramConfiguration.h"
#include "tests/support/TempDir.h"
#include "tests/support/LogCapture.h"

#include <QDir>
#include <QFile>
#include <QTime>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <thread>
#include <vector>

namespace {

// Minutes of wall-clock time the soak runs the real service for.
constexpr int kSoakMinutes = 4;

// The real service on a demo folder, scheduled every minute, for four minutes of wall-clock time:
// the minute timer's own jitter must never make it skip a run. Four minutes is too long for the
// suite; tools/reliability sets K48213_SCHEDULE_SOAK and runs it.
TEST(ScheduleSoak, EveryMinuteScheduleRunsEveryMinuteInTheRealService) {
    if (qEnvironmentVariableIsEmpty("K48213_SCHEDULE_SOAK"))
        GTEST_SKIP() << "a four-minute run of the real service; tools/reliability runs it";

    TempDir dir{TempDir::Place::MemoryWhenRoom};
    fixtures::DemoOptions options;
    options.days = 1;
    fixtures::DemoData::buildFolder(dir.path(), options);
    {
        QTXConfiguration config;
        ProgramConfiguration::define(config, ProgramConfiguration::fileOf(dir.path()));
        ASSERT_TRUE(config.ReadConfig());
        config.setItem(QStringLiteral("OPTIONS\\AUTOMATED_IMPORT\\SCHEDULE\\MINUTELY"),
                       QStringLiteral("YES"));
        config.setItem(QStringLiteral("OPTIONS\\AUTOMATED_IMPORT\\SCHEDULE\\MINUTELY_MINUTE"),
                       QStringLiteral("1"));
        ASSERT_TRUE(config.SaveConfig());
    }

    ChildProcess service;
    ASSERT_TRUE(service.start(
        ChildProcess::builtProgram(QStringLiteral("k48213")), {QStringLiteral("NTSERVICE")},
        ChildProcess::Options().withEnvironment(QStringList{QStringLiteral("K48213_HOME=") + dir.path(),
                                                            QStringLiteral("QT_QPA_PLATFORM=offscreen")}),
        dir.file(QStringLiteral("service.out"))));
    std::this_thread::sleep_for(std::chrono::seconds(kSoakMinutes * 60 + 5));
    service.terminate();
    ASSERT_TRUE(service.wait(120000)) << "the service did not end on SIGTERM";

    // A run that crosses midnight continues in a second file.
    const QStringList logs = QDir(dir.file(QStringLiteral("log")))
                                 .entryList({QStringLiteral("*_ntservice.log")}, QDir::Files, QDir::Name);
    ASSERT_FALSE(logs.isEmpty());
    std::vector<int> starts; // seconds since midnight of each "Import started." line
    for (const QString& name : logs) {
        for (const QString& line : LogCapture::fileLines(dir.file(QStringLiteral("log/") + name))) {
            if (!line.contains(QStringLiteral(" : Import started."))) continue;
            const QTime t = QTime::fromString(line.left(8), QStringLiteral("hh:mm:ss"));
            ASSERT_TRUE(t.isValid()) << line.toStdString();
            starts.push_back(t.msecsSinceStartOfDay() / 1000);
        }
    }
    QStringList times;
    for (int s : starts)
        times.append(QTime::fromMSecsSinceStartOfDay(s * 1000).toString(QStringLiteral("hh:mm:ss")));
    std::printf("imports started at %s\n", qPrintable(times.join(QStringLiteral(", "))));
    EXPECT_GE(starts.size(), std::size_t(kSoakMinutes)) << "an every-minute schedule skipped a run";
    EXPECT_LE(starts.size(), std::size_t(kSoakMinutes + 1));
    for (std::size_t i = 1; i < starts.size(); ++i) {
        const int gap = (starts[i] - starts[i - 1] + 86400) % 86400;
        EXPECT_GE(gap, 58) << "two runs for one wake-up, at run " << i;
        EXPECT_LT(gap, 120) << "a gap of two minutes, at run " << i;
    }
}

} // namespace
