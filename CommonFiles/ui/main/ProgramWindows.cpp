/*
 * Holds the table of windows the menus open. Each entry pairs a menu control name with a caption,
 * a class name and an opener function. Most entries use openModal, which builds the window on the
 * stack over the owner and runs it with exec. The Advanced, Write Plan and definition upload
 * entries have their own openers. ProgramWindowFor is the lookup the presenter uses.
 */
#include "CommonFiles/ui/main/ProgramWindows.h"

#include "CommonFiles/import/WritePlan.h"
#include "CommonFiles/ui/history/CommonRunHistory.h"
#include "CommonFiles/ui/import/CommonWritePlan.h"
#include "CommonFiles/ui/main/DefinitionUploadWindow.h"
#include "CommonFiles/ui/service/CommonConfigNTSvc.h"
#include "CommonFiles/ui/service/CommonLastRunViewer.h"
#include "CommonFiles/ui/service/CommonNTControl.h"
#include "CommonFiles/ui/settings/AdvancedConfigLaunchers.h"
#include "CommonFiles/ui/settings/CommonConfigAdvanced.h"
#include "CommonFiles/ui/settings/CommonConfigCollector.h"
#include "CommonFiles/ui/settings/CommonConfigVeskDRAQ.h"
#include "CommonFiles/ui/settings/CommonTestSource.h"
#include "CommonFiles/ui/settings/CustomConfig.h"

namespace {

template <typename Window> bool openModal(const WindowOwner& owner) {
    Window window(owner.parent);
    window.exec();
    // Returns true once the window has been built and run, whatever the user did in it.
    return true;
}

bool openAdvanced(const WindowOwner& owner) {
    CommonConfigAdvanced window(owner.parent);
    // The launchers are wired before exec, because exec blocks until the window closes.
    WireAdvancedConfigLaunchers(window);
    window.exec();
    return true;
}

bool openWritePlan(const WindowOwner& owner) {
    // The window holds the plan while it is open, whatever the next test import does.
    const std::shared_ptr<const WritePlan> plan = owner.lastWritePlan;
    // Returning false makes the presenter show its not-available box.
    if (!plan) return false;
    CommonWritePlan window(*plan, owner.parent);
    window.exec();
    return true;
}

bool openDefinitionUpload(const WindowOwner& owner) {
    // The upload's result is not used here; the upload's own boxes report the outcome.
    UploadDefinitionFromWindow(owner.parent);
    return true;
}

// A window named by its own class.
template <typename Window>
ProgramWindow entry(const char* command, const char* caption, bool (*open)(const WindowOwner&)) {
    // The class name comes from Qt's meta-object, so it follows the class if the class is renamed.
    return {QString::fromLatin1(command), QString::fromLatin1(caption),
            QString::fromLatin1(Window::staticMetaObject.className()), open};
}

// A window that needs nothing but its owner.
template <typename Window> ProgramWindow modal(const char* command, const char* caption) {
    return entry<Window>(command, caption, openModal<Window>);
}

} // namespace

const std::vector<ProgramWindow>& ProgramWindows() {
    // Built once on first use. Order matters only if two entries share a command, since
    // ProgramWindowFor returns the first match.
    static const std::vector<ProgramWindow> windows{
        modal<CommonConfigVeskDRAQ>("mnuVeskSettings", "Connection to Vesk DRAQ"),
        modal<CommonConfigCollector>("mnuCollector", "Collector Configuration"),
        modal<CustomConfig>("mnuSourceSettings", "Source Configuration"),
        modal<CommonConfigNTSvc>("mnuNtConfig", "Automated Import Configuration"),
        entry<CommonConfigAdvanced>("mnuVeskOptions", "Advanced Configuration", openAdvanced),
        modal<CommonNTControl>("mnuNTstatus", "Status And Control"),
        modal<CommonLastRunViewer>("mnuLastRun", "Last Run Dates"),
        modal<CommonRunHistory>("mnuRunHistory", "Run History"),
        modal<CommonTestSource>("mnuTestSource", "Source Read Test"),
        entry<CommonWritePlan>("mnuTestWritePlan", "Write Plan", openWritePlan),
        // No form of its own: the file dialog, then the upload's boxes.
        {QStringLiteral("mnuUploadDef"), QStringLiteral("Upload definition file to Vesk DRAQ"),
         DefinitionUploadWindowClass(), openDefinitionUpload},
    };
    return windows;
}

const ProgramWindow* ProgramWindowFor(const QString& command) {
    // Linear search with an exact, case-sensitive comparison; returns null when no entry matches.
    for (const ProgramWindow& w : ProgramWindows())
        if (w.command == command) return &w;
    return nullptr;
}
