#pragma once

#include "CommonFiles/inspect/HeldValues.h"
#include "CommonFiles/inspect/RunHistory.h"

#include <QDialog>

#include <cstdint>
#include <memory>

namespace Ui {
class CommonRunHistory;
}
class CommonExplainValue;

// "Run History": the imports the run journal recorded, newest first, beside a bar per run of the
// rows written, unchanged and refused; the chosen run's facilities, its variables (all, or one
// facility's: double-click a facility), what the target holds for a chosen variable over the run's
// range (a chart) and its log lines, and the story of a chosen variable's value (Explain a Value).
// A shell over RunHistory and RunHistoryChart.
class CommonRunHistory : public QDialog {
    Q_OBJECT
public:
    // journalPath: "" for the application folder's journal.
    explicit CommonRunHistory(QWidget* parent = nullptr, const QString& journalPath = QString());
    ~CommonRunHistory() override;

    // A toolbar button by its key; the key is compared in lower case.
    void toolbarClick(const QString& key);
    // Reads the runs again and shows the first (or the one that was chosen, if it is still there).
    void Load();
    // Shows one run's facilities, variables and lines.
    void ShowRun(std::int64_t id);
    // Shows the variables of one facility of the run ("": all of them) on the Variables tab.
    void ShowFacility(const QString& facility);
    // "Explain a Value...": the window explaining the chosen variable of the Variables tab, on the
    // last slot the run's range covered for it; nothing when no variable is chosen. The window
    // explains at once and stays open (it belongs to this one).
    CommonExplainValue* ExplainChosenVariable();
    // The Values tab: the chart of what the target holds now for the variable chosen on the
    // Variables tab over the run's range (read from the target), with the run's null and refused
    // slots marked.
    void ShowValues();

private:
    void fillVariables();
    // The facility and id of the variable chosen on the Variables tab; false when none is.
    bool chosenVariable(QString& facility, std::int64_t& id) const;

    std::unique_ptr<Ui::CommonRunHistory> ui_;
    RunHistory history_;
    std::int64_t shownRun_ = 0;
    HeldValues::Result held_; // what the Values tab shows
};
