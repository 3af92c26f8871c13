/*
 * Fills the target-field picker from the gatherer. The picker is initialised with the toolbar, the
 * list and 1, then gets one line per field, in the order CommonAInfoFields::List returns them. A
 * null gatherer leaves the list empty.
 */
#include "CommonFiles/ui/settings/CommonConfigAInfoDRAQ.h"

#include "CommonFiles/collector/CommonAInfoFields.h"
#include "ui_CommonConfigAInfoDRAQ.h"

CommonConfigAInfoDRAQ::CommonConfigAInfoDRAQ(const CommonVarGatherer* gatherer, QWidget* parent)
    : AInfoFieldPicker(parent), ui_(std::make_unique<Ui::CommonConfigAInfoDRAQ>()) {
    ui_->setupUi(this);
    init(ui_->Toolbar1, ui_->lstFields, 1);
    if (!gatherer) return;
    for (const CommonAInfoFields::Field& f : CommonAInfoFields::List(*gatherer))
        addLine({f.facility, f.fieldId, f.description});
}

CommonConfigAInfoDRAQ::~CommonConfigAInfoDRAQ() = default;
