#pragma once

#include <QDialog>

#include <memory>

class QToolBar;

namespace Ui {
class CommonUIDatePicker;
}

// The date range of an interactive import, for a collector whose data are stamped in local time:
// start and end pickers and the preset ranges, seen from the local clock. Closing the window
// counts as Cancel.
class CommonUIDatePicker : public QDialog {
    Q_OBJECT
public:
    explicit CommonUIDatePicker(QWidget* parent = nullptr);
    ~CommonUIDatePicker() override;

    bool WasCancelled() const { return wasCancelled_; }
    // The pickers' values (local dates).
    double dtStart() const;
    double dtEnd() const;

    // A toolbar button by its key: "wizard" imports, "cancel" cancels, "help" opens the topic.
    void toolbarClick(const QString& key);
    QToolBar* toolbar() const { return toolbar_; }

    void reject() override;

private:
    void cboRelDateSetting_Click();

    std::unique_ptr<Ui::CommonUIDatePicker> ui_;
    QToolBar* toolbar_ = nullptr;
    bool wasCancelled_ = false;
};
