// The story SlotExplainer tells of a slot, checked against what a real import wrote for the same
// slot: every statistic and filter family on one small plant, then what an import would do now
// after the target changed under it.
#include "CommonFiles/explain/ExplainFormat.h"
#include "CommonFiles/explain/SlotExplainer.h"
#include "CommonFiles/foundation/OleDate.h"
#include "tests/explain/ExplainPlant.h"
#include "tests/support/ImportRunSupport.h"

#include <QJsonArray>

#include <functional>

#include <vector>

using writertest::Date;
using writertest::SetConfig;

using namespace explainplant;

// Runs SlotExplainer against a small plant held in a parameterized fixture and compares its
// answers with several sources. These are the rows a real import wrote, the fate each reading gets
// from the filters, what it predicts an import would do after the target is altered, and the error
// texts it gives when a slot cannot be explained. Tests that need stored rows call ImportTheDay
// first. The prediction test changes one shared target step after step, so each case inherits the
// changes of the cases before it. ParseVariable is checked on its own, without any target.
TEST_P(ExplainTest, EveryStatisticAndFilterAgreesWithWhatTheImportWrote) {
    ImportTheDay();
    for (int i = 0; i < Cases().size(); ++i) {
        const Case& k = Cases()[i];
        SCOPED_TRACE(k.name);
        // Daily variables are stored in DATATBL at midnight and explained over 12 readings; the
        // others are stored in DATADDH at the hour and explained over 6 readings.
        const bool daily = k.vartype == fixtures::VarTypeCode::Daily;
        // The asked time lies half an hour inside the slot, so the explanation must round it down
        // to the slot's stamp, which is checked next.
        const SlotExplanation x =
            SlotExplainer().Explain("plant1", IdOf(i), Date(2024, 3, 1, daily ? 0 : 1, 30));
        ASSERT_EQ(x.error, SlotExplanation::Error::None) << x.errorText.toStdString();

        const double stamp = Date(2024, 3, 1, daily ? 0 : 1);
        EXPECT_EQ(x.stamp, stamp);
        EXPECT_EQ(x.table, daily ? "DATATBL" : "DATADDH");
        // Written reads back what the import left in that table for this variable and stamp; an
        // empty text means there is no row.
        const QString written = Written(IdOf(i), x.table, stamp);
        EXPECT_EQ(written, k.expected);
        // When hasValue is set, valueText must equal the written text; when it is not set, the
        // import must have written no row at all.
        EXPECT_EQ(x.hasValue ? x.valueText : QString(), written);
        EXPECT_EQ(x.stored, !written.isEmpty());
        if (x.stored) {
            // numberText must format the stored number exactly as Written renders it, or the two
            // texts differ even when the numbers agree.
            EXPECT_EQ(Variant::numberText(x.storedValue), written);
        }

        // Every reading of the window is listed, and the used ones are what the statistic counted.
        EXPECT_EQ(x.readings.size(), daily ? 12 : 6);
        int used = 0;
        for (const SlotExplanation::Reading& r : x.readings)
            used += r.used ? 1 : 0;
        EXPECT_EQ(used, k.used);
        EXPECT_EQ(x.usedCount, k.used);
        // Right after an import the target holds what the import computes, so the prediction is
        // Unchanged for a written row and Null where nothing was written.
        EXPECT_EQ(x.outcome.kind, written.isEmpty() ? SlotOutcome::Kind::Null : SlotOutcome::Kind::Unchanged)
            << x.outcomeText.toStdString();
        // What the terminal and --json show carries the same value.
        EXPECT_TRUE(ExplainFormat::toText(x).contains("An import now: " + x.outcomeText));
        // The JSON form carries one array entry per reading, the same count as the explanation
        // itself.
        EXPECT_EQ(ExplainFormat::toJson(x)["readings"].toArray().size(), x.readings.size());
    }
}

TEST_P(ExplainTest, ReadingsCarryWhatTheFiltersDid) {
    // Case 2 (total between 2 and 10), 12 (pump starts), 17 (dead band 3.5) over 4 12 6 3 8 1.
    struct Fates {
        int varid;
        QStringList fates;
    };
    // For 2, only 12 (above 10) and 1 (below 2) are dropped. For 17, the drops 12 to 6 and 8 to 1
    // exceed 3.5 and are counted, while 6 to 3 is a drop of 3, inside the band, and the reading is
    // still used.
    const QList<Fates> cases{
        {2,
         {"used", "dropped: above the high range limit", "used", "used", "used",
          "dropped: below the low range limit"}},
        {12,
         {"used", "dropped: the filter condition does not hold",
          "dropped: the filter condition does not hold", "dropped: the filter condition does not hold",
          "used", "dropped: the filter condition does not hold"}},
        {17,
         {"used", "used", "used; a drop beyond the dead band (counted into INVENTORY)",
          "used; a drop within the dead band (not counted into INVENTORY)", "used",
          "used; a drop beyond the dead band (counted into INVENTORY)"}},
    };
    for (const Fates& c : cases) {
        SCOPED_TRACE(c.varid);
        const SlotExplanation x = SlotExplainer().Explain(Plant, c.varid, Date(2024, 3, 1, 1));
        ASSERT_EQ(x.error, SlotExplanation::Error::None) << x.errorText.toStdString();
        QStringList fates;
        for (const SlotExplanation::Reading& r : x.readings)
            fates.append(r.fate);
        EXPECT_EQ(fates, c.fates);
        // The first listed reading sits at the slot's own start, 01:00.
        EXPECT_EQ(x.readings.value(0).time, Date(2024, 3, 1, 1));
    }
}

TEST_P(ExplainTest, WhatAnImportWouldDoNow) {
    // The import fills the slot of variable 1 with 5.67, which every case below must still
    // compute.
    ImportTheDay();
    const double slot = Date(2024, 3, 1, 1);
    struct Outcome {
        const char* name;
        std::function<void(ExplainTest&)> change;
        SlotOutcome::Kind expected;
    };
    // The slot's row replaced by one an operator or an approval left.
    const auto replace = [slot](ExplainTest& t, double value, int status) {
        // Deleting first leaves exactly one row for variable 1 at the slot, carrying the given
        // value and status.
        t.target().run(Plant, "delete from DATADDH where varid = 1", {});
        t.target().storeValue(Plant, "H", {1, slot, value, Variant::null(), status});
    };
    // The cases run in this order on the same target with no reset: the lock-date case therefore
    // also finds the row deleted by the case before it.
    const QList<Outcome> cases{
        {"the stored row holds what the import computes", [](ExplainTest&) {}, SlotOutcome::Kind::Unchanged},
        {"an operator changed the value", [&](ExplainTest& t) { replace(t, 99.0, 1); },
         SlotOutcome::Kind::Changed},
        {"an approved row", [&](ExplainTest& t) { replace(t, 5.67, 3); }, SlotOutcome::Kind::Approval},
        {"the row is gone",
         [](ExplainTest& t) { t.target().run(Plant, "delete from DATADDH where varid = 1", {}); },
         SlotOutcome::Kind::New},
        {"the lock date moved past the slot",
         [](ExplainTest& t) { t.target().setLockDate(Plant, Variant::fromDate(Date(2024, 3, 1, 12))); },
         SlotOutcome::Kind::LockDate},
    };
    for (const Outcome& c : cases) {
        SCOPED_TRACE(c.name);
        c.change(*this);
        const SlotExplanation x = SlotExplainer().Explain(Plant, 1, slot);
        ASSERT_EQ(x.error, SlotExplanation::Error::None) << x.errorText.toStdString();
        EXPECT_EQ(x.outcome.kind, c.expected) << x.outcomeText.toStdString();
        // The computed value does not depend on the stored row, so it stays 5.67 whatever each
        // change did to the target.
        EXPECT_EQ(x.valueText, "5.67");
    }
    // Explaining wrote nothing: the row an import would add is still missing.
    EXPECT_EQ(Written(1, "DATADDH", slot), "");
}

TEST_P(ExplainTest, WhatCannotBeExplainedSaysWhy) {
    struct Failure {
        const char* name;
        QString facility;
        int varid;
        SlotExplanation::Error error;
        QString text;
    };
    const QList<Failure> cases{
        {"unknown facility", "PLANT9", 1, SlotExplanation::Error::UnknownFacility,
         "no facility PLANT9 in the target"},
        {"variable not linked", Plant, 999, SlotExplanation::Error::UnknownVariable,
         "PLANT1~999 is not a variable linked to the collector"},
    };
    for (const Failure& c : cases) {
        SCOPED_TRACE(c.name);
        const SlotExplanation x = SlotExplainer().Explain(c.facility, c.varid, Date(2024, 3, 1, 1));
        EXPECT_EQ(x.error, c.error);
        EXPECT_EQ(x.errorText, c.text);
    }
    // The collector is read as an import prepares it: one that is not there ends the explanation,
    // one that is disabled only keeps an import from running, so its slots are still explained.
    SetConfig("VESKDRAQ\\G2_SERVER_INTERFACE_ID", "555");
    // With the collector id set to 555, which the target does not hold, the explanation stops at
    // the collector.
    const SlotExplanation noCollector = SlotExplainer().Explain(Plant, 1, Date(2024, 3, 1, 1));
    EXPECT_EQ(noCollector.error, SlotExplanation::Error::TargetUnreachable);
    EXPECT_EQ(noCollector.errorText, "the collector (id=555) cannot be read from the target");
    // Restoring the real id makes the next steps test the disabled flag and then the source, not
    // the collector id.
    SetConfig("VESKDRAQ\\G2_SERVER_INTERFACE_ID", QString::number(CollectorId));
    // The collector row is switched off in the root catalog, not in the plant's catalog.
    target().run(fixtures::TargetDatabase::RootCatalog, "update g2_server set enabled = 0", {});
    const SlotExplanation disabled = SlotExplainer().Explain(Plant, 1, Date(2024, 3, 1, 1));
    EXPECT_EQ(disabled.error, SlotExplanation::Error::None) << disabled.errorText.toStdString();
    // The slot still gets a prediction, so a disabled collector does not keep it from being
    // explained.
    EXPECT_EQ(disabled.outcome.kind, SlotOutcome::Kind::New);
    // A source that does not answer.
    SetConfig("SOURCE\\RECOVERY\\ATTEMPTS", "1");
    // One recovery attempt makes the failure come after a single try; the SQLite URL names a file
    // in the test folder that was never created.
    SetConfig("K48213\\SQL_URL", "sqlite:" + folder_->path() + "/missing");
    const SlotExplanation x = SlotExplainer().Explain(Plant, 1, Date(2024, 3, 1, 1));
    EXPECT_EQ(x.error, SlotExplanation::Error::SourceUnreachable) << x.errorText.toStdString();
}

TEST(ExplainVariable, ParsesFacilityAndId) {
    struct Case {
        QString spec;
        bool ok;
        QString facility;
        int id;
    };
    // Both parts are trimmed and the facility is upper-cased. The id is taken after the last
    // tilde, so "A~B~12" keeps "A~B" as the facility. A missing tilde, an empty facility or a
    // non-numeric id fails.
    const QList<Case> cases{
        {"NORTHWTP~1006", true, "NORTHWTP", 1006},
        {" plant1 ~ 7 ", true, "PLANT1", 7},
        {"A~B~12", true, "A~B", 12},
        {"NORTHWTP", false, "", 0},
        {"~12", false, "", 0},
        {"NORTHWTP~x", false, "", 0},
    };
    for (const Case& c : cases) {
        QString facility;
        int id = 0;
        EXPECT_EQ(SlotExplainer::ParseVariable(c.spec, facility, id), c.ok) << c.spec.toStdString();
        // On failure the outputs are not checked, so nothing is expected of them.
        if (c.ok) {
            EXPECT_EQ(facility, c.facility);
            EXPECT_EQ(id, c.id);
        }
    }
}

// Only the SQLite engine is instantiated; EngineName gives each instance its readable suffix.
INSTANTIATE_TEST_SUITE_P(Engines, ExplainTest, ::testing::Values(fixtures::Engine::SQLite),
                         writertest::EngineName);
