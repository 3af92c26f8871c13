#pragma once

#include "CommonFiles/explain/SlotExplanation.h"

#include <QJsonObject>
#include <QString>

// SlotExplanation as the terminal and the window show it, and as k48213ctl explain --json
// prints it.
class ExplainFormat {
public:
    static QString toText(const SlotExplanation& x);
    static QJsonObject toJson(const SlotExplanation& x);
};
