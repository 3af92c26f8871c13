/*
 * Lets the operator pick an import date range. The preset combo fills start and end from
 * ComputePresetRange at the current time, and the pickers can then be edited freely. dtStart and
 * dtEnd turn the pickers back into OLE date numbers. wasCancelled_ records whether the dialog was
 * left through Import or through reject.
 */
#include "CommonFiles/ui/import/CommonUIDatePicker.h"

#include "CommonFiles/foundation/OleDate.h"
#include "CommonFiles/importchoices/DateRangePresets.h"
#include "CommonFiles/ui/shared/DialogToolbar.h"
#include "CommonFiles/ui/shared/IconManager.h"
#include "CommonFiles/ui/help/CommonHelpWindow.h"
#include "platform/help/HelpTopic.h"
#include "platform/help/HelpTopics.h"
#include "ui_CommonUIDatePicker.h"

namespace {
// Index of the preset chosen when the window opens, in the order of PresetRangeNames.
constexpr int YesterdayAndToday = 3;
}

CommonUIDatePicker::CommonUIDatePicker(QWidget* parent)
    : QDialog(parent), ui_(std::make_unique<Ui::CommonUIDatePicker>()) {
    ui_->setupUi(this);
    toolbar_ = AddDialogToolbar(ui_->layoutMain,
                                {{"Import", "wizard", "Start Import for selected variables"},
                                 {"Help", "help", nullptr},
                                 {"Cancel", "cancel", "Cancels Import"}},
                                [this](const QString& key) { toolbarClick(key); });
    AppIcons().InitForm(this, QStringLiteral("date"));
    ui_->cboRelDateSetting->addItems(PresetRangeNames());
    // The pickers start from the default preset. The combo is then set and the handler run again,
    // because setCurrentIndex does not fire activated.
    const PresetRange r = ComputePresetRange(PresetRangeNames().at(YesterdayAndToday), OleDate::now());
    ui_->dtStart->setDateTime(PickerDateTime(r.start));
    ui_->dtEnd->setDateTime(PickerDateTime(r.end));
    connect(ui_->cboRelDateSetting, &QComboBox::activated, this, [this] { cboRelDateSetting_Click(); });
    ui_->cboRelDateSetting->setCurrentIndex(YesterdayAndToday);
    cboRelDateSetting_Click();
}

CommonUIDatePicker::~CommonUIDatePicker() = default;

double CommonUIDatePicker::dtStart() const {
    // Read from the picker each time, so manual edits after a preset are what the caller gets.
    return PickerValue(ui_->dtStart->dateTime());
}

double CommonUIDatePicker::dtEnd() const {
    return PickerValue(ui_->dtEnd->dateTime());
}

void CommonUIDatePicker::cboRelDateSetting_Click() {
    const PresetRange r = ComputePresetRange(ui_->cboRelDateSetting->currentText(), OleDate::now());
    // A name ComputePresetRange does not know leaves the pickers as they are.
    if (!r.found) return;
    ui_->dtStart->setDateTime(PickerDateTime(r.start));
    ui_->dtEnd->setDateTime(PickerDateTime(r.end));
}

void CommonUIDatePicker::toolbarClick(const QString& key) {
    // Import is the only key that accepts; keys other than Import, Cancel and Help do nothing.
    if (key == QLatin1String("wizard")) {
        wasCancelled_ = false;
        accept();
    } else if (key == QLatin1String("cancel")) {
        reject();
    } else if (key == QLatin1String("help")) {
        DisplayHelpTopic(QString::fromLatin1(HelpTopics::DateRange));
    }
}

void CommonUIDatePicker::reject() {
    // Cancel, Escape and the window's close button all leave without a range.
    wasCancelled_ = true;
    QDialog::reject();
}
