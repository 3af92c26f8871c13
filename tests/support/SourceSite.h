#pragma once

#include "CommonFiles/config/AppConfig.h"
#include "CommonFiles/config/ConfigurationKeys.h"
#include "CommonFiles/config/QTXConfiguration.h"
#include "CommonFiles/foundation/OleDate.h"
#include "custom/CustomConfiguration.h"
#include "fixtures/DatabaseHost.h"
#include "fixtures/SourceDatabase.h"
#include "tests/support/PgCluster.h"
#include "tests/support/TempDir.h"

#include <memory>
#include <optional>
#include <vector>

// A reference source on one engine with the site NW01 (table NW01_DATA) and the site "O'Hare"
// sharing it; signal KQ:1:101 reads 10, 20 and 30 on 2002-01-14 at 01:00, 02:00 and 03:00. The
// program's source settings point at it (the default account username / tilvorna).
class SourceSite {
public:
    explicit SourceSite(fixtures::Engine engine) {
        static const bool keys = [] {
            DefineStartupKeys(AppConfig());
            CustomConfiguration::DefineTree(AppConfig());
            return true;
        }();
        (void)keys;
        if (engine == fixtures::Engine::SQLite) {
            dir_ = std::make_unique<TempDir>();
            host_ = fixtures::DatabaseHost::sqliteFolder(dir_->path());
        } else {
            PgCluster& pg = PgCluster::shared();
            pg.start();
            host_ = fixtures::DatabaseHost::postgres(QStringLiteral("127.0.0.1"), pg.port(), pg.superuser());
        }
        source_.emplace(fixtures::SourceDatabase::create(host_));
        source_->addSite(QStringLiteral("NW01"), QStringLiteral("NW01_DATA"));
        source_->addSystemRow(QStringLiteral("O'Hare"), QStringLiteral("NW01_DATA"));
        const double day = OleDate::fromParts(2002, 1, 14);
        source_->addReadings(
            QStringLiteral("NW01_DATA"), 1, 101,
            std::vector<fixtures::Reading>{{day + 1.0 / 24, 10}, {day + 2.0 / 24, 20}, {day + 3.0 / 24, 30}});
        configure();
    }

    // The source settings as start-up would leave them for this source.
    void configure() const {
        QTXConfiguration& config = AppConfig();
        config.setItem(SourceKeys::SqlUrl, host_.dataSource());
        config.setItem(SourceKeys::SiteId, QStringLiteral("NW01"));
        config.setItem(SourceKeys::SqlUserName, QStringLiteral("username"));
        config.setItem(SourceKeys::SqlPassword, QStringLiteral("tilvorna"));
        config.setItem(SourceKeys::DataTable, QString());
    }

    const fixtures::DatabaseHost& host() const { return host_; }

private:
    std::unique_ptr<TempDir> dir_;
    fixtures::DatabaseHost host_;
    std::optional<fixtures::SourceDatabase> source_;
};
