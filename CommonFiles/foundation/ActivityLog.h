#pragma once

#include "CommonFiles/foundation/LogSink.h"

#include <QString>

// The main window's activity list as LogActivity sees it: a log sink that subscribes to the
// activity lines (not to AppLog(), whose sinks see every line the file gets, and nothing while the
// text log is off), so the import and the scheduler never know about widgets.
class ActivitySink : public LogSink {
public:
    virtual int lineCount() const = 0;
    virtual void appendLine(const QString& line) = 0; // appends and selects the new line
    virtual void clearLines() = 0;
    // An activity line: the list is emptied above 32000 lines before and above 20000 after the
    // append, so a long unattended import cannot grow it without end.
    void logLine(int level, const QString& text) override;
};

// A subscriber stays registered until removed (the window removes itself when it closes); the
// caller keeps it alive until then. Adding one twice registers it once.
void AddActivitySink(ActivitySink* sink);
void RemoveActivitySink(ActivitySink* sink);
// Lines that belong to the list only, not to the text log (the connection windows' progress).
void AppendActivityLine(const QString& line);

// The one way the program reports progress: interactively, when the log's verbosity admits the
// level (also while the text log is off), to the activity subscribers, then in both modes to
// AppLog().
void LogActivity(const QString& text, int level);
void ClearActivityLog();

// The user written into target rows: the write-as user a run carries (its collector's), or
// "VIA_K48213" when that is empty.
QString GetWriteAsUser(const QString& writeAsUser);
// "VIA_K48213": the user of rows the collector writes when no write-as user is set.
QString DefaultWriteAsUser();
