#pragma once

#include "CommonFiles/foundation/LogSink.h"
#include "CommonFiles/foundation/QTXLoggerTXT.h"
#include "tests/support/TempDir.h"

#include <QList>
#include <QString>
#include <QStringList>

// What a log wrote while the capture was subscribed to it: every line as its sinks receive it
// (level and message, no time stamp). The one place in the tests that also reads log files, for
// the tests of the file's own format and for logs written by another process.
class LogCapture : public LogSink {
public:
    struct Line {
        int level = 0;
        QString text;
    };

    explicit LogCapture(QTXLoggerTXT& log);
    ~LogCapture() override;
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    void logLine(int level, const QString& text) override;

    const QList<Line>& lines() const { return lines_; }
    QStringList messages() const;
    QString all() const { return messages().join(QLatin1Char('\n')); }
    bool contains(const QString& message) const { return messages().contains(message); }
    void clear() { lines_.clear(); }

    // A log file as a reader of it sees it: its CR LF lines, stamps included.
    static QStringList fileLines(const QString& path);
    // The same lines without their "hh:mm:ss : " stamps.
    static QStringList fileMessages(const QString& path);
    // The raw bytes of every *.log file in a folder, oldest name first.
    static QByteArray folderBytes(const QString& folder);
    // Lines of the bytes that begin with a time stamp, however a reader splits lines (LF or CR
    // alike): the entries a reader of the file would count.
    static int stampedLineCount(const QByteArray& bytes);

private:
    QTXLoggerTXT& log_;
    QList<Line> lines_;
};

// A log of its own in a temporary folder, every line written at once, with a capture subscribed.
class ScratchLog {
public:
    explicit ScratchLog(int verbosity = 9);

    QTXLoggerTXT& log() { return log_; }
    LogCapture& capture() { return capture_; }
    const TempDir& dir() const { return dir_; }
    QString folder() const { return dir_.file(QStringLiteral("log")); }
    QStringList messages() const { return capture_.messages(); }
    bool contains(const QString& message) const { return capture_.contains(message); }
    // What the files hold: their bytes, and their CR LF lines with the stamps removed.
    QByteArray fileBytes() const { return LogCapture::folderBytes(folder()); }
    QStringList fileMessages() const;
    int stampedLineCount() const { return LogCapture::stampedLineCount(fileBytes()); }

private:
    TempDir dir_;
    QTXLoggerTXT log_;
    LogCapture capture_{log_};
};

// Points the program's own log, AppLog(), at a temporary folder for one test (verbosity 9, every
// line at once) and captures it; afterwards the log is closed and disabled again.
class AppLogCapture : public LogCapture {
public:
    explicit AppLogCapture(int verbosity = 9);
    ~AppLogCapture() override;
    QString folder() const { return dir_.path(); }

private:
    TempDir dir_;
};
