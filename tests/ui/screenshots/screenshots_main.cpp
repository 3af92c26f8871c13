// Renders the program's windows as an operator sees them into PNG files, without a display:
//   k48213_screenshots OUTPUT_DIR [DEMO_FOLDER]
// The help pages come from the application folder ($K48213_HOME/help). With a demo folder (one
// that holds k48213_screenshots.xml) the program then starts on it as the interactive program
// does, runs "Test Import All" over a fixed range and renders the main window.
#include "CommonFiles/config/AppConfig.h"
#include "CommonFiles/config/QTXConfiguration.h"
#include "CommonFiles/startup/ProgramEntryPoint.h"
#include "CommonFiles/ui/help/CommonHelpAbout.h"
#include "CommonFiles/ui/help/CommonHelpWindow.h"
#include "CommonFiles/ui/main/CommonUI.h"
#include "CommonFiles/ui/main/CommonUIConnectProgress.h"
#include "CommonFiles/ui/main/CommonUIPresenter.h"
#include "CommonFiles/foundation/AppGlobals.h"
#include "CommonFiles/foundation/QTXmsgBoxHandler.h"
#include "CommonFiles/ui/settings/AdvancedConfigLaunchers.h"
#include "CommonFiles/ui/settings/CommonAskForConfigPassword.h"
#include "CommonFiles/ui/settings/CommonChangeConfigPassword.h"
#include "CommonFiles/ui/settings/CommonConfigAdvanced.h"
#include "CommonFiles/ui/settings/CommonConfigCollector.h"
#include "CommonFiles/ui/service/CommonConfigNTSvc.h"
#include "CommonFiles/ui/settings/CommonConfigVeskDRAQ.h"
#include "CommonFiles/ui/settings/CommonTestSource.h"
#include "CommonFiles/ui/settings/CommonTypeConfigCache.h"
#include "CommonFiles/ui/settings/CustomConfig.h"
#include "CommonFiles/ui/service/CommonLastRunViewer.h"
#include "CommonFiles/ui/service/CommonNTActivity.h"
#include "CommonFiles/ui/service/CommonNTControl.h"
#include "CommonFiles/ui/history/CommonRunHistory.h"
#include "CommonFiles/ui/history/CommonExplainValue.h"
#include "CommonFiles/ui/import/CommonWritePlan.h"
#include "CommonFiles/ui/shared/WindowCaptionFit.h"
#include "CommonFiles/ui/main/MainWindowServices.h"
#include "CommonFiles/import/WritePlan.h"
#include "platform/service/ServiceManager.h"
#include "CommonFiles/foundation/QTXLoggerTXT.h"
#include "CommonFiles/service/QTXntSvcWatcher.h"
#include "CommonFiles/collector/CommonVarGatherer.h"
#include "CommonFiles/foundation/OleDate.h"
#include "CommonFiles/startup/ImportLauncher.h"
#include "CommonFiles/ui/import/CommonPickVariable.h"
#include "CommonFiles/ui/import/CommonUIDatePicker.h"
#include "CommonFiles/ui/import/CommonUIDatePickerUTC.h"
#include "CommonFiles/ui/import/CommonUISuperUserLogin.h"
#include "CommonFiles/config/ConfigurationKeys.h"
#include "CommonFiles/foundation/HashTable.h"
#include "CommonFiles/settings/AInfoSettings.h"
#include "CommonFiles/ui/settings/CommonConfigAInfo.h"
#include "CommonFiles/ui/settings/CommonConfigAInfoDRAQ.h"
#include "CommonFiles/ui/settings/CommonConfigAInfoSRC.h"
#include "CommonFiles/ui/settings/CommonConfigUnitConvert.h"
#include "platform/help/HelpTopic.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTabWidget>
#include <QTableWidget>
#include <QTextStream>
#include <QWidget>

#include <cstdio>
#include <iterator>

namespace {

bool save(QWidget& window, const QString& dir, const QString& name) {
    window.show();
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
    const QString file = QDir(dir).filePath(name);
    const bool ok = window.grab().save(file);
    std::fprintf(ok ? stdout : stderr, "%s %s\n", ok ? "wrote" : "could not write", qPrintable(file));
    window.hide();
    return ok;
}

bool helpWindow(const QString& dir, const QString& topic, const QString& name) {
    CommonHelpWindow window;
    const QString page = HelpTopicFile(topic);
    if (!window.showPage(page)) {
        std::fprintf(stderr, "no help page for topic %s (%s)\n", qPrintable(topic), qPrintable(page));
        return false;
    }
    return save(window, dir, name);
}

bool mainWindow(const QString& dir, const QString& demo) {
    qputenv("K48213_HOME", QFile::encodeName(demo));
    static ImportLauncher imports;
    SetModeStarts({}, [] { return StartInteractive(imports); });
    if (Main({}) != StartupOutcome::RunEventLoop) {
        std::fprintf(stderr, "the program did not start on %s\n", qPrintable(demo));
        return false;
    }
    CommonUI* window = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* ui = qobject_cast<CommonUI*>(w)) window = ui;
    if (!window) return false;
    // A test import over a fixed range of the demo's readings, as with fixed dates configured.
    AppConfig().setItem(QStringLiteral("OPTIONS\\NOIU\\ASKFORDATES\\FIX_STARTDATE"),
                        QStringLiteral("01-01-2026 00:00:00"));
    AppConfig().setItem(QStringLiteral("OPTIONS\\NOIU\\ASKFORDATES\\FIX_ENDDATE"),
                        QStringLiteral("01-01-2026 06:00:00"));
    AppConfig().setItem(QStringLiteral("OPTIONS\\NOIU\\ASKFORDATES\\HIDE_UI"), QStringLiteral("TRUE"));
    window->presenter().menuCommand(QStringLiteral("mnuTestImportAll"));
    bool ok = save(*window, dir, QStringLiteral("main-window.png"));
    // The write plan of that test import: its summary, and its slots.
    const std::shared_ptr<const WritePlan> plan = ProgramServices(imports).lastWritePlan();
    if (!plan) {
        std::fprintf(stderr, "the test import made no write plan\n");
        return false;
    }
    {
        CommonWritePlan planWindow(*plan);
        ok = save(planWindow, dir, QStringLiteral("write-plan.png")) && ok;
    }
    {
        CommonWritePlan planWindow(*plan);
        planWindow.ShowSlots(QString(), -1);
        // A slot of the hourly influent flow chosen: its chart, the slot marked in it.
        for (std::size_t i = 0; i < plan->entries().size(); ++i)
            if (plan->variables()[std::size_t(plan->entries()[i].variable)].id == 1006) {
                planWindow.ChooseEntry(std::int32_t(i) + 2);
                break;
            }
        ok = save(planWindow, dir, QStringLiteral("write-plan-slots.png")) && ok;
    }
    return ok;
}

// systemd does not run where the pictures are made: the service windows see a running unit.
class RunningService : public ServiceManager {
public:
    UnitState query(const QString&) override {
        UnitState s;
        s.outcome = UnitState::Outcome::Ok;
        s.activeState = QStringLiteral("active");
        s.subState = QStringLiteral("running");
        s.freezerState = QStringLiteral("running");
        return s;
    }
    bool start(const QString&) override { return true; }
    bool stop(const QString&) override { return true; }
    bool freeze(const QString&) override { return true; }
    bool thaw(const QString&) override { return true; }
};

// The service and automated-import windows on the demo folder the main window was started on;
// the activity view shows the log this program wrote for the main window.
bool serviceWindows(const QString& dir) {
    RunningService service;
    SetServiceManager(&service);
    // Nothing modal may wait for an answer here.
    AppMsgBox().setSilentOperation(true);
    bool ok = true;
    {
        CommonNTControl control;
        ok = save(control, dir, QStringLiteral("service-control.png")) && ok;
    }
    {
        auto* activity = new CommonNTActivity;
        // This program's own log stands in for the service's, named by a handle file as the
        // service names its log.
        QFile handle(QDir(dir).filePath(QStringLiteral("activity.log_handle")));
        if (QTXntSvcWatcher* watcher = activity->watcher();
            watcher && handle.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            handle.write((AppLog().currentFileName() + QStringLiteral("\r\n")).toUtf8());
            handle.close();
            watcher->setLogHandleFile(handle.fileName());
            watcher->RefreshLog();
        }
        handle.remove();
        ok = save(*activity, dir, QStringLiteral("service-activity.png")) && ok;
        delete activity;
    }
    {
        CommonConfigNTSvc config;
        ok = save(config, dir, QStringLiteral("automated-import-settings.png")) && ok;
    }
    {
        CommonLastRunViewer lastRun;
        ok = save(lastRun, dir, QStringLiteral("last-run-dates.png")) && ok;
    }
    {
        // The main window's test import is in the demo folder's journal: its variables' counts.
        CommonRunHistory history;
        history.ShowFacility(QStringLiteral("NORTHWTP"));
        ok = save(history, dir, QStringLiteral("run-history.png")) && ok;
        // Explain a Value on the hourly average of the influent flow, the run's last slot.
        auto* variables = history.findChild<QTableWidget*>(QStringLiteral("grdVariables"));
        for (int row = 0; variables && row < variables->rowCount(); ++row)
            if (variables->item(row, 1) && variables->item(row, 1)->text() == QLatin1String("1006"))
                variables->setCurrentCell(row, 0);
        // What the target holds for it over the run's range, on the Values tab.
        if (auto* tabs = history.findChild<QTabWidget*>(QStringLiteral("tabRun"))) {
            tabs->setCurrentWidget(history.findChild<QWidget*>(QStringLiteral("tabValues")));
            ok = save(history, dir, QStringLiteral("run-history-values.png")) && ok;
            tabs->setCurrentWidget(history.findChild<QWidget*>(QStringLiteral("tabVariables")));
        }
        if (CommonExplainValue* explain = history.ExplainChosenVariable()) {
            ok = save(*explain, dir, QStringLiteral("explain-value.png")) && ok;
            explain->close();
        } else {
            std::fprintf(stderr, "no variable 1006 in the run history\n");
            ok = false;
        }
    }
    return ok;
}

// The settings dialogs on the demo folder's target and source.
bool settingsDialogs(const QString& dir) {
    AppMsgBox().setSilentOperation(true);
    bool ok = true;
    {
        CommonConfigVeskDRAQ target;
        ok = save(target, dir, QStringLiteral("target-connection-settings.png")) && ok;
    }
    {
        CommonConfigCollector collector;
        ok = save(collector, dir, QStringLiteral("collector-settings.png")) && ok;
    }
    {
        CustomConfig source;
        ok = save(source, dir, QStringLiteral("source-settings.png")) && ok;
    }
    {
        CommonTestSource test;
        ok = save(test, dir, QStringLiteral("source-read-test.png")) && ok;
    }
    return ok;
}

// The import's dialogs on the demo's target, the clock fixed so the pictures stay the same.
bool importDialogs(const QString& dir) {
    OleDate::setClockSource([] { return OleDate::fromParts(2026, 1, 2, 8, 15, 42); });
    bool ok = true;
    {
        CommonUIDatePicker picker;
        ok = save(picker, dir, QStringLiteral("date-range.png")) && ok;
    }
    {
        CommonUIDatePickerUTC picker;
        picker.Init(1, 60, 0); // the demo collector's zone, one hour east of UTC
        ok = save(picker, dir, QStringLiteral("date-range-utc.png")) && ok;
    }
    {
        ImportLauncher imports;
        std::unique_ptr<CommonVarGatherer> all = imports.PrepareImport();
        if (!all) {
            std::fprintf(stderr, "the demo's collector could not be read for the variable picker\n");
            ok = false;
        } else {
            CommonPickVariable picker;
            picker.PreLoadVariables(*all);
            ok = save(picker, dir, QStringLiteral("pick-variables.png")) && ok;
        }
    }
    {
        CommonUISuperUserLogin login;
        ok = save(login, dir, QStringLiteral("super-user-login.png")) && ok;
    }
    OleDate::setClockSource({});
    return ok;
}

// The unit-conversion and additional-information dialogs with their pickers. The demo target has
// no additional-information tables, so the target picker is given two facilities' fields here.
bool advancedConfigDialogs(const QString& dir) {
    bool ok = true;
    {
        CommonConfigUnitConvert units;
        ok = save(units, dir, QStringLiteral("unit-conversion-settings.png")) && ok;
    }
    AInfoSettings::DefineTree(AppConfig());
    const auto entry = [](int n, QLatin1String field, const char* value) {
        AppConfig().setItem(AInfoSettings::EntryKey(n, field), QString::fromLatin1(value));
    };
    entry(1, Keys::AInfoMapEnabled, "TRUE");
    entry(1, Keys::AInfoMapSourceId, "TRAINNUMBER");
    entry(1, Keys::AInfoMapTargetId, "SAMPLER");
    entry(2, Keys::AInfoMapSourceId, "SENSORTYPE");
    entry(2, Keys::AInfoMapTargetId, "LAB_PH");
    CommonVarGatherer gatherer;
    auto fields = std::make_shared<HashTable>();
    fields->Add(QStringLiteral("NORTHWTP"),
                Variant(QStringLiteral("LAB_PH\tAdditional info in DATATBL_I, DATADDH_I\n"
                                       "SAMPLER\tAdditional info in DATATBL_I")));
    fields->Add(QStringLiteral("SOUTHWWTP"),
                Variant(QStringLiteral("FLOWNOTE\tAdditional info in DATADDH_I")));
    gatherer.setFacilID2ainfoHash(fields);
    {
        CommonConfigAInfo ainfo(&gatherer);
        ok = save(ainfo, dir, QStringLiteral("additional-info-settings.png")) && ok;
    }
    {
        CommonConfigAInfoDRAQ picker(&gatherer);
        ok = save(picker, dir, QStringLiteral("additional-info-target-fields.png")) && ok;
    }
    {
        CommonConfigAInfoSRC picker;
        ok = save(picker, dir, QStringLiteral("additional-info-source-fields.png")) && ok;
    }
    return ok;
}

// The advanced options once per tab, the cache dialog and the two password dialogs, on the demo
// folder's configuration.
bool advancedOptionsDialogs(const QString& dir) {
    bool ok = true;
    {
        CommonConfigAdvanced advanced;
        WireAdvancedConfigLaunchers(advanced);
        auto* tabs = advanced.findChild<QTabWidget*>(QStringLiteral("tabOptions"));
        const char* const names[] = {"monitoring", "protection", "recovery",   "caching",
                                     "units",      "ainfo",      "performance"};
        for (int i = 0; tabs && i < tabs->count() && i < static_cast<int>(std::size(names)); ++i) {
            tabs->setCurrentIndex(i);
            ok = save(advanced, dir,
                      QStringLiteral("advanced-settings-%1.png").arg(QLatin1String(names[i]))) &&
                 ok;
        }
        ok = tabs != nullptr && ok;
    }
    {
        CommonTypeConfigCache cache;
        ok = save(cache, dir, QStringLiteral("source-cache-settings.png")) && ok;
    }
    {
        CommonChangeConfigPassword change;
        ok = save(change, dir, QStringLiteral("change-config-password.png")) && ok;
    }
    {
        CommonAskForConfigPassword ask;
        ok = save(ask, dir, QStringLiteral("ask-config-password.png")) && ok;
    }
    return ok;
}

} // namespace

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Every window at the size it opens with, widened for its caption as the program does.
    WindowCaptionFit::Install();
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: k48213_screenshots OUTPUT_DIR [DEMO_FOLDER]\n");
        return 2;
    }
    const QString dir = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(dir);

    bool ok = true;
    {
        CommonHelpAbout about;
        ok = save(about, dir, QStringLiteral("about.png")) && ok;
    }
    ok = helpWindow(dir, QStringLiteral("12036"), QStringLiteral("help-contents.png")) && ok;
    ok = helpWindow(dir, QStringLiteral("12069"), QStringLiteral("help-step-by-step.png")) && ok;
    {
        CommonUIConnectProgress progress;
        ok = save(progress, dir, QStringLiteral("connect-progress.png")) && ok;
    }
    if (argc == 3) {
        ok = mainWindow(dir, QString::fromLocal8Bit(argv[2])) && ok;
        ok = serviceWindows(dir) && ok;
        ok = settingsDialogs(dir) && ok;
        ok = importDialogs(dir) && ok;
        ok = advancedOptionsDialogs(dir) && ok;
        ok = advancedConfigDialogs(dir) && ok;
    }
    return ok ? 0 : 1;
}
