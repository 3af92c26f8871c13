// The Debian package built with cpack from this build tree, as tools/package builds it: what it
// holds, what lintian says, and what installing it does, in a scratch root so that this machine
// keeps its own accounts, units and /usr.
#include "tests/support/ChildProcess.h"
#include "tests/support/TempDir.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <algorithm>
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
        {"/usr/lib/k48213/k48213-charts.so", "-rw-r--r--"},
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

// Errors and warnings both: the hardening flags, the units' helpers in the maintainer scripts.
TEST_F(DebianPackage, LintianReportsNoErrorAndNoWarning) {
    const QString lintian = QStandardPaths::findExecutable("lintian");
    if (lintian.isEmpty()) GTEST_SKIP() << "lintian is not installed (tools/test installs it)";
    const ChildProcess::Result r = run(lintian, {"--fail-on", "error,warning", deb});
    EXPECT_EQ(r.code, 0) << r.out.toStdString();
    EXPECT_FALSE(QRegularExpression("^[EW]: ", QRegularExpression::MultilineOption).match(r.out).hasMatch())
        << r.out.toStdString();
}

// Dated by the last commit, not by the time it was made: a second package of this build is the
// same, byte for byte.
TEST_F(DebianPackage, TwoBuildsOfOneCommitAreTheSame) {
    TempDir again;
    const ChildProcess::Result r =
        run(QStringLiteral("cpack"), {"-G", "DEB", "--config", "CPackConfig.cmake", "-B", again.path()},
            ChildProcess::buildFolder());
    ASSERT_EQ(r.code, 0) << r.out.toStdString();
    const QString second = again.file(QFileInfo(deb).fileName());
    QFile a(deb), b(second);
    ASSERT_TRUE(a.open(QIODevice::ReadOnly));
    ASSERT_TRUE(b.open(QIODevice::ReadOnly));
    if (a.readAll() == b.readAll()) return;
    const QString first = run("dpkg-deb", {"--contents", deb}).out;
    const QString other = run("dpkg-deb", {"--contents", second}).out;
    ADD_FAILURE() << "the two packages differ\n" << first.toStdString() << "\n---\n" << other.toStdString();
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

// An empty root that dpkg installs into with the maintainer scripts run outside a chroot
// (DPKG_ROOT set): the account, the application folder and the units' links are made inside that
// root, nothing on this machine.
class ScratchRoot {
public:
    ScratchRoot() {
        for (const char* dir : {"var/lib/dpkg/info", "var/lib/dpkg/updates", "var/log", "etc"})
            QDir().mkpath(root.file(dir));
        for (const char* file : {"var/lib/dpkg/status", "var/lib/dpkg/available"}) {
            QFile f(root.file(file));
            f.open(QIODevice::WriteOnly);
        }
    }
    ChildProcess::Result dpkg(const QStringList& args) const {
        return run("dpkg", QStringList{"--root=" + root.path(), "--log=" + root.file("var/log/dpkg.log"),
                                       "--force-script-chrootless", "--force-depends"} +
                               args);
    }
    QString file(const QString& name) const { return root.file(name); }
    const QString& path() const { return root.path(); }

    // The links below the root's /etc/systemd/system that name one of the package's units, with
    // their targets: what enabling and masking leave there.
    QStringList unitLinks() const {
        QStringList links;
        QDirIterator it(root.file("etc/systemd/system"),
                        QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QFileInfo link(it.next());
            if (!link.isSymLink() || !link.fileName().startsWith("k48213")) continue;
            links.append(link.filePath().mid(root.file("etc/systemd/system/").size()) + " -> " +
                         link.symLinkTarget());
        }
        links.sort();
        return links;
    }

private:
    TempDir root;
};

TEST_F(DebianPackage, InstallsIntoAScratchRootWithItsAccountAndApplicationFolder) {
    if (::geteuid() != 0) GTEST_SKIP() << "dpkg installs as root only";
    ScratchRoot root;
    const ChildProcess::Result install = root.dpkg({"--install", deb});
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
    const ChildProcess::Result purge = root.dpkg({"--purge", "k48213"});
    ASSERT_EQ(purge.code, 0) << purge.out.toStdString();
    EXPECT_FALSE(QFileInfo::exists(root.file("usr/bin/k48213")));
    EXPECT_TRUE(QFileInfo::exists(root.file("var/lib/k48213/k48213.xml")));
    EXPECT_TRUE(account.match(readText(root.file("etc/passwd"))).hasMatch());
}

// What systemctl enable leaves, with the real systemctl working on the scratch root: removal keeps
// it (masking the unit while its file is gone) for a reinstallation; purge forgets it, an
// enabled instance of the template included, so that the next installation enables nothing.
TEST_F(DebianPackage, PurgeForgetsTheEnableStateThatRemovalKeeps) {
    if (::geteuid() != 0) GTEST_SKIP() << "dpkg installs as root only";
    ScratchRoot root;
    ASSERT_EQ(root.dpkg({"--install", deb}).code, 0);
    EXPECT_EQ(root.unitLinks(), QStringList()) << "the installation enables nothing";
    const ChildProcess::Result enabled =
        run("systemctl", {"--root=" + root.path(), "enable", "k48213.service", "k48213@north.service"});
    ASSERT_EQ(enabled.code, 0) << enabled.out.toStdString();
    const QStringList links{
        "multi-user.target.wants/k48213.service -> /usr/lib/systemd/system/k48213.service",
        "multi-user.target.wants/k48213@north.service -> /usr/lib/systemd/system/k48213@.service"};
    ASSERT_EQ(root.unitLinks(), links);

    // An upgrade (the same package again) keeps the state.
    ASSERT_EQ(root.dpkg({"--install", deb}).code, 0);
    EXPECT_EQ(root.unitLinks(), links);
    // Removal masks the unit and keeps its links; the next installation takes the mask away.
    ASSERT_EQ(root.dpkg({"--remove", "k48213"}).code, 0);
    EXPECT_EQ(root.unitLinks(), QStringList{"k48213.service -> /dev/null"} + links);
    ASSERT_EQ(root.dpkg({"--install", deb}).code, 0);
    EXPECT_EQ(root.unitLinks(), links);

    ASSERT_EQ(root.dpkg({"--purge", "k48213"}).code, 0);
    EXPECT_EQ(root.unitLinks(), QStringList());
    ASSERT_EQ(root.dpkg({"--install", deb}).code, 0);
    EXPECT_EQ(root.unitLinks(), QStringList()) << "a reinstallation after purge enables nothing";
    const ChildProcess::Result state =
        run("systemctl", {"--root=" + root.path(), "is-enabled", "k48213.service"});
    EXPECT_EQ(state.out.trimmed(), "disabled") << state.out.toStdString();
}

// The packaged k48213ctl in the package's own folders, /var/lib/k48213 and an instance's folder
// below it, as the installation and the template unit make them: in a mount namespace of its own,
// whose /var/lib is the scratch root's, so that this machine's /var/lib is never touched. The
// service manager is a stand-in on PATH.
TEST_F(DebianPackage, StatusNamesTheInstalledUnitsInFreshFolders) {
    if (::geteuid() != 0) GTEST_SKIP() << "dpkg installs as root only";
    if (QStandardPaths::findExecutable("unshare").isEmpty()) GTEST_SKIP() << "unshare is not installed";
    ScratchRoot root;
    ASSERT_EQ(root.dpkg({"--install", deb}).code, 0);
    ASSERT_TRUE(QDir().mkpath(root.file("var/lib/k48213/north")));
    TempDir bin;
    QFile systemctl(bin.file("systemctl"));
    ASSERT_TRUE(systemctl.open(QIODevice::WriteOnly));
    // "show UNIT": the unit the tool asked for, as a loaded, running unit.
    systemctl.write(
        "#!/bin/sh\nfor a; do unit=\"$a\"; done\necho \"$unit\" >> \"$(dirname \"$0\")/asked\"\n"
        "printf 'LoadState=loaded\\nActiveState=active\\nSubState=running\\nFreezerState=running\\n'\n");
    systemctl.close();
    ASSERT_TRUE(systemctl.setPermissions(QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    const struct {
        const char* folder;
        const char* unit;
    } cases[] = {{"/var/lib/k48213", "k48213.service"}, {"/var/lib/k48213/north", "k48213@north.service"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder);
        const ChildProcess::Result r = ChildProcess::run(
            "unshare",
            {"--mount", "sh", "-c",
             "mount -t tmpfs tmpfs /var/lib && mkdir /var/lib/k48213 && "
             "mount --bind \"$1/var/lib/k48213\" /var/lib/k48213 && exec \"$1/usr/bin/k48213ctl\" --home "
             "\"$2\" status",
             "status", root.path(), c.folder},
            ChildProcess::Options().withEnvironment(
                {"PATH=" + bin.path() + ":" + qEnvironmentVariable("PATH"), "K48213_HOME"}));
        EXPECT_TRUE(r.out.contains(QStringLiteral("(unit ") + c.unit + "): Running")) << r.out.toStdString();
        EXPECT_TRUE(readText(bin.file("asked")).endsWith(QString::fromLatin1(c.unit) + "\n"));
        // A fresh folder stays fresh: status only reads.
        EXPECT_FALSE(QFileInfo::exists(root.file(QString::fromLatin1(c.folder).mid(1) + "/k48213.xml")));
        EXPECT_FALSE(QFileInfo::exists(root.file(QString::fromLatin1(c.folder).mid(1) + "/log")));
    }
}

// The template's instances live below k48213.service's folder: the names of that folder's own
// folders are refused before the collector starts.
TEST_F(DebianPackage, TemplateRefusesInstanceNamesOfTheMainFoldersOwnFolders) {
    TempDir tree;
    ASSERT_EQ(run("dpkg-deb", {"-x", deb, tree.path()}).code, 0);
    const QString unit = readText(tree.file("usr/lib/systemd/system/k48213@.service"));
    const QRegularExpressionMatch m =
        QRegularExpression("^ExecCondition=(.*)$", QRegularExpression::MultilineOption).match(unit);
    ASSERT_TRUE(m.hasMatch()) << unit.toStdString();
    for (const auto& [instance, code] :
         {std::pair{"log", 255}, std::pair{"help", 255}, std::pair{"temp", 255}, std::pair{"north", 0},
          std::pair{"logs", 0}, std::pair{"demo", 0}}) {
        // systemd's own substitutions: the instance for %i, a dollar for $$.
        QString command = m.captured(1);
        command.replace("%i", instance).replace("$$", "$");
        const ChildProcess::Result r = run("sh", {"-c", command});
        EXPECT_EQ(r.code, code) << instance << ": " << r.out.toStdString();
        if (code != 0) {
            EXPECT_TRUE(r.out.contains("choose another name")) << r.out.toStdString();
        }
    }
}

// systemd's exposure score of both units, as packaged: 1.1 ("OK") or better.
TEST_F(DebianPackage, UnitsKeepTheirSandboxScore) {
    const QString analyze = QStandardPaths::findExecutable("systemd-analyze");
    if (analyze.isEmpty()) GTEST_SKIP() << "systemd-analyze is not installed";
    TempDir tree;
    ASSERT_EQ(run("dpkg-deb", {"-x", deb, tree.path()}).code, 0);
    TempDir units;
    for (const auto& [packaged, name] : {std::pair{"k48213.service", "k48213.service"},
                                         std::pair{"k48213@.service", "k48213@north.service"}}) {
        QFile f(units.file(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(readText(tree.file(QStringLiteral("usr/lib/systemd/system/") + packaged))
                    .replace("ExecStart=/usr/bin/", "ExecStart=" + tree.file("usr/bin/"))
                    .toUtf8());
        f.close();
        const ChildProcess::Result r =
            run(analyze, {"security", "--offline=true", units.file(name)}, units.path());
        const QRegularExpressionMatch score =
            QRegularExpression("Overall exposure level for \\S+: (\\d+\\.\\d)").match(r.out);
        ASSERT_TRUE(score.hasMatch()) << r.out.toStdString();
        EXPECT_LE(score.captured(1).toDouble(), 1.1) << name << "\n" << r.out.toStdString();
        EXPECT_TRUE(r.out.contains("✓ ProcSubset=")) << r.out.toStdString();
    }
}

// ProcSubset=pid leaves the collector nothing of /proc but its processes: an import runs all the
// same (the packaged program, in a process namespace whose /proc is mounted so).
TEST_F(DebianPackage, ImportsWithOnlyItsOwnProcesses) {
    if (::geteuid() != 0) GTEST_SKIP() << "mounting /proc needs root";
    TempDir tree;
    ASSERT_EQ(run("dpkg-deb", {"-x", deb, tree.path()}).code, 0);
    TempDir home;
    const ChildProcess::Result demo = run(ChildProcess::builtProgram("fixtures/k48213-demo-data"),
                                          {home.path(), "--days", "1", "--end", "2024-03-03"});
    ASSERT_EQ(demo.code, 0) << demo.out.toStdString();
    const ChildProcess::Result r = ChildProcess::run(
        "unshare",
        {"--mount", "--pid", "--fork", "sh", "-c",
         "mount -t proc -o subset=pid,hidepid=invisible proc /proc && test ! -e /proc/cpuinfo && "
         "exec \"$1\" --home \"$2\" import --from '2024-03-02 00:00' --to '2024-03-02 06:00'",
         "import", tree.file("usr/bin/k48213ctl"), home.path()},
        ChildProcess::Options().withEnvironment({"K48213_HOME"}));
    EXPECT_EQ(r.code, 0) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains("Import was successful.")) << r.out.toStdString();
}

// The pages as man shows them: no warning from groff, and every command line of the programs'
// usage texts is a heading of its page (so a command added to one is missed by the other).
TEST(ManPages, RenderCleanlyAndNameEveryCommandTheProgramsKnow) {
    if (QStandardPaths::findExecutable("man").isEmpty()) GTEST_SKIP() << "man is not installed";
    const QString pages = ChildProcess::buildFolder() + "/packaging/man/";
    const struct {
        const char* page;
        const char* program;
    } cases[] = {{"k48213ctl.1", "k48213ctl"}, {"k48213.8", "k48213"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.page);
        const ChildProcess::Result shown =
            ChildProcess::run("man", {"--warnings", "-E", "ascii", "-l", pages + c.page},
                              ChildProcess::Options()
                                  .withEnvironment({"LC_ALL=C", "MANWIDTH=250", "MAN_KEEP_FORMATTING"})
                                  .withOutputApart());
        ASSERT_EQ(shown.code, 0) << shown.err.toStdString();
        EXPECT_EQ(shown.err, "") << "man --warnings";
        // Without the overstrikes of bold and underline, blanks collapsed.
        QString text = shown.out;
        text.remove(QRegularExpression(".\\x08"));
        QStringList rendered;
        for (const QString& line : text.split('\n'))
            rendered.append(line.simplified());

        const ChildProcess::Result help = ChildProcess::run(ChildProcess::builtProgram(c.program), {"--help"},
                                                            ChildProcess::Options().withOutputApart());
        ASSERT_EQ(help.code, 0);
        // The usage's command lines: two blanks in, a continuation nine blanks in, and the
        // description after three blanks or more, or on the next line.
        QStringList commands;
        for (const QString& line : help.out.split('\n')) {
            if (line.startsWith("         ") && !commands.isEmpty() && line.trimmed().startsWith('['))
                commands.last() += ' ' + line.trimmed();
            else if (line.startsWith("  ") && !line.startsWith("   "))
                commands.append(line.trimmed().section(QRegularExpression(" {3,}"), 0, 0));
        }
        ASSERT_FALSE(commands.isEmpty()) << help.out.toStdString();
        for (const QString& command : commands) {
            const QString wanted = command.simplified();
            const bool found = std::any_of(rendered.begin(), rendered.end(), [&](const QString& line) {
                return line == wanted || line.startsWith(wanted + ' ') || line.startsWith(wanted + ',');
            });
            EXPECT_TRUE(found) << "not a heading of " << c.page << ": " << wanted.toStdString();
        }
    }
}

} // namespace
