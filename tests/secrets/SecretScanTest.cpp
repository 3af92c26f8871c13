// Where the passwords of a deployment end up. A demo collector gets distinctive passwords (the
// source's, the target's in its customizations, the configuration's), is sealed, runs as the
// service and fails a login on a PostgreSQL server; then every file of its folder, what the
// operators' commands printed and every file of the Debian package are searched for the
// passwords. The search itself is shown to find a password put there on purpose.
#include "tests/secrets/SecretsSupport.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/DemoFolder.h"
#include "tests/support/PgCluster.h"
#include "tests/support/TempDir.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <memory>

namespace {

using secrets::CountLines;

const QStringList& Passwords() {
    static const QStringList passwords{QStringLiteral("Src9-Walrus-Quill"),
                                       QStringLiteral("Tgt4-Heron-Mosaic"),
                                       QStringLiteral("Cfg7-Lynx-Parade")};
    return passwords;
}

// "file: password" for every file below the roots that holds one of the passwords, as UTF-8
// bytes anywhere in it (text, a database page, a program).
QStringList Findings(const QStringList& roots, const QStringList& passwords) {
    QStringList findings;
    for (const QString& root : roots) {
        QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            if (QFileInfo(path).isSymLink()) continue;
            QFile f(path);
            if (!f.open(QIODevice::ReadOnly)) {
                findings.append(path + QStringLiteral(": unreadable"));
                continue;
            }
            const QByteArray bytes = f.readAll();
            for (const QString& password : passwords)
                if (bytes.contains(password.toUtf8()))
                    findings.append(path + QStringLiteral(": ") + password);
        }
    }
    findings.sort();
    return findings;
}

void Save(const QString& path, const ChildProcess::Result& r) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write((r.out + r.err).toUtf8());
}

class SecretScan : public ::testing::Test {
protected:
    // The package as tools/package builds it, unpacked.
    static void SetUpTestSuite() {
        package_ = std::make_unique<TempDir>();
        const ChildProcess::Result built = ChildProcess::run(
            QStringLiteral("cpack"),
            {QStringLiteral("-G"), QStringLiteral("DEB"), QStringLiteral("--config"),
             QStringLiteral("CPackConfig.cmake"), QStringLiteral("-B"), package_->path()},
            ChildProcess::Options().inFolder(ChildProcess::buildFolder()).withTimeout(600000));
        const QStringList debs =
            QDir(package_->path()).entryList({QStringLiteral("k48213_*_amd64.deb")}, QDir::Files);
        if (built.code != 0 || debs.size() != 1) {
            buildLog_ = built.out;
            return;
        }
        const ChildProcess::Result unpacked =
            ChildProcess::run(QStringLiteral("dpkg-deb"), {QStringLiteral("-x"), package_->file(debs.front()),
                                                           package_->file(QStringLiteral("tree"))});
        if (unpacked.code == 0)
            tree_ = package_->file(QStringLiteral("tree"));
        else
            buildLog_ = unpacked.out;
    }
    static void TearDownTestSuite() { package_.reset(); }

    static std::unique_ptr<TempDir> package_;
    static QString tree_;
    static QString buildLog_;
};
std::unique_ptr<TempDir> SecretScan::package_;
QString SecretScan::tree_;
QString SecretScan::buildLog_;

TEST_F(SecretScan, NoPasswordInTheFolderTheOutputsOrThePackage) {
    ASSERT_FALSE(tree_.isEmpty()) << "no package: " << buildLog_.toStdString();
    ASSERT_TRUE(QFileInfo::exists(tree_ + QStringLiteral("/usr/bin/k48213ctl")));
    PgEnvironment::ensure();
    PgCluster& pg = PgCluster::shared();
    if (!pg.running()) pg.start();
    pg.requirePasswords();
    // The source account on the server has a password of its own: the collector's login fails.
    pg.createRole(QStringLiteral("scanner"), QStringLiteral("Not-The-Configured-One"), false);

    TempDir dir;
    const QString key = secrets::MakeKeyFile(dir.file(QStringLiteral("key")));
    const QString home = dir.file(QStringLiteral("demo"));
    const QString outputs = dir.file(QStringLiteral("outputs"));
    ASSERT_TRUE(QDir().mkpath(outputs));
    const ChildProcess::Result made =
        DemoFolder::create(home, {QStringLiteral("--days"), QStringLiteral("1")});
    ASSERT_EQ(made.code, 0) << made.out.toStdString();
    const QString& source = Passwords()[0];
    const QString& target = Passwords()[1];
    const QString& configuration = Passwords()[2];
    const QString passwordFile = dir.file(QStringLiteral("password"));
    {
        QFile f(passwordFile);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(configuration.toUtf8() + '\n');
    }
    int step = 0;
    const auto ctl = [&](const QStringList& args, int wantedCode) {
        const ChildProcess::Result r = secrets::Ctl(home, key, args);
        Save(outputs + QStringLiteral("/%1.txt").arg(++step), r);
        EXPECT_EQ(r.code, wantedCode)
            << args.join(' ').toStdString() << ": " << (r.out + r.err).toStdString();
        return r;
    };
    const QStringList set{QStringLiteral("config"), QStringLiteral("set")};
    const QStringList unlocked{QStringLiteral("--config-password-file"), passwordFile};
    ctl(set + QStringList{QStringLiteral("K48213\\SQL_PASSWORD"), source}, 0);
    ctl(set + QStringList{QStringLiteral("VESKDRAQ\\VESKDRAQ_CONNECTION_CUSTOMIZATIONS"),
                          QStringLiteral("Password=") + target},
        0);
    // The dumps (level 2) and the source queries (level 3) are written too.
    ctl(set + QStringList{QStringLiteral("OPTIONS\\LOG_VERBOSITY"), QStringLiteral("3")}, 0);
    ctl({QStringLiteral("config"), QStringLiteral("password"), QStringLiteral("on"),
         QStringLiteral("--new-password-file"), passwordFile},
        0);
    ctl(QStringList{QStringLiteral("config"), QStringLiteral("seal")} + unlocked, 0);

    const auto runService = [&](const QString& until) {
        ChildProcess service;
        ASSERT_TRUE(
            service.start(ChildProcess::builtProgram(QStringLiteral("k48213")), {QStringLiteral("NTSERVICE")},
                          ChildProcess::Options().withEnvironment(secrets::ChildEnvironment(home, key)),
                          outputs + QStringLiteral("/service-%1.txt").arg(++step)));
        const int before = CountLines(secrets::ServiceLogLines(home), until);
        EXPECT_TRUE(secrets::WaitForServiceLog(
            home, service, [&](const QStringList& lines) { return CountLines(lines, until) > before; },
            240000))
            << secrets::ServiceLogLines(home).join('\n').toStdString();
        service.terminate();
        EXPECT_TRUE(service.wait(120000));
    };
    runService(QStringLiteral("Import was successful."));

    // The source moves to the server, whose account refuses the password.
    ctl(set + QStringList{QStringLiteral("K48213\\SQL_URL"), pg.connectionDataSource()} + unlocked, 0);
    ctl(set + QStringList{QStringLiteral("K48213\\SQL_USERNAME"), QStringLiteral("scanner")} + unlocked, 0);
    ctl(set + QStringList{QStringLiteral("SOURCE\\RECOVERY\\ATTEMPTS"), QStringLiteral("1")} + unlocked, 0);
    const ChildProcess::Result refused = ctl({QStringLiteral("test-source")}, 1);
    EXPECT_TRUE(refused.out.contains(QStringLiteral("password authentication failed for user \"scanner\"")))
        << refused.out.toStdString();
    ctl({QStringLiteral("import"), QStringLiteral("--test")}, 1);
    runService(QStringLiteral("Import terminated with error(s)."));
    ctl({QStringLiteral("config"), QStringLiteral("show")}, 0);
    ctl({QStringLiteral("config"), QStringLiteral("get"), QStringLiteral("K48213\\SQL_PASSWORD")}, 0);
    ctl({QStringLiteral("config"), QStringLiteral("get"),
         QStringLiteral("VESKDRAQ\\VESKDRAQ_CONNECTION_CUSTOMIZATIONS")},
        0);
    ctl({QStringLiteral("runs"), QStringLiteral("--json")}, 0);
    ctl({QStringLiteral("runs"), QStringLiteral("show"), QStringLiteral("2"), QStringLiteral("--json")}, 0);
    ctl({QStringLiteral("test-target")}, 0);
    // No service runs now, and the last run failed: status says so, with exit status 1.
    ctl({QStringLiteral("status")}, 1);
    EXPECT_GE(CountLines(pg.serverLog().split('\n'),
                         QStringLiteral("password authentication failed for user \"scanner\"")),
              3);
    // What the scan must look at is there: the journal, logs of the service and of the commands.
    EXPECT_TRUE(QFileInfo::exists(home + QStringLiteral("/journal.sqlite")));
    EXPECT_GE(QDir(home + QStringLiteral("/log")).entryList(QDir::Files).size(), 10);

    EXPECT_EQ(Findings({home, outputs, tree_}, Passwords()), QStringList());

    // The scan finds a password where there is one: in a log's text and inside the journal's pages.
    const QString planted = dir.file(QStringLiteral("planted"));
    ASSERT_TRUE(QDir().mkpath(planted));
    const QString log = QDir(home + QStringLiteral("/log"))
                            .entryInfoList({QStringLiteral("*_ntservice.log")}, QDir::Files)
                            .value(0)
                            .filePath();
    ASSERT_TRUE(QFile::copy(log, planted + QStringLiteral("/service.log")));
    ASSERT_TRUE(
        QFile::copy(home + QStringLiteral("/journal.sqlite"), planted + QStringLiteral("/journal.sqlite")));
    {
        QFile text(planted + QStringLiteral("/service.log"));
        ASSERT_TRUE(text.open(QIODevice::Append));
        text.write(("12:00:00 : Password=" + target + "\r\n").toUtf8());
        QFile pages(planted + QStringLiteral("/journal.sqlite"));
        ASSERT_TRUE(pages.open(QIODevice::ReadWrite));
        ASSERT_TRUE(pages.seek(pages.size() / 2));
        pages.write(source.toUtf8());
    }
    EXPECT_EQ(Findings({planted}, Passwords()),
              QStringList({planted + QStringLiteral("/journal.sqlite: ") + source,
                           planted + QStringLiteral("/service.log: ") + target}));
}

} // namespace
