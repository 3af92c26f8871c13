/*
 * Applies the configuration-password rules to the stored value through ConfigPasswordHash. Both
 * dialogs compare the typed current password with Matches, and the change dialog then checks the
 * new password in a fixed order.
 */
#include "CommonFiles/settings/ConfigPasswordCheck.h"

#include "CommonFiles/config/ConfigPasswordHash.h"
#include "CommonFiles/config/ConfigurationKeys.h"
#include "CommonFiles/config/QTXConfiguration.h"

QString ConfigPasswordCheck::StoredPassword(const QTXConfiguration& config) {
    return config.item(Keys::PasswordProtectConfigPassword);
}

QString ConfigPasswordCheck::SealedRefusal(const QTXConfiguration& config) {
    return config.UnopenedSecretsMessage({Keys::PasswordProtectConfigPassword});
}

std::optional<QString> ConfigPasswordCheck::CheckChange(const QString& storedPassword, const QString& current,
                                                        const QString& newPassword,
                                                        const QString& confirmation) {
    // The current password is checked first, so a wrong one is reported even when the new fields
    // would also fail.
    if (!ConfigPasswordHash::Matches(storedPassword, current))
        return QString::fromLatin1(WrongCurrentPassword);
    // The match is checked before the length, so two different short entries report the mismatch.
    if (newPassword != confirmation) return QStringLiteral("New passwords do not match.");
    // Characters as the operator sees them: a letter outside the basic plane counts once.
    if (newPassword.toUcs4().size() < MinimumLength)
        return QStringLiteral("Password must be at least 5 characters long.");
    return std::nullopt;
}

bool ConfigPasswordCheck::CheckCurrent(const QString& storedPassword, const QString& given) {
    return ConfigPasswordHash::Matches(storedPassword, given);
}
