#pragma once

#include "CommonFiles/ui/settings/AInfoFieldPicker.h"

#include <memory>

class CommonVarGatherer;

namespace Ui {
class CommonConfigAInfoDRAQ;
}

// The target-field picker of the additional-information dialog: the additional-information
// fields of every facility the gatherer knows, one line per field (facility, field id,
// description). ReturnValue is the field id.
class CommonConfigAInfoDRAQ : public AInfoFieldPicker {
    Q_OBJECT
public:
    // gatherer may be null: the list is then empty.
    explicit CommonConfigAInfoDRAQ(const CommonVarGatherer* gatherer, QWidget* parent = nullptr);
    ~CommonConfigAInfoDRAQ() override;

private:
    std::unique_ptr<Ui::CommonConfigAInfoDRAQ> ui_;
};
