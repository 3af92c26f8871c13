#pragma once

#include "CommonFiles/ui/settings/AInfoFieldPicker.h"

#include <memory>

namespace Ui {
class CommonConfigAInfoSRC;
}

// The source-field picker of the additional-information dialog: the fields the source
// configuration offers. The Senvista source offers none, so the list is empty and only Cancel
// leads out.
class CommonConfigAInfoSRC : public AInfoFieldPicker {
    Q_OBJECT
public:
    explicit CommonConfigAInfoSRC(QWidget* parent = nullptr);
    ~CommonConfigAInfoSRC() override;

private:
    std::unique_ptr<Ui::CommonConfigAInfoSRC> ui_;
};
