#pragma once

#include "CommonFiles/foundation/Variant.h"

#include <QString>

class CommonTypeVarRec;

// What the import stores for a slot's statistic: the number scaled by the variable's factor and
// rounded to its decimal places (9999: not rounded), written as number and text; a text variable
// stores its text with the number 1. The import and the explanation of a stored value share it.
struct StoredValue {
    bool storable = false; // false: the statistic or its product is beyond the double range
    double unscaled = 0.0; // the statistic as a number
    double scaled = 0.0;   // after the factor, before rounding
    double number = 0.0;   // as written
    QString text;          // as written

    static StoredValue For(const Variant& statistic, const CommonTypeVarRec& variable);
};
