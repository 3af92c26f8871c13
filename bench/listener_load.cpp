// The service's HTTP listener under a loopback load: N requests (default 10,000) over the three
// paths, one connection each, while the listener serves a journal of a month of freshness. Prints
// the rate and the resident memory before, every tenth of the way and after, and, as its last line,
//   requests=N failed=F per_second=R rss_growth_kb=G
// A timing program, not a test: `build/bench/bench_listener_load [N]`.
#include "CommonFiles/foundation/OleDate.h"
#include "CommonFiles/import/RunJournal.h"
#include "CommonFiles/monitoring/LogTail.h"
#include "CommonFiles/monitoring/MonitoringListener.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <atomic>
#include <cstdio>
#include <thread>

namespace {

// Returns VmRSS in kB, taken as the first token after the label, or -1 when the file cannot be
// read or has no such line.
long residentKb() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').first().toLong();
    return -1;
}

// Twenty facilities of ten variables, as one run records them.
void writeJournal(const QString& path) {
    // Every time is set relative to the present, so the journal describes a run that has just
    // finished.
    const double now = OleDate::now();
    RunJournal journal(path);
    journal.BeginRun({QStringLiteral("real"), QStringLiteral("service"), QStringLiteral("bench"),
                      OleDate::addMinutes(now, -15), now},
                     40);
    // Twenty facilities of ten variables each give 200 variable records.
    for (int f = 0; f < 20; ++f) {
        const QString facility = QStringLiteral("PLANT%1").arg(f);
        journal.BeginFacility(facility, facility, OleDate::addMinutes(now, -15), now, std::nullopt, 0);
        for (int id = 1; id <= 10; ++id) {
            RunJournal::Variable v;
            v.facility = facility;
            v.id = v.number = id;
            v.name = QStringLiteral("Signal %1").arg(id);
            v.sourceTag = facility + QStringLiteral(":%1").arg(id);
            v.slotMinutes = 15;
            v.written = 1;
            v.newestSlot = OleDate::addMinutes(now, -15);
            v.sourceChecked = true;
            // Fifteen readings per variable, one a minute from now - 14 to now, each with the
            // value m * id.
            for (int m = 14; m >= 0; --m)
                v.readings.see(OleDate::addMinutes(now, -m), Variant(double(m * id)));
            journal.RecordVariable(v);
        }
        journal.EndFacility(facility, now, QStringLiteral("done"));
    }
    journal.EndRun(QStringLiteral("succeeded"));
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int total = argc > 1 ? std::atoi(argv[1]) : 10000;
    QTemporaryDir dir;
    const QString journal = dir.filePath(QStringLiteral("journal.sqlite"));
    writeJournal(journal);
    LogTail tail;
    // Forty lines, so the log source has something to return.
    for (int i = 0; i < 40; ++i)
        tail.logLine(0, QStringLiteral("12:00:%1 : a line of the log").arg(i));
    MonitoringListener::Sources sources;
    sources.journalPath = journal;
    sources.state = [] {
        ServiceState s;
        s.running = true;
        return s;
    };
    sources.thresholds = [] { return HealthThresholds(); };
    sources.log = &tail;
    MonitoringListener listener(sources);
    QString error;
    // Port 0 lets the system choose a free port, which port() then reports.
    if (!listener.Listen(QStringLiteral("127.0.0.1"), 0, error)) {
        std::fprintf(stderr, "cannot listen: %s\n", qPrintable(error));
        return 1;
    }
    const quint16 port = listener.port();
    const char* const paths[] = {"/metrics", "/healthz", "/"};
    // Atomics, because the client thread writes these counts while the main thread reads them.
    std::atomic<int> done = 0, failed = 0;
    const long before = residentKb();
    std::printf("rss before: %ld kB\n", before);
    QElapsedTimer clock;
    clock.start();
    // Requests go out from their own thread, since the main thread must keep processing events for
    // the listener to serve them.
    std::thread client([&] {
        for (int i = 0; i < total; ++i) {
            QTcpSocket socket;
            socket.connectToHost(QStringLiteral("127.0.0.1"), port);
            bool ok = socket.waitForConnected(5000);
            if (ok) {
                // i % 3 cycles through the three paths in turn, and Connection: close ends each
                // socket after one reply.
                socket.write(QByteArray("GET ") + paths[i % 3] +
                             " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
                // Read up to the end of the body its Content-Length announces.
                QByteArray answer;
                qsizetype wanted = -1;
                // Reads until the announced length is reached, or until 5 s pass with no data.
                while ((wanted < 0 || answer.size() < wanted) && socket.waitForReadyRead(5000)) {
                    answer += socket.readAll();
                    const qsizetype end = answer.indexOf("\r\n\r\n");
                    // The header is found case-insensitively by searching a lowercased copy.
                    const qsizetype at = answer.toLower().indexOf("content-length:");
                    // at + 15 skips the 15 characters of "content-length:". For a header block
                    // ending at 100 with length 20, wanted = 100 + 4 + 20 = 124.
                    if (wanted < 0 && end > 0 && at > 0 && at < end)
                        wanted =
                            end + 4 +
                            answer.mid(at + 15, answer.indexOf('\r', at) - at - 15).trimmed().toLongLong();
                }
                // A request counts only with a 200 status and the whole announced body received.
                ok = answer.startsWith("HTTP/1.1 200") && wanted >= 0 && answer.size() >= wanted;
            }
            if (!ok) ++failed;
            ++done;
        }
    });
    int reported = 0;
    while (done.load() < total) {
        // Handles pending events for at most 5 ms, then checks the count again.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        // Prints at each tenth of the total: with 10,000 requests, at 1,000, 2,000 and so on, one
        // threshold per pass of the loop.
        if (done.load() >= (reported + 1) * total / 10) {
            ++reported;
            std::printf("%d requests, rss %ld kB\n", done.load(), residentKb());
            std::fflush(stdout);
        }
    }
    client.join();
    // The elapsed time covers every request, including the failed ones, so the rate counts the
    // whole run.
    const double seconds = clock.elapsed() / 1000.0;
    const long after = residentKb();
    std::printf("rss after: %ld kB\n", after);
    std::printf("requests=%d failed=%d per_second=%.0f rss_growth_kb=%ld\n", total, failed.load(),
                total / seconds, after - before);
    // Exits 1 when any request failed.
    return failed.load() == 0 ? 0 : 1;
}
