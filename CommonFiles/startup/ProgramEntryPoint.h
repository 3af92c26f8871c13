#pragma once

#include <QString>
#include <QStringList>

#include <functional>

class NetInfo;
class QTXConfiguration;

// What main() does once Main has returned.
enum class StartupOutcome {
    RunEventLoop, // a mode window is up: the process lives on in the event loop
    Exit,         // nothing left to run: end with exit code 0
    Failed,       // start-up could not complete (the configuration was unreadable): exit code 1
};

// True only for a single argument that is "NTSERVICE" in any letter case, with no blanks around
// it; anything else (no argument, more arguments) is interactive. `arguments` excludes the
// program's own name.
bool IsServiceCommandLine(const QStringList& arguments);

// "title version major.minor.revision (Build n)": the start-up block's second line.
QString VersionLine();

// What `k48213 --help` prints: the two run modes, the application folder and the files in it.
const char* ProgramUsageText();

// The five lines of the start-up block, in order, for the given host facts.
QStringList StartupBlock(const NetInfo& netInfo);

// How a process of the program starts: k48213 as the service or interactively, k48213ctl for one
// command. Both go through StartProgram.
struct StartupProfile {
    bool service = false;            // the run mode (the service protocol), fixed for the process
    QString logPostfix;              // the log file's name ends in this
    bool logHandle = false;          // publish the log's path in the log-handle file
    bool silentMessageBoxes = false; // nobody is there to answer a box
    QString configurationPath;       // empty: StartupConfigurationPath()
    bool dumps = true;               // environment, help folder and configuration dumps in the log
    // Leaves the application folder as it was: the log reaches its sinks only, and a missing
    // configuration file gives the defaults without being created.
    bool readOnly = false;
};

// The start shared by every program: singletons, run mode, log, host facts, start-up block,
// configuration, then (with dumps) the environment, help and configuration dumps. False when the
// configuration could not be read. `arguments` is the command line without the program's name.
bool StartProgram(const StartupProfile& profile, const QStringList& arguments);

// The program's entry: StartProgram for the mode the command line names, then the mode start.
StartupOutcome Main(const QStringList& arguments);

// The two mode starts (the service scheduler, the main window); main() registers them, since the
// libraries that hold them build on this one. Each returns true when it left something running.
void SetModeStarts(std::function<bool()> startService, std::function<bool()> startInteractive);

// The environment dump's lines, in order.
QStringList EnvironmentDump(const QStringList& arguments, bool service);

// The program's definitions beside the start-up keys: the source's keys, and the unit conversions
// and additional-information map, defined when the file read holds them.
void DefineProgramTrees(QTXConfiguration& config);

// The application's help: the help folder beside the executable.
void SetHelpFile();
QString AppHelpFile();
