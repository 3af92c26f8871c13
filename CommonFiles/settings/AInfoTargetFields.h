#pragma once

#include "CommonFiles/collector/CommonVarGatherer.h"

class QObject;

// The target's additional-information fields as the "Advanced Configuration : Additional Info"
// dialog's target picker lists them: this collector's facilities and their fields, read from the
// target's root database.
class AInfoTargetFields {
public:
    // Opens the root through the connection window over `owner`, gathers the configured
    // collector's facilities and their fields, and closes the connection. False when the root
    // could not be opened, with the box that says why ("Unable to init Vesk DRAQ Connection
    // Manager", or "Failed to connect to Vesk DRAQ" with the error): the dialog is then not
    // shown. A failed read says so in a box and keeps what was read, which the dialog then lists.
    bool Load(QObject* owner);

    const CommonVarGatherer& gatherer() const { return gatherer_; }

private:
    CommonVarGatherer gatherer_;
};
