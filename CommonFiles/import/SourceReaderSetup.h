#pragma once

class CommonTypeVarRec;
class CustomSource;

// Hands the source reader a variable's tag, statistic and filters. The import and the explanation
// of a stored value read through the same settings, so a slot is explained as it was imported.
void SetReaderForVariable(CustomSource& reader, const CommonTypeVarRec& variable);
