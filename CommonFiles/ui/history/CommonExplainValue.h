#pragma once

#include "CommonFiles/explain/SlotExplanation.h"

#include <QDialog>

#include <cstdint>
#include <memory>

namespace Ui {
class CommonExplainValue;
}

// "Explain a Value": the story of one slot of one variable (SlotExplainer), for the slot holding the
// date chosen at the top: its chart (ExplainChart) and, in the tab beside it, ExplainFormat's text.
// Opened from Run History for a chosen variable; nothing is written.
class CommonExplainValue : public QDialog {
    Q_OBJECT
public:
    CommonExplainValue(QWidget* parent, const QString& facility, std::int32_t varId, double slot);
    ~CommonExplainValue() override;

    // Explains the slot holding the chosen date and shows the story.
    void Explain();
    const SlotExplanation& explanation() const { return explanation_; }

private:
    std::unique_ptr<Ui::CommonExplainValue> ui_;
    QString facility_;
    std::int32_t varId_ = 0;
    SlotExplanation explanation_;
};
