/*
 * Loads, checks and stores the additional-info field map. Load reads both switches and each of the
 * RowCount rows through EntryKey, with entries numbered from 1 and rows indexed from 0. Validate
 * looks only at enabled rows. Apply validates, then confirms that every key from allKeys exists,
 * and only then writes, so a failed check leaves the store untouched.
 */
#include "CommonFiles/settings/AInfoSettings.h"

#include "CommonFiles/config/CommonAINFOnavigator.h"
#include "CommonFiles/config/ConfigurationKeys.h"
#include "CommonFiles/config/QTXConfiguration.h"
#include "CommonFiles/foundation/AppError.h"

#include <QHash>
#include <QStringList>

namespace {

const QString TrueText = QStringLiteral("TRUE");
const QString FalseText = QStringLiteral("FALSE");

// Gives 2 + 3 × 512 = 1538 keys, the same set that Apply writes.
QStringList allKeys() {
    QStringList keys{Keys::AInfoEnabled, Keys::AInfoLogNumberWrites};
    for (int n = 1; n <= AInfoSettings::RowCount; ++n)
        for (QLatin1String field : {Keys::AInfoMapEnabled, Keys::AInfoMapTargetId, Keys::AInfoMapSourceId})
            keys << AInfoSettings::EntryKey(n, field);
    return keys;
}

} // namespace

QString AInfoSettings::EntryKey(int n, const QString& field) {
    // For n = 3 this gives the map entry prefix, then "3\", then the field.
    return Keys::AInfoMapEntry + QString::number(n) + QLatin1Char('\\') + field;
}

void AInfoSettings::DefineTree(QTXConfiguration& config) {
    CommonAINFOnavigator::DefineTree(config);
}

bool AInfoSettings::Load(const QTXConfiguration& config) {
    try {
        // The comparison is exact and case-sensitive, so "true" or " TRUE" loads as false.
        enabled = config.item(Keys::AInfoEnabled) == TrueText;
        logNumberWrites = config.item(Keys::AInfoLogNumberWrites) == TrueText;
        for (int n = 1; n <= RowCount; ++n) {
            Row& row = rows[static_cast<size_t>(n - 1)];
            row.enabled = config.item(EntryKey(n, Keys::AInfoMapEnabled)) == TrueText;
            row.sourceId = config.item(EntryKey(n, Keys::AInfoMapSourceId));
            row.targetId = config.item(EntryKey(n, Keys::AInfoMapTargetId));
        }
    } catch (const AppError&) {
        return false;
    }
    return true;
}

AInfoSettings::Problem AInfoSettings::Validate() const {
    for (int n = 1; n <= RowCount; ++n) {
        const Row& row = rows[static_cast<size_t>(n - 1)];
        if (!row.enabled) continue;
        // Trimming makes an id of spaces count as empty. The message names the first such row.
        if (row.sourceId.trimmed().isEmpty() || row.targetId.trimmed().isEmpty())
            return {QString::fromLatin1(EmptyFieldsTitle),
                    QStringLiteral("You may not have an empty field in your enabled map\nROW ") +
                        QString::number(n) +
                        QStringLiteral("\nFill in the empty fields and try Apply again")};
    }
    // This pass runs only once every enabled row has passed the empty check. Keys are trimmed and
    // upper-cased, so "abc " and "ABC" collide, while the message shows the trimmed id in its own
    // case.
    QHash<QString, int> seen;
    for (const Row& row : rows) {
        if (!row.enabled) continue;
        const QString id = row.targetId.trimmed();
        if (seen.contains(id.toUpper()))
            return {QString::fromLatin1(DuplicateTitle),
                    QStringLiteral(
                        "You may not have more than 1 source fields mapped to a single target field.\n") +
                        id + QStringLiteral("\nRemove the duplicate entry and try Apply again")};
        seen.insert(id.toUpper(), 1);
    }
    return {};
}

bool AInfoSettings::Apply(QTXConfiguration& config, Problem& problem) const {
    problem = Validate();
    // A non-empty title marks a validation failure. The key check below returns false with
    // `problem` left empty.
    if (!problem.title.isEmpty()) return false;
    // Every key is checked first, so an undefined one leaves the store as it was.
    for (const QString& k : allKeys())
        if (!config.ItemExists(k)) return false;
    const auto trueFalse = [](bool b) { return b ? TrueText : FalseText; };
    config.setItem(Keys::AInfoEnabled, trueFalse(enabled));
    config.setItem(Keys::AInfoLogNumberWrites, trueFalse(logNumberWrites));
    for (int n = 1; n <= RowCount; ++n) {
        const Row& row = rows[static_cast<size_t>(n - 1)];
        config.setItem(EntryKey(n, Keys::AInfoMapEnabled), trueFalse(row.enabled));
        config.setItem(EntryKey(n, Keys::AInfoMapSourceId), row.sourceId);
        config.setItem(EntryKey(n, Keys::AInfoMapTargetId), row.targetId);
    }
    return true;
}
