/*
 * Derives the number and text the import stores for one statistic by scaling it with the
 * variable's factor and then rounding it. It leaves storable false when either the statistic or
 * its product falls outside the double range.
 */
#include "CommonFiles/import/StoredValue.h"

#include "CommonFiles/collector/CommonTypeVarRec.h"
#include "CommonFiles/foundation/RoundTo.h"
#include "CommonFiles/foundation/VarTypeFunctions.h"

#include <cmath>

StoredValue StoredValue::For(const Variant& statistic, const CommonTypeVarRec& v) {
    StoredValue out;
    // Text variables skip scaling: every numeric field is 1 and the text is the statistic read as
    // text.
    if (VarTypeFunctions::IsTextParameter(v.gVarType())) {
        out.storable = true;
        out.unscaled = out.scaled = out.number = 1;
        out.text = statistic.toText();
        return out;
    }
    out.unscaled = statistic.toDouble();
    // A product beyond the double range has no value to store: the slot is left alone.
    if (!std::isfinite(out.unscaled)) return out;
    const double product = out.unscaled * v.gScadaFactor();
    if (!std::isfinite(product)) return out;
    out.scaled = product;
    // Take a factor of 2 and 3 places: a statistic of 1.23456 gives 2.46912, which is stored as
    // 2.469.
    out.number = v.gDecPlaces() != 9999 ? RoundTo(product, v.gDecPlaces()) : product;
    out.text = Variant::numberText(out.number);
    out.storable = true;
    return out;
}
