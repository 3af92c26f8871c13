/*
 * Monitors, starts and stops the service named in the stored service-view settings. The
 * constructor adds a name panel to the status bar and a label status display, then Form_Load
 * creates the watcher and hands it that display. Toolbar clicks are routed by each action's key.
 * Status auto-refresh is switched on with the configured interval whether or not initialisation
 * succeeded.
 */
#include "CommonFiles/ui/CommonNTControl.h"

#include "CommonFiles/config/AppConfig.h"
#include "CommonFiles/config/QTXConfiguration.h"
#include "CommonFiles/foundation/AppGlobals.h"
#include "CommonFiles/foundation/QTXmsgBoxHandler.h"
#include "CommonFiles/service/QTXntSvcWatcher.h"
#include "CommonFiles/settings/ServiceViewSettings.h"
#include "CommonFiles/ui/IconManager.h"
#include "CommonFiles/ui/ServiceWatcherDisplays.h"
#include "platform/help/HelpTopic.h"
#include "ui_CommonNTControl.h"

#include <QLabel>
#include <QStatusBar>
#include <QToolBar>

CommonNTControl::CommonNTControl(QWidget* parent)
    : QDialog(parent), ui_(std::make_unique<Ui::CommonNTControl>()) {
    ui_->setupUi(this);
    // Each action's icon text is copied from its text before initToolbar runs.
    for (QAction* a : ui_->Toolbar1->actions())
        a->setIconText(a->text());
    namePanel_ = new QLabel(this);
    namePanel_->setObjectName(QStringLiteral("name"));
    namePanel_->setToolTip(QStringLiteral("Name of the Service currently monitored"));
    // A stretch of 1 lets the name panel take the free width of the status bar.
    ui_->StatusBar1->addWidget(namePanel_, 1);
    connect(ui_->Toolbar1, &QToolBar::actionTriggered, this,
            [this](QAction* a) { toolbarClick(IconManager::ToolbarKeyOf(a)); });
    // This must exist before Form_Load, which passes it to InitServiceControl.
    statusDisplay_ = std::make_unique<LabelStatusDisplay>(ui_->UIsvcLabel);
    Form_Load();
}

CommonNTControl::~CommonNTControl() = default;

void CommonNTControl::Form_Load() {
    AppIcons().initToolbar(ui_->Toolbar1);
    watcher_ = new QTXntSvcWatcher(nullptr, this);
    const ServiceViewSettings settings = ReadServiceViewSettings(AppConfig());
    // When Init fails, no box is shown and the name panel stays empty.
    if (watcher_->Init(this)) {
        QString error;
        // On failure the reason follows the message on a new line, and the name panel stays empty.
        if (!watcher_->InitServiceControl(settings.serviceName, statusDisplay_.get(), error)) {
            AppMsgBox().QtxMsgBox(
                QStringLiteral("Failed to Initialize Service Control for the following reason : ") + "\r\n" +
                    error,
                0);
        } else {
            namePanel_->setText(watcher_->NTserviceNAME());
        }
    }
    // This runs whatever Init returned, using the refresh interval from the settings read above.
    watcher_->EnableStatusAutoRefresh(settings.statusRefreshSeconds);
}

void CommonNTControl::toolbarClick(const QString& key) {
    // Keys are compared in lower case, so "Stop" and "stop" both match; unknown keys do nothing.
    const QString k = key.toLower();
    if (k == QLatin1String("add"))
        watcher_->StartNTservice();
    else if (k == QLatin1String("stop"))
        watcher_->StopNTservice();
    else if (k == QLatin1String("help"))
        ShowHelpTopic(QStringLiteral("12047"));
    else if (k == QLatin1String("close")) {
        // Hiding and then accepting ends the exec that ShowServiceWindow is blocked in.
        hide();
        accept();
    }
}
