/*
 * Copies one variable record's reading settings onto the source reader: its dead band, the three
 * filter parts wrapped as Variants, the high and low range filters, and the statistic and tag to
 * read.
 */
#include "CommonFiles/import/SourceReaderSetup.h"

#include "CommonFiles/collector/CommonTypeVarRec.h"
#include "CommonFiles/foundation/Variant.h"
#include "custom/CustomSource.h"

void SetReaderForVariable(CustomSource& reader, const CommonTypeVarRec& v) {
    reader.setDeadBand(v.gDeadBand());
    reader.setFilterOp(Variant(v.gFilterOperand()));
    reader.setFilterTag(Variant(v.gFilterTag()));
    reader.setFilterValue(Variant(v.gFilterValue()));
    reader.setHighRangeFilter(v.gHighRangeFilter());
    reader.setLowRangeFilter(v.gLowRangeFilter());
    reader.setSourceStatistic(v.gScadaStat());
    reader.setSourceTag(v.gScadaTag());
}
