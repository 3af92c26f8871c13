/*
 * Runs the service's ImportAll inside the test process with a controllable clock and a fresh
 * temporary text log for each run. The constructor points OleDate's clock at a file-static value,
 * and setNow and run write to that value. run reapplies the scenario's settings, reopens the log
 * in a new folder with a capture attached, and returns the launcher's outcome. The destructor
 * detaches the clock and turns off the service flag and the log. initProcess is idempotent and is
 * also called by the constructor.
 */
#include "tests/reliability/InProcessImport.h"
#include "tests/support/TestProcess.h"

#include "CommonFiles/config/AppConfig.h"
#include "CommonFiles/config/ConfigurationKeys.h"
#include "CommonFiles/foundation/ActivityLog.h"
#include "CommonFiles/foundation/AppGlobals.h"
#include "CommonFiles/foundation/OleDate.h"
#include "CommonFiles/foundation/QTXLoggerTXT.h"
#include "CommonFiles/foundation/QTXmsgBoxHandler.h"
#include "CommonFiles/import/CommonImport.h"
#include "custom/CustomConfiguration.h"
#include "custom/CustomSource.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

namespace reliability {

namespace {
// One value for the whole process, read by the clock lambda: whichever instance last ran the
// constructor, setNow or run decides the time every OleDate caller sees.
double& clockValue() {
    static double now = 0;
    return now;
}
} // namespace

void InProcessImport::initProcess() {
    // The static initializer runs only on the first call, so later calls cost nothing. argc and
    // argv are static because QCoreApplication keeps references to them for its whole life.
    static const bool done = [] {
        static int argc = 1;
        static char name[] = "test_reliability";
        static char* argv[] = {name, nullptr};
        if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
        testsupport::InitProcess();
        CustomConfiguration::DefineTree(AppConfig());
        return true;
    }();
    (void)done;
}

InProcessImport::InProcessImport(ImportScenario& scenario, double now, int recoverySeconds)
    : scenario_(scenario), now_(now), recoverySeconds_(recoverySeconds) {
    initProcess();
    clockValue() = now;
    OleDate::setClockSource([] { return clockValue(); });
}

InProcessImport::~InProcessImport() {
    // The clock goes back to its default before the launcher and log are torn down, so nothing
    // afterwards reads this object's time.
    OleDate::setClockSource({});
    imports_.sourceReader().reset();
    SetRunAsNTService(false);
    AppLog().closeLog();
    AppLog().setEnabled(false);
}

void InProcessImport::setNow(double now) {
    now_ = now;
    clockValue() = now;
}

ImportOutcome InProcessImport::run() {
    // Another instance may have written the shared clock since this one's setNow; this puts this
    // object's time back before the import reads it.
    clockValue() = now_;
    scenario_.applyToAppConfig(recoverySeconds_);
    AppLog().closeLog();
    capture_.reset();
    // A new folder each run, so the capture and logFolder describe only this run, and the last
    // run's folder lives until the next run or destruction.
    log_ = std::make_unique<TempDir>(TempDir::Place::MemoryWhenRoom);
    capture_ = std::make_unique<LogCapture>(AppLog());
    AppLog().setLogPath(log_->path());
    AppLog().setLogHandleFile(log_->file(QStringLiteral("k48213.log_handle")));
    AppLog().setBufferLength(1);
    AppLog().setVerbosity(1);
    AppLog().setEnabled(true);
    SetRunAsNTService(true);
    imports_.sourceReader().reset();
    imports_.ImportAll({});
    // Closing here leaves the log file complete on disk before the test inspects it.
    AppLog().closeLog();
    return imports_.lastOutcome();
}

QString InProcessImport::logFolder() const {
    return log_ ? log_->path() : QString();
}

QStringList InProcessImport::logMessages() const {
    return capture_ ? capture_->messages() : QStringList();
}

} // namespace reliability
