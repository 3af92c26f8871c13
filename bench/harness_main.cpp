// bench_harness: the whole benchmark in one run (tools/bench builds and starts it).
//   bench_harness --bin DIR --work DIR [--peer SCRIPT] [--quick] [--repetitions N] [--no-postgres]
//                 [--delays MS,MS,...|none] [--batch N]
#include "bench/BenchHarness.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>

#include <cstdio>
#include <exception>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("K48213 benchmark: import, limits, peer, scaling, memory."));
    parser.addHelpOption();
    // The default is the parent of the folder holding this executable.
    const QCommandLineOption bin(
        QStringLiteral("bin"), QStringLiteral("The build folder (k48213ctl, bench/...)."),
        QStringLiteral("dir"), QCoreApplication::applicationDirPath() + QStringLiteral("/.."));
    const QCommandLineOption work(QStringLiteral("work"), QStringLiteral("Folder for workloads and runs."),
                                  QStringLiteral("dir"));
    // The default path is built at compile time from BENCH_SOURCE_DIR.
    const QCommandLineOption peer(QStringLiteral("peer"), QStringLiteral("The pandas peer script."),
                                  QStringLiteral("file"), QStringLiteral(BENCH_SOURCE_DIR "/peer_pandas.py"));
    const QCommandLineOption quick(QStringLiteral("quick"),
                                   QStringLiteral("Small workloads (a minute or two)."));
    const QCommandLineOption reps(QStringLiteral("repetitions"),
                                  QStringLiteral("Runs of each measurement (3)."), QStringLiteral("n"),
                                  QStringLiteral("3"));
    const QCommandLineOption noPg(QStringLiteral("no-postgres"),
                                  QStringLiteral("Leave out the PostgreSQL variant."));
    const QCommandLineOption only(QStringLiteral("only"),
                                  QStringLiteral("Comma-separated names of the measurements to run (all)."),
                                  QStringLiteral("names"));
    const QCommandLineOption generateOnly(QStringLiteral("generate-only"),
                                          QStringLiteral("Build the workloads and stop."));
    const QCommandLineOption delays(
        QStringLiteral("delays"),
        QStringLiteral("Latencies (ms, comma-separated) the delay proxy adds each way for the PostgreSQL "
                       "import and backfill through it (0,0.5,5); \"none\": no such runs."),
        QStringLiteral("ms"), QStringLiteral("0,0.5,5"));
    const QCommandLineOption batch(
        QStringLiteral("batch"),
        QStringLiteral("Slots per batch of the backfill runs (import --backfill --batch N); "
                       "0: the program's default."),
        QStringLiteral("n"), QStringLiteral("0"));
    parser.addOptions({bin, work, peer, quick, reps, noPg, only, generateOnly, delays, batch});
    parser.process(app);

    bench::HarnessOptions o;
    o.binDir = QDir(parser.value(bin)).absolutePath();
    // The work folder defaults to bench-work under the bin folder; a relative path is made
    // absolute against the current directory.
    o.workDir = QDir(parser.isSet(work) ? parser.value(work) : o.binDir + QStringLiteral("/bench-work"))
                    .absolutePath();
    o.peerScript = QDir(parser.value(peer)).absolutePath();
    o.quick = parser.isSet(quick);
    // Zero or a value that does not parse gives toInt 0, which max raises to one repetition.
    o.repetitions = std::max(1, parser.value(reps).toInt());
    o.postgres = !parser.isSet(noPg);
    o.generateOnly = parser.isSet(generateOnly);
    // A negative or unparsable value becomes 0, which the option's help describes as the program's
    // default batch.
    o.backfillBatch = std::max(0, parser.value(batch).toInt());
    // Cleared so that only the latencies from the command line remain, and none at all for "none".
    o.delaysMs.clear();
    if (parser.value(delays) != QStringLiteral("none"))
        for (const QString& d : parser.value(delays).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            bool ok = false;
            const double ms = d.toDouble(&ok);
            // A non-number or a negative latency exits with 2, apart from the 1 of a run that
            // throws.
            if (!ok || ms < 0) {
                std::fprintf(stderr, "bench_harness: --delays: not a latency in ms: %s\n", qPrintable(d));
                return 2;
            }
            o.delaysMs << ms;
        }
    if (parser.isSet(only)) o.only = parser.value(only).split(QLatin1Char(','), Qt::SkipEmptyParts);
    try {
        // The harness's return value becomes the exit status.
        return bench::BenchHarness(o).run();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_harness: %s\n", e.what());
        return 1;
    }
}
