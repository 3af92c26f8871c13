/*
 * Sets up the source-field picker with the toolbar, the list and 0; no lines are added, so the
 * list stays empty.
 */
#include "CommonFiles/ui/settings/CommonConfigAInfoSRC.h"

#include "ui_CommonConfigAInfoSRC.h"

CommonConfigAInfoSRC::CommonConfigAInfoSRC(QWidget* parent)
    : AInfoFieldPicker(parent), ui_(std::make_unique<Ui::CommonConfigAInfoSRC>()) {
    ui_->setupUi(this);
    init(ui_->Toolbar1, ui_->lstFields, 0);
}

CommonConfigAInfoSRC::~CommonConfigAInfoSRC() = default;
