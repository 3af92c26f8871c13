/*
 * Checks DatatblInt, the per-day value table on DATATBL, and CommentsInt on DATATBL_C against each
 * engine the suite is instantiated for. Each test gets a fresh TargetSite with one facility, a
 * connection to it and a DatatblInt bound to that connection. Tests write through the class and
 * then read back in two ways: through SeekDateVarId, and by querying the table on the site
 * directly, so both the class's view and the stored rows are checked. DayOutputs fills every seek
 * output with a sentinel, so a test can tell which outputs a seek actually wrote.
 */
#include "CommonFiles/target/CommentsInt.h"
#include "CommonFiles/target/DatatblInt.h"

#include "CommonFiles/foundation/ActivityLog.h"
#include "CommonFiles/foundation/OleDate.h"
#include "tests/support/TargetSite.h"

namespace {

const QString kFacility = QStringLiteral("PLANT1");
const double kDay = OleDate::fromParts(2024, 3, 5);

// The sentinels -7 and "untouched" are values no row in these tests holds, so an output that still
// has one after a seek was not written by that seek.
struct DayOutputs {
    double value = -7;
    QString text = QStringLiteral("untouched");
    QString auditUser = QStringLiteral("untouched");
    double auditTimestamp = -7;
    std::int32_t forced = -7;
    std::int32_t status = -7;

    // Uses the long form of SeekDateVarId, with the audit, forced and status outputs passed by
    // pointer; the trimming test also calls the short form that takes only value and text.
    void seek(DatatblInt& t, double date, std::int32_t varId) {
        t.SeekDateVarId(date, varId, value, text, &auditUser, &auditTimestamp, &forced, &status);
    }
};

class DatatblIntTest : public ::testing::TestWithParam<fixtures::Engine> {
protected:
    void SetUp() override {
        // The site is rebuilt for every test on the engine GetParam selects, so rows never carry
        // over from one test to the next.
        site = std::make_unique<TargetSite>(GetParam());
        site->target().addFacility({kFacility, QStringLiteral("One")});
        cn = site->openFacility(kFacility);
        // Bound without a user name, so the writes made through daily carry the default audit user
        // the tests expect, VIA_K48213.
        daily.Connect(cn);
    }
    // Closes the shared connection before the members, and with them the site, are destroyed.
    void TearDown() override { cn.Close(); }

    std::unique_ptr<TargetSite> site;
    ado::Connection cn;
    DatatblInt daily;
};

TEST_P(DatatblIntTest, WriteSeekForceAndDelete) {
    // A table that has never sought reports NoMatch.
    EXPECT_TRUE(DatatblInt().NoMatch());
    daily.WriteData(kDay, 601, 42.5, QStringLiteral("note"), 2);
    DayOutputs o;
    o.seek(daily, kDay, 601);
    ASSERT_FALSE(daily.NoMatch());
    EXPECT_EQ(o.value, 42.5);
    EXPECT_EQ(o.text, QStringLiteral("note"));
    // The audit user comes from the binding, not from any WriteData argument, and WriteData stamps
    // an audit time greater than zero.
    EXPECT_EQ(o.auditUser, QStringLiteral("VIA_K48213"));
    EXPECT_GT(o.auditTimestamp, 0);
    EXPECT_EQ(o.forced, 0);
    EXPECT_EQ(o.status, 2);

    // SetForced changes only the forced flag of the existing row for that day and variable.
    daily.SetForced(kDay, 601, 1);
    DayOutputs forced;
    forced.seek(daily, kDay, 601);
    EXPECT_EQ(forced.forced, 1);

    // The written user is the one the table was bound with.
    DatatblInt asOperator;
    asOperator.Connect(cn, QStringLiteral("OPERATOR7"));
    // A second write for the same day and variable replaces the row rather than adding one. Value,
    // text and audit user all change, and the count below still finds one row for 601.
    asOperator.WriteData(kDay, 601, 43.0, QString(), 3);
    DayOutputs rewritten;
    rewritten.seek(daily, kDay, 601);
    EXPECT_EQ(rewritten.value, 43.0);
    EXPECT_EQ(rewritten.text, QString());
    EXPECT_EQ(rewritten.auditUser, QStringLiteral("OPERATOR7"));
    EXPECT_EQ(
        site->target().query(kFacility, QStringLiteral("SELECT varid FROM DATATBL WHERE varid = 601")).size(),
        1);

    // After deletedtbl, the seek finds nothing and the table itself holds no row for 601.
    daily.deletedtbl(kDay, 601);
    DayOutputs gone;
    gone.seek(daily, kDay, 601);
    EXPECT_TRUE(daily.NoMatch());
    EXPECT_TRUE(site->target()
                    .query(kFacility, QStringLiteral("SELECT varid FROM DATATBL WHERE varid = 601"))
                    .isEmpty());
}

// On a miss, the seek writes forced as 0 and leaves every other output untouched, so callers must
// test NoMatch before they use value, text or the audit fields.
TEST_P(DatatblIntTest, SeekOfAnEmptyDayLeavesOutputsButForced) {
    DayOutputs o;
    o.seek(daily, kDay, 602);
    EXPECT_TRUE(daily.NoMatch());
    EXPECT_EQ(o.forced, 0);
    EXPECT_EQ(o.value, -7);
    EXPECT_EQ(o.text, QStringLiteral("untouched"));
    EXPECT_EQ(o.auditUser, QStringLiteral("untouched"));
    EXPECT_EQ(o.auditTimestamp, -7);
    EXPECT_EQ(o.status, -7);
}

TEST_P(DatatblIntTest, StoredTextsAreTrimmedAndNullsRead) {
    // Stores the row directly on the site, bypassing the class, with padding around the text and
    // the audit user so the read path's trimming can be seen.
    site->target().storeValue(kFacility, QString(),
                              {.varid = 603,
                               .date = kDay,
                               .value = 1.5,
                               .text = QStringLiteral("   left and right  "),
                               .status = 4,
                               .forced = 1,
                               .auditUser = QStringLiteral("  ADMIN ")});
    // This row has only a value, so its text column is null.
    site->target().storeValue(kFacility, QString(), {.varid = 604, .date = kDay, .value = 2.5});
    DayOutputs padded;
    // Any time of the day addresses its row.
    padded.seek(daily, OleDate::addMinutes(kDay, 600), 603);
    ASSERT_FALSE(daily.NoMatch());
    EXPECT_EQ(padded.text, QStringLiteral("left and right"));
    EXPECT_EQ(padded.auditUser, QStringLiteral("ADMIN"));
    // The row was stored without an audit time, which reads back as 0.0.
    EXPECT_EQ(padded.auditTimestamp, 0.0);
    EXPECT_EQ(padded.forced, 1);
    EXPECT_EQ(padded.status, 4);

    double value = -1;
    QString text = QStringLiteral("x");
    // text starts as "x", so the check below shows that the null text column replaced it with an
    // empty QString.
    daily.SeekDateVarId(kDay, 604, value, text);
    EXPECT_FALSE(daily.NoMatch());
    EXPECT_EQ(value, 2.5);
    EXPECT_EQ(text, QString());
}

TEST_P(DatatblIntTest, SetStatusWritesOnlyWhenTheStatusDiffers) {
    site->target().storeValue(
        kFacility, QString(),
        {.varid = 605, .date = kDay, .value = 8.0, .text = QStringLiteral("kept"), .status = 1});
    // An equal status leaves the row as stored, including the ADMIN audit user that storeValue
    // left on it.
    daily.SetStatus(kDay, 605, 1);
    DayOutputs same;
    same.seek(daily, kDay, 605);
    EXPECT_EQ(same.auditUser, QStringLiteral("ADMIN"));

    // A different status rewrites only the status. Value and text are kept, and the audit user
    // becomes the one daily was bound with.
    daily.SetStatus(kDay, 605, 2);
    DayOutputs changed;
    changed.seek(daily, kDay, 605);
    EXPECT_EQ(changed.status, 2);
    EXPECT_EQ(changed.value, 8.0);
    EXPECT_EQ(changed.text, QStringLiteral("kept"));
    EXPECT_EQ(changed.auditUser, QStringLiteral("VIA_K48213"));

    // No row: nothing written. Unlike the interval twin, failures are raised.
    daily.SetStatus(OleDate::addDays(kDay, 1), 605, 2);
    // Still one row for 605: the call for the next day, which has no row, inserted nothing.
    EXPECT_EQ(
        site->target().query(kFacility, QStringLiteral("SELECT varid FROM DATATBL WHERE varid = 605")).size(),
        1);
    cn.Close();
    EXPECT_THROW(daily.SetStatus(kDay, 605, 3), ado::AdoError);
}

// Staged and deferred as the interval tables are: one seek answered per staged day, the writes
// held until the flush.
TEST_P(DatatblIntTest, StagedSeeksAnswerOnceAndDeferredWritesWaitForTheFlush) {
    const auto day = [](int n) { return OleDate::addDays(kDay, n); };
    // Counts rows for day n straight from the table, so deferred writes the class still holds are
    // not seen.
    const auto rowsOn = [&](int n) {
        return site->target()
            .query(kFacility,
                   QStringLiteral("SELECT curvalue FROM DATATBL WHERE varid = 611 AND datestamp = ?"),
                   {Variant::fromDate(day(n))})
            .size();
    };
    daily.WriteData(day(0), 611, 1.0, QStringLiteral("1"), 1);
    // Reads both days now. The UPDATE that follows changes the table after the staging.
    daily.StageSeeks({day(0), day(1)}, 611);
    site->target().exec(kFacility, QStringLiteral("UPDATE DATATBL SET curvalue = 100 WHERE varid = 611"));
    DayOutputs staged, again, empty;
    // The first seek of day(0) is answered from the staged read and still sees 1.0. The second
    // goes to the table and sees the update, 100.
    staged.seek(daily, day(0), 611);
    EXPECT_EQ(staged.value, 1.0);
    again.seek(daily, day(0), 611);
    EXPECT_EQ(again.value, 100.0);
    // day(1) was staged without a row, so this seek misses.
    empty.seek(daily, day(1), 611);
    EXPECT_TRUE(daily.NoMatch());

    // From here, WriteData holds its rows until FlushWrites.
    daily.DeferWrites();
    daily.WriteData(day(2), 611, 2.0, QStringLiteral("2"), 1);
    EXPECT_EQ(rowsOn(2), 0);
    daily.FlushWrites();
    EXPECT_EQ(rowsOn(2), 1);
    daily.DeferWrites();
    daily.WriteData(day(3), 611, 3.0, QStringLiteral("3"), 1);
    // DropStaged also discards the held write, so the flush after it writes nothing for day(3).
    daily.DropStaged();
    daily.FlushWrites();
    EXPECT_EQ(rowsOn(3), 0);
}

TEST_P(DatatblIntTest, CommentsWriteAndDelete) {
    CommentsInt comments;
    comments.Connect(cn);
    // Two writes for the same day and variable leave one row, holding the later text and the
    // default audit user.
    comments.WriteData(kDay, 606, QStringLiteral("daily note"));
    comments.WriteData(kDay, 606, QStringLiteral("daily note, revised"));
    auto rows = site->target().query(
        kFacility, QStringLiteral("SELECT comment, audituser FROM DATATBL_C WHERE varid = 606"));
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0][0].toText(), QStringLiteral("daily note, revised"));
    EXPECT_EQ(rows[0][1].toText(), QStringLiteral("VIA_K48213"));

    // Daily comments are not read back through this class.
    QString comment = QStringLiteral("untouched"), user = QStringLiteral("untouched");
    double stamp = -7;
    comments.Seekcmts(kDay, 606, comment, user, stamp);
    EXPECT_TRUE(comments.NoMatch());
    EXPECT_EQ(comment, QStringLiteral("untouched"));
    EXPECT_EQ(user, QStringLiteral("untouched"));
    EXPECT_EQ(stamp, -7);

    // A comment of 2001 characters makes WriteData throw ado::AdoError.
    EXPECT_THROW(comments.WriteData(kDay, 606, QString(2001, QLatin1Char('c'))), ado::AdoError);
    comments.deletecmts(kDay, 606);
    EXPECT_TRUE(site->target()
                    .query(kFacility, QStringLiteral("SELECT comment FROM DATATBL_C WHERE varid = 606"))
                    .isEmpty());
}

// Each TEST_P here runs once per engine in kEngines, named by engineName.
INSTANTIATE_TEST_SUITE_P(Engines, DatatblIntTest, kEngines, engineName);

} // namespace
