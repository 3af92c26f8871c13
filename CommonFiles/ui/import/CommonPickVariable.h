#pragma once

#include "CommonFiles/importchoices/PickVariableList.h"

#include <QDialog>

#include <memory>

class CommonVarGatherer;
class QTimer;
class QToolBar;

namespace Ui {
class CommonPickVariable;
}

// The variables a "selected variables" import covers: every linked variable with its descriptive
// columns, filtered by facility and free text, chosen by selection. The rules are
// PickVariableList's; this window shows them. Closing the window counts as Cancel.
class CommonPickVariable : public QDialog {
    Q_OBJECT
public:
    explicit CommonPickVariable(QWidget* parent = nullptr);
    ~CommonPickVariable() override;

    // Fills the list from the gatherer and the target's VarDesc, one read per facility.
    void PreLoadVariables(CommonVarGatherer& gatherer);
    // The same with the facilities read through `reader` (screenshots, benchmarks).
    void PreLoadVariables(CommonVarGatherer& gatherer, PickVariableList::FacilityReader& reader);

    bool WasCancelled() const { return wasCancelled_; }
    // A new gatherer of the selected variables; nothing after an error.
    std::unique_ptr<CommonVarGatherer> resultVarGatherer();

    void toolbarClick(const QString& key);
    QToolBar* toolbar() const { return toolbar_; }
    // Runs the filter at once (what the 600 ms pause ends in).
    void Timer1_Timer();
    void reject() override;

    // The rows as the list holds them, with the window's selection.
    const PickVariableList& list();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void populate();
    void pushRowStates();
    void pullSelection();
    void applyFilter();
    void btnClearSearch_Click();
    void showPlaceholder();

    std::unique_ptr<Ui::CommonPickVariable> ui_;
    QToolBar* toolbar_ = nullptr;
    QTimer* Timer1 = nullptr;
    PickVariableList list_;
    bool placeholderShown_ = false;
    bool wasCancelled_ = false;
};
