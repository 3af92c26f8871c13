/*
 * Holds process-wide test state in function-local statics: an application folder made once and
 * exported as K48213_HOME, and a log capture that each StartNewLog replaces. ApplicationFolder
 * returns an empty string until InitProcess has run; LogMessages and the two counters read only
 * the current capture and see nothing before the first StartNewLog.
 */
#include "tests/support/TestProcess.h"

#include "CommonFiles/config/AppConfig.h"
#include "CommonFiles/config/ConfigurationKeys.h"
#include "CommonFiles/config/QTXConfiguration.h"
#include "CommonFiles/foundation/AppGlobals.h"
#include "CommonFiles/foundation/QTXmsgBoxHandler.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempDir.h"

#include <memory>

namespace testsupport {

namespace {
// Statics inside functions are built on first use, which avoids depending on the order of static
// initialisation across files.
std::unique_ptr<TempDir>& homeFolder() {
    static std::unique_ptr<TempDir> dir;
    return dir;
}
std::unique_ptr<AppLogCapture>& logCapture() {
    static std::unique_ptr<AppLogCapture> capture;
    return capture;
}
} // namespace

void InitProcess() {
    // The lambda runs only on the first call; later calls return at once.
    static const bool done = [] {
        homeFolder() = std::make_unique<TempDir>();
        qputenv("K48213_HOME", homeFolder()->path().toUtf8());
        DefineStartupKeys(AppConfig());
        AppMsgBox().setLogHandler(&AppLog());
        AppMsgBox().setSilentOperation(true);
        return true;
    }();
    (void)done;
}

QString ApplicationFolder() {
    return homeFolder() ? homeFolder()->path() : QString();
}

void StartNewLog() {
    // The old capture is destroyed before the new one is built, so two captures never exist at the
    // same time.
    logCapture().reset();
    logCapture() = std::make_unique<AppLogCapture>(9);
}

QStringList LogMessages() {
    return logCapture() ? logCapture()->messages() : QStringList();
}

int CountLogMessage(const QString& message) {
    // Counts whole-message matches: for messages "a", "a", "ab" and the text "a" the result is 2.
    return static_cast<int>(LogMessages().count(message));
}

// For the same messages and the prefix "a" the result is 3.
int CountLogMessagesStartingWith(const QString& prefix) {
    int n = 0;
    for (const QString& m : LogMessages())
        if (m.startsWith(prefix)) ++n;
    return n;
}

void SetConfig(const QString& key, const QString& value) {
    AppConfig().setItem(key, value);
}

} // namespace testsupport
