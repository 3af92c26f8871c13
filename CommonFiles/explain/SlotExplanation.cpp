#include "CommonFiles/explain/SlotExplanation.h"

QString SlotExplanation::OutcomeName(Outcome outcome) {
    switch (outcome) {
    case Outcome::New:
        return QStringLiteral("new");
    case Outcome::Changed:
        return QStringLiteral("changed");
    case Outcome::Unchanged:
        return QStringLiteral("unchanged");
    case Outcome::BlockedByLockDate:
        return QStringLiteral("blocked by lock date");
    case Outcome::BlockedByApproval:
        return QStringLiteral("blocked by approval");
    case Outcome::Null:
        return QStringLiteral("null");
    case Outcome::NotRead:
        return QStringLiteral("not read");
    }
    return {};
}
