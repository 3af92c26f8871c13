/*
 * Holds the process-wide configuration store and additional-information navigator as
 * function-local statics, plus the registered password prompt that SaveConfigurationIfChanged
 * consults before saving a protected configuration.
 */
#include "CommonFiles/config/AppConfig.h"

#include "CommonFiles/config/CommonAINFOnavigator.h"
#include "CommonFiles/config/ConfigurationKeys.h"
#include "CommonFiles/config/QTXConfiguration.h"
#include "CommonFiles/foundation/ActivityLog.h"
#include "CommonFiles/foundation/AppGlobals.h"

#include <utility>

namespace {

std::function<bool()>& passwordPrompt() {
    // One prompt for the whole process; SetConfigPasswordPrompt replaces it, and an empty function
    // leaves none.
    static std::function<bool()> prompt;
    return prompt;
}

} // namespace

QTXConfiguration& AppConfig() {
    static QTXConfiguration instance;
    // The log handler is attached once, on the first call, before any caller gets the store.
    static const bool wired = [] {
        instance.setLogHandler(&AppLog());
        return true;
    }();
    Q_UNUSED(wired);
    return instance;
}

CommonAINFOnavigator& AppAInfoNavigator() {
    static CommonAINFOnavigator instance;
    return instance;
}

void SetConfigPasswordPrompt(std::function<bool()> prompt) {
    passwordPrompt() = std::move(prompt);
}

bool SaveConfigurationIfChanged(QTXConfiguration& config) {
    // Nothing changed means nothing to save, which counts as success.
    if (!config.ChangeWasMade()) return true;
    // The encryption switch is refreshed before each save, so a changed option applies to this
    // write.
    config.setEncryptData(config.item(Keys::EncryptProtectConfig).toUpper() == QLatin1String("YES"));
    if (config.item(Keys::PasswordProtectConfig) == QLatin1String("YES")) {
        // Never without the password: with no way to ask for it (service mode, a tool that did
        // not check it), the save is refused.
        const auto& prompt = passwordPrompt();
        if (!prompt) {
            LogActivity(
                QStringLiteral("The configuration is password-protected and no password could be asked "
                               "for: nothing was saved."),
                0);
            return false;
        }
        if (prompt()) return false;
    }
    if (!config.SaveConfig()) return false;
    LogActivity(QStringLiteral("Configuration saved to ") + config.path(), 0);
    return true;
}

bool SaveConfigurationIfChanged() {
    return SaveConfigurationIfChanged(AppConfig());
}
