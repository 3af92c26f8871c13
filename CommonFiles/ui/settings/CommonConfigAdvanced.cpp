/*
 * Shows AdvancedOptionsSettings in the advanced dialog and applies the controls back to it. The
 * constructor connects the toolbar, the throttle switch and the three Configure buttons, installs
 * a default cache launcher and the default password prompts, and then calls Form_Load, which loads
 * the settings and fills the controls through showSettings. Apply reads the controls, hands them
 * to the settings together with the prompts and message boxes, and shows the settings again. The
 * set* methods replace a launcher or the prompts after construction and enable or disable the
 * matching button.
 */
#include "CommonFiles/ui/settings/CommonConfigAdvanced.h"

#include "CommonFiles/config/AppConfig.h"
#include "CommonFiles/foundation/AppGlobals.h"
#include "CommonFiles/foundation/QTXmsgBoxHandler.h"
#include "CommonFiles/ui/settings/CommonAskForConfigPassword.h"
#include "CommonFiles/ui/settings/CommonChangeConfigPassword.h"
#include "CommonFiles/ui/settings/CommonTypeConfigCache.h"
#include "CommonFiles/ui/shared/IconManager.h"
#include "CommonFiles/ui/settings/SettingsDialogSupport.h"
#include "platform/help/HelpTopic.h"
#include "platform/help/HelpTopics.h"
#include "ui_CommonConfigAdvanced.h"

#include <QToolBar>

CommonConfigAdvanced::CommonConfigAdvanced(QWidget* parent)
    : QDialog(parent), ui_(std::make_unique<Ui::CommonConfigAdvanced>()) {
    ui_->setupUi(this);
    for (QAction* a : ui_->myToolBar->actions())
        a->setIconText(a->text());
    connect(ui_->myToolBar, &QToolBar::actionTriggered, this,
            [this](QAction* a) { toolbarClick(IconManager::ToolbarKeyOf(a)); });
    // The two radios are exclusive, so this also fires when Disabled is chosen and the throttle
    // frames follow either choice.
    connect(ui_->optThrottleEnabled, &QRadioButton::toggled, this, [this] { throttleChosen(); });
    // Each button calls its launcher only when one is set; calling an empty std::function would
    // throw bad_function_call.
    connect(ui_->LaunchCacheConfig, &QPushButton::clicked, this, [this] {
        if (cacheConfig_) cacheConfig_(this);
    });
    connect(ui_->LaunchUnitConfig, &QPushButton::clicked, this, [this] {
        if (unitConfig_) unitConfig_(this);
    });
    connect(ui_->LaunchAInfoConfig, &QPushButton::clicked, this, [this] {
        if (ainfoConfig_) ainfoConfig_(this);
    });
    // The button lambdas read the member when clicked, so a later setCacheConfigLauncher replaces
    // this default.
    cacheConfig_ = [](QWidget* owner) {
        CommonTypeConfigCache cache(owner);
        cache.exec();
    };
    // A cancelled change gives nullopt; otherwise the new password text is returned, which the
    // dialog accepted only after CheckChange found nothing to refuse.
    prompts_.newPassword = [this]() -> std::optional<QString> {
        CommonChangeConfigPassword change(this);
        change.exec();
        if (change.CancelPressed()) return std::nullopt;
        return change.newPassword();
    };
    // True only when the current password matched, because the ask dialog clears its cancel flag
    // on that path alone.
    prompts_.currentPasswordGiven = [this] {
        CommonAskForConfigPassword ask(this);
        ask.exec();
        return !ask.CancelPressed();
    };
    Form_Load();
}

CommonConfigAdvanced::~CommonConfigAdvanced() = default;

void CommonConfigAdvanced::setUnitConfigLauncher(Launcher launcher) {
    unitConfig_ = std::move(launcher);
    // An empty launcher converts to false and so disables its button.
    ui_->LaunchUnitConfig->setEnabled(static_cast<bool>(unitConfig_));
}

void CommonConfigAdvanced::setAInfoConfigLauncher(Launcher launcher) {
    ainfoConfig_ = std::move(launcher);
    ui_->LaunchAInfoConfig->setEnabled(static_cast<bool>(ainfoConfig_));
}

void CommonConfigAdvanced::setCacheConfigLauncher(Launcher launcher) {
    cacheConfig_ = std::move(launcher);
    ui_->LaunchCacheConfig->setEnabled(static_cast<bool>(cacheConfig_));
}

void CommonConfigAdvanced::setPasswordPrompts(AdvancedOptionsSettings::PasswordPrompts prompts) {
    prompts_ = std::move(prompts);
}

void CommonConfigAdvanced::Form_Load() {
    AppIcons().initToolbar(ui_->myToolBar);
    // Form_Load runs inside the constructor, so these states come before any set* call, which then
    // overrides them.
    ui_->LaunchAInfoConfig->setEnabled(false);
    ui_->LaunchUnitConfig->setEnabled(false);
    ui_->LaunchCacheConfig->setEnabled(true);
    // On a failed load showSettings is skipped, so the controls keep their designer values.
    if (!settings_.Load(AppConfig())) {
        AppMsgBox().QtxMsgBox(QStringLiteral("Failed to refresh UI from CONFIG"), MsgBox::OkOnly);
        return;
    }
    showSettings();
}

void CommonConfigAdvanced::showSettings() {
    ui_->o_ntservice_name->setText(settings_.serviceName);
    ui_->o_display_status->setText(settings_.refreshStatusSeconds);
    ui_->o_display_log->setText(settings_.refreshLogSeconds);
    ui_->o_display_bytes->setText(settings_.refreshLogSize);
    ui_->o_log_keepdays->setText(settings_.keepLogsFor);
    ui_->o_log_level->setCurrentText(settings_.logVerbosity);
    ui_->o_protect_encrypt->setChecked(settings_.encryptConfig);
    ui_->o_protect_change->setChecked(settings_.passwordProtect);
    ui_->o_require_interactive->setChecked(settings_.requireSuperUser);
    ui_->o_source_reconnect_total->setText(settings_.sourceAttempts);
    ui_->o_source_reconnect_second->setText(settings_.sourceSeconds);
    ui_->o_draq_reconnect_total->setText(settings_.targetAttempts);
    ui_->o_draq_reconnect_second->setText(settings_.targetSeconds);
    ui_->optThrottleEnabled->setChecked(settings_.throttle);
    ui_->optThrottleDisabled->setChecked(!settings_.throttle);
    ui_->txtPollWait->setText(settings_.pollWait);
    ui_->optMsgBeforeEnabled->setChecked(settings_.messagesBeforeWait);
    ui_->optMsgBeforeDisabled->setChecked(!settings_.messagesBeforeWait);
    ui_->optMsgAfterEnabled->setChecked(settings_.messagesAfterWait);
    ui_->optMsgAfterDisabled->setChecked(!settings_.messagesAfterWait);
    // Needed because setChecked with an unchanged state emits no toggled signal, so the frames
    // would otherwise not follow the loaded switch.
    throttleChosen();
}

void CommonConfigAdvanced::readControls() {
    settings_.serviceName = ui_->o_ntservice_name->text();
    settings_.refreshStatusSeconds = ui_->o_display_status->text();
    settings_.refreshLogSeconds = ui_->o_display_log->text();
    settings_.refreshLogSize = ui_->o_display_bytes->text();
    settings_.keepLogsFor = ui_->o_log_keepdays->text();
    settings_.logVerbosity = ui_->o_log_level->currentText();
    settings_.encryptConfig = ui_->o_protect_encrypt->isChecked();
    settings_.passwordProtect = ui_->o_protect_change->isChecked();
    settings_.requireSuperUser = ui_->o_require_interactive->isChecked();
    settings_.sourceAttempts = ui_->o_source_reconnect_total->text();
    settings_.sourceSeconds = ui_->o_source_reconnect_second->text();
    settings_.targetAttempts = ui_->o_draq_reconnect_total->text();
    settings_.targetSeconds = ui_->o_draq_reconnect_second->text();
    // Only the Enabled radios are read; each Disabled radio is taken as their complement.
    settings_.throttle = ui_->optThrottleEnabled->isChecked();
    settings_.pollWait = ui_->txtPollWait->text();
    settings_.messagesBeforeWait = ui_->optMsgBeforeEnabled->isChecked();
    settings_.messagesAfterWait = ui_->optMsgAfterEnabled->isChecked();
}

void CommonConfigAdvanced::throttleChosen() {
    // Without the throttle there is no wait, so its length and the message handling around it
    // have nothing to say.
    const bool on = ui_->optThrottleEnabled->isChecked();
    for (QWidget* w : {ui_->frmPollWait, ui_->frmMsgBefore, ui_->frmMsgAfter})
        w->setEnabled(on);
}

bool CommonConfigAdvanced::Apply() {
    readControls();
    // Each box as its field is applied: one about a field above the password switch comes
    // before the password prompt.
    const AdvancedOptionsSettings::Result r = settings_.Apply(AppConfig(), prompts_, SettingsMessageBoxes());
    // The controls are refilled from whatever settings_ holds after Apply, whether or not it
    // succeeded.
    showSettings();
    // Only the applied flag of the result is passed on.
    return r.applied;
}

void CommonConfigAdvanced::toolbarClick(const QString& key) {
    // Key handling goes to SettingsToolbarClick, together with this dialog, an Apply wrapper and
    // the help topic.
    SettingsToolbarClick(
        key, *this, [this] { return Apply(); }, QString::fromLatin1(HelpTopics::AdvancedConfiguration));
}
