/*
 * Moves the connection dialog's fields between the store and the form, and tries them on the
 * target before anything is kept. Load turns the stored type number into a list index and rounds
 * each stored time-out to a whole number, while TimeoutOf turns a typed time-out into the 1..99
 * seconds the program uses. TestConnection opens the target's root with the values shown, through
 * OpenTargetRoot, and Apply calls it first, so a failed test leaves every key as it was. After a
 * passing test, Apply writes the trimmed texts and the normalized time-outs to the store, and also
 * back into the fields.
 */
#include "CommonFiles/settings/VeskDraqConnectionSettings.h"

#include "CommonFiles/config/ConfigurationKeys.h"
#include "CommonFiles/config/QTXConfiguration.h"
#include "CommonFiles/foundation/Variant.h"
#include "CommonFiles/settings/AutomatedImportSettings.h"
#include "CommonFiles/target/ConnectionManager.h"
#include "CommonFiles/target/TargetConnection.h"
#include "platform/ado/Connection.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <utility>
#include <limits>

namespace {

// The whole number a stored time-out stands for, or the default when it is none.
QString loadedTimeout(const QString& stored, int otherwise) {
    // A parsed text is rounded halves to even, so "15.5" loads as "16" and "14.5" as "14". A
    // magnitude past the int32 range falls back to the default rather than overflowing the cast.
    // There is no clamp to 1..99 here, because the field shows the stored number and TimeoutOf
    // clamps it only when it is used.
    double value = 0;
    if (!Variant::parseNumber(stored, value)) return QString::number(otherwise);
    value = Variant::roundHalfEven(value);
    if (std::abs(value) > std::numeric_limits<std::int32_t>::max()) return QString::number(otherwise);
    return QString::number(static_cast<std::int32_t>(value));
}

} // namespace

bool VeskDraqConnectionSettings::Load(const QTXConfiguration& config) {
    try {
        double type = 0;
        // Only a stored type that parses and equals DbTypeOracle selects the Oracle index; an
        // empty, non-numeric or any other value selects SQL Server.
        dbTypeIndex = Variant::parseNumber(config.item(Keys::TargetDbType), type) && type == DbTypeOracle
                          ? OracleIndex
                          : SqlServerIndex;
        provider = config.item(Keys::TargetProvider);
        datasource = config.item(Keys::TargetDataSource);
        customization = config.item(Keys::TargetCustomizations);
        connectionTimeout =
            loadedTimeout(config.item(Keys::TargetConnectionTimeout), DefaultConnectionTimeout);
        commandTimeout = loadedTimeout(config.item(Keys::TargetCommandTimeout), DefaultCommandTimeout);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

QString VeskDraqConnectionSettings::ProviderFor(int index) {
    // Every index other than OracleIndex, including an out-of-range one, gives the SQL Server
    // provider.
    return index == OracleIndex ? QStringLiteral("OraOLEDB.Oracle") : QStringLiteral("SQLNCLI");
}

void VeskDraqConnectionSettings::ChooseDbType(int index) {
    // An unknown index is taken as SQL Server, and the provider is overwritten on every call, so a
    // hand-typed provider is lost whenever the type is chosen.
    dbTypeIndex = index == OracleIndex ? OracleIndex : SqlServerIndex;
    provider = ProviderFor(dbTypeIndex);
}

std::optional<std::int32_t> VeskDraqConnectionSettings::TimeoutOf(const QString& text) {
    double value = 0;
    // Traced through the rounding and the clamp: "0" gives 1, "30.5" gives 30, "31.5" gives 32 and
    // "250" gives 99. Only a text that parseNumber rejects yields nullopt.
    if (!Variant::parseNumber(text, value)) return std::nullopt;
    // Held to the range before the conversion, so a number past 32 bits is 99, not an overflow.
    return static_cast<std::int32_t>(std::clamp(Variant::roundHalfEven(value), 1.0, 99.0));
}

void VeskDraqConnectionSettings::refuseNonNumericTimeouts(const QTXConfiguration& config,
                                                          const ShowSettingsMessage& show) {
    // Each time-out field is paired with its key, so one loop checks both fields and writes the
    // stored value back into the one it refused.
    const struct {
        QLatin1String key;
        QString* text;
    } fields[] = {{Keys::TargetConnectionTimeout, &connectionTimeout},
                  {Keys::TargetCommandTimeout, &commandTimeout}};
    for (const auto& f : fields) {
        // A number out of range passes here and is clamped later; only a text that is no number is
        // refused.
        if (TimeoutOf(*f.text)) continue;
        // The warning is shown once per bad field, so two bad fields give two messages, and each
        // is then replaced by its stored text.
        show({AutomatedImportSettings::InvalidValueWarning(f.key.data()), SettingsBox::Exclamation,
              QString::fromLatin1(ValidationTitle)});
        *f.text = config.item(f.key);
    }
}

bool VeskDraqConnectionSettings::TestConnection(const QTXConfiguration& config, QObject* owner,
                                                const ShowSettingsMessage& show) {
    const QString title = QString::fromLatin1(TestFailedTitle);
    // A sealed setting this host cannot open shows as an empty field; tested as it stands, the
    // target would see a login with the wrong password.
    QStringList sealedEmpty;
    // Only the three text fields are checked. A field that is blank after trimming counts only
    // when the store also reports its secret as unopened on this host.
    for (const auto& [key, typed] :
         {std::pair{Keys::TargetProvider, provider}, std::pair{Keys::TargetDataSource, datasource},
          std::pair{Keys::TargetCustomizations, customization}})
        if (typed.trimmed().isEmpty() && config.SecretUnopened(key)) sealedEmpty.append(key);
    // All such keys are named in one message, and the test stops before any connection is tried.
    if (!sealedEmpty.isEmpty()) {
        show({config.UnopenedSecretsMessage(sealedEmpty), SettingsBox::Exclamation, title});
        return false;
    }
    try {
        refuseNonNumericTimeouts(config, show);
        const std::optional<std::int32_t> connection = TimeoutOf(connectionTimeout);
        const std::optional<std::int32_t> command = TimeoutOf(commandTimeout);
        // A stored value that is no number either: the validation message has said so.
        if (!connection || !command) return false;
        // The values shown, not the stored ones: the test decides whether they are kept.
        const std::int16_t type = dbTypeIndex == OracleIndex ? DbTypeOracle : DbTypeSqlServer;
        // The type goes as its number and the time-outs as clamped whole numbers, so the target
        // sees "99" for a typed "250".
        const TargetConnectionSettings shown{
            QString::number(type),    provider, datasource, customization, QString::number(*connection),
            QString::number(*command)};
        ado::Connection cn;
        QString error;
        bool managerFailed = false;
        // managerFailed tells a failure of the connection manager itself ("Connection Init
        // Failed") from a refused connection, which is shown with its error text.
        if (!OpenTargetRoot(cn, error, managerFailed, {TargetFeedback::Dialog, owner, shown})) {
            show(managerFailed ? SettingsMessage{QStringLiteral("Connection Init Failed"),
                                                 SettingsBox::Exclamation, title}
                               : SettingsMessage{QStringLiteral("Connection Error :\n") + error,
                                                 SettingsBox::Exclamation, title});
            return false;
        }
        try {
            cn.Close();
        } catch (const std::exception&) {
            // The connection opened; that is what the test asked.
        }
        show({QStringLiteral("Connection to Vesk DRAQ was successful."), SettingsBox::Information,
              QStringLiteral("Connection successful")});
        return true;
    } catch (const std::exception&) {
        // Any exception from the checks or the open ends the test as failed, with no message of
        // its own.
        return false;
    }
}

bool VeskDraqConnectionSettings::Apply(QTXConfiguration& config, QObject* owner,
                                       const ShowSettingsMessage& show) {
    // The test also puts the stored value into a time-out field that is no number, so the fields
    // written below are the ones that were tested.
    if (!TestConnection(config, owner, show)) return false;
    try {
        // The store keeps "1" for the Oracle index and "2" for anything else.
        config.setItem(Keys::TargetDbType,
                       dbTypeIndex == OracleIndex ? QStringLiteral("1") : QStringLiteral("2"));
        config.setItem(Keys::TargetProvider, provider.trimmed());
        config.setItem(Keys::TargetDataSource, datasource.trimmed());
        config.setItem(Keys::TargetCustomizations, customization.trimmed());
        // The test has replaced a time-out that is no number, so both are numbers here.
        connectionTimeout = QString::number(*TimeoutOf(connectionTimeout));
        commandTimeout = QString::number(*TimeoutOf(commandTimeout));
        // The fields already hold the normalized text, so the dialog shows exactly what was
        // stored: a typed "250" becomes "99" in both.
        config.setItem(Keys::TargetConnectionTimeout, connectionTimeout);
        config.setItem(Keys::TargetCommandTimeout, commandTimeout);
        return true;
    } catch (const std::exception&) {
        // A write that throws returns false even though the test succeeded, and keys written
        // before the throw stay written.
        return false;
    }
}
