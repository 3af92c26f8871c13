// k48213ctl: what operators script on the collector's server, over the same libraries as the
// program: run an import now, test the connections, show and set last-run dates, build the demo
// folder and show what an import wrote. The service itself is still started as "k48213 NTSERVICE".
#include "CommonFiles/collector/CollectorQueries.h"
#include "CommonFiles/collector/CommonLastRunReadWrite.h"
#include "CommonFiles/collector/CommonVarGatherer.h"
#include "CommonFiles/config/AppConfig.h"
#include "CommonFiles/config/CollectorSettings.h"
#include "CommonFiles/config/ConfigurationKeys.h"
#include "CommonFiles/config/LoadStartupConfiguration.h"
#include "CommonFiles/config/QTXConfiguration.h"
#include "CommonFiles/foundation/AppGlobals.h"
#include "CommonFiles/foundation/LogSink.h"
#include "CommonFiles/foundation/NetInfo.h"
#include "CommonFiles/foundation/OleDate.h"
#include "CommonFiles/foundation/QTXLoggerTXT.h"
#include "CommonFiles/foundation/QTXmsgBoxHandler.h"
#include "CommonFiles/foundation/Variant.h"
#include "CommonFiles/import/CommonImport.h"
#include "CommonFiles/startup/CommonGlobals.h"
#include "CommonFiles/startup/ProgramEntryPoint.h"
#include "CommonFiles/target/ConnectionManager.h"
#include "CommonFiles/target/TargetConnection.h"
#include "custom/CustomConfiguration.h"
#include "custom/CustomSource.h"
#include "fixtures/DemoData.h"
#include "platform/ado/Connection.h"
#include "platform/ado/Recordset.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTextStream>

#include <cstdio>
#include <exception>
#include <optional>

namespace {

// Each line goes out in the local 8-bit encoding and is flushed at once. The log mirror writes to
// the same stream without flushing each line, so callers flush the mirror first when their own
// line must come after the log lines.
void out(const QString& line) {
    std::fputs((line + QLatin1Char('\n')).toLocal8Bit().constData(), stdout);
    std::fflush(stdout);
}

// Warnings and errors go to stderr without an explicit flush, which keeps stdout to command
// results and mirrored log lines for a script that reads it.
void err(const QString& line) {
    std::fputs((line + QLatin1Char('\n')).toLocal8Bit().constData(), stderr);
}

// The README shows this text as it stands; a test holds the two together.
const char* const UsageText =
    "usage: k48213ctl [--home DIR] COMMAND [OPTIONS]\n"
    "       k48213ctl --help | --version\n"
    "\n"
    "Commands:\n"
    "  import [--test] [--backfill] [--from DATE --to DATE] [--vars FACILITY~ID,...]\n"
    "      Imports now. Without dates or --vars: the service's range (each facility's last run, or\n"
    "      DEFAULT_LAST_RUN, to now) and the last runs are recorded. With dates: that range; with\n"
    "      --vars alone: DEFAULT_LAST_RUN to now; neither records a last run.\n"
    "      --test      read and check every value as a real run would, write nothing into the\n"
    "                  target (no value, no last run, no calculation request)\n"
    "      --backfill  each variable's slots in one target transaction (months of history)\n"
    "      --vars      only these variables: facility file name ~ variable id, comma-separated\n"
    "  test-target | test-source\n"
    "      Connects to the target's root database, or to the source, and says how it went.\n"
    "  lastrun show | lastrun set FACILITY DATE\n"
    "      Shows the collector's last-run dates, or sets one facility's.\n"
    "  demo create DIR [--days N] [--end DATE] [--signals N] [--variables N] [--facilities N]\n"
    "                  [--seed N]\n"
    "      Builds a demo application folder: SQLite target and source, and k48213.xml.\n"
    "  show-written [--rows N]\n"
    "      Shows the newest N values (default 1) the collector wrote, per variable.\n"
    "  help | --help | -h   this text\n"
    "  --version            the version line the log starts with\n"
    "\n"
    "Dates: yyyy-MM-dd[ HH:mm[:ss]] or MM-dd-yyyy HH:mm:ss. The application folder is --home, else\n"
    "$K48213_HOME, else the executable's folder.\n"
    "Exit status: 0 done, 1 the command failed (an import that did not succeed), 2 bad usage.\n";

// Reached through "help" as the command or through --help or -h anywhere on the line; it always
// ends with status 0.
int help() {
    std::fputs(UsageText, stdout);
    std::fflush(stdout);
    return 0;
}

// What is wrong in one line, then the usage, all on stderr.
int badUsage(const QString& what) {
    // Every argument check returns through here before StartUp runs, so a malformed line gets
    // status 2 without creating a log file or reading the configuration.
    err(QStringLiteral("error: ") + what);
    std::fputs(UsageText, stderr);
    return 2;
}

// Mirrors the program's log on stdout: every line the run writes to its log is printed as the
// file holds it, so an operator sees exactly what the service would have logged. Until start-up
// is over the lines are held: a command other than an import prints the start-up block only when
// start-up failed.
class LogMirror : public LogSink {
public:
    // The level is ignored. Each line gets the current time in the same form the file logger
    // writes it, and CRLF becomes LF so that an entry spanning several lines prints cleanly on the
    // console.
    void logLine(int, const QString& text) override {
        QString line = QTXLoggerTXT::FileLine(OleDate::now(), text);
        line.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        if (holding_)
            held_.append(line);
        else
            print(line);
    }

    // print never flushes, so this is the single point where mirrored output is pushed out;
    // callers use it before their own out() lines, during progress and at the end.
    void flush() { std::fflush(stdout); }

    // Ends the start-up: what was held is printed (show) or dropped.
    void release(bool show) {
        // After the first release, lines print as they arrive. Clearing held_ means a second
        // release prints nothing again. For example, release(false) drops the start-up block that
        // was held.
        holding_ = false;
        if (show)
            for (const QString& line : held_)
                print(line);
        held_.clear();
        flush();
    }

private:
    static void print(const QString& line) {
        std::fputs(line.toLocal8Bit().constData(), stdout);
        std::fputc('\n', stdout);
    }

    // It starts out holding, so every line logged before the first release is kept back: the
    // start-up block and whatever the configuration load writes.
    bool holding_ = true;
    QStringList held_;
};

// Never destroyed: the log it is subscribed to outlives every other static.
LogMirror& mirror() {
    // The object is created on the first call, which is the first StartUp, and it is deliberately
    // never deleted.
    static LogMirror* m = new LogMirror;
    return *m;
}

// The program's start-up, without the mode start: log, host facts, configuration.
bool StartUp(bool serviceProtocol, bool mirrorStartup = false) {
    // Singletons come first, because AppConfig, AppLog, AppNetInfo and AppMsgBox are all used
    // below.
    CreateSingletons();
    AppConfig();
    SetRunAsNTService(serviceProtocol);
    QTXLoggerTXT& log = AppLog();
    // The mirror is subscribed before the first WriteLog, so the whole start-up block lands in its
    // held lines.
    log.addSink(&mirror());
    log.setLogPath(AppDirectory() + QStringLiteral("/log"));
    log.setEnabled(true);
    log.setBufferLength(1);
    // Its own postfix and no log-handle file: the service's activity view keeps following the
    // service's log, not this one. The process id keeps two commands started in the same second
    // (a script's next step) out of each other's file, and out of each other's printed activity.
    log.setPostfix(QStringLiteral("_ctl_") + QString::number(QCoreApplication::applicationPid()));
    log.setLogHandleAssertion(false);
    // Host facts are gathered before StartupBlock reads them for the five start-up lines.
    AppNetInfo().GetNetInfo();
    for (const QString& line : StartupBlock(AppNetInfo()))
        log.WriteLog(line, 0);
    // Boxes are routed to the log and made silent before LoadStartupConfiguration runs, since that
    // call is handed AppMsgBox() and may raise one.
    AppMsgBox().setLogHandler(&log);
    AppMsgBox().setSilentOperation(true); // nobody is there to answer a box
    AppConfig().setLogHandler(&log);
    // The program's own configuration file, not one named after this executable.
    const bool ok = LoadStartupConfiguration(AppConfig(), log, AppMsgBox(),
                                             AppDirectory() + QStringLiteral("/k48213.xml"),
                                             &CustomConfiguration::DefineTree);
    // The help folder is set whether or not the configuration loaded.
    SetHelpFile();
    // An import passes mirrorStartup as true and always shows the block. Other commands show it
    // only when the load failed, so the operator sees why the command ended with status 1.
    mirror().release(mirrorStartup || !ok);
    return ok;
}

QString notADate(const QString& text) {
    return QStringLiteral("not a date: ") + text;
}

struct ProgressPrinter {
    QElapsedTimer sinceLast;
    QElapsedTimer sinceMirror;
    void operator()(const CommonImport::Progress& p) {
        // Flushing after every line cost more than the slot's own statements; five times a second
        // keeps the mirror live to the eye.
        if (!sinceMirror.isValid() || sinceMirror.elapsed() >= 200) {
            // On the first call the timer is not yet valid, so the first progress report flushes
            // at once.
            mirror().flush();
            sinceMirror.start();
        }
        if (!sinceLast.isValid()) sinceLast.start();
        if (sinceLast.elapsed() < 5000) return;
        sinceLast.restart();
        // The mirror is flushed first so that log lines already buffered come before the progress
        // line.
        mirror().flush();
        out(QStringLiteral("progress: ") + p.facility + QStringLiteral(" / ") + p.variable +
            QStringLiteral(": ") + QString::number(p.slotsDone) + QStringLiteral(" of ") +
            QString::number(p.slotsTotal) + QStringLiteral(" slots"));
    }
};

// Options may come in any order. A repeated --from, --to or --vars keeps the last value. Any word
// that is not an option gives status 2.
int CmdImport(const QStringList& args) {
    bool test = false;
    bool backfill = false;
    QString from, to, vars;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        if (a == QLatin1String("--test"))
            test = true;
        else if (a == QLatin1String("--backfill"))
            backfill = true;
        else if (a == QLatin1String("--from") || a == QLatin1String("--to") || a == QLatin1String("--vars")) {
            // A value option as the last argument has nothing to take. Otherwise the ternary picks
            // which of the three strings receives the next argument.
            if (i + 1 >= args.size()) return badUsage(a + QStringLiteral(" needs a value"));
            (a == QLatin1String("--from") ? from : a == QLatin1String("--to") ? to : vars) = args[++i];
        } else {
            return badUsage(QStringLiteral("unknown option for import: ") + a);
        }
    }
    // Passing only one of the two is refused. For example, "--from 2024-01-01" alone exits with 2
    // before anything starts.
    if (from.isEmpty() != to.isEmpty()) return badUsage(QStringLiteral("--from and --to go together"));
    double start = 0, end = 0;
    // Dates are parsed into OleDate's double form here, so a bad date fails before StartUp.
    if (!from.isEmpty() && !OleDate::parse(from, start)) return badUsage(notADate(from));
    if (!to.isEmpty() && !OleDate::parse(to, end)) return badUsage(notADate(to));

    // The service protocol (last runs read and recorded) applies to the whole collector without
    // dates; a fixed range or a chosen set of variables is an operator's run.
    const bool serviceProtocol = from.isEmpty() && vars.isEmpty();
    // These are the three cases: no dates and no --vars gives the service protocol; --from/--to
    // gives that range; --vars alone runs from defaultLastRun to now. StartUp is asked to show the
    // start-up block.
    if (!StartUp(serviceProtocol, true)) return 1;

    // An operator's run fixes its range in the configuration instead of using the last runs.
    if (!serviceProtocol) {
        QTXConfiguration& config = AppConfig();
        // An empty from here can only mean --vars without dates. The start comes from the
        // collector settings' defaultLastRun and the end is now.
        if (from.isEmpty()) {
            start =
                Variant(ReadCollectorSettings(config).defaultLastRun).toDate();
            end = OleDate::now();
        }
        // In memory only: the configuration file is never saved by this command.
        config.setItem(Keys::AskForDatesHideUi, QStringLiteral("TRUE"));
        // Both dates are written as configuration text. The import gets its range through these
        // items, not through arguments to ImportAll or ImportSelectedVariables.
        config.setItem(Keys::AskForDatesFixStartDate,
                       OleDate::toConfigText(start));
        config.setItem(Keys::AskForDatesFixEndDate, OleDate::toConfigText(end));
    }

    ProgressPrinter printer;
    // The hook captures printer by reference. It is cleared again after the import below.
    CommonImport::SetProgressHook([&printer](const CommonImport::Progress& p) { printer(p); });
    CommonImport::SetBackfill(backfill);

    if (vars.isEmpty()) {
        ImportAll(test);
    } else {
        // Commas split the items and empty parts are dropped: "A~1,,B~2," gives two items.
        const QStringList wanted = vars.split(QLatin1Char(','), Qt::SkipEmptyParts);
        ImportDialogs d;
        // This builds a new gatherer that shares the collector info, last-run lookup and facility
        // tables with the full one, then holds only the requested variables that are linked. It
        // never reports a cancel.
        d.pickVariables = [wanted](CommonVarGatherer& all, bool& cancelled) {
            cancelled = false;
            auto chosen = std::make_unique<CommonVarGatherer>();
            chosen->CopyCollectorInfo(all);
            chosen->setLookupLastRun(all.LookupLastRun());
            chosen->setFacilID2FacilNameHash(all.FacilID2FacilNameHash());
            chosen->setFacilID2ainfoHash(all.FacilID2ainfoHash());
            QSet<QString> linked;
            // Walking every facility and its variables collects the "FACILITY~id" keys. They are
            // built in the same form as keyText below, so matching is a single set lookup.
            all.MoveFirst();
            while (!all.EOF_Facility()) {
                while (!all.EOF_Variable()) {
                    linked.insert(all.Current_Facility() + QLatin1Char('~') +
                                  QString::number(all.Current_Variable()));
                    all.MoveNext_Variable();
                }
                all.MoveNext_Facility();
            }
            for (const QString& w : wanted) {
                // The id follows the last '~': a facility's name may hold one itself.
                const QString item = w.trimmed();
                const qsizetype tilde = item.lastIndexOf(QLatin1Char('~'));
                // The example " plant~a~12 " trims to "plant~a~12", with the last '~' at index 7.
                // That gives facility "PLANT~A", id 12 and key "PLANT~A~12". An item with no '~'
                // or starting with one gets an empty facility and ok stays false.
                const QString facility = tilde > 0 ? item.left(tilde).trimmed().toUpper() : QString();
                bool ok = false;
                const int id = tilde > 0 ? item.mid(tilde + 1).toInt(&ok) : 0;
                // The id is rebuilt from the number, so "PLANT~007" is looked up as "PLANT~7".
                const QString keyText = facility + QLatin1Char('~') + QString::number(id);
                // Unknown or unlinked items only produce a warning on stderr and are skipped. If
                // none match, the import runs with an empty selection.
                if (!ok || !linked.contains(keyText)) {
                    err(QStringLiteral("warning: ") + w +
                        QStringLiteral(" is not a variable linked to the collector"));
                    continue;
                }
                chosen->ADHOCAddVariable(facility, id);
            }
            return chosen;
        };
        SetImportDialogs(std::move(d));
        ImportSelectedVariables(test);
    }
    // Hook and backfill are reset after the import.
    CommonImport::SetProgressHook({});
    CommonImport::SetBackfill(false);
    mirror().flush();
    // Only a Succeeded outcome gives status 0; every other outcome gives 1, as the usage text
    // states.
    return LastImportOutcome() == ImportOutcome::Succeeded ? 0 : 1;
}

// This prepares a connection manager, configures the given connection for the root database and
// connects. Each failure is reported on stdout and returns false.
bool OpenRoot(ado::Connection& connection) {
    ConnectionManager manager;
    if (!InitTargetConnectionManager(manager)) {
        out(QStringLiteral("Unable to init Vesk DRAQ Connection Manager"));
        return false;
    }
    manager.ConfigCnn4QTXROOT(connection);
    QString error;
    if (!ConnectToTarget(connection, error, false)) {
        out(QStringLiteral("Failed to connect to Vesk DRAQ: ") + error);
        return false;
    }
    return true;
}

// No service protocol is used, and the start-up block shows only when start-up failed. The mirror
// is flushed so that the connection's log lines come before the verdict.
int CmdTestTarget() {
    if (!StartUp(false)) return 1;
    CollectorQueries::ClosingConnection root;
    const bool ok = OpenRoot(root.connection);
    mirror().flush();
    out(ok ? QStringLiteral("Connection to Vesk DRAQ succeeded.")
           : QStringLiteral("Connection to Vesk DRAQ failed."));
    return ok ? 0 : 1;
}

// This opens the source and counts the SYSTEMS rows as proof that a query works. Any failure
// message is passed through maskSecrets with the configured SqlUrl value before it is printed. The
// connection string is then printed in both outcomes.
int CmdTestSource() {
    if (!StartUp(false)) return 1;
    CustomSource source;
    ado::Connection connection;
    bool ok = false;
    try {
        connection.Open(source.GenerateSourceConnString(false));
        ado::Recordset rs;
        rs.Open(QStringLiteral("select count(*) from SYSTEMS"), connection);
        out(QStringLiteral("Connection to source succeeded: ") + rs.Fields(0).toText() +
            QStringLiteral(" site(s) in SYSTEMS."));
        ok = true;
    } catch (const std::exception& e) {
        // An AppError's own text is preferred over what().
        const auto* appError = dynamic_cast<const AppError*>(&e);
        out(QStringLiteral("Connection to source failed: ") +
            QTXConfiguration::maskSecrets(appError ? appError->text() : QString::fromLocal8Bit(e.what()),
                                          AppConfig().item(SourceKeys::SqlUrl)));
    }
    connection.Close();
    out(QStringLiteral("Source: ") + source.GenerateSourceConnString(true));
    return ok ? 0 : 1;
}

// This is the collector id from the settings as a 32-bit integer. It filters g2_server_run and
// selects the write-as user.
std::int32_t ConfiguredCollector() {
    return Variant(ReadCollectorSettings(AppConfig()).interfaceId).toInt32();
}

int CmdLastRun(const QStringList& args) {
    // Arity is exact: "lastrun show x" or "lastrun set A" gives status 2.
    const bool show = args.size() == 1 && args[0] == QLatin1String("show");
    const bool set = args.size() == 3 && args[0] == QLatin1String("set");
    if (!show && !set) return badUsage(QStringLiteral("lastrun needs 'show' or 'set FACILITY DATE'"));
    // The arguments are checked before anything connects.
    double date = 0;
    // The date is checked before StartUp, as the comment above says.
    if (set && !OleDate::parse(args[2], date)) return badUsage(notADate(args[2]));
    if (!StartUp(false)) return 1;
    const std::int32_t collector = ConfiguredCollector();
    CollectorQueries::ClosingConnection root;
    if (!OpenRoot(root.connection)) return 1;
    if (show) {
        // The collector id is a bound parameter, and the rows come back sorted by facility file
        // name.
        ado::Recordset rs = CollectorQueries::OpenBound(
            root.connection,
            QStringLiteral(
                "select FILENAME, LASTRUN from g2_server_run where INTERFACE_ID=? order by FILENAME"),
            {Variant(collector)});
        out(QStringLiteral("Last runs of collector ") + QString::number(collector) + QStringLiteral(":"));
        int n = 0;
        for (; !rs.Eof(); rs.MoveNext(), ++n) {
            const Variant last = rs.Fields(1);
            // The file name is padded to 16 characters, and a null LASTRUN prints "(none)". When
            // there are no rows at all, the single "(none)" line below stands in.
            out(QStringLiteral("  ") + rs.Fields(0).toText().leftJustified(16) + QLatin1Char(' ') +
                (last.isNull() ? QStringLiteral("(none)") : OleDate::toMmDdYyyyHhNnSs(last.toDate())));
        }
        if (n == 0) out(QStringLiteral("  (none)"));
        return 0;
    }
    {
        CommonLastRunReadWrite rw;
        // The facility is trimmed and upper-cased first: " plant " is set as "PLANT".
        const QString facility = args[1].trimmed().toUpper();
        if (!rw.SetLastRunDate(facility, date, root.connection, collector)) {
            out(QStringLiteral("Unable to set the last run of ") + facility);
            return 1;
        }
        out(QStringLiteral("Last run of ") + facility + QStringLiteral(" set to ") +
            OleDate::toMmDdYyyyHhNnSs(date));
        return 0;
    }
}

// There is no StartUp here, so the application folder's log and configuration are left alone. The
// folder is args[1] and options follow in pairs.
int CmdDemo(const QStringList& args) {
    if (args.size() < 2 || args[0] != QLatin1String("create"))
        return badUsage(QStringLiteral("demo needs 'create DIR'"));
    fixtures::DemoOptions options;
    const QString folder = args[1];
    for (qsizetype i = 2; i < args.size(); ++i) {
        const QString& a = args[i];
        // The value is checked before the name, so an unknown option given last reports "needs a
        // value" rather than "unknown option".
        if (i + 1 >= args.size()) return badUsage(a + QStringLiteral(" needs a value"));
        const QString v = args[++i];
        bool ok = true;
        if (a == QLatin1String("--days"))
            options.days = v.toInt(&ok);
        else if (a == QLatin1String("--signals"))
            options.signalCount = v.toInt(&ok);
        else if (a == QLatin1String("--variables"))
            options.variables = v.toInt(&ok);
        else if (a == QLatin1String("--facilities"))
            options.facilities = v.toInt(&ok);
        else if (a == QLatin1String("--seed"))
            options.seed = v.toULongLong(&ok);
        else if (a == QLatin1String("--end"))
            ok = OleDate::parse(v, options.endDate);
        else
            return badUsage(QStringLiteral("unknown option for demo create: ") + a);
        // A non-number such as "--days ten", or a bad --end date, leaves ok false.
        if (!ok) return badUsage(QStringLiteral("bad value for ") + a + QStringLiteral(": ") + v);
    }
    try {
        // If the build throws, the message goes to stderr and the status is 1.
        const fixtures::DemoSummary s = fixtures::DemoData::buildFolder(folder, options);
        out(QStringLiteral("Demo folder ") + folder + QStringLiteral(": collector ") +
            QString::number(s.collectorId) + QStringLiteral(", ") + QString::number(s.facilities.size()) +
            QStringLiteral(" facilities, ") + QString::number(s.linkedVariables) +
            QStringLiteral(" linked variables, ") + QString::number(s.readings) +
            QStringLiteral(" readings from ") + OleDate::toMmDdYyyyHhNnSs(s.start) + QStringLiteral(" to ") +
            OleDate::toMmDdYyyyHhNnSs(s.end));
    } catch (const std::exception& e) {
        err(QStringLiteral("error: ") + QString::fromLocal8Bit(e.what()));
        return 1;
    }
    return 0;
}

// The data tables a written value can land in: daily, then the interval tables.
const QStringList& DataTables() {
    // CmdShowWritten queries the tables in this order, so a facility's lines are grouped by table
    // in this order.
    static const QStringList tables{QStringLiteral("DATATBL"), QStringLiteral("DATADD4"),
                                    QStringLiteral("DATADDH"), QStringLiteral("DATADD3"),
                                    QStringLiteral("DATADDF"), QStringLiteral("DATADD5"),
                                    QStringLiteral("DATADD1")};
    return tables;
}

// --rows may repeat and the last value wins. 0 is allowed and prints no value lines, though the
// values still count in the total. A negative value gives status 2.
int CmdShowWritten(const QStringList& args) {
    int rows = 1;
    for (qsizetype i = 0; i < args.size(); ++i) {
        if (args[i] != QLatin1String("--rows"))
            return badUsage(QStringLiteral("unknown option for show-written: ") + args[i]);
        if (i + 1 >= args.size()) return badUsage(QStringLiteral("--rows needs a value"));
        bool ok = false;
        rows = args[++i].toInt(&ok);
        if (!ok || rows < 0) return badUsage(QStringLiteral("bad value for --rows: ") + args[i]);
    }
    if (!StartUp(false)) return 1;
    CollectorQueries::ClosingConnection root;
    if (!OpenRoot(root.connection)) return 1;
    // Facility names are trimmed and upper-cased before the name check and the connection.
    QStringList facilities;
    {
        ado::Recordset rs = CollectorQueries::OpenBound(
            root.connection, QStringLiteral("select filename from Facility order by filename"), {});
        for (; !rs.Eof(); rs.MoveNext())
            facilities.append(rs.Fields(0).toText().trimmed().toUpper());
    }
    // Rows this collector wrote carry its write-as user, or the program's own when it has none.
    QString writeAs = QStringLiteral("VIA_K48213");
    {
        CommonVarGatherer about;
        // The default is replaced only when the collector's details were read and its write-as
        // user is not blank.
        if (about.ReadAboutCollector(ConfiguredCollector(), root.connection) &&
            !about.CollectorWriteAsUser().trimmed().isEmpty())
            writeAs = about.CollectorWriteAsUser();
    }
    // The header's columns follow the padding below: facility 12, variable 47, slot, value 12,
    // units 7, then the count.
    out(QStringLiteral(
        "Facility     Variable                                        Slot              Value        "
        "Units   (rows)"));
    int total = 0;
    for (const QString& facility : facilities) {
        // A name that ConnectionManager refuses is reported and skipped before any connection is
        // tried.
        const QString problem = ConnectionManager::CatalogNameProblem(facility);
        if (!problem.isEmpty()) {
            out(ConnectionManager::printableName(facility) + QStringLiteral(": its name is refused, ") +
                problem + QLatin1Char('.'));
            continue;
        }
        ConnectionManager manager;
        // A manager that cannot be initialised ends the whole command with 1. A facility that
        // fails to connect is only reported and skipped.
        if (!InitTargetConnectionManager(manager)) return 1;
        CollectorQueries::ClosingConnection fc;
        manager.ConfigCnn4FACILITY(fc.connection, facility);
        QString error;
        if (!ConnectToTarget(fc.connection, error, false)) {
            out(facility + QStringLiteral(": ") + error);
            continue;
        }
        for (const QString& table : DataTables()) {
            // DATATBL is stamped by datestamp and the interval tables by slotstarttime.
            const QString stamp = table == QLatin1String("DATATBL") ? QStringLiteral("d.datestamp")
                                                                    : QStringLiteral("d.slotstarttime");
            ado::Recordset rs;
            try {
                // Rows are filtered on the write-as user and sorted by varid and then newest
                // first, so the first rows in each variable's group are its newest.
                rs = CollectorQueries::OpenBound(
                    fc.connection,
                    QStringLiteral("select v.name, v.units, ") + stamp +
                        QStringLiteral(", d.curvalue, d.textvalue, d.audituser, d.varid from ") + table +
                        QStringLiteral(
                            " d join VarDesc v on v.varid = d.varid where d.audituser = ? order by "
                            "d.varid, ") +
                        stamp + QStringLiteral(" desc"),
                    {Variant(writeAs)});
            } catch (const std::exception&) {
                // Any failure to open the query is taken as this facility lacking the table.
                continue; // a facility without this table
            }
            // currentVar starts at -1 so the first row opens a group. count counts every row of
            // the variable, and shown only the rows that are printed.
            int currentVar = -1, shown = 0, count = 0;
            QStringList pending;
            // Each pending line gets the variable's full row count appended. With --rows 1 and
            // three rows for a variable, one line ending "(3)" prints and total grows by 3.
            const auto emitVar = [&] {
                for (const QString& l : pending)
                    out(l + QStringLiteral("  (") + QString::number(count) + QStringLiteral(")"));
                total += count;
                pending.clear();
            };
            for (; !rs.Eof(); rs.MoveNext()) {
                const int varid = rs.Fields(6).toInt32();
                // A new varid emits the previous group. On the first row pending is empty and
                // count is 0, so nothing changes.
                if (varid != currentVar) {
                    emitVar();
                    currentVar = varid;
                    shown = 0;
                    count = 0;
                }
                ++count;
                // Rows past the limit are still counted but not formatted.
                if (shown >= rows) continue;
                ++shown;
                const Variant value = rs.Fields(3);
                const QString text = rs.Fields(4).toText();
                // A non-empty text value wins. Otherwise the number is printed, and a null number
                // with empty text prints blank.
                const QString valueText =
                    !text.isEmpty() || value.isNull() ? text : Variant::numberText(value.toDouble());
                // The variable name is cut to 47 characters. A facility name longer than 12 is not
                // cut.
                pending.append(facility.leftJustified(12) + QLatin1Char(' ') +
                               rs.Fields(0).toText().left(47).leftJustified(47) + QLatin1Char(' ') +
                               OleDate::format(rs.Fields(2).toDate(), QStringLiteral("mm/dd/yyyy HH:nn")) +
                               QLatin1Char(' ') + valueText.rightJustified(12) + QLatin1Char(' ') +
                               rs.Fields(1).toText().leftJustified(7));
            }
            // The last variable's group has no later varid to trigger it, so it is emitted here.
            emitVar();
        }
    }
    // The total counts every matching row in every table, not just the rows shown.
    out(QString::number(total) + QStringLiteral(" value(s) written by the collector."));
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // The arguments are the command line without the program's name.
    QStringList args = app.arguments().mid(1);
    // Asking for help wins over everything else on the line, a mistake included.
    if (args.contains(QStringLiteral("--help")) || args.contains(QStringLiteral("-h"))) return help();
    // --home may stand anywhere; the last one given counts.
    for (qsizetype homeAt = args.indexOf(QStringLiteral("--home")); homeAt >= 0;
         homeAt = args.indexOf(QStringLiteral("--home"))) {
        // "--home" as the last argument gives status 2. Each pair sets K48213_HOME and is removed,
        // and the search starts again, so "--home A import --home B" leaves B and the arguments
        // ["import"].
        if (homeAt + 1 >= args.size()) return badUsage(QStringLiteral("--home needs a folder"));
        qputenv("K48213_HOME", args[homeAt + 1].toLocal8Bit());
        args.remove(homeAt, 2);
    }
    if (args.isEmpty()) return badUsage(QStringLiteral("no command given"));
    const QString command = args.takeFirst();
    // "help" counts as a command only as the first word left after the --home pairs.
    if (command == QLatin1String("help")) return help();
    if (command == QLatin1String("--version")) {
        // --version prints without StartUp, so no log file is created.
        if (!args.isEmpty()) return badUsage(QStringLiteral("--version takes no arguments"));
        out(VersionLine());
        return 0;
    }
    // This wraps commands that take no arguments; anything extra gives status 2.
    const auto noArguments = [&](int (*run)()) {
        return args.isEmpty() ? run() : badUsage(command + QStringLiteral(" takes no arguments"));
    };
    // An exception from a command, for example a failed OpenBound query in lastrun or
    // show-written, gives status 1. The mirror is flushed first so the log lines come before the
    // error.
    try {
        if (command == QLatin1String("import")) return CmdImport(args);
        if (command == QLatin1String("test-target")) return noArguments(&CmdTestTarget);
        if (command == QLatin1String("test-source")) return noArguments(&CmdTestSource);
        if (command == QLatin1String("lastrun")) return CmdLastRun(args);
        if (command == QLatin1String("demo")) return CmdDemo(args);
        if (command == QLatin1String("show-written")) return CmdShowWritten(args);
    } catch (const std::exception& e) {
        mirror().flush();
        const auto* appError = dynamic_cast<const AppError*>(&e);
        err(QStringLiteral("error: ") + (appError ? appError->text() : QString::fromLocal8Bit(e.what())));
        return 1;
    }
    // A command that matches none of the above gives status 2.
    return badUsage(QStringLiteral("unknown command: ") + command);
}
