#pragma once

#include "fixtures/DatabaseHost.h"
#include "fixtures/TargetDatabase.h"
#include "platform/ado/Connection.h"
#include "tests/support/TempDir.h"
#include "tests/support/Engines.h"
#include "tests/support/QtPrinters.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <ostream>

// The engines every target case runs on: SQLite files and the private PostgreSQL cluster.
inline const auto kEngines = kFixtureEngines;
inline std::string engineName(const ::testing::TestParamInfo<fixtures::Engine>& info) {
    return EngineParamName(info);
}

// A fresh reference target on one engine, with the program's configuration pointing at it.
class TargetSite {
public:
    explicit TargetSite(fixtures::Engine engine);
    ~TargetSite();

    fixtures::TargetDatabase& target() { return *target_; }
    const fixtures::DatabaseHost& host() const { return host_; }
    bool isSqlite() const { return host_.isSqlite(); }

    // Points the VESKDRAQ connection settings at this target, as type 1 or 2.
    void configure(int dbType = 2) const;
    // A root or facility connection configured by a ConnectionManager from the settings, opened.
    ado::Connection openRoot() const;
    ado::Connection openFacility(const QString& facility) const;

private:
    std::unique_ptr<TempDir> dir_;
    fixtures::DatabaseHost host_;
    std::optional<fixtures::TargetDatabase> target_;
};
