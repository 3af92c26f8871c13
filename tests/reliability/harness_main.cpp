// k48213_reliability: the long parts of the reliability suite, run by tools/reliability.
//   k48213_reliability faults [--engine sqlite|postgresql] [--scale small|long] [--stride N]
//   k48213_reliability kills --ctl PROGRAM --shim LIBRARY [--cycles N] [--save-kills N] [--seed N]
//   k48213_reliability config-saver FILE     (the child the kill harness ends during saves)
// Figures go to $K48213_RELIABILITY_REPORT as "name handled total" lines; progress to stdout.
#include "CommonFiles/foundation/OleDate.h"
#include "tests/reliability/FaultCampaign.h"
#include "tests/reliability/ImportScenario.h"
#include "tests/reliability/InProcessImport.h"
#include "tests/reliability/KillHarness.h"
#include "tests/reliability/ReliabilityReport.h"
#include "tests/support/TempDir.h"
#include "tests/support/PgCluster.h"

#include <QCoreApplication>
#include <QStringList>

#include <cstdio>
#include <memory>

namespace {

// Flushes after each line so progress shows at once when stdout is a pipe to tools/reliability.
void say(const QString& line) {
    std::fputs((line + QLatin1Char('\n')).toLocal8Bit().constData(), stdout);
    std::fflush(stdout);
}

// Returns the word after the flag, or the fallback when the flag is absent or is the last word:
// for "--stride 4" it gives "4", for a trailing "--stride" the fallback.
QString option(const QStringList& args, const QString& name, const QString& fallback) {
    const qsizetype at = args.indexOf(name);
    return at >= 0 && at + 1 < args.size() ? args[at + 1] : fallback;
}

int faults(const QStringList& args) {
    const bool pg = option(args, "--engine", "sqlite") == QLatin1String("postgresql");
    const bool longScale = option(args, "--scale", "small") == QLatin1String("long");
    // A stride that is not a number gives 0 here, and std::max below turns it into 1.
    const int stride = option(args, "--stride", "1").toInt();
    // Runs before any database or scenario is created here.
    reliability::InProcessImport::initProcess();
    // Both holders live until the function returns, so the cluster or temporary folder outlasts
    // the whole campaign; only the one for the chosen engine is filled.
    std::unique_ptr<PgCluster> cluster;
    std::unique_ptr<TempDir> folder;
    fixtures::DatabaseHost host;
    if (pg) {
        cluster = std::make_unique<PgCluster>();
        cluster->start();
        host = fixtures::DatabaseHost::postgres("127.0.0.1", cluster->port(), cluster->superuser());
    } else {
        folder = std::make_unique<TempDir>(TempDir::Place::MemoryWhenRoom);
        host = fixtures::DatabaseHost::sqliteFolder(folder->path());
    }
    // The small scale spans 21:00 on 4 March to 03:10 on 5 March, six hours ten minutes; the long
    // scale spans 00:00 on 3 March to 07:13 on 5 March, fifty-five hours thirteen minutes.
    const double lastRun =
        longScale ? OleDate::fromParts(2024, 3, 3, 0, 0) : OleDate::fromParts(2024, 3, 4, 21, 0);
    const double now =
        longScale ? OleDate::fromParts(2024, 3, 5, 7, 13) : OleDate::fromParts(2024, 3, 5, 3, 10);
    reliability::ImportScenario scenario(host, reliability::ImportScenario::datesFor(lastRun, now));
    reliability::CampaignOptions options;
    options.now = now;
    options.stride = std::max(1, stride);
    int done = 0;
    // Prints one progress line in fifty, plus every line that reports a failure, so the long scale
    // does not flood stdout.
    options.progress = [&done](const QString& line) {
        if (++done % 50 == 0 || line.contains(QLatin1String("FAILED"))) say("  " + line);
    };
    const reliability::CampaignResult r = reliability::runFaultCampaign(scenario, options);
    say(QStringLiteral(
            "faults on %1 (%2): %3 source and %4 target calls per import, %5 of %6 faults survived")
            .arg(pg ? "PostgreSQL" : "SQLite", longScale ? "long" : "small")
            .arg(r.sourceCalls)
            .arg(r.targetCalls)
            .arg(r.survived)
            .arg(r.tried));
    for (const QString& f : r.failures)
        say("  FAILED " + f);
    reliability::reportFigure("faults_survived", r.survived, r.tried);
    reliability::reportFigure("invariant_violations", r.violations, 0);
    reliability::reportFigure("rows_lost", r.rowsLost, 0);
    reliability::reportFigure("rows_duplicated", r.rowsDuplicated, 0);
    // Exits 1 unless every tried fault was survived and no invariant broke; lost and duplicated
    // rows are reported above but do not change the exit code.
    return r.survived == r.tried && r.violations == 0 ? 0 : 1;
}

int kills(const QStringList& args) {
    reliability::KillOptions options;
    options.ctl = option(args, "--ctl", QString());
    options.shim = option(args, "--shim", QString());
    // The harness is given this same program, so it can start it in config-saver mode as the child
    // it kills during saves.
    options.helper = QCoreApplication::applicationFilePath();
    options.cycles = option(args, "--cycles", "5").toInt();
    options.saveKills = option(args, "--save-kills", "3").toInt();
    // A seed that is not a number gives 0 from toUInt.
    options.seed = option(args, "--seed", "1").toUInt();
    options.progress = [](const QString& line) { say("  " + line); };
    const reliability::KillResult r = reliability::runKillHarness(options);
    say(QStringLiteral(
            "kills: %1 of %2 attempts ended by SIGKILL, %3 runs, %4 crashes, %5 failed runs, %6 violations")
            .arg(r.kills)
            .arg(r.attempts)
            .arg(r.runs)
            .arg(r.crashes)
            .arg(r.failedRuns)
            .arg(r.violations));
    for (const QString& f : r.failures)
        say("  FAILED " + f);
    reliability::reportFigure("kills", r.kills, r.attempts);
    reliability::reportFigure("crashes", r.crashes, 0);
    reliability::reportFigure("invariant_violations", r.violations, 0);
    reliability::reportFigure("rows_lost", r.rowsLost, 0);
    reliability::reportFigure("rows_duplicated", r.rowsDuplicated, 0);
    reliability::reportFigure("failed_restarts", r.failedRuns, 0);
    // Exits 0 only with no violations, no crashes and no failed runs; the kill count itself does
    // not affect the exit code.
    return r.violations == 0 && r.crashes == 0 && r.failedRuns == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // Drops the program's own path, so args[0] is the command.
    const QStringList args = app.arguments().mid(1);
    // value(0) gives an empty string when no command was given, which falls through to the usage
    // message.
    const QString command = args.value(0);
    // config-saver needs exactly one argument, the configuration file to save.
    if (command == QLatin1String("config-saver") && args.size() == 2)
        return reliability::runConfigSaver(args[1]);
    if (command == QLatin1String("faults")) return faults(args);
    if (command == QLatin1String("kills")) return kills(args);
    std::fputs("usage: k48213_reliability faults|kills|config-saver ...\n", stderr);
    // Exit code 2 marks a usage error, apart from the 1 of a failed run.
    return 2;
}
