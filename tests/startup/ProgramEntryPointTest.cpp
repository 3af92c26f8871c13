/*
 * Checks how k48213 starts: which command lines select service mode, what the five-line start-up
 * block says, and, by running the built program in a temporary home folder, which log file it
 * writes and whether it leaves a log handle. runProgram polls the log folder every 50 ms and kills
 * the child once a single log file holds five lines or a minute has passed, so a program that
 * keeps running still yields its log. expectedBlock builds the block from a NetInfo after
 * GetNetInfo, and the first five logged messages must equal it.
 */
#include "CommonFiles/foundation/NetInfo.h"
#include "CommonFiles/startup/ProgramEntryPoint.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/LogCapture.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/TempDir.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QThread>

#include <gtest/gtest.h>

namespace {

struct ModeCase {
    QStringList arguments;
    bool service;
};

// Only a single argument equal to NTSERVICE in any letter case selects service mode. Blanks,
// prefixes, extra arguments, or a long s that upper-cases to S do not.
TEST(ProgramEntryPointTest, OnlyASingleNtserviceArgumentSelectsServiceMode) {
    const ModeCase cases[] = {
        {{"NTSERVICE"}, true},
        {{"ntservice"}, true},
        {{"NtService"}, true},
        {{}, false},
        {{""}, false},
        {{"NTSERVICE", "extra"}, false},
        {{"extra", "NTSERVICE"}, false},
        {{" NTSERVICE"}, false},
        {{"NTSERVICE "}, false},
        {{"NTSERVIC"}, false},
        {{"NTSERVICES"}, false},
        {{"/NTSERVICE"}, false},
        {{"-NTSERVICE"}, false},
        {{QString::fromUtf8("nt\xC5\xBF"
                            "ervice")},
         false}, // long s upper-cases to S in Unicode
        {{"NT SERVICE"}, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsServiceCommandLine(c.arguments), c.service)
            << '"' << c.arguments.join("\" \"").toStdString() << '"';
}

// Before GetNetInfo the fifth line ends right after "Running on ". Afterwards it carries the
// host's AllTextDump.
TEST(ProgramEntryPointTest, StartupBlockTexts) {
    NetInfo host;
    const QStringList before = StartupBlock(host);
    ASSERT_EQ(before.size(), 5);
    EXPECT_EQ(before[0], "Vesk DRAQ Direct Server-Side Interface to Senvista Database");
    EXPECT_EQ(before[1], "Vesk_DRAQ_K48213_Interface version 1.1.0 (Build 165)");
    EXPECT_EQ(before[2], "Build Numbers : 165 (Application)  66 (Type) 149 (Platform)");
    EXPECT_EQ(before[3], "ID: 48213");
    EXPECT_EQ(before[4], "Running on ");
    host.GetNetInfo();
    EXPECT_EQ(StartupBlock(host)[4], "Running on " + host.AllTextDump());
}

struct ProgramRun {
    bool exited = false; // false: still running with its block written, and stopped by the test
    int exitCode = -1;
    QStringList logFiles;
};

// Runs the program in its own application folder until it ends, or, once a mode start keeps it
// running, until its log holds the start-up block.
ProgramRun runProgram(const TempDir& home, const QStringList& arguments) {
    ChildProcess p;
    p.start(ChildProcess::builtProgram(QStringLiteral("k48213")), arguments,
            ChildProcess::Options()
                .withEnvironment(
                    QStringList{"K48213_HOME=" + home.path(), QStringLiteral("QT_QPA_PLATFORM=offscreen")})
                .inFolder(home.path()));
    ProgramRun r;
    // Log file names, sorted by name.
    auto logFiles = [&] { return QDir(home.file("log")).entryList(QDir::Files, QDir::Name); };
    QElapsedTimer patience;
    patience.start();
    while (!p.finished()) {
        QThread::msleep(50);
        if (p.finished()) break;
        const QStringList files = logFiles();
        // The block counts as written once exactly one log file holds at least five lines.
        const bool blockWritten =
            files.size() == 1 && LogCapture::fileLines(home.file("log/" + files[0])).size() >= 5;
        // After 60000 ms, or once the block is written, the child is killed and reaped, and exited
        // stays false.
        if (blockWritten || patience.hasExpired(60000)) {
            p.kill();
            p.wait(60000);
            r.logFiles = logFiles();
            return r;
        }
    }
    r.exited = true;
    // An end by signal rather than a normal exit leaves the code at -1.
    r.exitCode = p.exited() ? p.exitCode() : -1;
    r.logFiles = logFiles();
    return r;
}

QStringList expectedBlock() {
    NetInfo host;
    host.GetNetInfo();
    return StartupBlock(host);
}

// The log is named with the date and time and ends in _ntservice.log. Each of its first five lines
// starts with an HH:MM:SS stamp, and k48213.log_handle holds the log's path.
TEST(ProgramEntryPointTest, ServiceStartWritesTheBlockAndPublishesTheLog) {
    TempDir home;
    const ProgramRun r = runProgram(home, {"ntservice"});
    EXPECT_TRUE(!r.exited || r.exitCode == 0) << "exit code " << r.exitCode;
    ASSERT_EQ(r.logFiles.size(), 1);
    EXPECT_TRUE(QRegularExpression("^\\d\\d_\\d\\d_\\d{4}__\\d\\d_\\d\\d_\\d\\d_ntservice\\.log$")
                    .match(r.logFiles[0])
                    .hasMatch())
        << r.logFiles[0].toStdString();
    const QString path = home.file("log/" + r.logFiles[0]);
    const QStringList lines = LogCapture::fileLines(path);
    ASSERT_GE(lines.size(), 5);
    for (const QString& line : lines.mid(0, 5))
        EXPECT_TRUE(QRegularExpression("^\\d\\d:\\d\\d:\\d\\d : ").match(line).hasMatch())
            << line.toStdString();
    EXPECT_EQ(LogCapture::fileMessages(path).mid(0, 5), expectedBlock());
    EXPECT_EQ(LogCapture::fileLines(home.file("k48213.log_handle")), QStringList{path});
}

TEST(ProgramEntryPointTest, InteractiveStartLogsWithoutALogHandle) {
    // Neither no arguments nor NTSERVICE followed by another argument selects service mode, so
    // both start interactively.
    const QStringList commandLines[] = {{}, {"NTSERVICE", "now"}};
    for (const QStringList& arguments : commandLines) {
        TempDir home;
        const ProgramRun r = runProgram(home, arguments);
        EXPECT_TRUE(!r.exited || r.exitCode == 0) << "exit code " << r.exitCode;
        ASSERT_EQ(r.logFiles.size(), 1) << arguments.join(' ').toStdString();
        EXPECT_TRUE(r.logFiles[0].endsWith("_interactive.log")) << r.logFiles[0].toStdString();
        EXPECT_EQ(LogCapture::fileMessages(home.file("log/" + r.logFiles[0])).mid(0, 5), expectedBlock());
        EXPECT_FALSE(QFile::exists(home.file("k48213.log_handle")));
    }
}

} // namespace
