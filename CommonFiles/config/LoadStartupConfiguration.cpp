/*
 * Prepares the application's configuration at start-up: it defines every key with its default,
 * lets the source add its own keys, and reads the file named after the executable. Verbosity and
 * log retention are then normalised, written back into the store and handed to the logger, and the
 * store learns whether a save enciphers its data. The keys have to be defined before ReadConfig,
 * because reading fills only keys that already exist.
 */
#include "CommonFiles/config/LoadStartupConfiguration.h"

#include "CommonFiles/config/AppConfig.h"
#include "CommonFiles/config/ConfigurationKeys.h"
#include "CommonFiles/config/QTXConfiguration.h"
#include "CommonFiles/foundation/AppGlobals.h"
#include "CommonFiles/foundation/AppInfo.h"
#include "CommonFiles/foundation/QTXLoggerTXT.h"
#include "CommonFiles/foundation/QTXmsgBoxHandler.h"
#include "CommonFiles/foundation/Variant.h"

#include <algorithm>
#include <cmath>

QString StartupConfigurationPath() {
    // For example, an executable named "collector" in /opt/app uses /opt/app/collector.xml.
    return AppDirectory() + QLatin1Char('/') + ExecutableBaseName() + ".xml";
}

// Parses the number, rounds half to even, then clamps it into [low, high]. For verbosity (0..9):
// "2.5" gives 2, "3.5" gives 4, "12" gives 9, and "abc" or NaN gives the fallback. For retention
// (7..1000): "3" gives 7.
std::int16_t NormalizedStartupOption(const QString& text, std::int16_t fallback, std::int16_t low,
                                     std::int16_t high) {
    double number = 0.0;
    if (!Variant::parseNumber(text, number) || std::isnan(number)) return fallback;
    const double rounded = Variant::roundHalfEven(number);
    return static_cast<std::int16_t>(std::clamp(rounded, double(low), double(high)));
}

bool LoadStartupConfiguration(QTXConfiguration& config, QTXLoggerTXT& log, QTXmsgBoxHandler& msgBox,
                              const QString& path,
                              const std::function<void(QTXConfiguration&)>& sourceDefinitions) {
    config.setPath(path);
    DefineStartupKeys(config);
    AppAInfoNavigator();
    // Source keys are defined after the common ones and before the read, so the file can override
    // them as well.
    if (sourceDefinitions) sourceDefinitions(config);

    // On failure the operator sees a message box and the caller gets false, so start-up stops.
    if (!config.ReadConfig()) {
        msgBox.QtxMsgBox(Variant(QStringLiteral("Unable to read configuration at ") + config.path()),
                         MsgBox::Exclamation,
                         QStringLiteral("Unable to start ") + QLatin1String(AppInfo::Title));
        return false;
    }

    const QString verbosityKey = Keys::LogVerbosity;
    const std::int16_t verbosity = NormalizedStartupOption(config.item(verbosityKey), 0, 0, 9);
    // setItem also marks the store as changed, so a later save writes the normalised value back to
    // the file.
    config.setItem(verbosityKey, QString::number(verbosity));
    log.setVerbosity(verbosity);
    log.AssertVerbosity();

    const QString keepKey = Keys::KeepLogsFor;
    const std::int16_t keepDays = NormalizedStartupOption(config.item(keepKey), 30, 7, 1000);
    config.setItem(keepKey, QString::number(keepDays));
    log.LSM_Init(keepDays);
    log.LSM_Run();

    // Only YES, in any letter case, turns enciphering on; every other text turns it off.
    config.setEncryptData(config.item(Keys::EncryptProtectConfig).toUpper() == QLatin1String("YES"));
    // The store has logged it; an operator at the window is told before a connection fails.
    if (!msgBox.SilentOperation())
        if (const QString sealed = config.UnopenedSecretsMessage(); !sealed.isEmpty())
            msgBox.QtxMsgBox(Variant(sealed), MsgBox::Exclamation, QStringLiteral("Sealed passwords"));
    return true;
}

// The same as the overload above, using the application's global configuration, log and message
// box and the default path.
bool LoadStartupConfiguration(const std::function<void(QTXConfiguration&)>& sourceDefinitions) {
    return LoadStartupConfiguration(AppConfig(), AppLog(), AppMsgBox(), StartupConfigurationPath(),
                                    sourceDefinitions);
}
