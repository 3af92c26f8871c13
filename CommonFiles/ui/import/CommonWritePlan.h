#pragma once

#include <QDialog>

#include <memory>

class WritePlan;
class WritePlanSlotModel;

namespace Ui {
class CommonWritePlan;
}

// "Write Plan": what a real import would do in each slot, as the last test import decided it: the
// slots per facility and per variable by category, and the slot list (stored then new) filtered
// by category and variable. A shell over WritePlanReport; the plan outlives the window.
class CommonWritePlan : public QDialog {
    Q_OBJECT
public:
    explicit CommonWritePlan(const WritePlan& plan, QWidget* parent = nullptr);
    ~CommonWritePlan() override;

    // A toolbar button by its key; the key is compared in lower case.
    void toolbarClick(const QString& key);
    // The slots of one category ("" for all, else a WritePlan::CategoryName) and one variable (its
    // index in the plan, -1 for all), on the Slots tab.
    void ShowSlots(const QString& category, int variable);

private:
    void applyFilter();

    std::unique_ptr<Ui::CommonWritePlan> ui_;
    const WritePlan& plan_;
    WritePlanSlotModel* slots_ = nullptr;
};
