/*
 * Shows a service's log and status in a non-modal window driven by a QTXntSvcWatcher. The
 * constructor builds the status bar panels and the two display adapters. Form_Load then creates
 * the watcher and runs its steps in order: Init, InitServiceControl, InitLogView, and only when
 * all succeed, the log auto-refresh. A failed step stops the sequence, but once Init has succeeded
 * the watcher is kept. logViewReady_ records whether the log view came up, which decides whether
 * Refresh retries it or just rereads.
 */
#include "CommonFiles/ui/service/CommonNTActivity.h"

#include "CommonFiles/config/AppConfig.h"
#include "CommonFiles/config/QTXConfiguration.h"
#include "CommonFiles/foundation/AppGlobals.h"
#include "CommonFiles/foundation/QTXmsgBoxHandler.h"
#include "CommonFiles/service/QTXntSvcWatcher.h"
#include "CommonFiles/settings/ServiceViewSettings.h"
#include "CommonFiles/ui/shared/DesktopOpener.h"
#include "CommonFiles/ui/shared/IconManager.h"
#include "CommonFiles/ui/service/ServiceWatcherDisplays.h"
#include "CommonFiles/ui/help/CommonHelpWindow.h"
#include "platform/help/HelpTopic.h"
#include "platform/help/HelpTopics.h"
#include "ui_CommonNTActivity.h"

#include <QDir>
#include <QFontDatabase>
#include <QKeySequence>
#include <QShortcut>
#include <QLabel>
#include <QStatusBar>
#include <QToolBar>
#include <QUrl>

CommonNTActivity::CommonNTActivity(QWidget* parent)
    : QMainWindow(parent), ui_(std::make_unique<Ui::CommonNTActivity>()) {
    ui_->setupUi(this);
    // The window deletes itself when closed, so a pointer returned by OpenActivityWindow is not
    // valid after the user closes it.
    setAttribute(Qt::WA_DeleteOnClose);
    for (QAction* a : ui_->Toolbar1->actions())
        a->setIconText(a->text());
    QFont font(QStringLiteral("Lucida Console"));
    // Falls back to the system's fixed-pitch font when Lucida Console is not installed, which
    // keeps the log columns aligned.
    if (!QFontDatabase::families().contains(font.family()))
        font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    ui_->UI_logview->setFont(font);

    namePanel_ = new QLabel(QStringLiteral("Unknown"), this);
    namePanel_->setObjectName(QStringLiteral("name"));
    namePanel_->setToolTip(QStringLiteral("Name of the Service currently monitored"));
    statusPanel_ = new QLabel(QStringLiteral("Unknown"), this);
    statusPanel_->setObjectName(QStringLiteral("status"));
    statusPanel_->setToolTip(QStringLiteral("Status of Service currently monitored"));
    ui_->StatusBar1->addWidget(namePanel_, 1);
    ui_->StatusBar1->addWidget(statusPanel_, 1);
    connect(ui_->Toolbar1, &QToolBar::actionTriggered, this,
            [this](QAction* a) { toolbarClick(IconManager::ToolbarKeyOf(a)); });
    // The watcher writes status into the hidden label. The callback mirrors each new text into the
    // visible status panel, so the panel changes only when the text does.
    statusDisplay_ = std::make_unique<LabelStatusDisplay>(
        ui_->HiddenStatus, [this](const QString& text) { statusPanel_->setText(text); });
    logDisplay_ = std::make_unique<TextBoxLogDisplay>(ui_->UI_logview);
    // Escape closes the window like the Close button; with delete-on-close this also destroys it.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, this, &QWidget::close);
    Form_Load();
}

CommonNTActivity::~CommonNTActivity() {
    // The watcher's timers end before the displays they write to.
    delete watcher_;
    watcher_ = nullptr;
}

void CommonNTActivity::Form_Load() {
    AppIcons().initToolbar(ui_->Toolbar1);
    AppIcons().InitForm(this, QStringLiteral("vdraq"));
    const ServiceViewSettings settings = ReadServiceViewSettings(AppConfig());
    setWindowTitle(QStringLiteral("NT Service Activity View for '") + settings.serviceName +
                   QLatin1Char('\''));
    // When Init fails, the new watcher is deleted and watcher_ stays null. Refresh then does
    // nothing, and View Full Log reports that there is no log.
    auto* watcher = new QTXntSvcWatcher(nullptr, this);
    if (!watcher->Init(this)) {
        delete watcher;
        return;
    }
    // From here on the watcher is kept even if a later step fails.
    watcher_ = watcher;
    QString error;
    if (!watcher_->InitServiceControl(settings.serviceName, statusDisplay_.get(), error)) {
        // The status bar names the service asked for; its state shows N/A.
        namePanel_->setText(settings.serviceName.trimmed());
        AppMsgBox().QtxMsgBox(
            QStringLiteral("Failed to Initialize Service Control for the following reason : ") + "\r\n" +
                error,
            0);
        return;
    }
    namePanel_->setText(watcher_->NTserviceNAME());
    // Runs only once the service is watched. On failure logViewReady_ stays false and no
    // auto-refresh is enabled.
    if (!watcher_->InitLogView(logDisplay_.get(), error)) {
        AppMsgBox().QtxMsgBox(
            QStringLiteral("Failed to Initialize Log View for the following reason : ") + "\r\n" + error, 0);
        return;
    }
    logViewReady_ = true;
    // The timer period and buffer size both come from the settings read at the top. A Refresh that
    // retries the log view reads the buffer size again.
    watcher_->EnableLogAutoRefresh(settings.logRefreshSeconds, settings.logSizeBytes);
}

void CommonNTActivity::refreshClicked() {
    if (!watcher_) return;
    if (!logViewReady_) {
        // Without the service the view is not refreshed on its own, but asked, it reads the log.
        QString error;
        // The buffer size is read fresh from the configuration before the retry; a success makes
        // later clicks plain rereads.
        watcher_->setBufferSize(ReadServiceViewSettings(AppConfig()).logSizeBytes);
        logViewReady_ = watcher_->InitLogView(logDisplay_.get(), error);
    } else {
        watcher_->RefreshLog();
    }
    // Checked after either path: an empty path means the log-handle file named no log, and the box
    // names that file.
    if (watcher_->LastLogFilePath().isEmpty())
        AppMsgBox().QtxMsgBox(
            QStringLiteral("No service log to show: ") + QDir::toNativeSeparators(watcher_->logHandleFile()) +
                QStringLiteral(" does not name one (the service writes it when it starts)."),
            64);
}

void CommonNTActivity::viewFullLog() {
    // With no watcher there is no path, and the message uses a generic name for the log-handle
    // file.
    const QString path = watcher_ ? watcher_->LastLogFilePath() : QString();
    if (path.isEmpty()) {
        AppMsgBox().QtxMsgBox(
            QStringLiteral("No service log to open: ") +
                (watcher_ ? QDir::toNativeSeparators(watcher_->logHandleFile())
                          : QStringLiteral("the log-handle file")) +
                QStringLiteral(" does not name one (the service writes it when it starts)."),
            64);
        return;
    }
    // The desktop's default handler opens the file. When none starts, the box gives the native
    // path so the user can open it by hand.
    if (!CurrentDesktopOpener().openUrl(QUrl::fromLocalFile(path)))
        AppMsgBox().QtxMsgBox(
            QStringLiteral("No program could be started to open the log. Its path, to open it "
                           "by hand:\r\n\r\n") +
                QDir::toNativeSeparators(path),
            48);
}

void CommonNTActivity::toolbarClick(const QString& key) {
    // Keys are compared exactly here, while the other service dialogs lower-case them; "order" is
    // the key that opens the full log.
    if (key == QLatin1String("refresh")) {
        refreshClicked();
    } else if (key == QLatin1String("order")) {
        viewFullLog();
    } else if (key == QLatin1String("help")) {
        DisplayHelpTopic(QString::fromLatin1(HelpTopics::ServiceActivity));
    } else if (key == QLatin1String("close")) {
        close();
    }
}

CommonNTActivity* OpenActivityWindow(QWidget* parent) {
    // Each call makes and shows a new window. Nothing tracks earlier ones, so several can be open
    // at once.
    auto* window = new CommonNTActivity(parent);
    // Its own window beside the main window, closed with the program.
    window->setWindowFlag(Qt::Window, true);
    window->show();
    return window;
}
