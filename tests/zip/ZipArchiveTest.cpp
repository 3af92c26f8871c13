/*
 * Unit tests for ZipArchive, each building an archive in a TempDir with PackageBuilder and then
 * opening it. They check that entries are listed and found only by their exact names, and that
 * reads are capped by a byte limit. They also check that files which are not archives are refused
 * with the path in the error text, and that an entry expanding past the limit is stopped mid-read.
 * Further tests cover extraction replacing a planted link and leaving no file behind on failure,
 * and fixed permissions that do not depend on the umask. After each failing call, the tests
 * inspect the error through lastErrorNumber and lastErrorText.
 */
#include "platform/zip/ZipArchive.h"

#include "CommonFiles/foundation/PrivateFiles.h"

#include "tests/support/TempDir.h"
#include "tests/support/PackageBuilder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// Byte limits below are written in multiples of this, so 1 * MiB is 1048576, the number that
// appears in the error text checked later.
constexpr std::int64_t MiB = 1024 * 1024;

void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

// Returns a marker rather than an empty array when the file cannot be opened, so a missing file
// never compares equal to an empty entry.
QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

TEST(ZipArchiveTest, ListsAndReadsEntriesByTheirExactNames) {
    TempDir dir;
    const QString path = dir.file("p.zip");
    PackageBuilder()
        .set("collector", "42")
        .set("sub/help.chm", PackageBuilder::everyByte())
        .set("empty", "")
        .write(path);

    ZipArchive zip;
    ASSERT_TRUE(zip.open(path)) << zip.lastErrorText().toStdString();
    EXPECT_EQ(zip.entryNames(), QStringList({"collector", "sub/help.chm", "empty"}));
    EXPECT_TRUE(zip.contains("collector"));
    EXPECT_FALSE(zip.contains("Collector"));
    EXPECT_FALSE(zip.contains("help.chm"));
    // The embedded NUL must not cut the name short to "collector".
    EXPECT_FALSE(zip.contains(QString("collector") + QChar(0) + "x"));

    QByteArray bytes;
    ASSERT_TRUE(zip.readEntry("sub/help.chm", 1 * MiB, bytes));
    EXPECT_EQ(bytes, PackageBuilder::everyByte());
    ASSERT_TRUE(zip.readEntry("empty", 0, bytes));
    EXPECT_TRUE(bytes.isEmpty());
    // An entry of exactly the limit reads whole; one byte less is refused.
    const qsizetype size = PackageBuilder::everyByte().size();
    EXPECT_TRUE(zip.readEntry("sub/help.chm", size, bytes));
    // The limit is inclusive: a limit of size accepts the entry, and size - 1 fails with
    // EntryTooLarge.
    EXPECT_FALSE(zip.readEntry("sub/help.chm", size - 1, bytes));
    EXPECT_EQ(zip.lastErrorNumber(), ZipArchive::EntryTooLarge);

    // Lookup is case-sensitive, and the error text quotes the requested name.
    EXPECT_FALSE(zip.readEntry("COLLECTOR", MiB, bytes));
    EXPECT_TRUE(zip.lastErrorText().contains("has no entry 'COLLECTOR'"))
        << zip.lastErrorText().toStdString();
    EXPECT_FALSE(zip.readEntry(QString("collector") + QChar(0), MiB, bytes));
    // A name holding a NUL is classed as BadEntryName rather than as merely absent.
    EXPECT_EQ(zip.lastErrorNumber(), ZipArchive::BadEntryName);
}

TEST(ZipArchiveTest, RefusesWhatIsNotAZipArchive) {
    TempDir dir;
    // Starts with the local file header signature, so only the parser, not the magic check, can
    // reject it.
    const QByteArray zipStart = "PK\x03\x04 then nothing that makes an archive";
    const struct {
        const char* name;
        std::optional<QByteArray> bytes; // none: no file at all
    } cases[] = {{"text file", QByteArray("collector=42\n")},
                 {"empty file", QByteArray()},
                 {"zip signature only", zipStart},
                 {"missing file", std::nullopt}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.file(c.name);
        // For the missing-file case nothing is written, so open is handed a path that does not
        // exist.
        if (c.bytes) writeFile(path, *c.bytes);
        ZipArchive zip;
        EXPECT_FALSE(zip.open(path));
        EXPECT_FALSE(zip.isOpen());
        EXPECT_NE(zip.lastErrorNumber(), ZipArchive::NoError);
        // Whatever the cause, the error text names the file that was opened.
        EXPECT_TRUE(zip.lastErrorText().contains(path)) << zip.lastErrorText().toStdString();
    }
    ZipArchive zip;
    ASSERT_FALSE(zip.open(dir.file("text file")));
    EXPECT_TRUE(zip.lastErrorText().contains("Not a zip archive")) << zip.lastErrorText().toStdString();
}

// A header that claims a small size does not let the entry run on: reading stops as soon as the
// limit is passed, and the reader has been handed no more than the limit.
TEST(ZipArchiveTest, StopsAnEntryThatExpandsPastTheLimitWhileReading) {
    TempDir dir;
    const QString path = dir.file("bomb.zip");
    // Both entries are 64 MiB of zeros, which compress into a file smaller than 1 MiB.
    PackageBuilder().setZeros("honest", 64 * MiB).setZeros("liar", 64 * MiB, 100).write(path);
    EXPECT_LT(QFileInfo(path).size(), 1 * MiB);

    ZipArchive zip;
    ASSERT_TRUE(zip.open(path)) << zip.lastErrorText().toStdString();
    for (const char* name : {"honest", "liar"}) {
        SCOPED_TRACE(name);
        std::int64_t handedOver = 0;
        // The callback receives each chunk and returns true to ask for more, so only the size
        // limit can end the read early.
        const bool ok = zip.readEntry(name, 1 * MiB, [&](const char*, std::int64_t size) {
            handedOver += size;
            return true;
        });
        EXPECT_FALSE(ok);
        // Whether the header is honest or not, the callback is never handed more than the 1 MiB
        // limit.
        EXPECT_LE(handedOver, 1 * MiB);
        EXPECT_FALSE(zip.lastErrorText().isEmpty());
    }
    // The honest header is refused before anything is read.
    std::int64_t handedOver = 0;
    EXPECT_FALSE(zip.readEntry("honest", 1 * MiB, [&](const char*, std::int64_t size) {
        handedOver += size;
        return true;
    }));
    EXPECT_EQ(handedOver, 0);
    EXPECT_EQ(zip.lastErrorNumber(), ZipArchive::EntryTooLarge);
    // The message reports the limit in bytes: 1 * MiB is printed as 1048576.
    EXPECT_TRUE(zip.lastErrorText().contains("expands past 1048576 bytes"))
        << zip.lastErrorText().toStdString();
}

TEST(ZipArchiveTest, ExtractsIntoANewFileAndLeavesNothingWhenItFails) {
    TempDir dir;
    TempDir outside;
    const QString path = dir.file("p.zip");
    PackageBuilder().set("help.chm", PackageBuilder::everyByte()).setZeros("big", 8 * MiB, 10).write(path);
    ZipArchive zip;
    ASSERT_TRUE(zip.open(path));

    // A link planted where the file goes is replaced, not written through.
    const QString victim = outside.file("victim");
    writeFile(victim, "keep me");
    const QString target = dir.file("help.chm");
    // The target path is a symlink to a file in another folder.
    ASSERT_TRUE(QFile::link(victim, target));
    ASSERT_TRUE(zip.extractEntry("help.chm", target, MiB)) << zip.lastErrorText().toStdString();
    EXPECT_FALSE(QFileInfo(target).isSymLink());
    EXPECT_EQ(readFile(target), PackageBuilder::everyByte());
    // The link's old destination still holds its own contents.
    EXPECT_EQ(readFile(victim), QByteArray("keep me"));

    // The 8 MiB entry exceeds the 1 MiB limit, and the partly written file must not remain.
    EXPECT_FALSE(zip.extractEntry("big", dir.file("big"), MiB));
    EXPECT_FALSE(QFileInfo::exists(dir.file("big")));
    EXPECT_FALSE(zip.extractEntry("absent", dir.file("absent"), MiB));
    EXPECT_FALSE(QFileInfo::exists(dir.file("absent")));
    // Missing parent folders are not created, and the failure is reported as "Unable to create".
    EXPECT_FALSE(zip.extractEntry("help.chm", dir.file("no/such/folder/help.chm"), MiB));
    EXPECT_TRUE(zip.lastErrorText().contains("Unable to create")) << zip.lastErrorText().toStdString();
}

// The stored files an upload extracts into temp/, and the folders made for them, belong to the
// collector's account and group only, whatever the umask of the program that extracts them.
TEST(ZipArchiveTest, ExtractedFilesAndTheirFoldersAreTheFoldersOnly) {
    TempDir dir;
    const QString path = dir.file("p.zip");
    PackageBuilder().set("collector", "42").write(path);
    // Runs once with no umask and once with 022, the mask that would otherwise remove group write.
    for (const mode_t mask : {mode_t(0), mode_t(022)}) {
        SCOPED_TRACE(mask);
        // The umask is restored before any ASSERT, so a failed assertion cannot leave the process
        // mask changed.
        const mode_t saved = ::umask(mask);
        // The mask is formatted in decimal, so the folders are temp0 and temp18.
        const QString folder = dir.file(QStringLiteral("temp%1/a/b").arg(mask));
        const bool made = PrivateFiles::MakeFolder(folder);
        ZipArchive zip;
        const bool extracted = zip.open(path) && zip.extractEntry("collector", folder + "/collector", MiB);
        ::umask(saved);
        ASSERT_TRUE(made);
        ASSERT_TRUE(extracted) << zip.lastErrorText().toStdString();
        const auto mode = [](const QString& p) {
            struct stat st {};
            // Gives the permission bits, or -1 when stat fails, so a missing path cannot match an
            // expected mode.
            return ::stat(QFile::encodeName(p).constData(), &st) == 0 ? int(st.st_mode & 0777) : -1;
        };
        EXPECT_EQ(mode(folder + "/collector"), 0640);
        // Checks b, a and temp%1, the three levels that MakeFolder created.
        for (const QString& level :
             {folder, QFileInfo(folder).path(), QFileInfo(QFileInfo(folder).path()).path()})
            EXPECT_EQ(mode(level), 0750) << level.toStdString();
    }
}

} // namespace
