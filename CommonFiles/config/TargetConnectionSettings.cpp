/*
 * Reads the six target connection keys into a plain struct, and before any connection is tried
 * reports whether any of those same six keys is sealed under a key this host cannot open.
 */
#include "CommonFiles/config/TargetConnectionSettings.h"

#include "CommonFiles/config/ConfigurationKeys.h"
#include "CommonFiles/config/QTXConfiguration.h"

TargetConnectionSettings ReadTargetConnectionSettings(const QTXConfiguration& config) {
    TargetConnectionSettings s;
    s.dbType = config.item(Keys::TargetDbType);
    s.provider = config.item(Keys::TargetProvider);
    s.dataSource = config.item(Keys::TargetDataSource);
    s.customizations = config.item(Keys::TargetCustomizations);
    s.connectionTimeout = config.item(Keys::TargetConnectionTimeout);
    s.commandTimeout = config.item(Keys::TargetCommandTimeout);
    return s;
}

QString SealedTargetSettingsProblem(QTXConfiguration& config) {
    config.RefreshSecrets();
    const QString sealed = config.UnopenedSecretsMessage(
        {Keys::TargetDbType, Keys::TargetProvider, Keys::TargetDataSource, Keys::TargetCustomizations,
         Keys::TargetConnectionTimeout, Keys::TargetCommandTimeout});
    // An empty message means every listed key opened, and only then is the result empty, so
    // callers test the result with isEmpty().
    return sealed.isEmpty() ? QString()
                            : sealed + QStringLiteral(" No connection to Vesk DRAQ was attempted.");
}
