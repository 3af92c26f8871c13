/*
 * Dialog over the source input cache settings. It wires its toolbar by hand instead of through
 * WireSettingsToolbar, passing the raw key, which toolbarClick lower-cases. Form_Load fills the
 * controls from the configuration. Apply copies them into settings_, asks SourceCacheSettings to
 * apply them, shows every message returned, and redisplays the result.
 */
#include "CommonFiles/ui/settings/CommonTypeConfigCache.h"

#include "CommonFiles/config/AppConfig.h"
#include "CommonFiles/foundation/AppGlobals.h"
#include "CommonFiles/foundation/QTXmsgBoxHandler.h"
#include "CommonFiles/ui/shared/IconManager.h"
#include "CommonFiles/ui/settings/SettingsDialogSupport.h"
#include "platform/help/HelpTopic.h"
#include "platform/help/HelpTopics.h"
#include "ui_CommonTypeConfigCache.h"

#include <QToolBar>

CommonTypeConfigCache::CommonTypeConfigCache(QWidget* parent)
    : QDialog(parent), ui_(std::make_unique<Ui::CommonTypeConfigCache>()) {
    ui_->setupUi(this);
    // The icon text is set to the full caption, so the caption shown under each picture is the
    // caption as designed.
    for (QAction* a : ui_->myToolBar->actions())
        a->setIconText(a->text());
    connect(ui_->myToolBar, &QToolBar::actionTriggered, this,
            [this](QAction* a) { toolbarClick(IconManager::ToolbarKeyOf(a)); });
    Form_Load();
}

CommonTypeConfigCache::~CommonTypeConfigCache() = default;

void CommonTypeConfigCache::Form_Load() {
    AppIcons().initToolbar(ui_->myToolBar);
    if (!settings_.Load(AppConfig())) {
        AppMsgBox().QtxMsgBox(QStringLiteral("Failed to refresh UI from CONFIG"), MsgBox::OkOnly);
        // On a failed load the controls are left as the form designer set them, because
        // showSettings is skipped.
        return;
    }
    showSettings();
}

void CommonTypeConfigCache::showSettings() {
    ui_->setDatapoints->setText(settings_.dataPoints);
    ui_->setDays->setText(settings_.days);
    ui_->setBytes->setText(settings_.bytes);
    ui_->chDatapoints->setChecked(settings_.limitByDataPoints);
    ui_->chkDays->setChecked(settings_.limitByDays);
    ui_->chkBytes->setChecked(settings_.limitByBytes);
    // Both radio buttons are set explicitly, so exactly one reflects the stored switch.
    ui_->enTrue->setChecked(settings_.enabled);
    ui_->enFalse->setChecked(!settings_.enabled);
}

bool CommonTypeConfigCache::Apply() {
    settings_.enabled = ui_->enTrue->isChecked();
    settings_.limitByDataPoints = ui_->chDatapoints->isChecked();
    settings_.limitByDays = ui_->chkDays->isChecked();
    settings_.limitByBytes = ui_->chkBytes->isChecked();
    settings_.dataPoints = ui_->setDatapoints->text();
    settings_.days = ui_->setDays->text();
    settings_.bytes = ui_->setBytes->text();
    const SourceCacheSettings::Result r = settings_.Apply(AppConfig());
    // Every message is shown in order before the outcome is known to the caller; there may be
    // several, one, or none.
    for (const SettingsMessage& m : r.messages)
        ShowSettingsMessageBox(m);
    // Redisplaying from settings_ shows any set point that the apply changed or refused.
    showSettings();
    if (!r.applied) SayUnableToApply();
    return r.applied;
}

void CommonTypeConfigCache::toolbarClick(const QString& key) {
    const QString k = key.toLower();
    if (k == QLatin1String("check")) {
        // The result is not consulted here: the dialog is accepted after Apply even when it
        // returned false.
        Apply();
        hide();
        accept();
    } else if (k == QLatin1String("help")) {
        ShowSettingsHelp(QString::fromLatin1(HelpTopics::UnitConversion));
    } else if (k == QLatin1String("close")) {
        hide();
        reject();
    }
}
