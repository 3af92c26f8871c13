// The Debian package built with cpack from this build tree, as tools/package builds it: what it
// holds, what lintian says, and what installing it does, in a scratch root so that this machine
// keeps its own accounts, units and /usr.
#include "tests/support/ChildProcess.h"
#include "tests/support/TempDir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// stdout and stderr together.
ChildProcess::Result run(const QString& program, const QStringList& args, const QString& workDir = {}) {
    ChildProcess::Result r =
        ChildProcess::run(program, args, ChildProcess::Options().inFolder(workDir).withTimeout(600000));
    if (!r.finished) r.out = QStringLiteral("timed out: ") + program;
    return r;
}

QString readText(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// One package for the whole suite: building it is the slow part.
class DebianPackage : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        out = std::make_unique<TempDir>();
        const ChildProcess::Result r =
            run(QStringLiteral("cpack"), {"-G", "DEB", "--config", "CPackConfig.cmake", "-B", out->path()},
                ChildProcess::buildFolder());
        buildLog = r.out;
        const QStringList debs = QDir(out->path()).entryList({"k48213_*_amd64.deb"}, QDir::Files);
        if (r.code == 0 && debs.size() == 1) deb = out->file(debs.front());
        if (deb.isEmpty()) return;
        const ChildProcess::Result list = run(QStringLiteral("dpkg-deb"), {"--contents", deb});
        for (const QString& line : list.out.split('\n', Qt::SkipEmptyParts)) {
            // "-rwxr-xr-x root/root 12345 2026-01-01 00:00 ./usr/bin/k48213"
            const QStringList cols = line.split(QRegularExpression("\\s+"), Qt::SkipEmptyParts);
            if (cols.size() < 6) continue;
            contents.append(cols.mid(5).join(' ').mid(1)); // without the leading '.'
            modes.append(cols[0]);
            owners.append(cols[1]);
        }
    }
    static void TearDownTestSuite() { out.reset(); }

    void SetUp() override {
        ASSERT_FALSE(deb.isEmpty()) << "cpack built no package:\n" << buildLog.toStdString();
    }

    static QString field(const QString& name) {
        return run(QStringLiteral("dpkg-deb"), {"--field", deb, name}).out.trimmed();
    }

    static std::unique_ptr<TempDir> out;
    static QString deb;
    static QString buildLog;
    static QStringList contents, modes, owners;
};
std::unique_ptr<TempDir> DebianPackage::out;
QString DebianPackage::deb;
QString DebianPackage::buildLog;
QStringList DebianPackage::contents;
QStringList DebianPackage::modes;
QStringList DebianPackage::owners;

TEST_F(DebianPackage, IsNamedAfterTheVersionAndDependsOnWhatTheProgramsLink) {
    const QString version = field("Version");
    EXPECT_TRUE(QRegularExpression("^\\d+\\.\\d+\\.\\d+$").match(version).hasMatch())
        << version.toStdString();
    EXPECT_EQ(QFileInfo(deb).fileName(), "k48213_" + version + "_amd64.deb");
    EXPECT_EQ(field("Package"), "k48213");
    EXPECT_EQ(field("Architecture"), "amd64");
    // Computed from the binaries: the libraries they link, never a list kept by hand.
    const QString depends = field("Depends");
    for (const char* library : {"libc6", "libqt6core6", "libqt6widgets6", "libodbc", "libpq5", "libsqlite3-0",
                                "libsodium23", "libpugixml1v5"})
        EXPECT_TRUE(depends.contains(QLatin1String(library)))
            << library << " missing from: " << depends.toStdString();
}

struct Entry {
    const char* path;
    const char* mode; // the permission column, as dpkg-deb lists it
};

TEST_F(DebianPackage, HoldsTheProgramsUnitsAccountHelpAndManPages) {
    const Entry expected[] = {
        {"/usr/bin/k48213", "-rwxr-xr-x"},
        {"/usr/bin/k48213ctl", "-rwxr-xr-x"},
        {"/usr/lib/systemd/system/k48213.service", "-rw-r--r--"},
        {"/usr/lib/systemd/system/k48213@.service", "-rw-r--r--"},
        {"/usr/lib/sysusers.d/k48213.conf", "-rw-r--r--"},
        {"/usr/lib/tmpfiles.d/k48213.conf", "-rw-r--r--"},
        {"/usr/share/k48213/help/12036.html", "-rw-r--r--"},
        {"/usr/share/man/man8/k48213.8.gz", "-rw-r--r--"},
        {"/usr/share/man/man1/k48213ctl.1.gz", "-rw-r--r--"},
        {"/usr/share/doc/k48213/copyright", "-rw-r--r--"},
        {"/usr/share/doc/k48213/changelog.gz", "-rw-r--r--"},
        {"/usr/share/doc/k48213/deploy.md", "-rw-r--r--"},
    };
    for (const Entry& e : expected) {
        const qsizetype i = contents.indexOf(QLatin1String(e.path));
        EXPECT_GE(i, 0) << e.path << " is not in the package";
        if (i >= 0) {
            EXPECT_EQ(modes[i], QLatin1String(e.mode)) << e.path;
        }
    }
    const QStringList helpPages = QDir(QStringLiteral(K48213_SOURCE_TREE_HELP)).entryList(QDir::Files);
    for (const QString& page : helpPages)
        EXPECT_TRUE(contents.contains("/usr/share/k48213/help/" + page)) << page.toStdString();
    for (qsizetype i = 0; i < contents.size(); ++i) {
        EXPECT_EQ(owners[i], "root/root") << contents[i].toStdString();
        // The application folders are made at installation for the service account; test programs
        // and staging paths of the build machine have no place in the package.
        EXPECT_FALSE(contents[i].startsWith("/var/")) << contents[i].toStdString();
        EXPECT_FALSE(contents[i].startsWith("/usr/local")) << contents[i].toStdString();
        EXPECT_FALSE(contents[i].contains("test_")) << contents[i].toStdString();
    }
}

TEST_F(DebianPackage, LintianReportsNoError) {
    const QString lintian = QStandardPaths::findExecutable("lintian");
    if (lintian.isEmpty()) GTEST_SKIP() << "lintian is not installed (tools/test installs it)";
    const ChildProcess::Result r = run(lintian, {"--fail-on", "error", deb});
    EXPECT_EQ(r.code, 0) << r.out.toStdString();
    EXPECT_FALSE(QRegularExpression("^E: ", QRegularExpression::MultilineOption).match(r.out).hasMatch())
        << r.out.toStdString();
}

// dpkg-deb: the units as packaged, checked by systemd's own parser (the program they start is the one
// of the unpacked package).
TEST_F(DebianPackage, UnitsPassSystemdVerification) {
    const QString analyze = QStandardPaths::findExecutable("systemd-analyze");
    if (analyze.isEmpty()) GTEST_SKIP() << "systemd-analyze is not installed";
    TempDir tree;
    ASSERT_EQ(run("dpkg-deb", {"-x", deb, tree.path()}).code, 0);
    TempDir units;
    for (const char* unit : {"k48213.service", "k48213@.service"}) {
        QString text = readText(tree.file(QStringLiteral("usr/lib/systemd/system/") + unit));
        ASSERT_TRUE(text.contains("\nExecStart=/usr/bin/k48213 NTSERVICE\n")) << text.toStdString();
        text.replace("ExecStart=/usr/bin/", "ExecStart=" + tree.file("usr/bin/"));
        QFile f(units.file(unit));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text.toUtf8());
    }
    const ChildProcess::Result r =
        run(analyze, {"verify", "--man=no", units.file("k48213.service"), units.file("k48213@.service")});
    EXPECT_EQ(r.code, 0) << r.out.toStdString();
    EXPECT_EQ(r.out.trimmed(), QString()) << "systemd-analyze has remarks";
}

// dpkg installs the package into an empty root with its maintainer scripts run outside a chroot
// (DPKG_ROOT set): the account and the application folder are made inside that root, nothing on
// this machine.
TEST_F(DebianPackage, InstallsIntoAScratchRootWithItsAccountAndApplicationFolder) {
    if (::geteuid() != 0) GTEST_SKIP() << "dpkg installs as root only";
    TempDir root;
    for (const char* dir : {"var/lib/dpkg/info", "var/lib/dpkg/updates", "var/log", "etc"})
        ASSERT_TRUE(QDir().mkpath(root.file(dir)));
    for (const char* file : {"var/lib/dpkg/status", "var/lib/dpkg/available"}) {
        QFile f(root.file(file));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    const QStringList dpkg = {"--root=" + root.path(), "--log=" + root.file("var/log/dpkg.log"),
                              "--force-script-chrootless", "--force-depends"};
    const ChildProcess::Result install = run("dpkg", dpkg + QStringList{"--install", deb});
    ASSERT_EQ(install.code, 0) << install.out.toStdString();

    EXPECT_TRUE(QFileInfo(root.file("usr/bin/k48213")).isExecutable());
    EXPECT_TRUE(QFileInfo(root.file("usr/bin/k48213ctl")).isExecutable());
    const QString passwd = readText(root.file("etc/passwd"));
    const QRegularExpression account("^k48213:[^:]*:(\\d+):(\\d+):[^:]*:/var/lib/k48213:/usr/sbin/nologin$",
                                     QRegularExpression::MultilineOption);
    const QRegularExpressionMatch m = account.match(passwd);
    ASSERT_TRUE(m.hasMatch()) << passwd.toStdString();
    EXPECT_LT(m.captured(1).toInt(), 1000) << "a system account";

    struct stat st {};
    ASSERT_EQ(::stat(root.file("var/lib/k48213").toLocal8Bit().constData(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_uid, static_cast<uid_t>(m.captured(1).toInt())) << "the folder belongs to the account";
    EXPECT_EQ(st.st_mode & 07777, 0750u);

    const ChildProcess::Result status =
        run("dpkg-query", {"--admindir=" + root.file("var/lib/dpkg"), "-W", "-f=${Status}", "k48213"});
    EXPECT_EQ(status.out, "install ok installed");

    // Removal keeps the collectors' configurations and logs, and their account.
    QFile config(root.file("var/lib/k48213/k48213.xml"));
    ASSERT_TRUE(config.open(QIODevice::WriteOnly));
    config.write("<qtxconfigurationxml/>");
    config.close();
    const ChildProcess::Result purge = run("dpkg", dpkg + QStringList{"--purge", "k48213"});
    ASSERT_EQ(purge.code, 0) << purge.out.toStdString();
    EXPECT_FALSE(QFileInfo::exists(root.file("usr/bin/k48213")));
    EXPECT_TRUE(QFileInfo::exists(root.file("var/lib/k48213/k48213.xml")));
    EXPECT_TRUE(account.match(readText(root.file("etc/passwd"))).hasMatch());
}

} // namespace
