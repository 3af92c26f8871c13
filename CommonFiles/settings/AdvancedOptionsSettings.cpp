/*
 * Moves the Advanced Configuration fields between the store and the texts the dialog shows. Each
 * ordinary number field is described once by a NumberRule, holding its member, key, range and
 * fallback. Load turns stored values into texts through shownNumber, and Apply turns typed texts
 * into stored values through applyNumber and WholeNumberIn. Apply writes in the dialog's order and
 * passes each new message to `show` as soon as its field is done, so boxes come in step with the
 * password prompts. The poll wait and the password switch get their own steps, since one warns
 * differently and the other needs a prompt.
 */
#include "CommonFiles/settings/AdvancedOptionsSettings.h"

#include "CommonFiles/config/ConfigPasswordHash.h"
#include "CommonFiles/config/ConfigurationKeys.h"
#include "CommonFiles/config/QTXConfiguration.h"
#include "CommonFiles/foundation/AppError.h"
#include "CommonFiles/foundation/QTXmsgBoxHandler.h"
#include "CommonFiles/foundation/Variant.h"

#include <cmath>

namespace {

using S = AdvancedOptionsSettings;

// The member pointer lets one routine read or write any of the QString fields.
struct NumberRule {
    QString S::*field;
    QLatin1String key;
    int min;
    int max;
    int shownWhenNoNumber;
};

// The number fields in the dialog's order, with their ranges and what the dialog shows when the
// stored text is no number.
const NumberRule StatusRule{&S::refreshStatusSeconds, Keys::RefreshStatusSeconds, 0, 99, 5};
const NumberRule LogRule{&S::refreshLogSeconds, Keys::RefreshLogSeconds, 0, 99, 30};
const NumberRule LogSizeRule{&S::refreshLogSize, Keys::RefreshLogSize, 1024, 99999, 4096};
const NumberRule KeepDaysRule{&S::keepLogsFor, Keys::KeepLogsFor, 7, 1000, 30};
const NumberRule SourceAttemptsRule{&S::sourceAttempts, Keys::SourceRecoveryAttempts, 0, 999, 99};
const NumberRule SourceSecondsRule{&S::sourceSeconds, Keys::SourceRecoverySeconds, 1, 59, 5};
const NumberRule TargetAttemptsRule{&S::targetAttempts, Keys::TargetRecoveryAttempts, 0, 999, 99};
const NumberRule TargetSecondsRule{&S::targetSeconds, Keys::TargetRecoverySeconds, 1, 59, 5};
// Load walks this whole table. Apply takes the same rules in two groups, placed around the
// verbosity and password steps.
const NumberRule* const NumberRules[] = {
    &StatusRule,         &LogRule,           &LogSizeRule,        &KeepDaysRule,
    &SourceAttemptsRule, &SourceSecondsRule, &TargetAttemptsRule, &TargetSecondsRule};

constexpr int PollWaitMin = 1;
constexpr int PollWaitMax = 9999;
// The poll wait has no NumberRule because applyPollWait clamps it with its own warnings.
constexpr int PollWaitShownWhenNoNumber = 500;

// The whole number of a stored text for display, or `otherwise` for a text that is no number
// (or one too large to show as a whole number).
QString shownNumber(const QString& stored, int otherwise) {
    double value = 0;
    if (!Variant::parseNumber(stored, value)) return QString::number(otherwise);
    value = Variant::roundHalfEven(value);
    // 2147483647 is the int maximum. For example, "2.5" shows as "2" and "3.5" as "4", with
    // rounding halves to even.
    if (!std::isfinite(value) || std::abs(value) > 2147483647.0) return QString::number(otherwise);
    return QString::number(static_cast<long long>(value));
}

QString yesNo(bool b) {
    return b ? QStringLiteral("YES") : QStringLiteral("NO");
}
QString trueFalse(bool b) {
    return b ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
}

SettingsMessage validationWarning(const QString& text) {
    return {text, MsgBox::Exclamation, QString::fromLatin1(S::ValidationTitle)};
}

// Stores the clamped number and shows it back. For example, a log size of "500" becomes 1024. A
// non-number warns with the key, and the field gets the raw stored text back.
void applyNumber(QTXConfiguration& config, S& s, const NumberRule& rule, QList<SettingsMessage>& out) {
    QString& text = s.*rule.field;
    if (const std::optional<int> n = S::WholeNumberIn(text, rule.min, rule.max)) {
        config.setItem(rule.key, QString::number(*n));
        text = QString::number(*n);
        return;
    }
    out.append(validationWarning(QStringLiteral("Invalid value provided for '") + rule.key +
                                 QStringLiteral("'. Will use previous value.")));
    text = config.item(rule.key);
}

// Unlike applyNumber, this warns about a fraction and about each clamp. For example, "0.4" gives
// the rounding warning, then rounds to 0 and gives the minimum warning, so 1 is stored. A
// non-number returns before the fraction check.
void applyPollWait(QTXConfiguration& config, S& s, QList<SettingsMessage>& out) {
    double value = 0;
    if (!Variant::parseNumber(s.pollWait, value)) {
        out.append(validationWarning(QStringLiteral(
            "Invalid value provided for Artificial Wait between Source Polling. Will use previous value.")));
        s.pollWait = config.item(Keys::PollWait);
        return;
    }
    if (s.pollWait.contains(QLatin1Char('.')))
        out.append(validationWarning(
            QStringLiteral("Artificial Wait between Source Polling field can only accept whole numbers. ") +
            s.pollWait + QStringLiteral(" will be rounded to nearest whole number")));
    value = Variant::roundHalfEven(value);
    int wait = 0;
    if (value < PollWaitMin) {
        out.append(validationWarning(QStringLiteral("Invalid value provided for Artificial Wait between "
                                                    "Source Polling. Will use minimum value of 1.")));
        wait = PollWaitMin;
    } else if (value > PollWaitMax) {
        out.append(
            validationWarning(QStringLiteral("Invalid value provided for Artificial Wait between Source "
                                             "Polling. Will use maximum value of 9999.")));
        wait = PollWaitMax;
    } else {
        wait = static_cast<int>(value);
    }
    config.setItem(Keys::PollWait, QString::number(wait));
    s.pollWait = QString::number(wait);
}

// Turning the password switch on asks for a new password (and the current one); turning it off
// asks for the current one. A cancelled prompt leaves the switch as it was.
void applyPasswordSwitch(QTXConfiguration& config, S& s, const S::PasswordPrompts& prompts) {
    const bool protectedNow = config.item(Keys::PasswordProtectConfig) == QLatin1String("YES");
    if (s.passwordProtect && !protectedNow) {
        // An empty std::function counts as a cancelled prompt.
        const std::optional<QString> password = prompts.newPassword ? prompts.newPassword() : std::nullopt;
        if (password) {
            // Kept as its hash; should the hash fail, the save hashes it before writing it.
            const QString hash = ConfigPasswordHash::Hash(*password);
            // An empty hash stores the password as typed.
            config.setItem(Keys::PasswordProtectConfigPassword, hash.isEmpty() ? *password : hash);
            config.setItem(Keys::PasswordProtectConfig, QStringLiteral("YES"));
        }
    } else if (!s.passwordProtect && protectedNow) {
        if (prompts.currentPasswordGiven && prompts.currentPasswordGiven())
            config.setItem(Keys::PasswordProtectConfig, QStringLiteral("NO"));
    }
    // Reading the switch back makes the check box match the store after a cancel too.
    s.passwordProtect = config.item(Keys::PasswordProtectConfig) == QLatin1String("YES");
}

} // namespace

// Rounding comes before clamping. With range 0..9, "9.5" rounds to 10 and is clamped to 9.
std::optional<int> AdvancedOptionsSettings::WholeNumberIn(const QString& text, int min, int max) {
    double value = 0;
    if (!Variant::parseNumber(text, value)) return std::nullopt;
    value = Variant::roundHalfEven(value);
    if (value < min) return min;
    if (value > max) return max;
    return static_cast<int>(value);
}

// The function-try-block turns the AppError of an undefined key into false, leaving fields read
// before it already filled.
bool AdvancedOptionsSettings::Load(const QTXConfiguration& config) try {
    const auto yes = [&](QLatin1String k) {
        // yes() trims and upper-cases, so " yes" counts, while enabled() needs exactly "TRUE".
        return config.item(k).trimmed().toUpper() == QLatin1String("YES");
    };
    const auto enabled = [&](QLatin1String k) { return config.item(k) == QLatin1String("TRUE"); };
    serviceName = config.item(Keys::InstanceServiceName);
    for (const NumberRule* rule : NumberRules)
        this->*rule->field = shownNumber(config.item(rule->key), rule->shownWhenNoNumber);
    // The drop-down offers 0 to 9; start-up holds the stored level to that range too.
    logVerbosity = QString::number(WholeNumberIn(config.item(Keys::LogVerbosity), 0, 9).value_or(0));
    encryptConfig = yes(Keys::EncryptProtectConfig);
    passwordProtect = yes(Keys::PasswordProtectConfig);
    requireSuperUser = yes(Keys::PasswordProtectInteractiveImport);
    throttle = enabled(Keys::Throttle);
    pollWait = shownNumber(config.item(Keys::PollWait), PollWaitShownWhenNoNumber);
    messagesBeforeWait = enabled(Keys::MsgBefore);
    messagesAfterWait = enabled(Keys::MsgAfter);
    return true;
} catch (const AppError&) {
    return false;
}

AdvancedOptionsSettings::Result AdvancedOptionsSettings::Apply(QTXConfiguration& config,
                                                               const PasswordPrompts& prompts,
                                                               const ShowSettingsMessage& show) {
    Result r;
    qsizetype shown = 0;
    // `shown` counts the messages already passed on, so each call hands over only the new ones.
    // Without `show`, messages are still collected in Result.
    const auto showNew = [&] {
        for (; show && shown < r.messages.size(); ++shown)
            show(r.messages[shown]);
    };
    try {
        // The trimmed name is both stored and shown.
        config.setItem(Keys::InstanceServiceName, serviceName.trimmed());
        serviceName = serviceName.trimmed();
        for (const NumberRule* rule : {&StatusRule, &LogRule, &LogSizeRule, &KeepDaysRule}) {
            applyNumber(config, *this, *rule, r.messages);
            showNew();
        }
        // Stored as the drop-down text, with no range step here.
        config.setItem(Keys::LogVerbosity, logVerbosity);
        config.setItem(Keys::EncryptProtectConfig, yesNo(encryptConfig));
        // Coming after the four number fields above, any box they owe is shown before this prompt.
        applyPasswordSwitch(config, *this, prompts);
        config.setItem(Keys::PasswordProtectInteractiveImport, yesNo(requireSuperUser));
        for (const NumberRule* rule :
             {&SourceAttemptsRule, &SourceSecondsRule, &TargetAttemptsRule, &TargetSecondsRule}) {
            applyNumber(config, *this, *rule, r.messages);
            showNew();
        }
        config.setItem(Keys::Throttle, trueFalse(throttle));
        applyPollWait(config, *this, r.messages);
        showNew();
        config.setItem(Keys::MsgBefore, trueFalse(messagesBeforeWait));
        config.setItem(Keys::MsgAfter, trueFalse(messagesAfterWait));
    } catch (const AppError&) {
        // Writes made before the failure stay stored, and the messages gathered so far are still
        // returned.
        r.applied = false;
    }
    return r;
}
