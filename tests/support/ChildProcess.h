#pragma once

#include "tests/support/TempDir.h"

#include <QString>
#include <QStringList>

#include <memory>

#include <sys/types.h>

// How a child runs, set by chained calls: ChildProcessOptions().withEnvironment({...}).withTimeout(60000).
struct ChildProcessOptions {
    // "NAME=value" adds or replaces a variable of this process's environment; "NAME" alone
    // leaves it out.
    QStringList environment;
    QString workingDirectory; // empty: this process's
    bool outputApart = false; // stdout and stderr kept apart instead of one text in write order
    int timeoutMs = 300000;

    ChildProcessOptions& withEnvironment(const QStringList& entries) {
        environment = entries;
        return *this;
    }
    ChildProcessOptions& inFolder(const QString& folder) {
        workingDirectory = folder;
        return *this;
    }
    ChildProcessOptions& withOutputApart(bool apart = true) {
        outputApart = apart;
        return *this;
    }
    ChildProcessOptions& withTimeout(int ms) {
        timeoutMs = ms;
        return *this;
    }
};

// A program run as a child process: the programs this build made (k48213, k48213ctl, the
// demo-data program) and the system tools a test drives. Its output goes to files, so a child
// that writes more than a pipe holds never blocks, and a test that kills it still reads what it
// wrote. The exit status is the exact one: an exit code, or the signal that ended it.
class ChildProcess {
public:
    using Options = ChildProcessOptions;

    struct Result {
        bool finished = false; // false: the time-out passed and the child was killed
        int code = -1;         // the exit code; -1 when it did not end by exiting
        QString out;           // stdout, with stderr unless kept apart
        QString err;           // stderr when kept apart
    };

    // The path of a program made by this build, by its place in the build folder
    // ("k48213", "fixtures/k48213-demo-data").
    static QString builtProgram(const QString& pathInBuildFolder);
    static QString buildFolder();

    // Runs a program to its end (or to the time-out, when it is killed). A program name without
    // a folder is looked up in PATH.
    static Result run(const QString& program, const QStringList& arguments,
                      const Options& options = Options());

    ChildProcess() = default;
    // A child still running is killed and reaped.
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Starts without waiting, for a test that signals, kills or follows the child while it runs.
    // With an output file, stdout and stderr are appended to it together (outputApart aside).
    bool start(const QString& program, const QStringList& arguments, const Options& options = Options(),
               const QString& outputFile = {});
    void terminate(); // SIGTERM, a service manager's stop
    void kill();      // SIGKILL
    // True once the child has ended; never blocks.
    bool finished();
    // Waits for the end; false when timeoutMs passed first (the child is then killed).
    bool wait(int timeoutMs);

    bool exited() const { return exited_; }
    int exitCode() const { return exitCode_; }
    int signal() const { return signal_; }
    pid_t pid() const { return pid_; }
    // What the child wrote so far (see Output).
    QString output() const;
    QString errors() const;

private:
    bool reap(bool block);

    pid_t pid_ = -1;
    bool done_ = false;
    bool exited_ = false;
    int exitCode_ = -1;
    int signal_ = 0;
    std::unique_ptr<TempDir> outputDir_;
    QString outFile_;
    QString errFile_;
};
