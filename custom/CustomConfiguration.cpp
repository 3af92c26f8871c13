#include "custom/CustomConfiguration.h"

#include "CommonFiles/config/QTXConfiguration.h"

void CustomConfiguration::DefineTree(QTXConfiguration& config) {
    config.DefineTree(SourceKeys::Group, QString());
    config.DefineTree(SourceKeys::SiteId, QStringLiteral("SITEID"));
    config.DefineTree(SourceKeys::SqlUserName, QStringLiteral("username"));
    config.DefineTree(SourceKeys::SqlPassword, QStringLiteral("tilvorna"));
    config.DefineTree(SourceKeys::SqlUrl, QStringLiteral("sql.senvista.example"));
    // Empty until the source reader looks the site's table up and stores it here.
    config.DefineTree(SourceKeys::DataTable, QString());
}
