#include "CommonFiles/startup/ProgramEntryPoint.h"

#include "CommonFiles/foundation/AppGlobals.h"
#include "CommonFiles/foundation/AppInfo.h"
#include "CommonFiles/foundation/NetInfo.h"
#include "CommonFiles/foundation/QTXLoggerTXT.h"
#include "CommonFiles/foundation/QTXmsgBoxHandler.h"
#include "CommonFiles/config/AppConfig.h"
#include "CommonFiles/config/CommonAINFOnavigator.h"
#include "CommonFiles/config/ConfigurationKeys.h"
#include "CommonFiles/config/LoadStartupConfiguration.h"
#include "CommonFiles/config/MonitoringSettings.h"
#include "CommonFiles/config/QTXConfiguration.h"
#include "CommonFiles/config/VariableSettings.h"
#include "CommonFiles/import/CommonUnitConvert.h"
#include "CommonFiles/startup/ApplicationFolderOwner.h"
#include "CommonFiles/startup/CommonGlobals.h"
#include "CommonFiles/foundation/Variant.h"
#include "custom/CustomConfiguration.h"
#include "platform/service/JournalLogSink.h"
#include "platform/service/SystemdJournal.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <cstdio>
#include <memory>

#include <unistd.h>
#include <sys/syscall.h>

namespace {

bool isAsciiWordIgnoringCase(const QString& text, QLatin1String word) {
    // Plain ASCII folding: QString::toUpper would also turn some non-ASCII letters into S or K.
    if (text.size() != word.size()) return false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        const char16_t upper = (c >= u'a' && c <= u'z') ? char16_t(c - (u'a' - u'A')) : c;
        if (upper != static_cast<char16_t>(word[i].unicode())) return false;
    }
    return true;
}

std::function<bool()>& serviceStart() {
    static std::function<bool()> start;
    return start;
}

std::function<bool()>& interactiveStart() {
    static std::function<bool()> start;
    return start;
}

QString& helpFile() {
    static QString file;
    return file;
}

// The service's lines in the systemd journal: from the start when it runs under systemd, then as
// OPTIONS\MONITORING\SYSTEMD_JOURNAL says (AUTO keeps what the start decided).
class ServiceJournal {
public:
    void follow(QTXLoggerTXT& log, bool on) {
        if (on == static_cast<bool>(sink_)) return;
        if (on) {
            sink_ = std::make_unique<JournalLogSink>(transport_);
            log.addSink(sink_.get());
        } else {
            log.removeSink(sink_.get());
            sink_.reset();
        }
    }

private:
    SystemdJournal transport_;
    std::unique_ptr<JournalLogSink> sink_;
};

ServiceJournal& serviceJournal() {
    // Never destroyed: the log it follows is a singleton too.
    static ServiceJournal* journal = new ServiceJournal;
    return *journal;
}

} // namespace

void SetModeStarts(std::function<bool()> startService, std::function<bool()> startInteractive) {
    serviceStart() = std::move(startService);
    interactiveStart() = std::move(startInteractive);
}

QString AppHelpFile() {
    return helpFile();
}

void DefineProgramTrees(QTXConfiguration& config) {
    CustomConfiguration::DefineTree(config);
    // The unit conversions and the additional-information map stay out of a new file; once an
    // operator has saved them from their dialogs, every later start reads them back, and a save
    // keeps them instead of dropping them as unknown elements.
    config.DefineTreeWhenStored(Keys::UnitConvert,
                                [](QTXConfiguration& c) { CommonUnitConvert(c).DefineTree(); });
    config.DefineTreeWhenStored(Keys::AInfo, &CommonAINFOnavigator::DefineTree);
    // So do the monitoring settings and the settings of single variables, which an operator sets
    // with k48213ctl config set.
    config.DefineTreeWhenStored(Keys::Monitoring, &MonitoringSettings::DefineTree);
    config.DefineTreeWhenStored(Keys::Variables, &VariableSettings::DefineTree);
}

void SetHelpFile() {
    // Help is one HTML page per topic in the help folder beside the executable.
    QString dir = AppDirectory();
    if (!dir.endsWith(QLatin1Char('/'))) dir += QLatin1Char('/');
    helpFile() = dir + QStringLiteral("help");
}

QStringList EnvironmentDump(const QStringList& arguments, bool service) {
    // The process-level facts on Linux: the kernel's id of the main thread; a service shows in no
    // task list and runs unattended, an interactive run the opposite; the process id stands in
    // for the module instance handle.
    const auto threadId = static_cast<long long>(::syscall(SYS_gettid));
    return {
        QStringLiteral("PATH=") + AppDirectory(),
        QStringLiteral("EXENAME=") + ExecutableBaseName(),
        QStringLiteral("COMMAND=") + arguments.join(QLatin1Char(' ')),
        QStringLiteral("THREAD_ID=") + QString::number(threadId),
        QStringLiteral("TASK_VISIBLE=") + (service ? QStringLiteral("False") : QStringLiteral("True")),
        QStringLiteral("TASK_UNATTENTED_APP=") + (service ? QStringLiteral("True") : QStringLiteral("False")),
        QStringLiteral("HINSTANCE=") + QString::number(static_cast<long long>(::getpid())),
    };
}

bool IsServiceCommandLine(const QStringList& arguments) {
    return arguments.size() == 1 && isAsciiWordIgnoringCase(arguments.front(), QLatin1String("NTSERVICE"));
}

QString VersionLine() {
    return QString::fromLatin1(AppInfo::Title) + QStringLiteral(" version ") + ProgramVersion() +
           QStringLiteral(" (Build ") + QString::fromLatin1(AppInfo::Build) + QLatin1Char(')');
}

const char* ProgramUsageText() {
    return "usage: k48213 NTSERVICE\n"
           "       k48213 [-platform NAME[:OPTIONS]] [Qt options]\n"
           "       k48213 --help | --version\n"
           "\n"
           "  NTSERVICE   runs the collector as a service: it wakes every minute and imports on its\n"
           "              daily, hourly or every-N-minutes schedule until SIGTERM (systemd's stop)\n"
           "  --help      this text\n"
           "  --version   the version line the log starts with\n"
           "Without arguments it opens the main window, which needs a display (ssh -X, or -platform\n"
           "vnc through an SSH tunnel).\n"
           "\n"
           "The application folder is $K48213_HOME, else the executable's folder: its configuration\n"
           "k48213.xml, the log folder log/ and the run journal journal.sqlite. The operators' command\n"
           "line is k48213ctl.\n";
}

QStringList StartupBlock(const NetInfo& netInfo) {
    const QString build = QString::fromLatin1(AppInfo::Build);
    return {
        QString::fromLatin1(AppInfo::ProductComment),
        VersionLine(),
        QStringLiteral("Build Numbers : ") + build + QStringLiteral(" (Application)  ") +
            QString::fromLatin1(AppInfo::TypeBuild) + QStringLiteral(" (Type) ") +
            QString::fromLatin1(AppInfo::PlatformBuild) + QStringLiteral(" (Platform)"),
        QStringLiteral("ID: ") + QString::number(AppInfo::ProductNumber),
        QStringLiteral("Running on ") + netInfo.AllTextDump(),
    };
}

bool StartProgram(const StartupProfile& profile, const QStringList& arguments) {
    // 1. The singletons, in their fixed order.
    CreateSingletons();
    AppConfig(); // the configuration store comes last, after the message-box handler

    // 2. The run mode, fixed for the life of the process.
    SetRunAsNTService(profile.service);

    // 3. The log; its file opens with the first line written.
    QTXLoggerTXT& log = AppLog();
    log.setWritesFiles(!profile.readOnly);
    log.setLogPath(AppDirectory() + QStringLiteral("/log"));
    log.setEnabled(true);
    log.setBufferLength(1); // the service activity view reads the file while it grows
    log.setPostfix(profile.logPostfix);
    log.setLogHandleAssertion(profile.logHandle);

    if (profile.service) serviceJournal().follow(log, SystemdJournal::UnderSystemd());

    // 4. Host facts.
    AppNetInfo().GetNetInfo();

    // 5. The start-up block, at level 0 so it is written whatever the configured verbosity.
    for (const QString& line : StartupBlock(AppNetInfo()))
        log.WriteLog(line, 0);

    // 6. Wire the helpers.
    AppMsgBox().setLogHandler(&log);
    AppMsgBox().setSilentOperation(profile.silentMessageBoxes);
    AppConfig().setLogHandler(&log);
    AppConfig().setCreateWhenMissing(!profile.readOnly);

    // 7. The configuration; an unreadable file ends the start without another line.
    const QString path =
        profile.configurationPath.isEmpty() ? StartupConfigurationPath() : profile.configurationPath;
    if (!LoadStartupConfiguration(AppConfig(), log, AppMsgBox(), path, &DefineProgramTrees)) return false;
    const MonitoringSettings::Journal journal = ReadMonitoringSettings(AppConfig()).systemdJournal;
    if (profile.service && journal != MonitoringSettings::Journal::Auto)
        serviceJournal().follow(log, journal == MonitoringSettings::Journal::Yes);

    if (!profile.dumps) {
        SetHelpFile();
        return true;
    }

    // 8. Environment dump.
    for (const QString& line : EnvironmentDump(arguments, profile.service))
        log.WriteLog(line, 2);

    // 9. Help.
    SetHelpFile();
    log.WriteLog(QStringLiteral("HELPFILE=") + AppHelpFile(), 2);

    // 10. Configuration dump.
    AppConfig().dumpConfiguration();
    return true;
}

StartupOutcome Main(const QStringList& arguments) {
    StartupProfile profile;
    profile.service = IsServiceCommandLine(arguments);
    profile.logPostfix = profile.service ? QStringLiteral("_ntservice") : QStringLiteral("_interactive");
    profile.logHandle = profile.service;
    profile.silentMessageBoxes = profile.service;
    // The service runs as the folder's account; anyone else writes nothing there (see
    // ApplicationFolderOwner), and is told how to run as that account.
    const QString owner = ApplicationFolderOwner::ForeignOwner(AppDirectory());
    QString fileOwner;
    const QString foreignFile =
        owner.isEmpty() ? ApplicationFolderOwner::ForeignFile(AppDirectory(), fileOwner) : QString();
    if (!owner.isEmpty() || !foreignFile.isEmpty()) {
        const QString refusal =
            !owner.isEmpty() ? ApplicationFolderOwner::Refusal(
                                   AppDirectory(), owner,
                                   QCoreApplication::arguments().value(0, ExecutableBaseName()), arguments)
                             : ApplicationFolderOwner::FileRefusal(foreignFile, fileOwner);
        std::fputs((refusal + QLatin1Char('\n')).toLocal8Bit().constData(), stderr);
        if (!profile.silentMessageBoxes)
            AppMsgBox().QtxMsgBox(Variant(refusal), MsgBox::Critical,
                                  QStringLiteral("Unable to start ") + QLatin1String(AppInfo::Title));
        return StartupOutcome::Failed;
    }
    if (!StartProgram(profile, arguments)) return StartupOutcome::Failed;

    // 11. The mode start; the process then lives in its event loop.
    const std::function<bool()>& start = profile.service ? serviceStart() : interactiveStart();
    if (!start) return StartupOutcome::Exit;
    return start() ? StartupOutcome::RunEventLoop : StartupOutcome::Exit;
}
