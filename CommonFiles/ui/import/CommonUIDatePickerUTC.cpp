/*
 * Runs the UTC date-range dialog. Init stores the collector's zone id and the two offsets. The
 * first show fills the zone list and applies the default preset. After that, every change of
 * picker, zone or focus rebuilds the two UTC labels from the pickers. Presets count from the
 * server clock read at load, shifted into the chosen zone, and the pickers' values go back to UTC
 * through that same zone. Import stores the UTC range and accepts; every other way out passes
 * through reject and marks the dialog cancelled.
 */
#include "CommonFiles/ui/import/CommonUIDatePickerUTC.h"

#include "CommonFiles/foundation/OleDate.h"
#include "CommonFiles/importchoices/DateRangePresets.h"
#include "CommonFiles/ui/shared/DialogToolbar.h"
#include "CommonFiles/ui/shared/IconManager.h"
#include "CommonFiles/ui/help/CommonHelpWindow.h"
#include "platform/help/HelpTopic.h"
#include "platform/help/HelpTopics.h"
#include "ui_CommonUIDatePickerUTC.h"

#include <QEvent>

namespace {
// Row of the preset list chosen at first load; the rows are PresetRangeNames in its own order.
constexpr int YesterdayAndToday = 3;
// Row of the Collector item, which Form_Load adds second: after UTC and before Interface.
constexpr int CollectorEntry = 1;
} // namespace

CommonUIDatePickerUTC::CommonUIDatePickerUTC(QWidget* parent)
    : QDialog(parent), ui_(std::make_unique<Ui::CommonUIDatePickerUTC>()) {
    ui_->setupUi(this);
    toolbar_ = AddDialogToolbar(ui_->layoutMain,
                                {{"Import", "wizard", "Start Import for selected variables"},
                                 {"Help", "help", nullptr},
                                 {"Cancel", "cancel", "Cancels Import"}},
                                [this](const QString& key) { toolbarClick(key); });
    AppIcons().InitForm(this, QStringLiteral("date"));
    ui_->cboRelDateSetting->addItems(PresetRangeNames());
    connect(ui_->cboRelDateSetting, &QComboBox::activated, this, [this] { cboRelDateSetting_Click(); });
    connect(ui_->cboTimeZone, &QComboBox::activated, this, [this] { cboTimeZone_Click(); });
    // A picker's value changing, and focus entering or leaving it (through eventFilter), both
    // rewrite the UTC labels.
    for (QDateTimeEdit* picker : {ui_->dtStart, ui_->dtEnd}) {
        connect(picker, &QDateTimeEdit::dateTimeChanged, this, [this] { refreshUtcLabels(); });
        picker->installEventFilter(this);
    }
}

CommonUIDatePickerUTC::~CommonUIDatePickerUTC() = default;

void CommonUIDatePickerUTC::Init(std::int32_t CollectTZID, double CollectTZOff, double InterfaceTZOff) {
    collectorZoneId_ = CollectTZID;
    collectorOffset_ = CollectTZOff;
    interfaceOffset_ = InterfaceTZOff;
}

void CommonUIDatePickerUTC::showEvent(QShowEvent* event) {
    // Form_Load runs on the first show only, and it reads the collector's zone id, so Init has to
    // be called before the dialog is shown.
    if (!loaded_) {
        loaded_ = true;
        Form_Load();
    }
    QDialog::showEvent(event);
}

void CommonUIDatePickerUTC::Form_Load() {
    const UtcPickerZones zones = ReadUtcPickerZones(collectorZoneId_);
    ui_->cboTimeZone->clear();
    ui_->cboTimeZone->addItem(QStringLiteral("UTC [Greenwich Mean Time]"));
    ui_->cboTimeZone->addItem(QStringLiteral("Collector [") + zones.collector + "]");
    ui_->cboTimeZone->addItem(QStringLiteral("Interface [") + zones.interfaceZone + "]");
    // The list starts on the collector's zone before the preset is applied, so the default range
    // counts from the collector's clock.
    ui_->cboTimeZone->setCurrentIndex(CollectorEntry);
    serverClock_ = zones.serverClock;
    ui_->cboRelDateSetting->setCurrentIndex(YesterdayAndToday);
    cboRelDateSetting_Click();
    refreshUtcLabels();
}

void CommonUIDatePickerUTC::cboRelDateSetting_Click() {
    // The presets count from the target server's clock as read in the zone the pickers are read
    // in, so "TODAY" is the collector's today when the collector's zone is chosen.
    referenceTime_ = ServerNowInZone(static_cast<PickerZone>(qMax(0, ui_->cboTimeZone->currentIndex())),
                                     serverClock_.now(), collectorOffset_, interfaceOffset_);
    // An unknown preset name leaves both pickers at their values.
    const PresetRange r = ComputePresetRange(ui_->cboRelDateSetting->currentText(), referenceTime_);
    if (r.found) {
        ui_->dtStart->setDateTime(PickerDateTime(r.start));
        ui_->dtEnd->setDateTime(PickerDateTime(r.end));
    }
    // Still needed when no preset matched or the values did not change, since setDateTime then
    // sends no change signal.
    refreshUtcLabels();
}

// A new zone leaves the pickers' values and the preset as they are; only how the values are read
// changes, and so the UTC labels.
void CommonUIDatePickerUTC::cboTimeZone_Click() {
    refreshUtcLabels();
}

double CommonUIDatePickerUTC::utcOf(double pickerValue) const {
    // The zone list's row is used as the PickerZone value. Before Form_Load fills the list, its
    // current index is -1, and qMax turns that into row 0.
    return PickerValueToUtc(pickerValue, static_cast<PickerZone>(qMax(0, ui_->cboTimeZone->currentIndex())),
                            collectorOffset_);
}

void CommonUIDatePickerUTC::refreshUtcLabels() {
    ui_->UTC_Start->setText(OleDate::toMmDdYyyyHhNnSs(utcOf(PickerValue(ui_->dtStart->dateTime()))));
    ui_->UTC_End->setText(OleDate::toMmDdYyyyHhNnSs(utcOf(PickerValue(ui_->dtEnd->dateTime()))));
}

bool CommonUIDatePickerUTC::eventFilter(QObject* watched, QEvent* event) {
    // The event is passed on, never consumed, so the pickers still get their focus changes.
    if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) refreshUtcLabels();
    return QDialog::eventFilter(watched, event);
}

void CommonUIDatePickerUTC::toolbarClick(const QString& key) {
    if (key == QLatin1String("wizard")) {
        // Refreshed first, so the labels on screen match the range handed over.
        refreshUtcLabels();
        // The labels' values, kept as dates rather than read back from their text.
        interactiveStart_ = utcOf(PickerValue(ui_->dtStart->dateTime()));
        interactiveEnd_ = utcOf(PickerValue(ui_->dtEnd->dateTime()));
        // accept does not pass through reject, so this is the one path that leaves the dialog not
        // cancelled.
        wasCancelled_ = false;
        accept();
    } else if (key == QLatin1String("cancel")) {
        reject();
    } else if (key == QLatin1String("help")) {
        // Help leaves the dialog open.
        DisplayHelpTopic(QString::fromLatin1(HelpTopics::DateRange));
    }
}

// Cancel, Escape and the close button all end here; on this path InteractiveStart and
// InteractiveEnd are never set.
void CommonUIDatePickerUTC::reject() {
    wasCancelled_ = true;
    QDialog::reject();
}
