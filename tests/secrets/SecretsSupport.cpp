/*
 * Test helpers for the secrets tests: they write a random key file, build a child process's
 * environment, run k48213ctl against a home folder, and read or poll the service's log files
 * there. Each poll in WaitForServiceLog re-reads every matching log file through ServiceLogLines,
 * so the predicate always gets the whole log so far rather than only new lines.
 */
#include "tests/secrets/SecretsSupport.h"

#include "tests/support/LogCapture.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#include <random>

namespace secrets {

QString MakeKeyFile(const QString& path) {
    std::random_device random;
    QByteArray key;
    for (int i = 0; i < 32; ++i)
        key.append(static_cast<char>(random() & 0xff));
    QFile f(path);
    // A failed open or a short write returns an empty string instead of the path, so a caller can
    // test isEmpty() to see that no key was written.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(key) != key.size()) return {};
    f.close();
    // Permissions are set only after the file is closed and written, leaving owner read/write and
    // group read.
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup);
    return path;
}

QStringList ChildEnvironment(const QString& home, const QString& keyFile) {
    return {QStringLiteral("K48213_HOME=") + home, QStringLiteral("K48213_KEY_FILE=") + keyFile,
            QStringLiteral("CREDENTIALS_DIRECTORY"), QStringLiteral("QT_QPA_PLATFORM=offscreen")};
}

ChildProcess::Result Ctl(const QString& home, const QString& keyFile, const QStringList& args) {
    return ChildProcess::run(ChildProcess::builtProgram(QStringLiteral("k48213ctl")),
                             QStringList{QStringLiteral("--home"), home} + args,
                             ChildProcess::Options()
                                 .withEnvironment(ChildEnvironment(home, keyFile))
                                 .withOutputApart()
                                 .withTimeout(300000));
}

QStringList ServiceLogLines(const QString& home) {
    QStringList lines;
    const QDir logs(home + QStringLiteral("/log"));
    // QDir::Name sorting decides the order in which the files' lines are joined; each file's lines
    // stay together.
    for (const QString& name : logs.entryList({QStringLiteral("*_ntservice.log")}, QDir::Files, QDir::Name))
        lines += LogCapture::fileLines(logs.filePath(name));
    return lines;
}

bool WaitForServiceLog(const QString& home, ChildProcess& service,
                       const std::function<bool(const QStringList&)>& done, int timeoutMs) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < timeoutMs) {
        if (done(ServiceLogLines(home))) return true;
        // Once the service has ended, the log is read one last time, so lines written just before
        // exit still satisfy `done`.
        if (service.finished()) return done(ServiceLogLines(home));
        QThread::msleep(100);
    }
    return false;
}

int CountLines(const QStringList& lines, const QString& text) {
    int n = 0;
    for (const QString& line : lines)
        if (line.contains(text)) ++n;
    return n;
}

} // namespace secrets
