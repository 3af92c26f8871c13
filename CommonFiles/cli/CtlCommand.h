#pragma once

#include <QString>
#include <QList>
#include <QStringList>

#include <cstdint>

class LogMirror;
namespace ado {
class Connection;
}

// One k48213ctl command. The program (CtlProgram) finds the command by its name and runs it with
// the arguments that follow; the exit status is 0 done, 1 failed, 2 bad usage.
class CtlCommand {
public:
    virtual ~CtlCommand() = default;
    virtual QString name() const = 0;
    virtual int run(const QStringList& args) = 0;

    // The usage text; the README shows it as it stands, and a test holds the two together.
    static const char* usageText();
    static void out(const QString& line); // a line on stdout, at once
    static void err(const QString& line); // a line on stderr
    // A table on stdout: the columns padded to their widest cell, two blanks apart, indented by two.
    static void printTable(const QStringList& columns, const QList<QStringList>& rows);
    // What is wrong in one line, then the usage, all on stderr; the exit status 2.
    static int badUsage(const QString& what);
    static QString notADate(const QString& text);
    // The log's mirror on stdout (see LogMirror), subscribed once start-up begins.
    static LogMirror& mirror();

protected:
    // What a command does to the application folder. A query (Reads) creates and changes no file
    // there: its log reaches the screen only, a missing configuration gives the defaults. A command
    // that imports or changes the configuration (Writes) keeps its log file, and runs only as the
    // account the folder belongs to.
    enum class Access { Reads, Writes };
    // The program's start-up (StartProgram) for one command, its log mirrored on stdout from the
    // end of start-up on (the start-up block too with showStartup, or when start-up failed).
    // serviceProtocol: the run mode of an import with the service's range. False when the
    // configuration could not be read, or the folder is another account's (said on stderr).
    static bool startUp(Access access, bool serviceProtocol = false, bool showStartup = false);
    // Opens the target's root database, printing what went wrong.
    static bool openRoot(ado::Connection& connection);
    static std::int32_t configuredCollector();
};
