/*
 * Tests the watcher that shows a service's newest log lines first and binds a status label to a
 * systemd unit. The log is found through a log-handle file whose first field names the current
 * log, and LogTail reads the last bufferSize bytes of that log and reverses its CR LF lines. Init
 * must come before InitServiceControl and InitLogView, and each of those binds the label or text
 * box that the status and log timers later refresh. The recording displays keep what the watcher
 * last pushed and how often, and FakeSystemctl sets how the unit queries answer.
 */
#include "CommonFiles/service/QTXntSvcWatcher.h"

#include "CommonFiles/foundation/QTXTimer.h"
#include "tests/support/FakeSystemctl.h"
#include "tests/service/ServiceTestSupport.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/DemoFolder.h"
#include "tests/support/LogCapture.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <gtest/gtest.h>

#include <optional>
#include <ostream>

namespace {

// Keeps the last text, the last background colour given and a count of calls, so a test can check
// what the watcher pushed.
class RecordingLabel : public ServiceStatusDisplay {
public:
    void showStatus(const QString& t, std::optional<int> background) override {
        text = t;
        // A call without a background leaves colour as it was, so a test can preset -1 and see
        // whether a call painted anything.
        if (background) colour = *background;
        ++shown;
    }
    QString text = QStringLiteral("unset");
    int colour = -1;
    int shown = 0;
};

// Keeps the last log text and counts updates; the live-service test waits on this count to see
// timer-driven refreshes.
class RecordingTextBox : public LogTextDisplay {
public:
    void setLogText(const QString& t) override {
        text = t;
        ++updates;
    }
    QString text = QStringLiteral("unset");
    int updates = 0;
};

void writeFile(const QString& path, const QByteArray& content) {
    QFile f(path);
    // Truncate matters when the handle file is rewritten with shorter content: no bytes of the old
    // path may remain. ASSERT_TRUE here only returns from this helper, and the calling test goes
    // on.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(content);
}

// 500 lines of 20 bytes each, CR LF included: "line 0000 xxxxxxxx" ... "line 0499 xxxxxxxx".
QByteArray tenThousandBytes() {
    QByteArray out;
    for (int i = 0; i < 500; ++i)
        out += QStringLiteral("line %1 xxxxxxxx\r\n").arg(i, 4, 10, QLatin1Char('0')).toLatin1();
    return out;
}

// What the view shows for its last 4096 bytes: the empty piece after the final line break, lines
// 499 down to 296 whole, and the last 16 bytes of line 295 (cut) at the bottom.
QString tenThousandBytesTail() {
    QString out = QStringLiteral("\r\n");
    for (int i = 499; i >= 296; --i)
        out += QStringLiteral("line %1 xxxxxxxx\r\n").arg(i, 4, 10, QLatin1Char('0'));
    return out + QStringLiteral(" 0295 xxxxxxxx\r\n");
}

struct TailCase {
    const char* name;
    QByteArray content;
    // Number of bytes LogTail reads from the end of the file.
    int bufferSize;
    QString expected;
};
// Lets gtest print the case name instead of dumping the byte contents.
void PrintTo(const TailCase& c, std::ostream* os) {
    *os << c.name;
}

class LogTail : public ::testing::TestWithParam<TailCase> {};

TEST_P(LogTail, NewestLineFirstTheCutLineLast) {
    const TailCase& c = GetParam();
    TempDir dir;
    writeFile(dir.file("a.log"), c.content);
    const QString tail = QTXntSvcWatcher::LogTail(dir.file("a.log"), c.bufferSize);
    EXPECT_EQ(tail, c.expected);
}

// exactly_the_buffer: the 6-byte file fits the buffer whole, so no line is cut.
// cut_inside_a_line_break: the last 7 of 10 bytes are "\ncd\r\nef". Splitting is on CR LF only, so
// the lone LF stays on the cut piece "\ncd", which comes last. Every piece gets a CR LF, even
// "third", which had none.
INSTANTIATE_TEST_SUITE_P(
    Files, LogTail,
    ::testing::Values(
        TailCase{"ten_thousand_bytes_buffer_4096", tenThousandBytes(), 4096, tenThousandBytesTail()},
        TailCase{"short_file_shown_whole", "first\r\nsecond\r\nthird", 4096,
                 QStringLiteral("third\r\nsecond\r\nfirst\r\n")},
        TailCase{"ending_in_a_line_break_shows_an_empty_first_line", "first\r\nsecond\r\n", 4096,
                 QStringLiteral("\r\nsecond\r\nfirst\r\n")},
        TailCase{"exactly_the_buffer", "ab\r\ncd", 6, QStringLiteral("cd\r\nab\r\n")},
        TailCase{"cut_inside_a_line_break", "ab\r\ncd\r\nef", 7, QStringLiteral("ef\r\n\ncd\r\n")}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(QTXntSvcWatcher, LogTailOfAMissingFileIsEmpty) {
    TempDir dir;
    // A missing file gives an empty string rather than an error.
    EXPECT_EQ(QTXntSvcWatcher::LogTail(dir.file("none.log"), 4096), QString());
}

// The path is the first comma-separated field of the first line, trimmed. Double quotes keep
// spaces and commas inside the path, and an empty handle file gives an empty path.
TEST(QTXntSvcWatcher, LastLogFilePathIsTheHandleFilesFirstField) {
    TempDir dir;
    QTXntSvcWatcher watcher;
    watcher.setLogHandleFile(dir.file("k48213.log_handle"));
    // Checked before the handle file exists at all.
    EXPECT_EQ(watcher.LastLogFilePath(), QString()) << "no handle file";
    const struct {
        const char* content;
        const char* path;
    } cases[] = {
        {"/srv/k/log/20260310_ntservice.log\r\n", "/srv/k/log/20260310_ntservice.log"},
        {"  /srv/k/log/a.log  \r\n", "/srv/k/log/a.log"},
        {"/srv/k/log/a.log,1,2\r\n", "/srv/k/log/a.log"},
        {"\"/srv/k/my logs/a,b.log\",x\r\n", "/srv/k/my logs/a,b.log"},
        {"/srv/k/log/a.log\r\n/second/line.log\r\n", "/srv/k/log/a.log"},
        {"", ""},
    };
    // The same watcher is asked again after each rewrite, so the path is read anew on every call.
    for (const auto& c : cases) {
        writeFile(dir.file("k48213.log_handle"), c.content);
        EXPECT_EQ(watcher.LastLogFilePath(), QString::fromUtf8(c.path)) << c.content;
    }
}

TEST(QTXntSvcWatcher, RefreshShowsTheCurrentLogOrNothing) {
    TempDir dir;
    QTXntSvcWatcher watcher;
    watcher.setLogHandleFile(dir.file("k48213.log_handle"));
    RecordingTextBox box;
    // Preset to non-empty to show that a successful InitLogView clears the error.
    QString error = QStringLiteral("x");
    ASSERT_TRUE(watcher.Init(nullptr));
    ASSERT_TRUE(watcher.InitLogView(&box, error));
    EXPECT_EQ(error, QString());
    // InitLogView fills the box at once; with no handle file that fill is empty.
    EXPECT_EQ(box.text, QString()) << "no handle file: empty";

    writeFile(dir.file("one.log"), "10:00:00 : a\r\n10:00:01 : b\r\n");
    writeFile(dir.file("k48213.log_handle"), (dir.file("one.log") + "\r\n").toUtf8());
    watcher.RefreshLog();
    // one.log ends in a line break, so the view starts with an empty line.
    EXPECT_EQ(box.text, QStringLiteral("\r\n10:00:01 : b\r\n10:00:00 : a\r\n"));

    // The service moved on to a new day's file.
    writeFile(dir.file("two.log"), "00:00:00 : c");
    writeFile(dir.file("k48213.log_handle"), (dir.file("two.log") + "\r\n").toUtf8());
    watcher.RefreshLog();
    // The view follows the handle to two.log and keeps nothing of one.log.
    EXPECT_EQ(box.text, QStringLiteral("00:00:00 : c\r\n"));

    // The handle names a file that is gone: empty, no error.
    QFile::remove(dir.file("two.log"));
    watcher.RefreshLog();
    // The box is set to empty rather than left showing the old text.
    EXPECT_EQ(box.text, QString());
}

TEST(QTXntSvcWatcher, InitMessagesInTheirOrder) {
    FakeSystemctl systemctl;
    RecordingLabel label;
    RecordingTextBox box;
    QString error;
    {
        QTXntSvcWatcher watcher;
        // Before Init, both bindings fail with this message and the text box is never touched.
        EXPECT_FALSE(watcher.InitServiceControl(QStringLiteral("k48213"), &label, error));
        EXPECT_EQ(error,
                  QStringLiteral("General Init must be performed before calling InitServiceControl()"));
        EXPECT_FALSE(watcher.InitLogView(&box, error));
        EXPECT_EQ(error,
                  QStringLiteral("General Init must be performed before calling InitServiceControl()"));
        EXPECT_EQ(box.updates, 0);
    }
    QTXntSvcWatcher watcher;
    ASSERT_TRUE(watcher.Init(nullptr));
    // A name of only spaces counts as empty, and the label is not touched.
    EXPECT_FALSE(watcher.InitServiceControl(QStringLiteral("   "), &label, error));
    EXPECT_EQ(error, QStringLiteral("Empty service name provided"));
    EXPECT_EQ(label.shown, 0);
    // Not found, or no systemd: the reason names the unit, and the label shows N/A on red.
    EXPECT_FALSE(watcher.InitServiceControl(QStringLiteral(" k48213 "), &label, error));
    // The name is trimmed: the reason names k48213 without the spaces it was given.
    EXPECT_EQ(error, QStringLiteral("Service not found (k48213): systemd has no unit k48213.service"));
    EXPECT_EQ(label.text, QStringLiteral("N/A"));
    EXPECT_EQ(label.colour, QTXntSvcWatcher::Red);
    systemctl.setMode(QStringLiteral("nomanager"));
    // Reset so the next check proves this call painted the label red again.
    label.colour = -1;
    EXPECT_FALSE(watcher.InitServiceControl(QStringLiteral("k48213"), &label, error));
    EXPECT_EQ(error,
              QStringLiteral("Unable to connect to service manager (systemd could not be reached to ask "
                             "about the unit k48213.service)"));
    EXPECT_EQ(label.text, QStringLiteral("N/A"));
    EXPECT_EQ(label.colour, QTXntSvcWatcher::Red);
    // A failed binding leaves no service name.
    EXPECT_EQ(watcher.NTserviceNAME(), QString());
    // Not bound: the status timer stays off.
    watcher.EnableStatusAutoRefresh(1);
    EXPECT_FALSE(watcher.statusTimer().Enabled());

    // A failed query still binds: the label says N/A until the manager answers.
    systemctl.setMode(QStringLiteral("fail"));
    // Unlike "not found" and "nomanager", a failed query still binds the name and returns true
    // with an empty error.
    EXPECT_TRUE(watcher.InitServiceControl(QStringLiteral("k48213"), &label, error));
    EXPECT_EQ(error, QString());
    EXPECT_EQ(label.text, QStringLiteral("N/A"));
    EXPECT_EQ(label.colour, QTXntSvcWatcher::Red);
    EXPECT_EQ(watcher.NTserviceNAME(), QStringLiteral("k48213"));
}

TEST(QTXntSvcWatcher, LabelColoursAndTheControls) {
    FakeSystemctl systemctl;
    // An active unit in the frozen sub-state is shown as Paused.
    systemctl.setUnit(QStringLiteral("k48213.service"), QStringLiteral("active"), QStringLiteral("frozen"));
    RecordingLabel label;
    QString error;
    QTXntSvcWatcher watcher;
    ASSERT_TRUE(watcher.Init(nullptr));
    ASSERT_TRUE(watcher.InitServiceControl(QStringLiteral("k48213"), &label, error)) << error.toStdString();
    EXPECT_EQ(label.text, QStringLiteral("Paused"));
    EXPECT_EQ(label.colour, 255);

    systemctl.setUnit(QStringLiteral("k48213.service"), QStringLiteral("inactive"));
    // The label is read again right after the command, without waiting for the status timer.
    EXPECT_TRUE(watcher.StartNTservice());
    EXPECT_EQ(label.text, QStringLiteral("Running")) << "refreshed at once after the command";
    // Running is shown on 65280, while Paused and Stopped are shown on 255.
    EXPECT_EQ(label.colour, 65280);
    EXPECT_TRUE(watcher.StopNTservice());
    EXPECT_EQ(label.text, QStringLiteral("Stopped"));
    EXPECT_EQ(label.colour, 255);
    // A refused request is reported to the caller; the state stays what systemd says.
    systemctl.refuseControls();
    // The caller gets false, and the label keeps the state the fake reports.
    EXPECT_FALSE(watcher.StartNTservice());
    EXPECT_EQ(label.text, QStringLiteral("Stopped"));
    systemctl.allowControls();

    // A state with no text leaves the colour as it was.
    systemctl.setUnit(QStringLiteral("k48213.service"), QStringLiteral("active"));
    // Brings the unit back to active before switching it to a state the watcher has no text for.
    watcher.StartNTservice();
    systemctl.setUnit(QStringLiteral("k48213.service"), QStringLiteral("maintenance"));
    label.colour = -1;
    // RaiseTimer runs the status timer's handler directly. "maintenance" gives an empty text and
    // no background, so colour keeps the preset -1.
    watcher.statusTimer().RaiseTimer();
    EXPECT_EQ(label.text, QString());
    EXPECT_EQ(label.colour, -1);
}

TEST(QTXntSvcWatcher, TimersCarryTheirNamesAndIntervals) {
    FakeSystemctl systemctl;
    systemctl.setUnit(QStringLiteral("k48213.service"), QStringLiteral("inactive"));
    RecordingLabel label;
    RecordingTextBox box;
    QString error;
    QTXntSvcWatcher watcher;
    EXPECT_EQ(watcher.statusTimer().id(), QStringLiteral("SVCCOM_Status_Timer"));
    EXPECT_EQ(watcher.logTimer().id(), QStringLiteral("SVCCOM_Log_Timer"));
    EXPECT_FALSE(watcher.statusTimer().Enabled());
    EXPECT_FALSE(watcher.logTimer().Enabled());
    // The default log buffer is 1024 bytes until EnableLogAutoRefresh sets another.
    EXPECT_EQ(watcher.bufferSize(), 1024);
    watcher.EnableLogAutoRefresh(2, 4096);
    // Before Init and InitLogView the request is ignored and the timer stays off.
    EXPECT_FALSE(watcher.logTimer().Enabled()) << "before Init";

    ASSERT_TRUE(watcher.Init(nullptr));
    ASSERT_TRUE(watcher.InitServiceControl(QStringLiteral("k48213"), &label, error));
    watcher.EnableStatusAutoRefresh(3);
    EXPECT_TRUE(watcher.statusTimer().Enabled());
    // Intervals are given in seconds and kept in milliseconds: 3 becomes 3000.
    EXPECT_EQ(watcher.statusTimer().Interval(), 3000);
    ASSERT_TRUE(watcher.InitLogView(&box, error));
    watcher.EnableLogAutoRefresh(2, 4096);
    EXPECT_TRUE(watcher.logTimer().Enabled());
    EXPECT_EQ(watcher.logTimer().Interval(), 2000);
    EXPECT_EQ(watcher.bufferSize(), 4096);

    // The status timer follows the unit.
    systemctl.setUnit(QStringLiteral("k48213.service"), QStringLiteral("activating"));
    watcher.statusTimer().RaiseTimer();
    // "activating" is shown as Start Pending.
    EXPECT_EQ(label.text, QStringLiteral("Start Pending"));
}

// The real program as the installed service runs it, in a demo application folder; the watcher
// follows its log through the log-handle file the service keeps.
TEST(QTXntSvcWatcher, FollowsARealServiceProcessNewestLineFirst) {
    TempDir dir;
    const QString home = dir.file("app");
    {
        const ChildProcess::Result made =
            DemoFolder::create(home, {"--days", "1", "--end", "2024-03-03"}, 120000);
        ASSERT_TRUE(made.finished);
        ASSERT_EQ(made.code, 0) << made.out.toStdString();
    }
    ChildProcess service;
    // Runs the built program with the NTSERVICE argument, and K48213_HOME points it at the demo
    // folder.
    ASSERT_TRUE(service.start(ChildProcess::builtProgram(QStringLiteral("k48213")),
                              {QStringLiteral("NTSERVICE")},
                              ChildProcess::Options().withEnvironment(QStringList{
                                  QStringLiteral("K48213_HOME=") + home, QStringLiteral("NOTIFY_SOCKET")})));

    QTXntSvcWatcher watcher;
    // The log file's name is only known through this handle file inside the service's home folder.
    watcher.setLogHandleFile(home + QStringLiteral("/k48213.log_handle"));
    RecordingTextBox box;
    QString error;
    ASSERT_TRUE(watcher.Init(nullptr));
    ASSERT_TRUE(watcher.InitLogView(&box, error));

    // Until the service has written its start-up block (its last line names the host).
    QElapsedTimer waited;
    waited.start();
    QString log;
    // Polls every 50 ms for up to 60 s, re-reading the handle each time, because the log may not
    // exist yet.
    while (waited.elapsed() < 60000) {
        const QString path = watcher.LastLogFilePath();
        if (!path.isEmpty()) log = LogCapture::fileLines(path).join(QLatin1Char('\n'));
        if (log.contains(QLatin1String("Running on "))) break;
        QThread::msleep(50);
    }
    ASSERT_TRUE(log.contains(QLatin1String("Running on "))) << log.toStdString();

    const int before = box.updates;
    // A 1 MiB buffer lets the whole start-up block fit in the tail, and a 1 s interval keeps the
    // wait short.
    watcher.EnableLogAutoRefresh(1, 1 << 20);
    waited.restart();
    // The log timer runs on the event loop, so events are processed until two timer-driven updates
    // arrive or 10 s pass.
    while (box.updates < before + 2 && waited.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
    // The service ends after the import under way; the demo's first import is not waited for.
    service.terminate();
    service.wait(3000); // killed when it takes longer

    // Asserted only after the child is ended, so a failure never leaves the service process
    // running.
    ASSERT_GE(box.updates, before + 2);
    const QString& text = box.text;
    const qsizetype host = text.indexOf(QLatin1String("Running on ")),
                    id = text.indexOf(QLatin1String(": ID: ")),
                    build = text.indexOf(QLatin1String("Build Numbers : "));
    ASSERT_GE(host, 0) << text.toStdString();
    ASSERT_GE(id, 0) << text.toStdString();
    ASSERT_GE(build, 0) << text.toStdString();
    // Newest first: "Running on ", written last in the start-up block, must come above the ID
    // line, and that above the build line.
    EXPECT_LT(host, id);
    EXPECT_LT(id, build);
}

} // namespace
