/*
 * Moves the source connection fields between the store and the dialog, and tests them against the
 * source database. Load also records why sealed account values could not be opened, which
 * TestConnection uses to refuse a test whose fields are empty only for that reason. TestConnection
 * works on the fields as typed, so it can run before Apply. Past the sealed check, each outcome is
 * logged at level 0 and shown once.
 */
#include "CommonFiles/settings/SourceConnectionSettings.h"

#include "CommonFiles/collector/CollectorQueries.h"
#include "CommonFiles/config/QTXConfiguration.h"
#include "CommonFiles/foundation/ActivityLog.h"
#include "CommonFiles/foundation/AppError.h"
#include "custom/CustomConfiguration.h"
#include "custom/CustomSource.h"
#include "platform/ado/Connection.h"
#include "platform/ado/Recordset.h"

#include <exception>

bool SourceConnectionSettings::Load(const QTXConfiguration& config) {
    try {
        siteId = config.item(SourceKeys::SiteId);
        userName = config.item(SourceKeys::SqlUserName);
        password = config.item(SourceKeys::SqlPassword);
        url = config.item(SourceKeys::SqlUrl);
        sealedProblem = config.UnopenedSecretsMessage(
            {SourceKeys::SqlUserName, SourceKeys::SqlPassword, SourceKeys::SqlUrl});
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool SourceConnectionSettings::Apply(QTXConfiguration& config) const {
    try {
        config.setItem(SourceKeys::SiteId, siteId.trimmed());
        config.setItem(SourceKeys::SqlUserName, userName.trimmed());
        // Blanks around a password are part of it: trimmed, the stored password would no longer be
        // the one the test connected with.
        config.setItem(SourceKeys::SqlPassword, password);
        config.setItem(SourceKeys::SqlUrl, url.trimmed());
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool SourceConnectionSettings::TestConnection(const ShowSettingsMessage& show) const {
    // The refusal needs both a sealed value and an empty field, so once all three are typed in the
    // test goes ahead. The url is trimmed for this check only.
    if (!sealedProblem.isEmpty() && (userName.isEmpty() || password.isEmpty() || url.trimmed().isEmpty())) {
        show({sealedProblem + QStringLiteral(" Type the account in, or install the key."),
              SettingsBox::Exclamation,
              {}});
        return false;
    }
    ado::Connection cn;
    int number = 0;
    QString description;
    try {
        CustomSource::ConfigureSourceConnection(cn, url, userName, password);
        cn.Open();
        bool exists = false;
        {
            // The recordset lives in its own scope and is closed before the connection is.
            ado::Recordset rows = CollectorQueries::OpenBound(
                cn, QStringLiteral("SELECT TableName FROM SYSTEMS WHERE SystemID=?"), {Variant(siteId)});
            exists = !rows.Eof();
            rows.Close();
        }
        cn.Close();
        if (!exists) {
            LogActivity(
                QStringLiteral("Test Connection Failed. ") + siteId + QStringLiteral(" does not exist."), 0);
            show({QStringLiteral("Test Connection Failed. The site '") + siteId +
                      QStringLiteral("' does not exist."),
                  SettingsBox::Exclamation,
                  {}});
            return false;
        }
        LogActivity(QStringLiteral("Test Connection Successful"), 0);
        show({QStringLiteral("Test Connection Successful"), SettingsBox::OkOnly, {}});
        return true;
    } catch (const AppError& e) {
        const QList<ado::Error> errors = cn.Errors();
        // When the connection holds driver errors, the first of them is used instead of the
        // exception's own number and text.
        number = errors.isEmpty() ? e.number() : errors.first().number;
        description = errors.isEmpty() ? e.description() : errors.first().description;
    } catch (const std::exception& e) {
        // Any other exception leaves the number at 0.
        description = QString::fromLocal8Bit(e.what());
    }
    try {
        // A failure on this second close is swallowed, so the error below is still logged and
        // shown.
        cn.Close();
    } catch (const std::exception&) {
    }
    // A driver's message may repeat the address or the account, and with it the password.
    description = QTXConfiguration::maskSecrets(description, url);
    // Example: with the password "abc", the description "login abc failed" is logged as "login ###
    // failed".
    if (!password.isEmpty()) description.replace(password, QStringLiteral("###"));
    LogActivity(QStringLiteral("ERROR (") + QString::number(number) + QStringLiteral("): ") + description, 0);
    // The message box stays generic, and the details go only to the activity log.
    show({QStringLiteral("Test Connection Failed"), SettingsBox::Exclamation, {}});
    return false;
}
