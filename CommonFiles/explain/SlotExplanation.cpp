/*
 * Renders an explanation's outcome in words: notRead overrides the writer's outcome, the two
 * blocked kinds get their own wording, and every other kind takes SlotOutcome::Name.
 */
#include "CommonFiles/explain/SlotExplanation.h"

QString SlotExplanation::OutcomeName() const {
    if (notRead) return QStringLiteral("not read");
    switch (outcome.kind) {
    case SlotOutcome::Kind::LockDate:
        return QStringLiteral("blocked by lock date");
    case SlotOutcome::Kind::Approval:
        return QStringLiteral("blocked by approval");
    default:
        return SlotOutcome::Name(outcome.kind);
    }
}

bool SlotExplanation::Accumulates() const {
    // An exact, case-sensitive match on the statistic's text; any other text gives false.
    return statistic == QLatin1String("TOTAL") || statistic == QLatin1String("DIFF") ||
           statistic == QLatin1String("INVENTORY");
}
