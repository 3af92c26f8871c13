#pragma once

#include <QDialog>

#include <cstdint>
#include <memory>

class WritePlan;
class WritePlanSlotModel;

namespace Ui {
class CommonWritePlan;
}

// "Write Plan": what a real import would do in each slot, as the last test import decided it: the
// slots per facility and per variable by category, and the slot list (stored then new) filtered
// by category and variable, under the chart of one variable's slots (WritePlanChart). Choosing a
// slot in the list chooses it in the chart, and clicking a point chooses its slot in the list. A
// shell over WritePlanReport; the plan outlives the window.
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
    // Chooses a slot (an index into the plan's entries) in the list and in the chart; a slot the
    // list's filter leaves out brings its variable's slots, all categories, into the list.
    void ChooseEntry(std::int32_t entry);
    // The slot chosen in the list; -1 for none.
    std::int32_t chosenEntry() const;
    // The variable the chart shows (an index into the plan's variables).
    std::int32_t chartVariable() const { return chartVariable_; }
    // The chart above the list, on or off (the Chart box); off, it is not drawn at all.
    void setChartShown(bool shown);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void applyFilter();
    void listRowChosen();
    bool chartOnShow() const;
    // Draws the chart of the chart's variable when it is on show and out of date.
    void refreshChart();

    std::unique_ptr<Ui::CommonWritePlan> ui_;
    const WritePlan& plan_;
    WritePlanSlotModel* slots_ = nullptr;
    std::int32_t chartVariable_ = 0;
    bool chartStale_ = true;
};
