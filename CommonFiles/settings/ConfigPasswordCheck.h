#pragma once

#include <QString>

#include <optional>

class QTXConfiguration;

// The rules of the two configuration-password dialogs: the current password must be exactly the
// stored one (no trimming, no case folding; checked against its hash, or against a clear one an
// older file still holds), a new one must be typed twice alike and be at least MinimumLength
// characters long.
class ConfigPasswordCheck {
public:
    static constexpr int MinimumLength = 5;

    // The title of the change dialog's refusals and of the ask dialog's refusal.
    static constexpr const char* ChangeRefusedTitle = "Unable to change password";
    static constexpr const char* AskRefusedTitle = "Invalid Password";
    static constexpr const char* WrongCurrentPassword = "Provided Current Password is invalid";

    static QString StoredPassword(const QTXConfiguration& config);
    // Why the stored password cannot be checked at all (it is sealed under a per-host key this
    // host does not hold); empty when it can.
    static QString SealedRefusal(const QTXConfiguration& config);

    // The refusal to show for the change dialog's fields, or nullopt when the new password may
    // be stored.
    static std::optional<QString> CheckChange(const QString& storedPassword, const QString& current,
                                              const QString& newPassword, const QString& confirmation);
    // True when `given` is the stored password.
    static bool CheckCurrent(const QString& storedPassword, const QString& given);
};
