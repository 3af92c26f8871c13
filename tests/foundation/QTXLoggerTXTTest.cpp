/*
 * Checks QTXLoggerTXT, the text logger that writes timestamped CRLF lines to a file named after
 * the moment that file opens. A FakeClock fixes every timestamp, and LogFolder points the logger
 * at a temporary folder. A line is written when its level, clamped to 0..9, does not exceed the
 * verbosity. Subscribers see the same lines as they are written, buffering and line batches decide
 * when bytes reach the disk, a date change opens a new file that names the old one, and an
 * optional handle file holds the current path. LSM_Init arms removal with a day count clamped to
 * 7..1000, and LSM_Run then deletes old files at most once per clock hour and reports the space
 * freed.
 */
#include "CommonFiles/foundation/OleDate.h"
#include "CommonFiles/foundation/QTXLoggerTXT.h"
#include "tests/support/LogCapture.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/FakeClock.h"
#include "tests/support/TempDir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

// File names below carry this moment as month_day_year__hour_minute_second.
const double kDec8At211503 = OleDate::fromParts(2026, 12, 8, 21, 15, 3);

// A logger as start-up sets it up, writing into a temporary folder.
struct LogFolder {
    TempDir dir;
    QTXLoggerTXT log;
    // The default postfix makes every file name end in _ntservice.log.
    explicit LogFolder(const QString& postfix = QStringLiteral("_ntservice")) {
        log.setLogPath(dir.file("log"));
        log.setLogHandleFile(dir.file("k48213.log_handle"));
        log.setPostfix(postfix);
        // Buffer length 1 sends each line to disk at once, so files can be read back right after a
        // write.
        log.setBufferLength(1);
        log.setEnabled(true);
    }
    QStringList files() const { return QDir(dir.file("log")).entryList(QDir::Files, QDir::Name); }
};

// Creates a file of the given size with a chosen modification time, for the removal tests.
void writeFile(const QString& path, qint64 size, double modified) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_TRUE(f.resize(size));
    ASSERT_TRUE(f.setFileTime(OleDate::toDateTime(modified), QFileDevice::FileModificationTime));
}

TEST(QTXLoggerTXTTest, FileIsNamedAfterTheMomentItOpensAndLinesEndInCrLf) {
    FakeClock clock(kDec8At211503);
    LogFolder f;
    f.log.setPrefix(QStringLiteral("svc_"));
    // No file exists until the first line is written.
    EXPECT_EQ(f.log.currentFileName(), QString());
    f.log.WriteLog(QStringLiteral("first"), 0);
    // 62 seconds later the second line carries 21:16:05 but goes to the same file, named after the
    // first write.
    clock.advanceSeconds(62);
    f.log.WriteLog(QStringLiteral("two\r\nlines"), 0);

    // The name is the prefix, the moment of the first write, the postfix and .log.
    const QString expected = f.dir.file("log/svc_12_08_2026__21_15_03_ntservice.log");
    EXPECT_EQ(f.log.currentFileName(), expected);
    ASSERT_TRUE(QFile::exists(expected));
    // The second line of a message is a continuation, never a line of its own.
    EXPECT_EQ(LogCapture::folderBytes(f.dir.file("log")),
              QByteArray("21:15:03 : first\r\n21:16:05 : two\r\n         | lines\r\n"));
    EXPECT_EQ(f.files(), QStringList{"svc_12_08_2026__21_15_03_ntservice.log"});
}

struct LevelCase {
    int verbosity;
    int level;
    bool written;
};

TEST(QTXLoggerTXTTest, LevelsAreClampedThenComparedWithVerbosity) {
    // Levels are clamped first: 12 becomes 9 and passes verbosity 9, -1 becomes 0 and passes
    // verbosity 0, and 10 becomes 9 and fails verbosity 2. The verbosity is not clamped, so -1
    // blocks even level 0.
    const LevelCase cases[] = {
        {9, 12, true}, {0, -1, true}, {0, 0, true}, {0, 1, false},  {3, 3, true},
        {3, 4, false}, {8, 9, false}, {9, 9, true}, {2, 10, false}, {-1, 0, false},
    };
    for (const auto& c : cases) {
        FakeClock clock(kDec8At211503);
        LogFolder f;
        f.log.setVerbosity(static_cast<std::int16_t>(c.verbosity));
        f.log.WriteLog(QStringLiteral("message"), c.level);
        const QStringList lines = LogCapture::fileMessages(f.log.currentFileName());
        EXPECT_EQ(lines == QStringList{"message"}, c.written)
            << "verbosity " << c.verbosity << " level " << c.level;
        EXPECT_EQ(f.files().size(), 1) << "the first call opens the file whatever its level";
    }
}

// Subscribers see exactly the lines the file receives, at the moment they are written: the same
// verbosity filter, the level each was written at, the text before any continuation is added,
// and the log's own lines (the day change) included; an unsubscribed sink and a disabled log
// hand out nothing.
TEST(QTXLoggerTXTTest, SinksReceiveEveryLineTheFileReceives) {
    // Two seconds before midnight, so the later clock change crosses a date.
    FakeClock clock(OleDate::fromParts(2026, 12, 8, 23, 59, 58));
    LogFolder f;
    f.log.setVerbosity(3);
    LogCapture first(f.log);
    {
        // gone unsubscribes when it leaves this scope, so it sees only the first line.
        LogCapture gone(f.log);
        f.log.WriteLog(QStringLiteral("kept"), 3);
        EXPECT_EQ(gone.messages(), QStringList{"kept"});
    }
    f.log.WriteLog(QStringLiteral("too detailed"), 4);
    // Subscribers get the text unchanged, newline included; the continuation prefix exists only in
    // the file.
    f.log.WriteLog(QStringLiteral("two\nlines"), 1);
    f.log.BeginLineBatch();
    f.log.WriteLog(QStringLiteral("in a batch"), 0);
    EXPECT_EQ(first.messages().last(), QStringLiteral("in a batch"))
        << "published when written, not when flushed";
    f.log.EndLineBatch();
    const QString before = f.log.currentFileName();
    clock.set(OleDate::fromParts(2026, 12, 9, 0, 0, 5));
    f.log.WriteLog(QStringLiteral("next day"), 2);
    f.log.setEnabled(false);
    f.log.WriteLog(QStringLiteral("disabled"), 0);

    const QStringList expected{"kept", "two\nlines", "in a batch",
                               "Previous log file for this session = " + before, "next day"};
    EXPECT_EQ(first.messages(), expected);
    // The day-change notice is published at level 0, between the batch line and "next day".
    QList<int> levels;
    for (const LogCapture::Line& line : first.lines())
        levels.append(line.level);
    EXPECT_EQ(levels, (QList<int>{3, 1, 0, 0, 2}));
    // What a subscriber prints as the file's line is what the file holds.
    const QStringList fileLines =
        LogCapture::fileLines(before) + LogCapture::fileLines(f.log.currentFileName());
    // The first file holds four lines because "two\nlines" takes two. Joined with CRLF they equal
    // the three FileLine renderings, so FileLine already includes the continuation.
    EXPECT_EQ(fileLines.mid(0, 4).join(QStringLiteral("\r\n")),
              QTXLoggerTXT::FileLine(OleDate::fromParts(2026, 12, 8, 23, 59, 58), QStringLiteral("kept")) +
                  QStringLiteral("\r\n") +
                  QTXLoggerTXT::FileLine(OleDate::fromParts(2026, 12, 8, 23, 59, 58),
                                         QStringLiteral("two\nlines")) +
                  QStringLiteral("\r\n") +
                  QTXLoggerTXT::FileLine(OleDate::fromParts(2026, 12, 8, 23, 59, 58),
                                         QStringLiteral("in a batch")));
}

TEST(QTXLoggerTXTTest, DisabledLogCreatesNoFile) {
    FakeClock clock(kDec8At211503);
    LogFolder f;
    f.log.setEnabled(false);
    // Even with the handle asserted, a disabled log neither opens a file nor writes the handle.
    f.log.setLogHandleAssertion(true);
    for (int level : {0, 5, 9})
        f.log.WriteLog(QStringLiteral("nothing"), level);
    // AssertVerbosity writes nothing while the log is disabled.
    f.log.AssertVerbosity();
    EXPECT_TRUE(f.files().isEmpty());
    EXPECT_FALSE(QFile::exists(f.dir.file("k48213.log_handle")));
    EXPECT_EQ(f.log.currentFileName(), QString());
}

TEST(QTXLoggerTXTTest, LogHandleNamesEachNewFileOnlyWhenAsserted) {
    FakeClock clock(kDec8At211503);
    {
        // Without setLogHandleAssertion the handle file is never written.
        LogFolder f;
        f.log.WriteLog(QStringLiteral("interactive"), 0);
        EXPECT_FALSE(QFile::exists(f.dir.file("k48213.log_handle")));
    }
    LogFolder f;
    f.log.setLogHandleAssertion(true);
    f.log.WriteLog(QStringLiteral("service"), 0);
    const QString first = f.log.currentFileName();
    EXPECT_EQ(LogCapture::fileLines(f.dir.file("k48213.log_handle")), QStringList{first});
    // closeLog forgets the current file, so the next line opens a new one, and five seconds later
    // its name differs.
    f.log.closeLog();
    clock.advanceSeconds(5);
    f.log.WriteLog(QStringLiteral("again"), 0);
    ASSERT_NE(f.log.currentFileName(), first);
    // The handle holds only the newest path, replacing the previous one.
    EXPECT_EQ(LogCapture::fileLines(f.dir.file("k48213.log_handle")), QStringList{f.log.currentFileName()});
}

TEST(QTXLoggerTXTTest, MidnightStartsANewFileThatNamesThePreviousOne) {
    FakeClock clock(OleDate::fromParts(2026, 12, 8, 23, 59, 58));
    LogFolder f;
    f.log.setLogHandleAssertion(true);
    f.log.WriteLog(QStringLiteral("before midnight"), 0);
    const QString before = f.log.currentFileName();
    // The next write sees a new date and rolls over before writing its own line.
    clock.set(OleDate::fromParts(2026, 12, 9, 0, 0, 5));
    f.log.WriteLog(QStringLiteral("after midnight"), 0);
    f.log.WriteLog(QStringLiteral("and on"), 0);

    const QString after = f.log.currentFileName();
    // The new file is named after the moment of the write that rolled over.
    EXPECT_EQ(after, f.dir.file("log/12_09_2026__00_00_05_ntservice.log"));
    EXPECT_EQ(LogCapture::fileLines(before), QStringList{"23:59:58 : before midnight"});
    // The notice naming the previous file comes first and carries the timestamp of the line that
    // caused the rollover.
    EXPECT_EQ(LogCapture::fileLines(after),
              (QStringList{"00:00:05 : Previous log file for this session = " + before,
                           "00:00:05 : after midnight", "00:00:05 : and on"}));
    EXPECT_EQ(LogCapture::fileLines(f.dir.file("k48213.log_handle")), QStringList{after});
}

TEST(QTXLoggerTXTTest, ADayChangeAboveTheVerbosityStillRollsOverOnTheNextWrittenLine) {
    FakeClock clock(OleDate::fromParts(2026, 12, 8, 23, 0, 0));
    LogFolder f;
    f.log.WriteLog(QStringLiteral("kept"), 0);
    const QString before = f.log.currentFileName();
    clock.set(OleDate::fromParts(2026, 12, 9, 1, 0, 0));
    // A line dropped by the verbosity does not trigger the date check; the rollover waits for the
    // next line that is written.
    f.log.WriteLog(QStringLiteral("too detailed"), 5);
    EXPECT_EQ(f.log.currentFileName(), before); // nothing written, nothing rolled
    f.log.WriteLog(QStringLiteral("next"), 0);
    EXPECT_EQ(LogCapture::fileMessages(f.log.currentFileName()),
              (QStringList{"Previous log file for this session = " + before, "next"}));
}

TEST(QTXLoggerTXTTest, BufferedLinesReachTheDiskWhenTheLogCloses) {
    FakeClock clock(kDec8At211503);
    LogFolder f;
    // A large buffer keeps short lines in memory instead of on disk.
    f.log.setBufferLength(1024);
    f.log.WriteLog(QStringLiteral("held"), 0);
    const QString path = f.log.currentFileName();
    EXPECT_EQ(QFileInfo(path).size(), 0);
    // closeLog flushes the buffer and clears currentFileName.
    f.log.closeLog();
    EXPECT_EQ(f.log.currentFileName(), QString());
    EXPECT_EQ(LogCapture::fileMessages(path), QStringList{"held"});
}

TEST(QTXLoggerTXTTest, ALineBatchReachesTheDiskInOneWriteAtItsOutermostEnd) {
    FakeClock clock(kDec8At211503);
    LogFolder f; // buffer length 1: every line on its own reaches the disk at once
    f.log.WriteLog(QStringLiteral("before"), 0);
    const QString path = f.log.currentFileName();
    // Batches nest; only the end that matches the outermost Begin writes the held lines.
    f.log.BeginLineBatch();
    f.log.WriteLog(QStringLiteral("first"), 0);
    f.log.BeginLineBatch();
    f.log.WriteLog(QStringLiteral("second"), 0);
    f.log.EndLineBatch();
    EXPECT_EQ(LogCapture::fileMessages(path), QStringList{"before"}) << "an inner end writes nothing";
    f.log.WriteLog(QStringLiteral("third"), 0);
    f.log.EndLineBatch();
    EXPECT_EQ(LogCapture::fileMessages(path), (QStringList{"before", "first", "second", "third"}));
    f.log.EndLineBatch(); // one end too many changes nothing
    f.log.WriteLog(QStringLiteral("after"), 0);
    EXPECT_EQ(LogCapture::fileMessages(path).last(), QStringLiteral("after"))
        << "unbatched lines are written at once again";
}

TEST(QTXLoggerTXTTest, AssertVerbosityNamesTheLevelAndTheDay) {
    FakeClock clock(kDec8At211503);
    LogFolder f;
    f.log.setVerbosity(3);
    // The line reports the verbosity and the current day as month/day/year.
    f.log.AssertVerbosity();
    EXPECT_EQ(LogCapture::fileMessages(f.log.currentFileName()),
              QStringList{"[Log Verbosity is set to 3, Log Date is 12/08/2026]"});
}

TEST(QTXLoggerTXTTest, UnusableLogFolderLosesMessagesAndRecovers) {
    FakeClock clock(kDec8At211503);
    TempDir dir;
    // A plain file where the log folder should go makes any folder beneath it impossible to
    // create.
    QFile blocker(dir.file("not-a-folder"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    QTXLoggerTXT log;
    // The handle file's folder does not exist either.
    log.setLogHandleFile(dir.file("missing/k48213.log_handle"));
    log.setLogHandleAssertion(true);
    log.setLogPath(dir.file("not-a-folder/log")); // cannot be created: ignored
    log.setEnabled(true);
    log.setBufferLength(1);
    // Writing, arming and running the removal with no usable folder must neither open a file nor
    // fail.
    log.WriteLog(QStringLiteral("lost"), 0);
    log.LSM_Init(7);
    log.LSM_Run();
    EXPECT_EQ(log.currentFileName(), QString());

    log.setLogPath(dir.file("log")); // the next call tries again
    log.WriteLog(QStringLiteral("kept"), 0);
    // Only kept is found: the earlier line was dropped, not held for later.
    EXPECT_EQ(LogCapture::fileMessages(log.currentFileName()), QStringList{"kept"});
}

TEST(QTXLoggerTXTTest, LsmInitClampsTheDaysAndAnnouncesThem) {
    // Days below 7 become 7 and above 1000 become 1000; the LSM_Init line is the only message in a
    // fresh file.
    const struct {
        int days;
        int kept;
    } cases[] = {{3, 7}, {-5, 7}, {7, 7}, {30, 30}, {1000, 1000}, {5000, 1000}};
    for (const auto& c : cases) {
        FakeClock clock(kDec8At211503);
        LogFolder f;
        f.log.LSM_Init(c.days);
        EXPECT_EQ(f.log.RetentionDays(), c.kept);
        EXPECT_EQ(LogCapture::fileMessages(f.log.currentFileName()),
                  QStringList{"Logs in '" + f.dir.file("log") +
                              "' will be removed after they are older than " + QString::number(c.kept) +
                              " days."});
    }
}

TEST(QTXLoggerTXTTest, LsmRunRemovesOldFilesOfAnyKindOncePerClockHour) {
    FakeClock clock(OleDate::fromParts(2026, 12, 8, 21, 10, 0));
    LogFolder f;
    // All ages below are measured from 21:10.
    const double now = clock.now();
    f.log.WriteLog(QStringLiteral("start"), 0);
    const QString log = f.dir.file("log/");
    // Ten days old; removal ignores names and extensions, so notes.txt and the hidden file go too.
    writeFile(log + "11_28_2026__08_00_00_ntservice.log", 2048, OleDate::addDays(now, -10));
    writeFile(log + "notes.txt", 1024, OleDate::addDays(now, -10));
    writeFile(log + ".hidden", 512, OleDate::addDays(now, -8));
    writeFile(log + "recent.log", 4096, OleDate::addDays(now, -3));
    // One minute younger than the 7-day limit, so it survives this pass.
    writeFile(log + "just-inside.log", 10, OleDate::addMinutes(OleDate::addDays(now, -7), 1));
    // A directory is left alone whatever its age.
    ASSERT_TRUE(QDir(log).mkdir("old-folder"));
    f.log.LSM_Init(7);
    f.log.LSM_Run();

    EXPECT_FALSE(QFile::exists(log + "11_28_2026__08_00_00_ntservice.log"));
    EXPECT_FALSE(QFile::exists(log + "notes.txt"));
    EXPECT_FALSE(QFile::exists(log + ".hidden"));
    EXPECT_TRUE(QFile::exists(log + "recent.log"));
    EXPECT_TRUE(QFile::exists(log + "just-inside.log"));
    EXPECT_TRUE(QFileInfo(log + "old-folder").isDir());
    EXPECT_TRUE(QFile::exists(f.log.currentFileName()));
    QStringList messages = LogCapture::fileMessages(f.log.currentFileName());
    // The three messages are start, the LSM_Init line and the removal report.
    ASSERT_EQ(messages.size(), 3);
    // 2048 + 1024 + 512 = 3584 bytes, and 3584 / 1024 = 3.50 kB.
    EXPECT_EQ(messages[2], "Removed 3 logs. Freed 3.50 kB of disk space.");

    // Later in the same clock hour: no pass, even for a file that has become old.
    writeFile(log + "late.log", 100, OleDate::addDays(now, -9));
    // 21:59:59 is still hour 21, the hour of the first pass.
    clock.set(OleDate::fromParts(2026, 12, 8, 21, 59, 59));
    f.log.LSM_Run();
    EXPECT_TRUE(QFile::exists(log + "late.log"));
    // The next clock hour runs a pass.
    clock.set(OleDate::fromParts(2026, 12, 8, 22, 0, 0));
    f.log.LSM_Run();
    EXPECT_FALSE(QFile::exists(log + "late.log"));
    EXPECT_FALSE(QFile::exists(log + "just-inside.log")); // older than seven days by now
    messages = LogCapture::fileMessages(f.log.currentFileName());
    ASSERT_EQ(messages.size(), 4);
    // 100 + 10 = 110 bytes; 110 / 1024 is about 0.107, shown as 0.11.
    EXPECT_EQ(messages[3], "Removed 2 logs. Freed 0.11 kB of disk space.");
}

TEST(QTXLoggerTXTTest, LsmRunWritesNothingWhenNothingIsOldOrBeforeInit) {
    FakeClock clock(kDec8At211503);
    LogFolder f;
    writeFile(f.dir.file("log/old.log"), 10, OleDate::addDays(clock.now(), -30));
    f.log.LSM_Run(); // not armed
    EXPECT_TRUE(QFile::exists(f.dir.file("log/old.log")));
    // A run before LSM_Init opens no file at all.
    EXPECT_EQ(f.log.currentFileName(), QString());

    QFile::remove(f.dir.file("log/old.log"));
    writeFile(f.dir.file("log/new.log"), 10, clock.now());
    f.log.LSM_Init(7);
    f.log.LSM_Run();
    EXPECT_EQ(LogCapture::fileMessages(f.log.currentFileName()).size(), 1); // the LSM_Init line only
}

TEST(QTXLoggerTXTTest, FreedSpaceIsGroupedWithTwoDecimals) {
    // The size is bytes divided by 1024, rounded to two places, with comma thousand separators. So
    // 1023 gives 0.999, shown as 1.00, and 1234567890 gives 1205632.705..., shown as 1,205,632.71.
    const struct {
        qint64 bytes;
        const char* text;
    } cases[] = {
        {0, "0.00"},
        {512, "0.50"},
        {1023, "1.00"},
        {1024 * 999, "999.00"},
        {1024 * 1000, "1,000.00"},
        {1234567890, "1,205,632.71"},
    };
    for (const auto& c : cases) {
        FakeClock clock(kDec8At211503);
        LogFolder f;
        // A hundred days old, far past the 7-day limit; even a zero-byte file counts as one
        // removed log.
        writeFile(f.dir.file("log/old.bin"), c.bytes, OleDate::addDays(clock.now(), -100));
        f.log.LSM_Init(7);
        f.log.LSM_Run();
        // Message 0 is the LSM_Init line, so the report sits at index 1.
        EXPECT_EQ(LogCapture::fileMessages(f.log.currentFileName()).value(1),
                  QString("Removed 1 logs. Freed %1 kB of disk space.").arg(c.text));
    }
}

TEST(QTXLoggerTXTTest, FileHelpers) {
    TempDir dir;
    const double stamp = OleDate::fromParts(2025, 3, 5, 10, 44, 59);
    writeFile(dir.file("a.log"), 4294967306LL, stamp); // sparse: 4 GiB + 10 bytes
    // Compared in whole milliseconds, so finer differences from the date conversion do not count.
    EXPECT_EQ(OleDate::toMs(QTXLoggerTXT::GetLastModifiedFileTime(dir.file("a.log"))), OleDate::toMs(stamp));
    EXPECT_EQ(QTXLoggerTXT::GetFileSizeInBytes(dir.file("a.log")), 10); // the low 32 bits
    EXPECT_EQ(QTXLoggerTXT::GetFileSizeInBytes(dir.file("missing")), 0);
    // The call returns true when a file was deleted and false when there was none; neither case
    // raises an error.
    EXPECT_TRUE(QTXLoggerTXT::KillFileAndDiscardError(dir.file("a.log")));
    EXPECT_FALSE(QFile::exists(dir.file("a.log")));
    EXPECT_FALSE(QTXLoggerTXT::KillFileAndDiscardError(dir.file("a.log")));
}

} // namespace
