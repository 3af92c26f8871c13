/*
 * A modal dialog that shows a service's state and starts or stops it through a QTXntSvcWatcher.
 * Form_Load creates the watcher unconditionally and tries Init and InitServiceControl. It records
 * in initError_ why service control failed, and it starts the status timer in every case. control
 * checks that state before asking the watcher to start or stop, and shows an explanatory box when
 * the request is refused. The status bar names the configured service even when it could not be
 * watched.
 */
#include "CommonFiles/ui/service/CommonNTControl.h"

#include "CommonFiles/config/AppConfig.h"
#include "CommonFiles/config/QTXConfiguration.h"
#include "CommonFiles/foundation/AppGlobals.h"
#include "CommonFiles/foundation/QTXmsgBoxHandler.h"
#include "CommonFiles/service/QTXntSvcWatcher.h"
#include "CommonFiles/settings/ServiceViewSettings.h"
#include "CommonFiles/ui/shared/IconManager.h"
#include "CommonFiles/ui/service/ServiceWatcherDisplays.h"
#include "CommonFiles/ui/help/CommonHelpWindow.h"
#include "platform/help/HelpTopic.h"
#include "platform/help/HelpTopics.h"
#include "ui_CommonNTControl.h"

#include <QLabel>
#include <QStatusBar>
#include <QToolBar>

CommonNTControl::CommonNTControl(QWidget* parent)
    : QDialog(parent), ui_(std::make_unique<Ui::CommonNTControl>()) {
    ui_->setupUi(this);
    for (QAction* a : ui_->Toolbar1->actions())
        a->setIconText(a->text());
    namePanel_ = new QLabel(this);
    namePanel_->setObjectName(QStringLiteral("name"));
    namePanel_->setToolTip(QStringLiteral("Name of the Service currently monitored"));
    ui_->StatusBar1->addWidget(namePanel_, 1);
    connect(ui_->Toolbar1, &QToolBar::actionTriggered, this,
            [this](QAction* a) { toolbarClick(IconManager::ToolbarKeyOf(a)); });
    // Status text and colour go straight onto the form's service label, with no change callback.
    statusDisplay_ = std::make_unique<LabelStatusDisplay>(ui_->UIsvcLabel);
    Form_Load();
}

CommonNTControl::~CommonNTControl() = default;

void CommonNTControl::Form_Load() {
    AppIcons().initToolbar(ui_->Toolbar1);
    // Root may start and stop services without asking anyone: the note is for everyone else.
    ui_->Label1->setVisible(!QTXntSvcCM::RunsAsAdministrator());
    // The watcher is kept whatever Init returns, so watcher() can always be dereferenced.
    watcher_ = new QTXntSvcWatcher(nullptr, this);
    const ServiceViewSettings settings = ReadServiceViewSettings(AppConfig());
    // A trimmed copy, used in messages and as the fallback name; InitServiceControl receives the
    // untrimmed text.
    serviceName_ = settings.serviceName.trimmed();
    if (watcher_->Init(this)) {
        QString error;
        if (!watcher_->InitServiceControl(settings.serviceName, statusDisplay_.get(), error)) {
            initError_ = error;
            AppMsgBox().QtxMsgBox(
                QStringLiteral("Failed to Initialize Service Control for the following reason : ") + "\r\n" +
                    error,
                0);
        } else {
            namePanel_->setText(watcher_->NTserviceNAME());
        }
    }
    // The name the window was asked to watch, also when it could not.
    if (namePanel_->text().isEmpty()) namePanel_->setText(serviceName_);
    // The status timer is started on every path, including when initialisation failed.
    watcher_->EnableStatusAutoRefresh(settings.statusRefreshSeconds);
}

void CommonNTControl::control(bool start) {
    const QString verb = start ? QStringLiteral("start") : QStringLiteral("stop");
    // Refuses when service control failed, or when the watcher reports no service name, as after a
    // failed Init. Example: Init false, initError_ empty and no name give "Unable to start the
    // service 'x': no service is watched."
    if (!initError_.isEmpty() || watcher_->NTserviceNAME().isEmpty()) {
        AppMsgBox().QtxMsgBox(
            QStringLiteral("Unable to ") + verb + QStringLiteral(" the service '") + serviceName_ +
                QStringLiteral("': ") +
                (initError_.isEmpty() ? QStringLiteral("no service is watched") : initError_) +
                QLatin1Char('.'),
            MsgBox::Exclamation);
        return;
    }
    const bool taken = start ? watcher_->StartNTservice() : watcher_->StopNTservice();
    // A request that was taken shows no box.
    if (taken) return;
    QString text = QStringLiteral("Unable to ") + verb + QStringLiteral(" the service '") + serviceName_ +
                   QStringLiteral("' (unit ") + QTXntSvcWatcher::UnitOf(serviceName_) +
                   QStringLiteral("): systemd refused the request or could not be reached.");
    // The permission hint is added only for a non-root user, the same condition that shows the
    // note on the form.
    if (!QTXntSvcCM::RunsAsAdministrator())
        text +=
            QStringLiteral("\r\nStarting and stopping services needs root, or a user that polkit allows to "
                           "manage the unit.");
    AppMsgBox().QtxMsgBox(text, MsgBox::Exclamation);
}

void CommonNTControl::toolbarClick(const QString& key) {
    const QString k = key.toLower();
    // "add" is the start button's key.
    if (k == QLatin1String("add"))
        control(true);
    else if (k == QLatin1String("stop"))
        control(false);
    else if (k == QLatin1String("help"))
        DisplayHelpTopic(QString::fromLatin1(HelpTopics::ServiceControl));
    else if (k == QLatin1String("close")) {
        hide();
        // Close ends the dialog with an accepted result.
        accept();
    }
}
