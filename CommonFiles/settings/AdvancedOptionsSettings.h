#pragma once

#include "CommonFiles/settings/SettingsMessage.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>

class QTXConfiguration;

// The options of the "Advanced Configuration" dialog: monitoring, log, protection, recovery and
// performance. The number fields hold the texts the operator typed; Apply rounds, clamps and
// stores them, and puts a field's stored value back when its text is no number. Turning the
// configuration password on or off goes through the two password dialogs, which the caller
// supplies as PasswordPrompts.
class AdvancedOptionsSettings {
public:
    static constexpr const char* ValidationTitle = "Validation failed";

    QString serviceName;
    QString refreshStatusSeconds;
    QString refreshLogSeconds;
    QString refreshLogSize;
    QString keepLogsFor;
    QString logVerbosity; // "0" .. "9", as the drop-down shows it
    bool encryptConfig = false;
    bool passwordProtect = false; // the check box; the stored switch changes only through a prompt
    bool requireSuperUser = false;
    QString sourceAttempts;
    QString sourceSeconds;
    QString targetAttempts;
    QString targetSeconds;
    bool throttle = false;
    QString pollWait;
    bool messagesBeforeWait = true;
    bool messagesAfterWait = true;

    // The dialogs that guard the password switch.
    struct PasswordPrompts {
        // "Change Configuration Protection Password": the new password, or nullopt when cancelled.
        std::function<std::optional<QString>()> newPassword;
        // "Configuration is password protected": true when the operator gave the password.
        std::function<bool()> currentPasswordGiven;
    };

    struct Result {
        bool applied = true;             // false: stopped by an unexpected failure
        QList<SettingsMessage> messages; // in the order the boxes are owed
    };

    // Fills the fields from the store: a number field shows its stored value as a whole number,
    // or its fallback when the stored text is no number. False when a key is not defined.
    bool Load(const QTXConfiguration& config);

    // Validates and stores every field in the dialog's order. Afterwards the fields show what is
    // stored: a rejected text gets the stored value back, passwordProtect the switch as it is now.
    // `show` (optional) gets each message as its field is applied, so a box about a field above
    // the password switch comes before the password prompt; Result lists them all either way.
    Result Apply(QTXConfiguration& config, const PasswordPrompts& prompts,
                 const ShowSettingsMessage& show = {});

    // The whole number a field's text stands for (halves to even), clamped into [min, max];
    // nullopt for a text that is no number.
    static std::optional<int> WholeNumberIn(const QString& text, int min, int max);
};
