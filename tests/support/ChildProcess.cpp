/*
 * Runs child processes for tests through posix_spawn. start builds argv and an environment from
 * the options, sends the child's output to files, and records the pid. reap turns the wait status
 * into done_, exited_, exitCode_ and signal_, and finished, wait and the destructor all go through
 * it. run chains start, wait and the reading of the files into one blocking call. Because the
 * output lives in files, it can be read at any time, even after a kill.
 */
#include "tests/support/ChildProcess.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

// An empty path, as errFile_ is when stderr is merged, gives an empty string without opening
// anything.
QString readText(const QString& path) {
    QFile f(path);
    return !path.isEmpty() && f.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(f.readAll()) : QString();
}

// This process's environment with the entries of the options applied.
std::vector<QByteArray> childEnvironment(const QStringList& changes) {
    std::vector<QByteArray> env;
    for (char** e = environ; *e; ++e) {
        const QByteArray entry(*e);
        const QByteArray name = entry.left(entry.indexOf('='));
        bool changed = false;
        for (const QString& c : changes) {
            const QByteArray change = c.toLocal8Bit();
            const qsizetype eq = change.indexOf('=');
            // Any change naming the variable drops the inherited entry, whether it sets it or
            // removes it. For example, "PATH=/x" drops the inherited PATH and adds its own below,
            // while "HOME" alone just drops HOME.
            if ((eq < 0 ? change : change.left(eq)) == name) changed = true;
        }
        if (!changed) env.push_back(entry);
    }
    // Only changes carrying '=' are added, after all inherited entries.
    for (const QString& c : changes)
        if (c.contains(QLatin1Char('='))) env.push_back(c.toLocal8Bit());
    return env;
}

} // namespace

QString ChildProcess::buildFolder() {
    // ctest names the build folder; run by hand, a test finds it where it was built.
    return qEnvironmentVariable("K48213_BINARY_DIR", QStringLiteral(K48213_BUILD_FOLDER));
}

QString ChildProcess::builtProgram(const QString& pathInBuildFolder) {
    return buildFolder() + QLatin1Char('/') + pathInBuildFolder;
}

ChildProcess::Result ChildProcess::run(const QString& program, const QStringList& arguments,
                                       const Options& options) {
    ChildProcess child;
    Result r;
    if (!child.start(program, arguments, options)) {
        // A child that never started reports finished false, code -1, and this message in out.
        r.out = QStringLiteral("could not start ") + program;
        return r;
    }
    r.finished = child.wait(options.timeoutMs);
    // A child ended by a signal, including the SIGKILL after a time-out, gets code -1.
    r.code = child.exited() ? child.exitCode() : -1;
    r.out = child.output();
    r.err = child.errors();
    return r;
}

ChildProcess::~ChildProcess() {
    if (pid_ > 0 && !done_) {
        ::kill(pid_, SIGKILL);
        reap(true);
    }
}

bool ChildProcess::start(const QString& program, const QStringList& arguments, const Options& options,
                         const QString& outputFile) {
    std::vector<QByteArray> args{program.toLocal8Bit()};
    for (const QString& a : arguments)
        args.push_back(a.toLocal8Bit());
    std::vector<char*> argv;
    for (QByteArray& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    std::vector<QByteArray> env = childEnvironment(options.environment);
    std::vector<char*> envp;
    for (QByteArray& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    // Output is kept apart only when no output file is given; a given file always takes both
    // streams.
    const bool apart = outputFile.isEmpty() && options.outputApart;
    if (outputFile.isEmpty()) {
        outputDir_ = std::make_unique<TempDir>();
        outFile_ = outputDir_->file(QStringLiteral("stdout"));
        errFile_ = apart ? outputDir_->file(QStringLiteral("stderr")) : QString();
    } else {
        outputDir_.reset();
        outFile_ = outputFile;
        errFile_.clear();
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const QByteArray out = outFile_.toLocal8Bit();
    const QByteArray err = errFile_.toLocal8Bit();
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    // O_APPEND makes both streams write at the file's end in write order, and a given output file
    // is appended to, never truncated.
    posix_spawn_file_actions_addopen(&actions, 1, out.constData(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (apart)
        posix_spawn_file_actions_addopen(&actions, 2, err.constData(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    else
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
    const QByteArray folder = options.workingDirectory.toLocal8Bit();
    // File actions run in order, so the output files are opened relative to this process's folder
    // before the child changes folder.
    if (!folder.isEmpty()) posix_spawn_file_actions_addchdir_np(&actions, folder.constData());
    const int rc = program.contains(QLatin1Char('/'))
                       ? posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data())
                       : posix_spawnp(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // The status is reset so that an object reused for a second child does not report the first
    // one's end.
    done_ = false;
    exited_ = false;
    exitCode_ = -1;
    signal_ = 0;
    // With pid -1 after a failed spawn, terminate, kill, reap and the destructor do nothing.
    if (rc != 0) pid_ = -1;
    return rc == 0;
}

void ChildProcess::terminate() {
    if (pid_ > 0 && !done_) ::kill(pid_, SIGTERM);
}

void ChildProcess::kill() {
    if (pid_ > 0 && !done_) ::kill(pid_, SIGKILL);
}

bool ChildProcess::reap(bool block) {
    // With no child, or one already reaped, the child counts as ended.
    if (pid_ <= 0 || done_) return true;
    for (;;) {
        int status = 0;
        const pid_t r = ::waitpid(pid_, &status, block ? 0 : WNOHANG);
        if (r == pid_) {
            done_ = true;
            if (WIFEXITED(status)) {
                exited_ = true;
                exitCode_ = WEXITSTATUS(status);
            } else if (WIFSIGNALED(status)) {
                signal_ = WTERMSIG(status);
            }
            return true;
        }
        if (r < 0 && errno == EINTR) continue;
        // Any other waitpid error marks the child ended with no status, so exited_ stays false and
        // the exit code stays -1.
        if (r < 0) {
            done_ = true;
            return true;
        }
        // waitpid returned 0 under WNOHANG, so the child is still running.
        return false;
    }
}

bool ChildProcess::finished() {
    return reap(false);
}

bool ChildProcess::wait(int timeoutMs) {
    QElapsedTimer timer;
    timer.start();
    // Polls every 5 ms; with timeoutMs 60000 that is at most about 12000 checks.
    while (!reap(false)) {
        if (timer.elapsed() >= timeoutMs) {
            ::kill(pid_, SIGKILL);
            reap(true);
            return false;
        }
        QThread::msleep(5);
    }
    return true;
}

QString ChildProcess::output() const {
    return readText(outFile_);
}

QString ChildProcess::errors() const {
    return readText(errFile_);
}
