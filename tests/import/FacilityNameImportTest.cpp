// Facility names as real targets have them (blanks, dots, letters of any script, quotes, ';', '~')
// through a whole import, on SQLite and on PostgreSQL.
#include "tests/support/ImportRunSupport.h"

#include "CommonFiles/foundation/AppGlobals.h"
#include "CommonFiles/foundation/OleDate.h"
#include "CommonFiles/foundation/QTXLoggerTXT.h"
#include "CommonFiles/startup/ImportLauncher.h"
#include "tests/support/FakeClock.h"

#include <vector>

using fixtures::VariableSpec;
using writertest::CountLogMessage;
using writertest::Date;
using writertest::LogMessages;
using writertest::SetConfig;

namespace {

const QString Site = QStringLiteral("SITE1");
const QString Table = QStringLiteral("SITE1_DATA");

// As the target's Facility table holds them; the collector upper-cases them (MÜHLE).
const QStringList Names{QStringLiteral("NORD WERK"), QStringLiteral("WERK.2"), QStringLiteral("Mühle"),
                        QStringLiteral("A~B;C'D\"E")};
// A name no database can have: written at level 0, and the others are still imported.
const QString Refused = QStringLiteral("BAD\tNAME");

// Builds four facilities with awkward names, each with one hourly "Flow" variable tagged KQ:1:101,
// so all of them read the same source readings. It also adds one facility whose name holds a tab;
// that row goes straight into the Facility table through QTXROOT with a plain INSERT.
class FacilityNameImportTest : public ImportRunFixture {
public:
    void SetUp() override {
        ImportRunFixture::SetUp();
        fixtures::CollectorSpec c;
        c.interfaceId = CollectorId;
        c.name = QStringLiteral("North");
        // Time zone 3 gets a bias row of 300 for every year from 2020 to 2030, so the 2024 run
        // finds one.
        c.timeZoneId = 3;
        target().addCollector(c);
        target().addTimeZone(3, QStringLiteral("(UTC-05:00) Eastern Standard Time"));
        for (int y = 2020; y <= 2030; ++y)
            target().addTimeZoneBias({3, y, 300, 300, Variant::null(), Variant::null()});
        // Starts at 100 and pre-increments, giving 101 to 104 in Names order;
        // CheckEveryFacilityWritten repeats the same count so its ids line up.
        int varid = 100;
        for (const QString& name : Names) {
            target().addFacility({name, QStringLiteral("Plant ") + name, Variant::null(),
                                  Variant::fromDate(Date(2024, 2, 1))});
            for (int id = 0; id <= 3; ++id)
                target().addApprovalLevel(name, id);
            VariableSpec v;
            v.varid = ++varid;
            v.varnum = varid;
            v.name = QStringLiteral("Flow");
            v.vartype = fixtures::VarTypeCode::Hourly;
            v.units = QStringLiteral("u");
            v.decplaces = 2;
            v.scadatag = QStringLiteral("KQ:1:101");
            v.statistic = QStringLiteral("AVERAGE");
            v.scalefactor = 1.0;
            v.interfaceId = CollectorId;
            target().addVariable(name, v);
        }
        target().run(QStringLiteral("QTXROOT"),
                     QStringLiteral("INSERT INTO Facility (filename, name, directory) VALUES (?, ?, ?)"),
                     {Variant(Refused), Variant(QStringLiteral("Refused")), Variant::null()});

        source().addSite(Site, Table);
        std::vector<fixtures::Reading> constant;
        // 360 one-minute readings from 00:00 to 05:59 fill six hourly slots; with decplaces 2,
        // 2.3456 is stored as 2.35.
        for (int m = 0; m < 6 * 60; ++m)
            constant.push_back({OleDate::addMinutes(Date(2024, 3, 1), m), 2.3456, false});
        source().addReadings(Table, 1, 101, constant);

        PointConfigurationAt(Site);
        SetConfig(QStringLiteral("OPTIONS\\AUTOMATED_IMPORT\\DEFAULT_LAST_RUN"),
                  QStringLiteral("03-01-2024 00:00:00"));
        // Level 0 only: the refusal must be written even by the quietest log.
        SetConfig(QStringLiteral("OPTIONS\\LOG_VERBOSITY"), QStringLiteral("0"));
    }

    // Each facility must hold exactly the six hours. The refusal must be logged exactly once, with
    // the tab shown as \x09 and named U+0009, even though verbosity is 0.
    void CheckEveryFacilityWritten() {
        int varid = 100;
        for (const QString& name : Names) {
            SCOPED_TRACE(name.toStdString());
            const QStringList rows = Rows(name, QStringLiteral("DATADDH"), ++varid);
            ASSERT_EQ(rows.size(), 6);
            EXPECT_EQ(rows.first(), QStringLiteral("2024-03-01 00:00:00=2.35"));
            EXPECT_EQ(rows.last(), QStringLiteral("2024-03-01 05:00:00=2.35"));
        }
        EXPECT_EQ(CountLogMessage(QStringLiteral("Facility 'BAD\\x09NAME' cannot be opened: its name is "
                                                 "refused, it holds a control character (U+0009).")),
                  1)
            << LogMessages().join('\n').toStdString();
    }
};

TEST_P(FacilityNameImportTest, ServiceRunWritesEveryFacilityAndRecordsItsLastRun) {
    // With the clock at 06:00 and the default last run at midnight, the service run covers exactly
    // hours 00 to 05.
    FakeClock clock(Date(2024, 3, 1, 6));
    SetRunAsNTService(true);
    Imports().ImportAll({});
    SetRunAsNTService(false);
    EXPECT_EQ(Imports().lastOutcome(), ImportOutcome::Succeeded);
    CheckEveryFacilityWritten();
    for (const QString& name : Names)
        EXPECT_EQ(LastRun(name.toUpper()), QStringLiteral("2024-03-01 06:00:00")) << name.toStdString();
    EXPECT_EQ(LastRun(Refused.toUpper()), QString());
}

// On Oracle every facility is its own account: the name is the user, on PostgreSQL the role.
TEST_P(FacilityNameImportTest, EveryFacilityIsItsOwnAccountOnOracleTargets) {
    // Switches the target type and provider and uses fixed start and end dates instead of service
    // mode; the same six rows per facility and the single refusal line are then required.
    SetConfig(QStringLiteral("VESKDRAQ\\VESKDRAQ_CONNECTION_DBTYPE"), QStringLiteral("1"));
    SetConfig(QStringLiteral("VESKDRAQ\\VESKDRAQ_CONNECTION_PROVIDER"), QStringLiteral("OraOLEDB.Oracle"));
    SetConfig(QStringLiteral("OPTIONS\\NOIU\\ASKFORDATES\\FIX_STARTDATE"),
              OleDate::toConfigText(Date(2024, 3, 1)));
    SetConfig(QStringLiteral("OPTIONS\\NOIU\\ASKFORDATES\\FIX_ENDDATE"),
              OleDate::toConfigText(Date(2024, 3, 1, 6)));
    SetRunAsNTService(false);
    Imports().ImportAll({});
    EXPECT_EQ(Imports().lastOutcome(), ImportOutcome::Succeeded);
    CheckEveryFacilityWritten();
}

INSTANTIATE_TEST_SUITE_P(Engines, FacilityNameImportTest,
                         ::testing::Values(fixtures::Engine::SQLite, fixtures::Engine::PostgreSQL),
                         writertest::EngineName);

} // namespace
