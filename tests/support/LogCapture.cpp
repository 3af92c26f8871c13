/*
 * Collects log output in two ways: a LogCapture subscribes to a QTXLoggerTXT as a sink and keeps
 * each line with its level, while static helpers read the log files themselves. ScratchLog builds
 * a private log in a temporary folder, and AppLogCapture redirects the program's own log to one
 * for a single test.
 */
#include "tests/support/LogCapture.h"

#include "CommonFiles/foundation/AppGlobals.h"
#include "CommonFiles/foundation/QTXLoggerTXT.h"
#include "CommonFiles/foundation/QTXmsgBoxHandler.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

LogCapture::LogCapture(QTXLoggerTXT& log) : log_(log) {
    // Subscribed from construction to destruction; lines logged outside that span are not kept.
    log_.addSink(this);
}

LogCapture::~LogCapture() {
    log_.removeSink(this);
}

void LogCapture::logLine(int level, const QString& text) {
    lines_.append({level, text});
}

QStringList LogCapture::messages() const {
    QStringList out;
    out.reserve(lines_.size());
    for (const Line& line : lines_)
        out.append(line.text);
    return out;
}

QStringList LogCapture::fileLines(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    QString text = QString::fromUtf8(f.readAll());
    // Only one trailing CR LF is chopped, so "a\r\nb\r\n" splits into "a" and "b" with no empty
    // last element; an unreadable or empty file gives no lines.
    if (text.endsWith(QStringLiteral("\r\n"))) text.chop(2);
    if (text.isEmpty()) return {};
    return text.split(QStringLiteral("\r\n"));
}

QStringList LogCapture::fileMessages(const QString& path) {
    QStringList out;
    for (const QString& line : fileLines(path))
        out.append(line.mid(11));
    return out;
}

QByteArray LogCapture::folderBytes(const QString& folder) {
    QByteArray all;
    const QDir dir(folder);
    for (const QString& name : dir.entryList({QStringLiteral("*.log")}, QDir::Files, QDir::Name)) {
        QFile f(dir.filePath(name));
        if (f.open(QIODevice::ReadOnly)) all += f.readAll();
    }
    return all;
}

int LogCapture::stampedLineCount(const QByteArray& bytes) {
    static const QRegularExpression stamp(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d : "));
    static const QRegularExpression breaks(QStringLiteral("\r\n|\r|\n"));
    int n = 0;
    // Splitting on CR LF, CR or LF alike lets a stamp that follows a lone CR or LF count as its
    // own entry.
    for (const QString& line : QString::fromUtf8(bytes).split(breaks))
        if (stamp.match(line).hasMatch()) ++n;
    return n;
}

QStringList ScratchLog::fileMessages() const {
    static const QRegularExpression stamp(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d : "));
    QStringList out;
    for (const QString& line :
         QString::fromUtf8(fileBytes()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts))
        out.append(stamp.match(line).hasMatch() ? line.mid(11) : line);
    return out;
}

ScratchLog::ScratchLog(int verbosity) {
    log_.setLogPath(dir_.file(QStringLiteral("log")));
    log_.setLogHandleFile(dir_.file(QStringLiteral("k48213.log_handle")));
    log_.setBufferLength(1);
    log_.setEnabled(true);
    log_.setVerbosity(static_cast<std::int16_t>(verbosity));
}

AppLogCapture::AppLogCapture(int verbosity) : LogCapture(AppLog()) {
    QTXLoggerTXT& log = AppLog();
    // Closes any file the log already had open before its path moves to the temporary folder.
    log.closeLog();
    log.setLogPath(dir_.path());
    log.setBufferLength(1);
    log.setVerbosity(static_cast<std::int16_t>(verbosity));
    log.setEnabled(true);
    AppMsgBox().setLogHandler(&log);
}

AppLogCapture::~AppLogCapture() {
    // Runs before dir_ is removed, so the file is closed first; disabling the log keeps later
    // tests from writing through AppLog().
    AppLog().closeLog();
    AppLog().setEnabled(false);
}
