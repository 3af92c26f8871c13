/*
 * Tests two target utilities on each engine. GetLocationPath builds a backslash-separated path of
 * location names by following LOCATION parent links from an id, root first. SyncServerTime sets a
 * ServerClock's offset from the time the GETSERVERTIME procedure answers. LocationPathTest seeds a
 * small tree that includes an orphan and a two-row cycle. SyncServerTimeTest rewrites
 * GETSERVERTIME per test to a fixed answer: a procedure body on SQLite, a function on PostgreSQL.
 */
#include "CommonFiles/config/AppConfig.h"
#include "CommonFiles/config/QTXConfiguration.h"
#include "CommonFiles/foundation/OleDate.h"
#include "CommonFiles/foundation/ServerClock.h"
#include "CommonFiles/target/GetLocationPath.h"
#include "CommonFiles/target/SyncServerTime.h"
#include "tests/support/FakeClock.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TargetSite.h"

#include <QDir>
#include <QFile>

#include <cmath>
#include <limits>

namespace {

const QString kFacility = QStringLiteral("PLANT1");

class LocationPathTest : public ::testing::TestWithParam<fixtures::Engine> {
protected:
    void SetUp() override {
        site = std::make_unique<TargetSite>(GetParam());
        site->target().addFacility({kFacility, QStringLiteral("One")});
        auto& t = site->target();
        // Location 1 has a null parent and is the root. Location 4 points at a parent, 99, that
        // has no row. Locations 10 and 11 point at each other.
        t.addLocation(kFacility, 1, QStringLiteral("Plant"), Variant::null());
        t.addLocation(kFacility, 2, QStringLiteral("Basin"), 1);
        t.addLocation(kFacility, 3, QStringLiteral("Pump"), 2);
        t.addLocation(kFacility, 4, QStringLiteral("Orphan"), 99);
        t.addLocation(kFacility, 10, QStringLiteral("Loop A"), 11);
        t.addLocation(kFacility, 11, QStringLiteral("Loop B"), 10);
        cn = site->openFacility(kFacility);
    }
    void TearDown() override { cn.Close(); }

    std::unique_ptr<TargetSite> site;
    ado::Connection cn;
};

TEST_P(LocationPathTest, WalksToTheRoot) {
    AppLogCapture log;
    struct Case {
        const char* id;
        const char* path;
    };
    // The padded id " 2 " is accepted. The orphan's walk ends at itself, giving just "Orphan".
    // Unknown, zero, empty and negative ids give an empty path. From 10 the walk reaches 11 and
    // then 10 again; it stops there, so each name appears once, parent first.
    for (const Case& c : {Case{"3", "Plant\\Basin\\Pump"}, Case{" 2 ", "Plant\\Basin"}, Case{"1", "Plant"},
                          Case{"4", "Orphan"}, Case{"99", ""}, Case{"0", ""}, Case{"", ""}, Case{"-1", ""},
                          Case{"10", "Loop B\\Loop A"}}) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(GetLocationPath(QString::fromUtf8(c.id), cn), QString::fromUtf8(c.path));
    }
    // None of these cases, not even the unknown or empty ids, writes a log line.
    EXPECT_TRUE(log.messages().isEmpty()) << log.all().toStdString();
}

TEST_P(LocationPathTest, HostileIdsAndFailuresGiveEmptyAndALogLine) {
    AppLogCapture log;
    // Each id that is not a number gives an empty path and one log line with error 13. The
    // LOCATION count below still finds all six rows, so none of the ids ran as a statement.
    for (const char* id : {"3 OR 1=1", "1; DROP TABLE LOCATION", "'"}) {
        SCOPED_TRACE(id);
        EXPECT_EQ(GetLocationPath(QString::fromUtf8(id), cn), QString());
    }
    EXPECT_EQ(site->target().query(kFacility, QStringLiteral("SELECT LOCID FROM LOCATION")).size(), 6);
    QStringList lines = log.messages();
    ASSERT_EQ(lines.size(), 3);
    for (const QString& line : lines)
        EXPECT_TRUE(line.startsWith(QStringLiteral("Error found in Util.GetLocationPath. Error: 13\n")))
            << line.toStdString();

    // On a closed connection, the path is empty and the log line carries error 3709.
    cn.Close();
    EXPECT_EQ(GetLocationPath(QStringLiteral("3"), cn), QString());
    lines = log.messages();
    ASSERT_EQ(lines.size(), 4);
    EXPECT_TRUE(lines[3].startsWith(QStringLiteral("Error found in Util.GetLocationPath. Error: 3709\n")))
        << lines[3].toStdString();
}

INSTANTIATE_TEST_SUITE_P(Engines, LocationPathTest, kEngines, engineName);

class SyncServerTimeTest : public ::testing::TestWithParam<fixtures::Engine> {
protected:
    void SetUp() override { site = std::make_unique<TargetSite>(GetParam()); }

    // Makes GETSERVERTIME answer a fixed time (an SQL expression of the engine), or null.
    void serverAnswers(const QString& sqliteExpr, const QString& pgExpr) {
        // On SQLite, the expression is embedded in a quoted body literal, so its single quotes are
        // doubled first.
        if (site->isSqlite())
            site->target().exec(QStringLiteral("QTXROOT"), "UPDATE ado_procedures SET body = 'SELECT " +
                                                               QString(sqliteExpr).replace("'", "''") +
                                                               " AS date_out' WHERE name = 'GETSERVERTIME'");
        else
            site->target().exec(
                QStringLiteral("QTXROOT"),
                "CREATE OR REPLACE FUNCTION getservertime(OUT date_out timestamp) LANGUAGE sql AS $$ "
                "SELECT " +
                    pgExpr + " $$");
    }

    std::unique_ptr<TargetSite> site;
};

TEST_P(SyncServerTimeTest, TheRealClockIsInStep) {
    ado::Connection cn = site->openRoot();
    // The clock starts with an offset of 99, which a successful sync replaces with the near-zero
    // real difference.
    ServerClock clock(99);
    EXPECT_TRUE(SyncServerTime(cn, clock));
    EXPECT_LE(std::abs(clock.offsetSeconds()), 1);
}

TEST_P(SyncServerTimeTest, OffsetIsTheWholeSecondsToTheServer) {
    // Local time is 10:00:00.300 and the server answers 11:02:05.100. The difference is 3724.8 s,
    // rounded to the offset 3725. So now() is 10:00:00.300 plus 3725 s, which is 11:02:05.300.
    FakeClock local(OleDate::fromParts(2024, 3, 5, 10, 0, 0, 300));
    serverAnswers(QStringLiteral("'2024-03-05 11:02:05.100'"),
                  QStringLiteral("TIMESTAMP '2024-03-05 11:02:05.100'"));
    ado::Connection cn = site->openRoot();
    ServerClock clock;
    ASSERT_TRUE(SyncServerTime(cn, clock));
    EXPECT_EQ(clock.offsetSeconds(), 3725);
    EXPECT_EQ(OleDate::toMs(clock.now()), OleDate::toMs(OleDate::fromParts(2024, 3, 5, 11, 2, 5, 300)));
    cn.Close();

    // A server behind the local clock, through the connection of its own.
    serverAnswers(QStringLiteral("'2024-03-05 09:59:00.000'"),
                  QStringLiteral("TIMESTAMP '2024-03-05 09:59:00'"));
    // The overload without a connection opens one of its own. The server at 09:59:00.000 is 60.3 s
    // behind the local 10:00:00.300, which rounds to -60.
    ASSERT_TRUE(SyncServerTime(clock));
    EXPECT_EQ(clock.offsetSeconds(), -60);
}

TEST_P(SyncServerTimeTest, NoDateOrNoProcedureKeepsTheOffset) {
    ServerClock clock(42);
    // A null answer, a missing procedure and a closed connection each return false and leave the
    // offset at 42.
    serverAnswers(QStringLiteral("NULL"), QStringLiteral("NULL::timestamp"));
    ado::Connection cn = site->openRoot();
    EXPECT_FALSE(SyncServerTime(cn, clock));
    EXPECT_EQ(clock.offsetSeconds(), 42);
    site->target().exec(QStringLiteral("QTXROOT"),
                        site->isSqlite()
                            ? QStringLiteral("DELETE FROM ado_procedures WHERE name = 'GETSERVERTIME'")
                            : QStringLiteral("DROP FUNCTION getservertime"));
    EXPECT_FALSE(SyncServerTime(cn, clock));
    EXPECT_EQ(clock.offsetSeconds(), 42);
    cn.Close();
    EXPECT_FALSE(SyncServerTime(cn, clock));
    EXPECT_EQ(clock.offsetSeconds(), 42);
    // Unusable settings: no connection to read it over.
    AppConfig().setItem(QStringLiteral("VESKDRAQ\\VESKDRAQ_CONNECTION_DATASOURCE"), QStringLiteral(" "));
    EXPECT_FALSE(SyncServerTime(clock));
    EXPECT_EQ(clock.offsetSeconds(), 42);
    // Restores the site's settings for the tests that follow.
    site->configure();
}

INSTANTIATE_TEST_SUITE_P(Engines, SyncServerTimeTest, kEngines, engineName);

} // namespace
