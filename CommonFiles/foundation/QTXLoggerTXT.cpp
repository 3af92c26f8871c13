/*
 * Writes log lines into a file named with its opening time, through a byte buffer, and hands each
 * line to the registered sinks. WriteLog clamps the level, opens a file lazily and filters by
 * verbosity; writeLine stamps the line, starts a new file when the calendar day changes and
 * flushes when the buffer fills, unless a batch is open. flushPending is the only place that
 * writes to disk, and closeLog, EndLineBatch and the destructor call it. LSM_Init arms, and
 * LSM_Run performs, an hourly removal of old files from the log folder.
 */
#include "CommonFiles/foundation/QTXLoggerTXT.h"

#include "CommonFiles/foundation/AppGlobals.h"
#include "CommonFiles/foundation/LogSink.h"
#include "CommonFiles/foundation/OleDate.h"
#include "CommonFiles/foundation/PrivateFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace {

// "##,###,##0.00": thousands grouped with commas, two decimals.
QString groupedTwoDecimals(double value) {
    // Commas go in from the right, so earlier indices stay valid: 1234567.891 gives "1234567.89",
    // then "1234,567.89", then "1,234,567.89"; -1234 gives "-1,234.00", because the minus sign is
    // skipped.
    QString text = QString::number(value, 'f', 2);
    const qsizetype point = text.indexOf(QLatin1Char('.'));
    const qsizetype firstDigit = text.startsWith(QLatin1Char('-')) ? 1 : 0;
    for (qsizetype i = point - 3; i > firstDigit; i -= 3)
        text.insert(i, QLatin1Char(','));
    return text;
}

// Every line of the file starts with its time stamp, and readers (the activity view, an operator
// scanning for errors) take a stamp as the start of an entry. A message that carries line breaks
// of its own (a facility name, a server's error text) would otherwise start lines that look like
// entries the program never wrote. Its further lines are written as continuations instead.
const QString ContinuationPrefix = QStringLiteral("         | ");

bool isLineBreak(QChar c) {
    return c == QLatin1Char('\r') || c == QLatin1Char('\n') || c == QChar(0x0085) || c == QChar(0x2028) ||
           c == QChar(0x2029);
}

QString withContinuations(const QString& message) {
    // A message without a break comes back unchanged, with no copy made.
    if (std::none_of(message.begin(), message.end(), isLineBreak)) return message;
    QString out;
    out.reserve(message.size() + 16);
    for (qsizetype i = 0; i < message.size(); ++i) {
        const QChar c = message[i];
        if (!isLineBreak(c)) {
            out += c;
            continue;
        }
        // A CR LF pair is one break, so "a\r\nb" gives one continuation line, "a", CR LF, the
        // prefix and "b", not an empty continuation line as well.
        if (c == QLatin1Char('\r') && i + 1 < message.size() && message[i + 1] == QLatin1Char('\n')) ++i;
        out += QStringLiteral("\r\n") + ContinuationPrefix;
    }
    return out;
}

} // namespace

QTXLoggerTXT::QTXLoggerTXT()
    : logPath_(AppDirectory() + QStringLiteral("/log")),
      logHandleFile_(AppDirectory() + QLatin1Char('/') + ExecutableBaseName() +
                     QStringLiteral(".log_handle")) {}

// Lines still in the buffer reach the file before file_ is released.
QTXLoggerTXT::~QTXLoggerTXT() {
    flushPending();
}

void QTXLoggerTXT::setLogPath(const QString& path) {
    logPath_ = path;
    if (writesFiles_) PrivateFiles::MakeFolder(path);
}

// Clearing open_ and currentFile_ makes the next WriteLog open a new file, whose name carries a
// new time stamp.
void QTXLoggerTXT::closeLog() {
    if (!enabled_ || !open_) return;
    flushPending();
    file_.reset();
    open_ = false;
    currentFile_.clear();
}

void QTXLoggerTXT::AssertVerbosity() {
    WriteLog(QStringLiteral("[Log Verbosity is set to ") + QString::number(verbosity_) +
                 QStringLiteral(", Log Date is ") +
                 OleDate::toGeneralDate(OleDate::datePart(OleDate::now())) + QStringLiteral("]"),
             0);
}

// The level is clamped before any use: -3 acts as 0 and 12 as 9. Without files, the verbosity test
// and publish happen here.
void QTXLoggerTXT::WriteLog(const QString& message, int level) {
    try {
        level = std::clamp(level, 0, 9);
        if (!enabled_) return;
        if (!writesFiles_) {
            if (verbosity_ >= level) publish(level, message);
            return;
        }
        // The file is opened even for a line that verbosity then drops, so a file exists from the
        // first call once logging is enabled.
        if (!open_) openFile();
        if (verbosity_ >= level) writeLine(message, level);
    } catch (...) {
        // The log is the last place a failure could be reported; losing the line is all we can do.
    }
}

void QTXLoggerTXT::openFile() {
    const double now = OleDate::now();
    const QString name = logPath_ + QLatin1Char('/') + prefix_ + OleDate::toLogFileStamp(now) + postfix_ +
                         QStringLiteral(".log");
    auto file = std::make_unique<QFile>(name);
    // Unbuffered, because pending_ already gathers the lines. On failure file_ and open_ stay
    // unset and the line is dropped; the next WriteLog tries again.
    if (!file->open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered, PrivateFiles::FileMode))
        return;
    file_ = std::move(file);
    pending_.clear();
    // A buffer length of 0 or less becomes 1, which flushes after every line. The value is fixed
    // for this file, so a later setBufferLength takes effect at the next file.
    openBufferLength_ = std::max<int>(1, bufferLength_);
    currentFile_ = name;
    fileDate_ = OleDate::datePart(now);
    if (logHandleAssertion_) {
        // Removing the handle file first means it is created anew with FileMode and holds only the
        // current path.
        QFile::remove(logHandleFile_);
        QFile handle(logHandleFile_);
        if (handle.open(QIODevice::WriteOnly | QIODevice::Truncate, PrivateFiles::FileMode))
            handle.write((QDir::toNativeSeparators(name) + QStringLiteral("\r\n")).toUtf8());
    }
    open_ = true;
}

void QTXLoggerTXT::writeLine(const QString& message, int level) {
    if (!enabled_ || !open_) return;
    const double now = OleDate::now();
    // At the first line after midnight the old file is closed and the nested WriteLog opens
    // today's file, whose first line names the previous one. That nested call sees fileDate_ equal
    // to today and goes no deeper. If the open fails, the current line is dropped.
    if (OleDate::datePart(now) != fileDate_) {
        const QString previous = currentFile_;
        closeLog();
        WriteLog(QStringLiteral("Previous log file for this session = ") + previous, 0);
        if (!open_) return;
    }
    // "hh:mm:ss : " written straight into the buffer: a line per slot makes this a hot path.
    int y, mo, d, h, mi, sec, ms;
    // Every part is below 100, so two digits suffice: 7:05:09 gives "07:05:09 : ".
    OleDate::toParts(now, y, mo, d, h, mi, sec, ms);
    const char stamp[] = {char('0' + h / 10),
                          char('0' + h % 10),
                          ':',
                          char('0' + mi / 10),
                          char('0' + mi % 10),
                          ':',
                          char('0' + sec / 10),
                          char('0' + sec % 10),
                          ' ',
                          ':',
                          ' '};
    pending_.append(stamp, sizeof stamp);
    pending_ += withContinuations(message).toUtf8();
    pending_.append("\r\n", 2);
    // Inside a batch nothing is flushed, whatever the size. Outside one, the line that brings the
    // buffer to the length fixed at open (for example 1024 bytes) or beyond writes all of it.
    if (lineBatches_ == 0 && pending_.size() >= openBufferLength_) flushPending();
    // The sinks get the raw message, without the stamp or the continuation prefixes.
    publish(level, message);
}

void QTXLoggerTXT::publish(int level, const QString& message) {
    // A sink may unregister itself while it is called: iterate over a copy.
    if (sinks_.empty()) return;
    const std::vector<LogSink*> sinks = sinks_;
    for (LogSink* sink : sinks)
        sink->logLine(level, message);
}

void QTXLoggerTXT::addSink(LogSink* sink) {
    // A null pointer and a sink already registered are ignored, so each sink gets a line once.
    if (sink && std::find(sinks_.begin(), sinks_.end(), sink) == sinks_.end()) sinks_.push_back(sink);
}

void QTXLoggerTXT::removeSink(LogSink* sink) {
    sinks_.erase(std::remove(sinks_.begin(), sinks_.end(), sink), sinks_.end());
}

// The same stamp as writeLine, but taken from the time passed in rather than the clock, and built
// as text rather than UTF-8 bytes.
QString QTXLoggerTXT::FileLine(double now, const QString& message) {
    int y, mo, d, h, mi, sec, ms;
    OleDate::toParts(now, y, mo, d, h, mi, sec, ms);
    const QChar stamp[] = {QChar('0' + h / 10),
                           QChar('0' + h % 10),
                           u':',
                           QChar('0' + mi / 10),
                           QChar('0' + mi % 10),
                           u':',
                           QChar('0' + sec / 10),
                           QChar('0' + sec % 10),
                           u' ',
                           u':',
                           u' '};
    return QString(stamp, 11) + withContinuations(message);
}

void QTXLoggerTXT::BeginLineBatch() {
    ++lineBatches_;
}

void QTXLoggerTXT::EndLineBatch() {
    // An End without a matching Begin is ignored, so the count never goes below zero.
    if (lineBatches_ > 0 && --lineBatches_ == 0) flushPending();
}

void QTXLoggerTXT::flushPending() {
    // Without a file the buffered lines are dropped, not kept.
    if (file_ && !pending_.isEmpty()) file_->write(pending_);
    pending_.clear();
}

void QTXLoggerTXT::LSM_Init(int days) {
    // Out-of-range days are clamped: 3 becomes 7 and 5000 becomes 1000.
    retentionDays_ = static_cast<std::int16_t>(std::clamp(days, 7, 1000));
    // Upper-casing the folder name would name another folder on a case-sensitive file system,
    // so the pass lists the folder exactly as configured.
    retentionPath_ = logPath_;
    WriteLog(QStringLiteral("Logs in '") + retentionPath_ +
                 QStringLiteral("' will be removed after they are older than ") +
                 QString::number(retentionDays_) + QStringLiteral(" days."),
             0);
    // Zero lets the first LSM_Run pass proceed at once.
    lastRetentionHour_ = 0.0;
    retentionReady_ = true;
}

void QTXLoggerTXT::LSM_Run() {
    if (!retentionReady_ || !writesFiles_) return;
    try {
        const double now = OleDate::now();
        // The time is cut to its clock hour: 14:37 gives 14:00, so the next pass comes at the
        // first call after 15:00. Since only a later hour passes the test, a clock set back runs
        // no pass until it is past the last hour again.
        const double hour = OleDate::fromParts(OleDate::year(now), OleDate::month(now), OleDate::day(now),
                                               OleDate::hour(now));
        if (!(hour > lastRetentionHour_)) return;
        lastRetentionHour_ = hour;
        // With 7 days at 14:37 on the 10th, files last modified before 14:37 on the 3rd are
        // removed.
        const double cutOff = OleDate::addDays(now, -retentionDays_);

        int removed = 0;
        double bytes = 0.0;
        // Every file in the folder is a candidate, whatever its name, hidden ones included;
        // subfolders are not.
        const QFileInfoList files =
            QDir(retentionPath_)
                .entryInfoList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        for (const QFileInfo& info : files) {
            const QString path = info.absoluteFilePath();
            if (!info.lastModified().isValid()) continue; // unreadable time: leave the file alone
            const double modified = GetLastModifiedFileTime(path);
            const std::int32_t size = GetFileSizeInBytes(path);
            if (modified < cutOff && KillFileAndDiscardError(path)) {
                ++removed;
                // The signed 32-bit size is read back as unsigned, so a file between 2 and 4 GiB
                // adds a positive count.
                bytes += static_cast<double>(static_cast<std::uint32_t>(size));
            }
        }
        // Through writeLine directly: the summary reaches the file only while one is open, and the
        // sinks as well.
        if (removed > 0)
            writeLine(QStringLiteral("Removed ") + QString::number(removed) +
                          QStringLiteral(" logs. Freed ") + groupedTwoDecimals(bytes / 1024.0) +
                          QStringLiteral(" kB of disk space."),
                      0);
    } catch (...) {
        // A failing pass ends quietly; the next clock hour tries again.
    }
}

QString QTXLoggerTXT::currentFileName() const {
    return open_ ? currentFile_ : QString();
}

double QTXLoggerTXT::GetLastModifiedFileTime(const QString& path) {
    const QDateTime modified = QFileInfo(path).lastModified();
    // Converted to local time first because fromDateTime takes the wall-clock reading in the
    // value's own zone, while these dates are local.
    return modified.isValid() ? OleDate::fromDateTime(modified.toLocalTime()) : 0.0;
}

std::int32_t QTXLoggerTXT::GetFileSizeInBytes(const QString& path) {
    const QFileInfo info(path);
    if (!info.exists()) return 0;
    // The 64-bit size is cut to its low 32 bits: 5 GiB (5368709120) gives 1073741824.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(info.size())));
}

bool QTXLoggerTXT::KillFileAndDiscardError(const QString& path) {
    return QFile::remove(path);
}
