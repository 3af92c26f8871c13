/*
 * Turns the main window's menu choices and toolbar clicks into calls on MainWindowServices, the
 * message boxes and the window's own actions, without any widgets of its own. menuCommand is the
 * single dispatcher. toolbarClick only maps button keys onto its command names, except for help.
 * Names that match no explicit branch fall through to the Help topic table and then to
 * ProgramWindows. A WindowActions entry the window leaves unset makes its command do nothing or
 * show the "not available" box. Test imports compare the service's write plan before and after the
 * run to decide whether a new plan is announced.
 */
#include "CommonFiles/ui/main/CommonUIPresenter.h"

#include "CommonFiles/config/AppConfig.h"
#include "CommonFiles/config/ConfigurationKeys.h"
#include "CommonFiles/config/QTXConfiguration.h"
#include "CommonFiles/foundation/ActivityLog.h"
#include "CommonFiles/foundation/AppGlobals.h"
#include "CommonFiles/foundation/AppInfo.h"
#include "CommonFiles/foundation/QTXmsgBoxHandler.h"
#include "CommonFiles/import/WritePlan.h"
#include "CommonFiles/importchoices/WritePlanReport.h"
#include "CommonFiles/inspect/TargetConnectionTest.h"
#include "CommonFiles/ui/main/MainWindowServices.h"
#include "CommonFiles/ui/main/ProgramWindows.h"
#include "CommonFiles/ui/shared/DesktopOpener.h"
#include "CommonFiles/ui/help/CommonHelpWindow.h"
#include "platform/help/HelpTopic.h"
#include "platform/help/HelpTopics.h"

#include <QHash>
#include <QUrl>

#include <utility>

namespace {

// Message lines are joined with carriage return plus line feed, not a bare line feed.
const QString kCrLf = QStringLiteral("\r\n");

// The help topics of the Help menu.
const QHash<QString, QString>& helpTopics() {
    // Built once on first use. The keys are the menu items' control names, so a renamed menu item
    // needs the same change here. Otherwise it falls through to ProgramWindowFor and, finding no
    // window, menuCommand returns false.
    static const QHash<QString, QString> topics{
        {QStringLiteral("mnuContent"), QString::fromLatin1(HelpTopics::Contents)},
        {QStringLiteral("mnuStepbyStep"), QString::fromLatin1(HelpTopics::StepByStep)},
        {QStringLiteral("mnuChapIntro"), QString::fromLatin1(HelpTopics::Introduction)},
        {QStringLiteral("mnuHelpHowTo"), QString::fromLatin1(HelpTopics::HowTo)},
        {QStringLiteral("mnuHelpMain"), QString::fromLatin1(HelpTopics::MainMenu)},
        {QStringLiteral("mnuRNinterface"), QString::fromLatin1(HelpTopics::ReleaseNotesInterface)},
        {QStringLiteral("mnuRNType"), QString::fromLatin1(HelpTopics::ReleaseNotesType)},
        {QStringLiteral("mnuRNplatform"), QString::fromLatin1(HelpTopics::ReleaseNotesPlatform)},
        {QStringLiteral("mnuChapInterTopics"), QString::fromLatin1(HelpTopics::InterfaceTopics)},
    };
    return topics;
}

} // namespace

CommonUIPresenter::CommonUIPresenter(MainWindowServices& services, WindowActions actions)
    : services_(services), actions_(std::move(actions)) {}

// Assembled from AppInfo's id, comment and three version numbers; for example, version 3, 1, 7
// gives "... v3.1.7 - Interactive Mode".
QString CommonUIPresenter::Caption() {
    return QLatin1String(AppInfo::ProductId) + " " + QLatin1String(AppInfo::ProductComment) + " v" +
           QString::number(AppInfo::VersionMajor) + "." + QString::number(AppInfo::VersionMinor) + "." +
           QString::number(AppInfo::VersionRevision) + " - Interactive Mode";
}

QString CommonUIPresenter::SupportHost() {
    return QStringLiteral("support.vesk-company.example");
}

// The list is cleared first, so loading twice does not duplicate lines. The configuration line
// goes through logActivity at level 0, so it reaches the list only as the activity reporting
// routes that level. The two guidance lines are appended directly.
void CommonUIPresenter::Form_Load(ActivitySink& list) {
    list.clearLines();
    services_.logActivity(QStringLiteral("Configuration loaded from ") + AppConfig().path(), 0);
    bool isNumber = false;
    // The value is trimmed before parsing, so " 0 " counts as zero. An empty, non-numeric or
    // out-of-range value leaves isNumber false and shows no warning; only a value that parses to
    // exactly 0 does.
    const short id = AppConfig().item(Keys::InterfaceId).trimmed().toShort(&isNumber);
    if (isNumber && id == 0) {
        list.appendLine(
            QStringLiteral("WARNING : No designation has been made for this collector instance. Use "
                           "'Configuration\\Collector Configuration' to set it."));
        list.appendLine(QStringLiteral(
            "Go to 'Help\\Chapters\\Step-by-step Configuration Instructions' for configuration help"));
    }
}

// Every matched branch returns true, even when the action it needs is unset and nothing happens
// (Exit, About). False means only that the name matched no branch, no Help topic and no
// ProgramWindows entry.
bool CommonUIPresenter::menuCommand(const QString& name) {
    if (name == QLatin1String("mnuFileImportAll")) {
        services_.importAll(false);
    } else if (name == QLatin1String("mnuFileImportVariables")) {
        services_.importSelectedVariables(false);
    } else if (name == QLatin1String("mnuExit")) {
        if (actions_.endProgram) actions_.endProgram();
    } else if (name == QLatin1String("mnuSaveConfig")) {
        saveAllConfiguration();
    } else if (name == QLatin1String("mnuNTActLog")) {
        if (actions_.openActivityWindow)
            actions_.openActivityWindow();
        else
            notAvailable(QStringLiteral("Activity Log View"));
    } else if (name == QLatin1String("mnuTestSource")) {
        // The map is loaded, as an import does first, before the Source Read Test window opens.
        // This name also has a ProgramWindows entry, so this branch must stay above the
        // ProgramWindowFor fallback or the load is skipped.
        services_.loadAdditionalInfoMap();
        openWindow(name);
    } else if (name == QLatin1String("mnuTestVeskDRAQCnn")) {
        testTargetConnection();
    } else if (name == QLatin1String("mnuTestImportAll")) {
        // The plan pointer is taken before the run so offerWritePlan can tell a new plan from one
        // left by an earlier test. The services replace lastWritePlan only when the run started.
        const std::shared_ptr<const WritePlan> before = services_.lastWritePlan();
        services_.importAll(true);
        offerWritePlan(before);
    } else if (name == QLatin1String("mnuTestSelectedVars")) {
        const std::shared_ptr<const WritePlan> before = services_.lastWritePlan();
        services_.importSelectedVariables(true);
        offerWritePlan(before);
    } else if (name == QLatin1String("mnuTestWritePlan")) {
        // With no test import yet there is nothing to show, so an information box explains how to
        // make a plan instead. openWritePlan also returns false without a plan.
        if (!services_.lastWritePlan())
            AppMsgBox().QtxMsgBox(
                QStringLiteral("No test import has run yet. Test Import All or Test Import For "
                               "Selected Variables makes the write plan this window shows."),
                MsgBox::Information, QStringLiteral("Write Plan"));
        else
            openWindow(name);
    } else if (name == QLatin1String("mnuSupReleaseNotes")) {
        supportReleaseNotes();
    } else if (name == QLatin1String("mnuSupUpdates")) {
        supportUpdates();
    } else if (name == QLatin1String("mnuAbout")) {
        if (actions_.showAbout) actions_.showAbout();
    } else if (helpTopics().contains(name)) {
        DisplayHelpTopic(helpTopics().value(name));
    } else if (ProgramWindowFor(name)) {
        openWindow(name);
    } else {
        return false;
    }
    return true;
}

void CommonUIPresenter::toolbarClick(const QString& key) {
    // "help" goes straight to the contents topic instead of through menuCommand. "setup" opens the
    // activity view, not a configuration window.
    if (key == QLatin1String("wizard"))
        menuCommand(QStringLiteral("mnuFileImportAll"));
    else if (key == QLatin1String("selectvar"))
        menuCommand(QStringLiteral("mnuFileImportVariables"));
    else if (key == QLatin1String("setup"))
        menuCommand(QStringLiteral("mnuNTActLog"));
    else if (key == QLatin1String("help"))
        DisplayHelpTopic(QString::fromLatin1(HelpTopics::Contents));
    else if (key == QLatin1String("vdraq"))
        menuCommand(QStringLiteral("mnuAbout"));
    else if (key == QLatin1String("exit"))
        menuCommand(QStringLiteral("mnuExit"));
}

void CommonUIPresenter::offerWritePlan(const std::shared_ptr<const WritePlan>& before) {
    const std::shared_ptr<const WritePlan> plan = services_.lastWritePlan();
    // Nothing is logged when no plan exists or the pointer is unchanged, for example after a test
    // import whose date dialog was cancelled.
    if (!plan || plan == before) return;
    services_.logActivity(QStringLiteral("Write plan: ") + WritePlanReport::CountsLine(plan->totals()) +
                              QStringLiteral(" (Test > Write Plan)."),
                          0);
}

void CommonUIPresenter::testTargetConnection() {
    TargetConnectionTest::Run();
}

void CommonUIPresenter::openWindow(const QString& command) {
    const ProgramWindow* window = ProgramWindowFor(command);
    if (!window) return;
    // An unset showWindow and one that returns false both lead to the not-available box with the
    // window's caption.
    if (!actions_.showWindow || !actions_.showWindow(*window)) notAvailable(window->caption);
}

void CommonUIPresenter::saveAllConfiguration() {
    // Which box appears depends only on SaveConfigurationIfChanged's return value.
    if (SaveConfigurationIfChanged())
        AppMsgBox().QtxMsgBox(QStringLiteral("Saved successfully"), MsgBox::Information);
    else
        AppMsgBox().QtxMsgBox(QStringLiteral("Unable to save configuration"), MsgBox::Exclamation);
}

void CommonUIPresenter::supportReleaseNotes() {
    const QString host = SupportHost();
    const QString text =
        QStringLiteral("After clicking OK, you will be redirected to online Vesk DRAQ Knowledgebase ") +
        kCrLf + "(" + host + ") where the latest release notes article resides." + kCrLf + kCrLf +
        "Note : No information will be transmitted to or from VESK Company" + kCrLf + kCrLf;
    // Only Cancel stops here; any other answer code goes on to open the page.
    if (AppMsgBox().QtxMsgBox(text, MsgBox::OkCancel | MsgBox::Question,
                              QStringLiteral("Online Release Notes")) == QTXmsgBoxHandler::vbCancel)
        return;
    // The article id is a fixed part of the address, and the page is requested over plain http
    // from the support host.
    OpenWebAddress(QUrl("http://" + host + "/instantkb/article.aspx?id=" + "12067"));
}

void CommonUIPresenter::supportUpdates() {
    const QString host = SupportHost();
    const QString text = "After clicking OK, you will be redirected to the support area of " + host + kCrLf +
                         "to check for new update packages for this interface" + kCrLf + kCrLf +
                         "Note : No information will be transmitted to or from VESK Company" + kCrLf + kCrLf;
    if (AppMsgBox().QtxMsgBox(text, MsgBox::OkCancel | MsgBox::Question,
                              QStringLiteral("Check New Update Packages")) == QTXmsgBoxHandler::vbCancel)
        return;
    // The address ends with AppInfo::ProductNumber, so a product number of 42 gives "...?id=42".
    OpenWebAddress(
        QUrl("http://" + host + "/support_product_jump.aspx?id=" + QString::number(AppInfo::ProductNumber)));
}

// Shared by unset or failing window actions and the missing activity view; the feature or window
// name is shown in quotes.
void CommonUIPresenter::notAvailable(const QString& what) {
    AppMsgBox().QtxMsgBox("'" + what + "' is not available in this version of the program.",
                          MsgBox::Information);
}
