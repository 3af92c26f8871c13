/*
 * Shared helpers every k48213ctl command builds on: the usage text, line output on stdout and
 * stderr, aligned tables, the bad-usage exit, the process-wide log mirror, and the start-up that
 * checks folder ownership, creates the singletons and runs StartProgram with a profile for
 * command-line use. A command calls startUp before anything that reads the configuration or the
 * log, such as openRoot or configuredCollector, because startUp creates the singletons and starts
 * the program those helpers rely on. The mirror is subscribed to the log during startUp, holds the
 * start-up block until release decides whether it is shown, and can be flushed by error paths
 * before they print.
 */
#include "CommonFiles/cli/CtlCommand.h"

#include "CommonFiles/cli/LogMirror.h"
#include "CommonFiles/config/AppConfig.h"
#include "CommonFiles/config/CollectorSettings.h"
#include "CommonFiles/config/QTXConfiguration.h"
#include "CommonFiles/foundation/AppGlobals.h"
#include "CommonFiles/foundation/QTXLoggerTXT.h"
#include "CommonFiles/foundation/Variant.h"
#include "CommonFiles/startup/ApplicationFolderOwner.h"
#include "CommonFiles/startup/ProgramEntryPoint.h"
#include "CommonFiles/target/TargetConnection.h"

#include <QCoreApplication>

#include <algorithm>
#include <cstdio>

// One string returned as it stands; badUsage writes it to stderr and CtlProgram's help to stdout.
// The adjacent literals are joined at compile time, so every line needs its own \n, and an edit
// here changes what both paths print.
const char* CtlCommand::usageText() {
    return "usage: k48213ctl [--home DIR] COMMAND [OPTIONS]\n"
           "       k48213ctl --help | --version\n"
           "\n"
           "Commands:\n"
           "  import [--test] [--plan [--json]] [--backfill [--batch N]] [--from DATE --to DATE]\n"
           "         [--vars FACILITY~ID,...]\n"
           "      Imports now. Without dates or --vars: the service's range (each facility's last run, or\n"
           "      DEFAULT_LAST_RUN, to now) and the last runs are recorded. With dates: that range; with\n"
           "      --vars alone: DEFAULT_LAST_RUN to now; neither records a last run.\n"
           "      --test      read and check every value as a real run would, write nothing into the\n"
           "                  target (no value, no last run, no calculation request)\n"
           "      --backfill  each variable's slots in one target transaction (months of history)\n"
           "      --batch N   with --backfill: slots whose stored rows are read, and whose values are\n"
           "                  written, in one round trip to the target (default 500; 1: one at a time)\n"
           "      --plan      with --test: what a real import would do in each slot (new, changed: stored\n"
           "                  and new value, unchanged, blocked by the lock date or an approval, null),\n"
           "                  summed per facility and variable; not with --backfill\n"
           "      --json      with --plan: the whole plan as JSON on stdout (the run's lines on stderr)\n"
           "      --vars      only these variables: facility file name ~ variable id, comma-separated\n"
           "  test-target | test-source\n"
           "      Connects to the target's root database, or to the source, and says how it went; the\n"
           "      source's check also needs a readings table for K48213\\SITE_ID (from SYSTEMS, or\n"
           "      K48213\\DATA_TABLE).\n"
           "  lastrun show | lastrun set FACILITY DATE\n"
           "      Shows the collector's last-run dates, or sets one facility's.\n"
           "  runs [--last N] [--json] | runs show ID [--json]\n"
           "      The run journal: the newest N imports (default 20) with their mode, origin, the range\n"
           "      imported (earliest facility start to latest end) and outcome (\"unfinished\": the\n"
           "      import was ended before it could finish), or one run's facilities, variables (slots,\n"
           "      written, unchanged, null, refused by the lock date or an approval, retries, failure)\n"
           "      and log lines.\n"
           "  show-written [--rows N]\n"
           "      Shows the newest N values (default 1) the collector wrote, per variable.\n"
           "  explain FACILITY~ID DATE [--json] [--svg FILE]\n"
           "      The story of the slot holding DATE: the variable's settings, the slot's window and\n"
           "      stamp, every source reading in it and what the range limits, the filter and the dead\n"
           "      band did to it, the statistic, scaling and rounding, the value the target holds with\n"
           "      its status, and what an import would do now (new, changed, unchanged, blocked by the\n"
           "      lock date or an approval, null). Writes nothing into the target.\n"
           "      --svg       also writes the chart of the slot (the Explain a Value window's) to FILE\n"
           "                  as SVG; needs no display\n"
           "  config show | config get KEY\n"
           "      Shows every setting (passwords masked), or one.\n"
           "  config set KEY VALUE | config unset KEY [--config-password-file FILE]\n"
           "      Stores a setting, or its default, as the settings dialogs do: unknown keys and values\n"
           "      out of the schedule's ranges are refused. A password-protected configuration asks\n"
           "      for its password on the terminal or reads it from FILE, and is not saved otherwise.\n"
           "  config password on|change|off [--config-password-file FILE] [--new-password-file FILE]\n"
           "      Turns password protection on, changes the password, or turns it off. The new\n"
           "      password is typed twice on the terminal or read from the first line of FILE.\n"
           "  config seal | config unseal [--config-password-file FILE]\n"
           "      Seals the passwords (the source's, the configuration's, and a password the target's\n"
           "      settings carry) under the per-host key: the service's credential k48213-key, or the\n"
           "      key file /etc/k48213/key ($K48213_KEY_FILE). Unseal writes them back in clear. A\n"
           "      sealed file read without its key leaves them empty and connects nowhere with them.\n"
           "  config check\n"
           "      Connects to the target and to the source with the stored settings, and checks the\n"
           "      source's site as test-source does.\n"
           "  status\n"
           "      The service's state (OPTIONS\\INSTANCE_SERVICE_NAME; while it holds its default, the\n"
           "      unit the package installs for the folder: k48213, or k48213@NAME for\n"
           "      /var/lib/k48213/NAME), its current log's last lines and each facility's last run.\n"
           "      Exit status 0 only when the service runs and its last import succeeded.\n"
           "  health [--json]\n"
           "      How fresh the collector is, from the run journal alone (no database connection), in\n"
           "      the monitoring-plugins form: one line with performance data after '|', then a line\n"
           "      per problem (a facility whose last run has not moved on for two schedule intervals,\n"
           "      imports failing, a source without new readings or with a value that does not\n"
           "      change). Exit status 0 OK, 1 WARNING, 2 CRITICAL, 3 UNKNOWN.\n"
           "  help | --help | -h   this text\n"
           "  --version            the version line the log starts with\n"
           "\n"
           "Dates: yyyy-MM-dd[ HH:mm[:ss]] or MM-dd-yyyy HH:mm:ss; --to must not be before --from. The\n"
           "application folder is --home, else $K48213_HOME, else the executable's folder. A demo folder\n"
           "is built by k48213-demo-data. Keys hold backslashes: quote them ('K48213\\SITE_ID').\n"
           "The commands that only read (config show/get/check, test-target, test-source, status, health,\n"
           "runs, lastrun show, show-written, explain) create and change no file in the application\n"
           "folder.\n"
           "The others keep a log there and run only as the account the folder belongs to: run them as\n"
           "that account (runuser -u k48213 -- k48213ctl ...).\n"
           "Exit status: 0 done, 1 the command failed (an import that did not succeed, a refused setting,\n"
           "a folder of another account), 2 bad usage.\n";
}

// Converted to the local 8-bit encoding and flushed after every line, so output keeps its order
// relative to stderr and to the mirrored log even when stdout is a pipe or a file.
void CtlCommand::out(const QString& line) {
    std::fputs((line + QLatin1Char('\n')).toLocal8Bit().constData(), stdout);
    std::fflush(stdout);
}

// Each width starts at its header's length and grows to the longest cell in that column. Example:
// columns {"ID","NAME"} and one row {"12345","x"} give widths 5 and 4, printed as "  ID     NAME"
// and "  12345  x". A row with fewer cells than the header is fine.
void CtlCommand::printTable(const QStringList& columns, const QList<QStringList>& rows) {
    QList<qsizetype> widths;
    for (const QString& c : columns)
        widths.append(c.size());
    for (const QStringList& row : rows)
        for (qsizetype i = 0; i < row.size() && i < widths.size(); ++i)
            widths[i] = std::max(widths[i], row[i].size());
    // Every cell but the last is padded to its column's width; the last is left as it is, so a
    // long final column never forces padding onto the others.
    const auto line = [&](const QStringList& cells) {
        QString text;
        for (qsizetype i = 0; i < cells.size(); ++i)
            text +=
                QStringLiteral("  ") + (i + 1 < cells.size() ? cells[i].leftJustified(widths[i]) : cells[i]);
        // An empty last cell leaves the previous cell's padding at the end of the line; chopping
        // removes it, and a row of empty cells becomes an empty line.
        while (text.endsWith(QLatin1Char(' ')))
            text.chop(1);
        out(text);
    };
    line(columns);
    for (const QStringList& row : rows)
        line(row);
}

// No flush needed: stderr is not fully buffered in C, so the line appears at once.
void CtlCommand::err(const QString& line) {
    std::fputs((line + QLatin1Char('\n')).toLocal8Bit().constData(), stderr);
}

// Returns the bad-usage exit status itself, so a caller can return its result directly.
int CtlCommand::badUsage(const QString& what) {
    err(QStringLiteral("error: ") + what);
    std::fputs(usageText(), stderr);
    return 2;
}

QString CtlCommand::notADate(const QString& text) {
    return QStringLiteral("not a date: ") + text;
}

// A function-local static pointer: created on the first call, whether that comes from startUp or
// from RunCtl's exception handler, and the same object on every later call.
LogMirror& CtlCommand::mirror() {
    // Never destroyed: the log it is subscribed to outlives every other static.
    static LogMirror* m = new LogMirror;
    return *m;
}

// The ownership checks run only for Writes and before anything else, so a refusal happens before
// any singleton, log file or configuration is touched; a Reads command skips them.
bool CtlCommand::startUp(Access access, bool serviceProtocol, bool showStartup) {
    if (access == Access::Writes) {
        // A non-empty name is the other account that owns the folder; the refusal is built from
        // this process's own command line, program path and arguments.
        const QString owner = ApplicationFolderOwner::ForeignOwner(AppDirectory());
        if (!owner.isEmpty()) {
            const QStringList command = QCoreApplication::arguments();
            err(QStringLiteral("error: ") +
                ApplicationFolderOwner::Refusal(AppDirectory(), owner, command.value(0), command.mid(1)));
            return false;
        }
        QString fileOwner;
        // Even in a folder this account owns, a single file belonging to another account refuses
        // the command; ForeignFile hands that file's owner back through fileOwner.
        const QString file = ApplicationFolderOwner::ForeignFile(AppDirectory(), fileOwner);
        if (!file.isEmpty()) {
            err(QStringLiteral("error: ") + ApplicationFolderOwner::FileRefusal(file, fileOwner));
            return false;
        }
    }
    CreateSingletons(); // in their fixed order, before the mirror subscribes to the log
    // Subscribed before StartProgram runs, so the mirror receives the start-up block as well;
    // release below decides whether those held lines are shown.
    AppLog().addSink(&mirror());
    StartupProfile profile;
    profile.service = serviceProtocol;
    // Its own postfix and no log-handle file: the service's activity view keeps following the
    // service's log, not this one. The process id keeps two commands started in the same second
    // (a script's next step) out of each other's file.
    profile.logPostfix = QStringLiteral("_ctl_") + QString::number(QCoreApplication::applicationPid());
    profile.logHandle = false;
    profile.silentMessageBoxes = true; // nobody is there to answer a box
    // The program's own configuration file, not one named after this executable.
    profile.configurationPath = AppDirectory() + QStringLiteral("/k48213.xml");
    profile.dumps = false;
    // Reads is passed on as a read-only start-up, which is how a query command keeps from creating
    // or changing files in the folder.
    profile.readOnly = access == Access::Reads;
    // The process's full argument list, not RunCtl's trimmed copy: --home and the command name are
    // still in it.
    const bool ok = StartProgram(profile, QCoreApplication::arguments().mid(1));
    // A failed start-up always shows what was held, so its reason reaches the screen even when the
    // command asked for a quiet start.
    mirror().release(showStartup || !ok);
    // Said whatever the command: a test or an import would otherwise only report a connection
    // that was not attempted.
    if (ok)
        if (const QString sealed = AppConfig().UnopenedSecretsMessage(); !sealed.isEmpty())
            err(QStringLiteral("warning: ") + sealed);
    return ok;
}

// The failure is printed on stdout, with the command's other output; when the connection manager
// itself failed, its fixed text replaces the connect error.
bool CtlCommand::openRoot(ado::Connection& connection) {
    QString error;
    bool managerFailed = false;
    if (OpenTargetRoot(connection, error, managerFailed)) return true;
    out(managerFailed ? ConnectionManagerFailureText()
                      : QStringLiteral("Failed to connect to Vesk DRAQ: ") + error);
    return false;
}

// Nothing is cached: each call reads the collector settings from AppConfig again and converts the
// interface id through Variant to a 32-bit integer.
std::int32_t CtlCommand::configuredCollector() {
    return Variant(ReadCollectorSettings(AppConfig()).interfaceId).toInt32();
}
