// The root's facility list as the import and k48213ctl read it, on every engine.
#include "CommonFiles/target/FacilityTable.h"

#include "tests/support/TargetSite.h"

#include <exception>

namespace {

class FacilityTableDb : public ::testing::TestWithParam<fixtures::Engine> {
protected:
    void SetUp() override {
        site = std::make_unique<TargetSite>(GetParam());
        // Rows as a site may hold them: any case, padded file names.
        site->target().exec(
            QStringLiteral("QTXROOT"),
            QStringLiteral("insert into Facility (filename, name) values ('plant2 ', 'Two');"
                           "insert into Facility (filename, name) values ('PLANT1', 'One');"
                           "insert into Facility (filename, name) values ('Mixed', 'Three');"));
    }
    static QStringList ids(const QList<FacilityTable::Facility>& list) {
        QStringList out;
        for (const FacilityTable::Facility& f : list)
            out.append(f.id + QLatin1Char('=') + f.name);
        return out;
    }
    std::unique_ptr<TargetSite> site;
};

TEST_P(FacilityTableDb, ListsEveryFacilityByItsUpperCasedFileName) {
    ado::Connection root = site->openRoot();
    EXPECT_EQ(ids(FacilityTable::Read(root)), (QStringList{"MIXED=Three", "PLANT1=One", "PLANT2=Two"}));
}

TEST_P(FacilityTableDb, ALimitPicksOneFacilityWhateverItsCase) {
    ado::Connection root = site->openRoot();
    EXPECT_EQ(ids(FacilityTable::Read(root, QStringLiteral("mixed"))), QStringList{"MIXED=Three"});
    EXPECT_EQ(ids(FacilityTable::Read(root, QStringLiteral("NOSUCH"))), QStringList());
    // The name is a value, never a part of the statement.
    EXPECT_EQ(ids(FacilityTable::Read(root, QStringLiteral("x' or 'a'='a"))), QStringList());
}

TEST_P(FacilityTableDb, AClosedConnectionReachesTheCaller) {
    ado::Connection root = site->openRoot();
    root.Close();
    EXPECT_THROW(FacilityTable::Read(root), std::exception);
}

INSTANTIATE_TEST_SUITE_P(Engines, FacilityTableDb, kEngines, engineName);

} // namespace
