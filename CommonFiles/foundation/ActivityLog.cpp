/*
 * Fans activity lines out to the registered sinks and to the text log. g_sinks holds pointers the
 * callers own, and each broadcast walks a copy so a sink may unsubscribe while it is called.
 * LogActivity gates only the sinks on service mode and verbosity; the text log gets every line.
 */
#include "CommonFiles/foundation/ActivityLog.h"

#include "CommonFiles/foundation/AppGlobals.h"
#include "CommonFiles/foundation/AppInfo.h"
#include "CommonFiles/foundation/QTXLoggerTXT.h"

#include <algorithm>
#include <vector>

namespace {

std::vector<ActivitySink*> g_sinks;

// A subscriber may remove itself while it is called: iterate over a copy.
template <typename Call> void forEachSink(Call call) {
    if (g_sinks.empty()) return;
    // Copied only after the empty check, so the usual case with no subscriber copies nothing; a
    // sink added during the loop first hears the next line.
    const std::vector<ActivitySink*> sinks = g_sinks;
    for (ActivitySink* sink : sinks)
        call(*sink);
}

} // namespace

void ActivitySink::logLine(int /*level*/, const QString& text) {
    // Lines that AppendActivityLine added bypass this cap, so the list may already be past 32000.
    // After the append, passing 20000 empties it again with the new line included: a list of 20000
    // lines is left empty.
    if (lineCount() > 32000) clearLines();
    appendLine(text);
    if (lineCount() > 20000) clearLines();
}

void AddActivitySink(ActivitySink* sink) {
    // A null sink is ignored.
    if (sink && std::find(g_sinks.begin(), g_sinks.end(), sink) == g_sinks.end()) g_sinks.push_back(sink);
}

void RemoveActivitySink(ActivitySink* sink) {
    g_sinks.erase(std::remove(g_sinks.begin(), g_sinks.end(), sink), g_sinks.end());
}

void AppendActivityLine(const QString& line) {
    forEachSink([&](ActivitySink& sink) { sink.appendLine(line); });
}

void LogActivity(const QString& text, int level) {
    if (!RunAsNTService() && AppLog().Verbosity() >= level)
        forEachSink([&](ActivitySink& sink) { sink.logLine(level, text); });
    // Runs in service mode too, and after the sinks, whatever the verbosity check decided.
    AppLog().WriteLog(text, level);
}

void ClearActivityLog() {
    forEachSink([](ActivitySink& sink) { sink.clearLines(); });
}

QString GetWriteAsUser(const QString& writeAsUser) {
    if (!writeAsUser.isEmpty()) return writeAsUser;
    return DefaultWriteAsUser();
}

QString DefaultWriteAsUser() {
    static const QString fallback = QStringLiteral("VIA_") + QLatin1String(AppInfo::ProductId);
    return fallback;
}
