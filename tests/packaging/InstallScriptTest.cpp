/*
 * Runs packaging/install.sh under bash against a temporary build folder of two stub scripts, with
 * a PATH whose systemctl, useradd and chown only append their name and arguments to a "calls"
 * file. Each test builds an Installer, runs the script with its options and then inspects what it
 * left behind: the staged files and units, the dry-run listing, systemd-analyze's verdict, or a
 * refusal. An empty calls file shows that no system command was reached. The script is found
 * through sourceTree().
 */
#include "tests/support/ChildProcess.h"
#include "tests/support/TempDir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <ostream>

namespace {

// K48213_SOURCE_DIR, when set and not empty, takes precedence over the K48213_SOURCE_TREE path
// compiled into the test, so the script can be taken from another checkout.
QString sourceTree() {
    const QString fromEnv = qEnvironmentVariable("K48213_SOURCE_DIR");
    return fromEnv.isEmpty() ? QStringLiteral(K48213_SOURCE_TREE) : fromEnv;
}

// ASSERT_TRUE in a void helper only returns from this helper, so a failed write marks the test
// failed while the caller goes on. The setPermissions call adds owner and group execute to the
// permissions the file already has.
void writeExecutable(const QString& path, const QByteArray& content) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(content);
    f.close();
    ASSERT_TRUE(f.setPermissions(f.permissions() | QFileDevice::ExeOwner | QFileDevice::ExeGroup));
}

// A missing or unreadable file yields an empty array, so checks on a file that was never written
// compare against "".
QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Lists every file below `root`, relative to it, sorted.
QStringList filesBelow(const QString& root) {
    // Recurses into each folder and prefixes its files with the folder's name, for example
    // "etc/systemd/system/k48213.service". QDir::Hidden includes dot-files, so a leftover
    // ".k48213.service.*" temporary is listed too. A root that does not exist gives an empty list.
    QStringList out;
    QDir dir(root);
    if (!dir.exists()) return out;
    const QFileInfoList entries = dir.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    for (const QFileInfo& e : entries) {
        if (e.isDir())
            for (const QString& sub : filesBelow(e.filePath()))
                out.append(e.fileName() + "/" + sub);
        else
            out.append(e.fileName());
    }
    out.sort();
    return out;
}

// A built tree and a PATH whose systemctl, useradd and chown only record that they were called:
// the real ones would change this machine.
class Installer {
public:
    // The two build scripts stand in for the built executables, so the test can compare the
    // installed copy with their known text. Each stub appends to the calls file only when it is
    // run, which means that file does not exist until a stub is called.
    Installer() {
        QDir().mkpath(dir.file("build"));
        QDir().mkpath(dir.file("bin"));
        writeExecutable(dir.file("build/k48213"), "#!/bin/sh\necho collector\n");
        writeExecutable(dir.file("build/k48213ctl"), "#!/bin/sh\necho control\n");
        // Each stub writes a line such as "systemctl daemon-reload", taking the tool's name from
        // basename of $0.
        for (const char* tool : {"systemctl", "useradd", "chown"})
            writeExecutable(dir.file(QStringLiteral("bin/") + tool),
                            QByteArray("#!/bin/sh\necho \"$(basename \"$0\") $*\" >> \"") +
                                dir.file("calls").toUtf8() + "\"\n");
    }

    // The stub folder comes first on PATH, so the script finds the stubs ahead of the real tools.
    // The Installer's --build-dir is always passed first, and the caller's arguments follow it.
    // Output and errors are kept apart and stored for the checks. The process is allowed 120 s,
    // and a run that does not finish fails the test through EXPECT_TRUE.
    int run(const QStringList& args) {
        const ChildProcess::Result r = ChildProcess::run(
            "bash",
            QStringList{sourceTree() + "/packaging/install.sh", "--build-dir", dir.file("build")} + args,
            ChildProcess::Options()
                .withEnvironment(
                    QStringList{"PATH=" + dir.file("bin") + ":" + qEnvironmentVariable("PATH"), "DESTDIR"})
                .withOutputApart()
                .withTimeout(120000));
        EXPECT_TRUE(r.finished);
        output = r.out;
        errors = r.err;
        return r.code;
    }

    // Empty when no stub ran, because the file is then never created.
    QString calls() const { return QString::fromUtf8(readAll(dir.file("calls"))); }

    TempDir dir;
    QString output;
    QString errors;
};

TEST(Packaging, StagedInstallPutsTheExecutablesTheUnitAndTheApplicationFolderInPlace) {
    Installer inst;
    const QString stage = inst.dir.file("stage");
    ASSERT_EQ(inst.run({"--destdir", stage, "--prefix", "/opt/k48213", "--home", "/srv/k48213", "--user",
                        "collector"}),
              0)
        << inst.errors.toStdString();

    // The listing is relative to the staging folder, so the prefix and the unit folder appear
    // without the stage path in front of them.
    const QStringList files = filesBelow(stage);
    EXPECT_TRUE(files.contains("opt/k48213/k48213")) << files.join(", ").toStdString();
    EXPECT_TRUE(files.contains("opt/k48213/k48213ctl"));
    EXPECT_TRUE(files.contains("etc/systemd/system/k48213.service"));
    EXPECT_TRUE(files.contains("etc/systemd/system/k48213@.service"));
    EXPECT_TRUE(QFileInfo(stage + "/srv/k48213/log").isDir());
    EXPECT_TRUE(QFileInfo(stage + "/opt/k48213/k48213").isExecutable());
    // The installed executable must be the build's file byte for byte.
    EXPECT_EQ(readAll(stage + "/opt/k48213/k48213"), QByteArray("#!/bin/sh\necho collector\n"));
    for (const QString& f : files)
        EXPECT_FALSE(f.contains(".k48213.service.")) << "temporary file left: " << f.toStdString();

    const QString unit = QString::fromUtf8(readAll(stage + "/etc/systemd/system/k48213.service"));
    // Splitting the unit into lines makes each contains() below match a whole directive line
    // exactly, not a substring of one.
    const QStringList lines = unit.split('\n');
    // The unit names the final paths, never the staging folder.
    EXPECT_TRUE(lines.contains("ExecStart=/opt/k48213/k48213 NTSERVICE")) << unit.toStdString();
    EXPECT_TRUE(lines.contains("Environment=\"K48213_HOME=/srv/k48213\""));
    EXPECT_TRUE(lines.contains("WorkingDirectory=/srv/k48213"));
    EXPECT_TRUE(lines.contains("User=collector"));
    EXPECT_TRUE(lines.contains("Restart=on-failure"));
    EXPECT_TRUE(lines.contains("KillSignal=SIGTERM"));
    EXPECT_TRUE(lines.contains("Type=notify"));
    // Only the application folder is writable under ProtectSystem=strict.
    EXPECT_TRUE(lines.contains("ProtectSystem=strict"));
    EXPECT_TRUE(lines.contains("ReadWritePaths=/srv/k48213"));
    EXPECT_FALSE(unit.contains(stage));
    // Catches any @UPPERCASE@ template marker that the script left unreplaced.
    EXPECT_FALSE(QRegularExpression("@[A-Z]+@").match(unit).hasMatch()) << "placeholder left in the unit";
    EXPECT_EQ(unit.count("ExecStart="), 1);

    // The template's instances live in their own folders below /var/lib/k48213.
    const QStringList instance =
        QString::fromUtf8(readAll(stage + "/etc/systemd/system/k48213@.service")).split('\n');
    EXPECT_TRUE(instance.contains("ExecStart=/opt/k48213/k48213 NTSERVICE"));
    EXPECT_TRUE(instance.contains("User=collector"));
    EXPECT_TRUE(instance.contains("StateDirectory=k48213/%i"));
    EXPECT_TRUE(instance.contains("Environment=\"K48213_HOME=%S/k48213/%i\""));

    EXPECT_EQ(inst.calls(), QString()) << "a staged install creates no account and reloads nothing";
}

TEST(Packaging, DryRunChangesNothingAndShowsTheSteps) {
    Installer inst;
    const QString stage = inst.dir.file("stage");
    // With --dry-run the staging folder must not even be created, while the unit text it would
    // write is printed. That text uses the defaults, a prefix of /opt/k48213 and the user k48213,
    // because none are given.
    ASSERT_EQ(inst.run({"--dry-run", "--destdir", stage}), 0) << inst.errors.toStdString();
    EXPECT_FALSE(QFileInfo::exists(stage));
    EXPECT_TRUE(inst.output.contains("ExecStart=/opt/k48213/k48213 NTSERVICE")) << inst.output.toStdString();
    EXPECT_TRUE(inst.output.contains("User=k48213"));
    EXPECT_TRUE(inst.output.contains(stage + "/opt/k48213/k48213"));
    EXPECT_EQ(inst.calls(), QString());

    // This run has no --destdir, so the listing also includes the systemd reload step. The unusual
    // prefix lets the test check that the path was not created on this machine.
    Installer live; // without a staging folder the dry run lists the systemd step too
    ASSERT_EQ(live.run({"--dry-run", "--prefix", "/opt/k48213-dry-run-test"}), 0)
        << live.errors.toStdString();
    EXPECT_TRUE(live.output.contains("systemctl daemon-reload")) << live.output.toStdString();
    EXPECT_FALSE(QFileInfo::exists("/opt/k48213-dry-run-test"));
    EXPECT_EQ(live.calls(), QString()) << "nothing was run";
}

// systemd's own parser reads the unit as written: every directive known and every value valid.
TEST(Packaging, TheInstalledUnitPassesSystemdVerification) {
    const QString analyze = QStandardPaths::findExecutable("systemd-analyze");
    if (analyze.isEmpty()) GTEST_SKIP() << "systemd-analyze is not installed";
    Installer inst;
    const QString stage = inst.dir.file("stage");
    // The executables stay where they were built, so ExecStart names a file that exists.
    ASSERT_EQ(inst.run({"--destdir", stage, "--prefix", inst.dir.file("build"), "--home", "/srv/k48213"}), 0)
        << inst.errors.toStdString();
    // Both units; the template through an instance of it. The man pages are checked with the package.
    const ChildProcess::Result r =
        ChildProcess::run(analyze,
                          {"verify", "--man=no", stage + "/etc/systemd/system/k48213.service",
                           stage + "/etc/systemd/system/k48213@.service"},
                          ChildProcess::Options().withOutputApart().withTimeout(120000));
    ASSERT_TRUE(r.finished);
    // Any output on either stream counts as a complaint, even when the exit code is 0.
    const QString complaints = r.err + r.out;
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(complaints, QString());
}

// One refused invocation: name labels the test instance, args are the options added, and message
// is the text the script must print on stderr.
struct RefusedCase {
    const char* name;
    QStringList args;
    const char* message;
};
// Lets gtest print a case by its name instead of dumping the struct's bytes.
void PrintTo(const RefusedCase& c, std::ostream* os) {
    *os << c.name;
}

class RefusedInstall : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(RefusedInstall, StopsBeforeWritingAnything) {
    const RefusedCase& c = GetParam();
    Installer inst;
    // --destdir is always given, so a script that wrote anything before refusing would leave the
    // stage folder behind.
    const QString stage = inst.dir.file("stage");
    // The case's arguments come after the Installer's own --build-dir, so NothingBuilt passes the
    // script a second --build-dir.
    EXPECT_NE(inst.run(QStringList{"--destdir", stage} + c.args), 0);
    EXPECT_TRUE(inst.errors.contains(c.message)) << inst.errors.toStdString();
    EXPECT_FALSE(QFileInfo::exists(stage));
}

// The lambda turns each case's name field into the instance's test name, for example
// Cases/RefusedInstall.StopsBeforeWritingAnything/RelativePrefix.
INSTANTIATE_TEST_SUITE_P(
    Cases, RefusedInstall,
    ::testing::Values(
        RefusedCase{"RelativePrefix", {"--prefix", "opt/k48213"}, "--prefix must be a plain absolute path"},
        RefusedCase{"BlankInHome", {"--home", "/srv/k 48213"}, "--home must be a plain absolute path"},
        RefusedCase{"SpecifierInHome", {"--home", "/srv/%h"}, "--home must be a plain absolute path"},
        RefusedCase{"ParentInPrefix", {"--prefix", "/opt/../etc"}, "--prefix must be a plain absolute path"},
        RefusedCase{"AccountWithBlank", {"--user", "root k48213"}, "--user is not a valid account name"},
        RefusedCase{"UnknownOption", {"--force"}, "unknown option: --force"},
        RefusedCase{"NothingBuilt", {"--build-dir", "/nonexistent-k48213-build"}, "no built k48213"}),
    [](const auto& row) { return std::string(row.param.name); });

} // namespace
