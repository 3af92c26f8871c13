#pragma once

#include "CommonFiles/foundation/ServerClock.h"

#include <QDialog>

#include <cstdint>
#include <memory>

class QToolBar;

namespace Ui {
class CommonUIDatePickerUTC;
}

// The date range of an interactive import for an indirect-type collector, whose range is handed
// over in UTC: the pickers are read in the zone chosen (UTC, the collector's, this machine's) and
// the labels show the range in UTC. Closing the window counts as Cancel.
class CommonUIDatePickerUTC : public QDialog {
    Q_OBJECT
public:
    explicit CommonUIDatePickerUTC(QWidget* parent = nullptr);
    ~CommonUIDatePickerUTC() override;

    // The collector's zone id and offset and this machine's offset (minutes east of UTC); before
    // the dialog is shown.
    void Init(std::int32_t CollectTZID, double CollectTZOff, double InterfaceTZOff);

    bool WasCancelled() const { return wasCancelled_; }
    // The range in UTC, set by Import.
    double InteractiveStart() const { return interactiveStart_; }
    double InteractiveEnd() const { return interactiveEnd_; }

    void toolbarClick(const QString& key);
    QToolBar* toolbar() const { return toolbar_; }
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Form_Load();
    void cboRelDateSetting_Click();
    void cboTimeZone_Click();
    void refreshUtcLabels();
    double utcOf(double pickerValue) const;

    std::unique_ptr<Ui::CommonUIDatePickerUTC> ui_;
    QToolBar* toolbar_ = nullptr;
    bool loaded_ = false;
    bool wasCancelled_ = false;
    std::int32_t collectorZoneId_ = 0;
    double collectorOffset_ = 0;
    double interfaceOffset_ = 0;
    // The target server's clock as measured when the dialog opened; the presets count from it.
    ServerClock serverClock_;
    double referenceTime_ = 0;
    double interactiveStart_ = 0;
    double interactiveEnd_ = 0;
};
