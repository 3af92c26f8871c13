/*
 * Turns each outcome kind into the word that the write plan's window, text and JSON show.
 * WritePlan takes its category names and keys straight from this.
 */
#include "CommonFiles/import/SlotOutcome.h"

QString SlotOutcome::Name(Kind kind) {
    switch (kind) {
    case Kind::New:
        return QStringLiteral("new");
    case Kind::Changed:
        return QStringLiteral("changed");
    case Kind::Unchanged:
        return QStringLiteral("unchanged");
    case Kind::LockDate:
        return QStringLiteral("lock date");
    case Kind::Approval:
        return QStringLiteral("approval");
    case Kind::Null:
        return QStringLiteral("null");
    case Kind::Failed:
        return QStringLiteral("failed");
    }
    // Reached only for a value outside the enumerators, which yields an empty name.
    return QString();
}
