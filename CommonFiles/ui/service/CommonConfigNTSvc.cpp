/*
 * Edits the automated-import service settings in a dialog that keeps one AutomatedImportSettings
 * copy as its state. Loading fills that copy from the application configuration, and showSettings
 * copies it into the controls. Apply goes the other way: readControls copies the controls back,
 * then the settings object writes itself to the configuration. Toolbar clicks go through
 * SettingsToolbarClick, which gets Apply as the action to run and the automated-import help topic.
 */
#include "CommonFiles/ui/service/CommonConfigNTSvc.h"

#include "CommonFiles/config/AppConfig.h"
#include "CommonFiles/config/QTXConfiguration.h"
#include "CommonFiles/foundation/AppGlobals.h"
#include "CommonFiles/foundation/OleDate.h"
#include "CommonFiles/foundation/QTXmsgBoxHandler.h"
#include "CommonFiles/ui/shared/IconManager.h"
#include "CommonFiles/ui/settings/SettingsDialogSupport.h"
#include "platform/help/HelpTopic.h"
#include "platform/help/HelpTopics.h"
#include "ui_CommonConfigNTSvc.h"

#include <QToolBar>

CommonConfigNTSvc::CommonConfigNTSvc(QWidget* parent)
    : QDialog(parent), ui_(std::make_unique<Ui::CommonConfigNTSvc>()) {
    ui_->setupUi(this);
    // Each action's text is copied into its icon text, so a toolbar that shows text with its icons
    // uses the same words.
    for (QAction* a : ui_->Toolbar1->actions())
        a->setIconText(a->text());
    connect(ui_->Toolbar1, &QToolBar::actionTriggered, this,
            [this](QAction* a) { toolbarClick(IconManager::ToolbarKeyOf(a)); });
    // Runs last, once the toolbar and its connection exist, so the loaded values land in fully
    // built controls.
    Form_Load();
}

CommonConfigNTSvc::~CommonConfigNTSvc() = default;

void CommonConfigNTSvc::Form_Load() {
    AppIcons().initToolbar(ui_->Toolbar1);
    const bool loaded = settings_.Load(AppConfig());
    // The controls are filled even when loading failed, from whatever the settings object then
    // holds. The failure box comes after, over a filled form.
    showSettings();
    if (!loaded) AppMsgBox().QtxMsgBox(QStringLiteral("Failed to refresh UI from CONFIG"), MsgBox::OkOnly);
}

void CommonConfigNTSvc::showSettings() {
    using Schedule = AutomatedImportSettings::Schedule;
    ui_->optDaily->setChecked(settings_.schedule == Schedule::Daily);
    ui_->optHourly->setChecked(settings_.schedule == Schedule::Hourly);
    ui_->optMinutely->setChecked(settings_.schedule == Schedule::Minutely);
    ui_->dayTimeHour->setText(settings_.dailyHour);
    ui_->dayTimeMinutes->setText(settings_.dailyMinute);
    ui_->HourTimeMinutes->setText(settings_.hourlyMinute);
    ui_->MinutelyMinutes->setText(settings_.minutelyMinute);
    ui_->txtTimeShift->setText(settings_.startDateShift);
    // Whole seconds: the stored text has no milliseconds.
    ui_->dtStart->setDateTime(OleDate::toDateTime(settings_.defaultLastRun));
    ui_->optCalcAll->setChecked(settings_.submitCalcRequest);
    ui_->optCalcNone->setChecked(!settings_.submitCalcRequest);
    ui_->modeReal->setChecked(settings_.realOperationMode);
    ui_->modeTest->setChecked(!settings_.realOperationMode);
}

void CommonConfigNTSvc::readControls() {
    using Schedule = AutomatedImportSettings::Schedule;
    // Exactly one schedule is taken: with neither Daily nor Hourly checked the result is Minutely,
    // so a form with no radio checked also reads as Minutely.
    settings_.schedule = ui_->optDaily->isChecked()    ? Schedule::Daily
                         : ui_->optHourly->isChecked() ? Schedule::Hourly
                                                       : Schedule::Minutely;
    settings_.dailyHour = ui_->dayTimeHour->text();
    settings_.dailyMinute = ui_->dayTimeMinutes->text();
    settings_.hourlyMinute = ui_->HourTimeMinutes->text();
    settings_.minutelyMinute = ui_->MinutelyMinutes->text();
    settings_.startDateShift = ui_->txtTimeShift->text();
    settings_.defaultLastRun = OleDate::fromDateTime(ui_->dtStart->dateTime());
    settings_.submitCalcRequest = ui_->optCalcAll->isChecked();
    settings_.realOperationMode = ui_->modeReal->isChecked();
}

bool CommonConfigNTSvc::Apply() {
    readControls();
    QStringList warnings;
    // Apply collects its validation messages instead of showing them; each is shown in turn in its
    // own exclamation box under the settings' validation title, before the fields are refreshed.
    const bool ok = settings_.Apply(AppConfig(), warnings);
    for (const QString& w : warnings)
        AppMsgBox().QtxMsgBox(w, MsgBox::Exclamation,
                              QString::fromLatin1(AutomatedImportSettings::ValidationTitle));
    // A field whose text was no number shows the stored value again.
    ui_->dayTimeHour->setText(settings_.dailyHour);
    ui_->dayTimeMinutes->setText(settings_.dailyMinute);
    ui_->HourTimeMinutes->setText(settings_.hourlyMinute);
    ui_->MinutelyMinutes->setText(settings_.minutelyMinute);
    ui_->txtTimeShift->setText(settings_.startDateShift);
    // Warnings alone do not change the result; it is whatever the settings object's Apply
    // returned.
    return ok;
}

void CommonConfigNTSvc::toolbarClick(const QString& key) {
    // The shared handler gets Apply as a callable, so when the common settings toolbar logic needs
    // to save, it runs this dialog's read-and-apply.
    SettingsToolbarClick(
        key, *this, [this] { return Apply(); }, QString::fromLatin1(HelpTopics::AutomatedImport));
}
