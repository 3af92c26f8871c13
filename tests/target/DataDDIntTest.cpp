/*
 * Tests DataDDInt over every interval family: mapping a time to its slot start, and writing,
 * seeking and deleting values and comments. It also covers setting status and forced flags,
 * walking a range with SeekNext, staged seeks, deferred writes, and the errors raised when a call
 * fails. The fixture creates facility PLANT1 on one engine's reference target and opens a
 * connection to it; TearDown closes it. Seeks go through SeekOutputs, whose sentinel values show
 * which outputs a call left alone. SlotStartTable and the interval-count test need no database and
 * pass a default Connection.
 */
#include "CommonFiles/target/DataDDInt.h"

#include "CommonFiles/foundation/ActivityLog.h"
#include "CommonFiles/foundation/AppError.h"
#include "CommonFiles/foundation/OleDate.h"
#include "tests/support/TargetSite.h"

namespace {

const QString kFacility = QStringLiteral("PLANT1");

// Intervals per day, the table suffix (rows live in DATADD followed by the suffix), and minutes
// per interval; intervals times minutes is 1440 in every row, e.g. 96 × 15.
struct Family {
    std::int32_t intervals;
    const char* suffix;
    std::int32_t minutes;
};

// For a count missing from this list, the slot table expects the slot to be the start of the day,
// and one interval per day is tested on its own.
const Family kFamilies[] = {{6, "4", 240}, {24, "H", 60}, {48, "3", 30},
                            {96, "F", 15}, {288, "5", 5}, {1440, "1", 1}};

// All test times fall on one fixed day, so the expected slots depend only on the time of day.
double at(int h, int m, int s = 0, int ms = 0) {
    return OleDate::fromParts(2024, 3, 5, h, m, s, ms);
}

// Outputs a seek may fill, preset to values no row holds so that "untouched" is visible.
struct SeekOutputs {
    // -7 and "untouched" are values no test row stores, so a seek that leaves them proves it wrote
    // nothing.
    double dateStamp = -7;
    double value = -7;
    QString text = QStringLiteral("untouched");
    QString auditUser = QStringLiteral("untouched");
    double auditTimestamp = -7;
    std::int32_t status = -7;
    std::int32_t forced = -7;

    // Passes every optional output, so each one can be checked after the seek.
    void seek(DataDDInt& dd, double slotStart, std::int32_t varId) {
        dd.SeekData(slotStart, varId, dateStamp, value, text, &auditUser, &auditTimestamp, &status, &forced);
    }
    bool untouched() const {
        return dateStamp == -7 && value == -7 && text == QStringLiteral("untouched") &&
               auditUser == QStringLiteral("untouched") && auditTimestamp == -7 && status == -7 &&
               forced == -7;
    }
};

class DataDDIntTest : public ::testing::TestWithParam<fixtures::Engine> {
protected:
    void SetUp() override {
        site = std::make_unique<TargetSite>(GetParam());
        site->target().addFacility({kFacility, QStringLiteral("One")});
        cn = site->openFacility(kFacility);
    }
    void TearDown() override { cn.Close(); }

    std::unique_ptr<TargetSite> site;
    ado::Connection cn;
};

// The slot of 10:47:13 differs by family, e.g. 10:45 for 15 minutes or 8:00 for four hours. The
// stamp is one second later, so a seek that returned the slot instead of the stamp would fail. A
// fresh write is audited as VIA_K48213 and is not forced. The following slot (slot plus the
// family's minutes) finds nothing, and so does the slot after DeleteData.
TEST_P(DataDDIntTest, WriteThenSeekEveryFamily) {
    for (const Family& f : kFamilies) {
        SCOPED_TRACE(f.suffix);
        DataDDInt dd;
        dd.ConnectTo(cn, f.intervals);
        EXPECT_EQ(dd.Suffix(), QString::fromLatin1(f.suffix));
        EXPECT_EQ(dd.GetMinutesPerInterval(), f.minutes);
        EXPECT_EQ(dd.GetCurrentIntervalsInDay(), f.intervals);

        const double slot = dd.GetSlotStartDateTime(at(10, 47, 13));
        const double stamp = OleDate::addSeconds(slot, 1);
        dd.WriteData(slot, stamp, 501, 12.25, QStringLiteral("txt"), 2);
        SeekOutputs o;
        o.seek(dd, slot, 501);
        ASSERT_FALSE(dd.NoMatch());
        EXPECT_EQ(o.value, 12.25);
        EXPECT_EQ(OleDate::toMs(o.dateStamp), OleDate::toMs(stamp));
        EXPECT_EQ(o.text, QStringLiteral("txt"));
        EXPECT_EQ(o.auditUser, QStringLiteral("VIA_K48213"));
        EXPECT_GT(o.auditTimestamp, 0);
        EXPECT_EQ(o.status, 2);
        EXPECT_EQ(o.forced, 0);

        // The row lives in the family's own table, keyed by the slot start.
        const auto rows =
            site->target().query(kFacility, "SELECT curvalue, slotstarttime FROM DATADD" +
                                                QString::fromLatin1(f.suffix) + " WHERE varid = 501");
        ASSERT_EQ(rows.size(), 1);
        EXPECT_EQ(OleDate::toMs(rows[0][1].toDate()), OleDate::toMs(slot));

        // The next slot is empty: no match, outputs as they were.
        SeekOutputs empty;
        empty.seek(dd, OleDate::addMinutes(slot, f.minutes), 501);
        EXPECT_TRUE(dd.NoMatch());
        EXPECT_TRUE(empty.untouched());

        dd.DeleteData(slot, 501);
        SeekOutputs gone;
        gone.seek(dd, slot, 501);
        EXPECT_TRUE(dd.NoMatch());
        EXPECT_TRUE(gone.untouched());
    }
}

// Texts and audit users stored with padding come back trimmed, and a null audit timestamp reads as
// 0.0. Row 503 is sought without the optional outputs, and its null text gives an empty string.
// Row 504 has no value, so the seek raises AppError with InvalidUseOfNull.
TEST_P(DataDDIntTest, StoredBlankPaddedTextsComeBackTrimmed) {
    const double slot = at(10, 0);
    site->target().storeValue(kFacility, QStringLiteral("H"),
                              {.varid = 502,
                               .date = slot,
                               .value = 3.5,
                               .text = QStringLiteral("  padded text   "),
                               .status = 1,
                               .forced = 1,
                               .auditUser = QStringLiteral(" ADMIN  "),
                               .auditTimestamp = Variant::null()});
    DataDDInt dd;
    dd.ConnectTo(cn, 24);
    SeekOutputs o;
    o.seek(dd, slot, 502);
    ASSERT_FALSE(dd.NoMatch());
    EXPECT_EQ(o.text, QStringLiteral("padded text"));
    EXPECT_EQ(o.auditUser, QStringLiteral("ADMIN"));
    EXPECT_EQ(o.auditTimestamp, 0.0); // null stamp
    EXPECT_EQ(o.forced, 1);

    // A null text reads as empty; optional outputs not asked for stay out of it.
    site->target().storeValue(kFacility, QStringLiteral("H"), {.varid = 503, .date = slot, .value = 1.0});
    double stamp = -1, value = -1;
    QString text = QStringLiteral("x");
    dd.SeekData(slot, 503, stamp, value, text);
    EXPECT_FALSE(dd.NoMatch());
    EXPECT_EQ(text, QString());
    EXPECT_EQ(value, 1.0);

    // A found row without a value cannot be read as a number.
    site->target().storeValue(kFacility, QStringLiteral("H"),
                              {.varid = 504, .date = slot, .text = QStringLiteral("t")});
    try {
        dd.SeekData(slot, 504, stamp, value, text);
        ADD_FAILURE() << "a null value was read as a number";
    } catch (const AppError& e) {
        EXPECT_EQ(e.number(), AppError::InvalidUseOfNull);
    }
}

// In the 30-minute family, 10:44:59 maps to the 10:30 slot. Setting the status the row already has
// leaves the audit user ADMIN as stored, so nothing was written. A new status rewrites the audit
// user to VIA_K48213 but keeps value, text and date stamp.
TEST_P(DataDDIntTest, SetStatusWritesOnlyWhenTheStatusDiffers) {
    const double slot = at(10, 30);
    site->target().storeValue(
        kFacility, QStringLiteral("3"),
        {.varid = 505, .date = slot, .value = 9.0, .text = QStringLiteral("keep"), .status = 1});
    DataDDInt dd;
    dd.ConnectTo(cn, 48);
    // Any time inside the slot addresses it.
    dd.SetStatus(at(10, 44, 59), 505, 1);
    SeekOutputs same;
    same.seek(dd, slot, 505);
    EXPECT_EQ(same.auditUser, QStringLiteral("ADMIN")); // not rewritten

    dd.SetStatus(at(10, 44, 59), 505, 3);
    SeekOutputs changed;
    changed.seek(dd, slot, 505);
    EXPECT_EQ(changed.status, 3);
    EXPECT_EQ(changed.auditUser, QStringLiteral("VIA_K48213"));
    EXPECT_EQ(changed.value, 9.0);
    EXPECT_EQ(changed.text, QStringLiteral("keep"));
    EXPECT_EQ(OleDate::toMs(changed.dateStamp), OleDate::toMs(slot));

    // An empty slot gets no row; a failure is swallowed, while the other members raise it.
    dd.SetStatus(at(12, 0), 505, 3);
    EXPECT_EQ(
        site->target().query(kFacility, QStringLiteral("SELECT varid FROM DATADD3 WHERE varid = 505")).size(),
        1);
    cn.Close();
    EXPECT_NO_THROW(dd.SetStatus(at(10, 44), 505, 4));
    EXPECT_THROW(dd.WriteData(slot, slot, 505, 1.0, QString(), 4), ado::AdoError);
    EXPECT_THROW(same.seek(dd, slot, 505), ado::AdoError);
}

// Staged, the seeks of many slots are read in one batch and each answers one later seek; deferred,
// the writes wait for the flush, and dropping the stage forgets both.
TEST_P(DataDDIntTest, StagedSeeksAnswerOnceAndDeferredWritesWaitForTheFlush) {
    // Slots 1:00 and 2:00 are written, then the seeks of 1:00, 2:00 and 3:00 are staged before the
    // table is updated to 100. The first seek of 1:00 returns the staged 1.0, and the second reads
    // 100 live, so a staged answer serves one seek only. Varid 702 and the empty 3:00 slot find
    // nothing. A deferred write appears only after FlushWrites, and the flush also ends deferral,
    // so the 5:00 write lands at once. DropStaged forgets both the deferred 6:00 write and the
    // staged 2:00 seek, which then reads 100 live.
    DataDDInt dd;
    dd.ConnectTo(cn, 24);
    const auto slot = [](int h) { return at(h, 0); };
    const auto valueIn = [&](int h) {
        const auto rows = site->target().query(
            kFacility, QStringLiteral("SELECT curvalue FROM DATADDH WHERE varid = 701 AND slotstarttime = ?"),
            {Variant::fromDate(slot(h))});
        return rows.isEmpty() ? Variant::null() : rows[0][0];
    };
    dd.WriteData(slot(1), slot(1), 701, 1.0, QStringLiteral("1"), 1);
    dd.WriteData(slot(2), slot(2), 701, 2.0, QStringLiteral("2"), 1);
    dd.StageSeeks({slot(1), slot(2), slot(3)}, 701);
    site->target().exec(kFacility, QStringLiteral("UPDATE DATADDH SET curvalue = 100 WHERE varid = 701"));

    SeekOutputs staged, again, otherVariable, empty;
    staged.seek(dd, slot(1), 701);
    EXPECT_EQ(staged.value, 1.0);
    again.seek(dd, slot(1), 701);
    EXPECT_EQ(again.value, 100.0);
    otherVariable.seek(dd, slot(2), 702);
    EXPECT_TRUE(dd.NoMatch());
    empty.seek(dd, slot(3), 701);
    EXPECT_TRUE(dd.NoMatch());

    dd.DeferWrites();
    dd.WriteData(slot(4), slot(4), 701, 4.0, QStringLiteral("4"), 1);
    EXPECT_TRUE(valueIn(4).isNull());
    dd.FlushWrites();
    EXPECT_EQ(valueIn(4).toDouble(), 4.0);
    dd.WriteData(slot(5), slot(5), 701, 5.0, QStringLiteral("5"), 1); // no longer deferred
    EXPECT_EQ(valueIn(5).toDouble(), 5.0);

    dd.StageSeeks({slot(2)}, 701);
    dd.DeferWrites();
    dd.WriteData(slot(6), slot(6), 701, 6.0, QStringLiteral("6"), 1);
    dd.DropStaged();
    dd.FlushWrites();
    EXPECT_TRUE(valueIn(6).isNull());
    SeekOutputs dropped;
    dropped.seek(dd, slot(2), 701);
    EXPECT_EQ(dropped.value, 100.0);
}

// In the 15-minute family, 10:59:59 maps to the 10:45 slot, and setting the forced flag rewrites
// the audit user.
TEST_P(DataDDIntTest, SetForcedFlagsTheSlot) {
    const double slot = at(10, 45);
    site->target().storeValue(kFacility, QStringLiteral("F"), {.varid = 506, .date = slot, .value = 2.0});
    DataDDInt dd;
    dd.ConnectTo(cn, 96);
    dd.SetForced(at(10, 59, 59), 506, 1);
    SeekOutputs o;
    o.seek(dd, slot, 506);
    EXPECT_EQ(o.forced, 1);
    EXPECT_EQ(o.auditUser, QStringLiteral("VIA_K48213"));
}

// Rows at 10:00, 10:05 and 10:10 hold values 1 to 3, texts " t1 " to " t3 " and status 0 to 2,
// sought in the range 10:00 to 10:15. nth 2 gives the second row, and 0 or -3 give the first. 3
// gives the third, and 4 finds nothing and leaves the outputs untouched.
TEST_P(DataDDIntTest, SeekNextWalksTheRowsOfARange) {
    DataDDInt dd;
    dd.ConnectTo(cn, 288);
    for (int i = 0; i < 3; ++i)
        site->target().storeValue(kFacility, QStringLiteral("5"),
                                  {.varid = 507,
                                   .date = at(10, 5 * i),
                                   .value = double(i + 1),
                                   .text = QStringLiteral(" t%1 ").arg(i + 1),
                                   .status = i});
    struct Case {
        int nth;
        bool found;
        double value;
    };
    for (const Case& c : {Case{2, true, 2.0}, Case{0, true, 1.0}, Case{-3, true, 1.0}, Case{3, true, 3.0},
                          Case{4, false, -7}}) {
        SCOPED_TRACE(c.nth);
        SeekOutputs o;
        dd.SeekNext(at(10, 0), at(10, 15), 507, o.dateStamp, o.value, o.text, c.nth, &o.auditUser,
                    &o.auditTimestamp, &o.status, &o.forced);
        EXPECT_EQ(dd.NoMatch(), !c.found);
        EXPECT_EQ(o.value, c.value);
        if (c.found) {
            EXPECT_EQ(o.text, QStringLiteral("t%1").arg(int(c.value)));
            EXPECT_EQ(o.status, int(c.value) - 1);
            EXPECT_EQ(OleDate::toMs(o.dateStamp), OleDate::toMs(at(10, 5 * (int(c.value) - 1))));
        } else {
            EXPECT_TRUE(o.untouched());
        }
    }
    // The range end is exclusive.
    SeekOutputs o;
    // Ending the range at 10:10 leaves two rows, so asking for the third finds nothing.
    dd.SeekNext(at(10, 0), at(10, 10), 507, o.dateStamp, o.value, o.text, 3);
    EXPECT_TRUE(dd.NoMatch());
}

// Comments live in the family table with the suffix _C. 15:59:59 maps to each family's slot, and
// writing an empty comment makes the seek find nothing. DeleteComment removes the row itself, as
// the final query shows.
TEST_P(DataDDIntTest, CommentsEveryFamily) {
    for (const Family& f : kFamilies) {
        SCOPED_TRACE(f.suffix);
        DataDDInt dd;
        dd.ConnectTo(cn, f.intervals);
        const double slot = dd.GetSlotStartDateTime(at(15, 59, 59));
        dd.WriteComment(slot, slot, 508, QStringLiteral("pump serviced"));
        QString comment = QStringLiteral("untouched");
        QString user = QStringLiteral("untouched");
        double stamp = -7;
        dd.SeekComment(slot, 508, comment, &user, &stamp);
        ASSERT_FALSE(dd.NoMatch());
        EXPECT_EQ(comment, QStringLiteral("pump serviced"));
        EXPECT_EQ(user, QStringLiteral("VIA_K48213"));
        EXPECT_GT(stamp, 0);

        // An empty stored comment is no comment.
        dd.WriteComment(slot, slot, 508, QString());
        comment = QStringLiteral("untouched");
        dd.SeekComment(slot, 508, comment);
        EXPECT_TRUE(dd.NoMatch());
        EXPECT_EQ(comment, QStringLiteral("untouched"));

        dd.WriteComment(slot, slot, 508, QStringLiteral("again"));
        dd.DeleteComment(slot, 508);
        dd.SeekComment(slot, 508, comment);
        EXPECT_TRUE(dd.NoMatch());
        EXPECT_TRUE(site->target()
                        .query(kFacility, "SELECT varid FROM DATADD" + QString::fromLatin1(f.suffix) +
                                              "_C WHERE varid = 508")
                        .isEmpty());
    }
}

// One interval per day uses the hourly table (suffix H) with 1440 minutes, and every time of the
// day maps to midnight. A row stored at 17:00 is found by the midnight slot.
TEST_P(DataDDIntTest, OneIntervalPerDayUsesTheHourlyProceduresWithADaySlot) {
    DataDDInt dd;
    dd.ConnectTo(cn, 1);
    EXPECT_EQ(dd.Suffix(), QStringLiteral("H"));
    EXPECT_EQ(dd.GetMinutesPerInterval(), 1440);
    const double day = OleDate::fromParts(2024, 3, 5);
    EXPECT_EQ(dd.GetSlotStartDateTime(at(17, 12)), day);
    // A row anywhere in the day is found by the day's slot.
    site->target().storeValue(kFacility, QStringLiteral("H"),
                              {.varid = 509, .date = at(17, 0), .value = 4.0});
    SeekOutputs o;
    o.seek(dd, day, 509);
    EXPECT_FALSE(dd.NoMatch());
    EXPECT_EQ(o.value, 4.0);
}

// Texts of 256 characters and comments of 2001 are refused with AdoError. 255 and 2000 are stored
// and read back at full length.
TEST_P(DataDDIntTest, OverlongTextsAreRejectedNotCut) {
    DataDDInt dd;
    dd.ConnectTo(cn, 24);
    const double slot = at(10, 0);
    EXPECT_THROW(dd.WriteData(slot, slot, 510, 1.0, QString(256, QLatin1Char('x')), 0), ado::AdoError);
    EXPECT_THROW(dd.WriteComment(slot, slot, 510, QString(2001, QLatin1Char('x'))), ado::AdoError);
    dd.WriteData(slot, slot, 510, 1.0, QString(255, QLatin1Char('x')), 0);
    dd.WriteComment(slot, slot, 510, QString(2000, QLatin1Char('x')));
    SeekOutputs o;
    o.seek(dd, slot, 510);
    EXPECT_EQ(o.text.size(), 255);
    QString comment;
    dd.SeekComment(slot, 510, comment);
    EXPECT_EQ(comment.size(), 2000);
}

// The procedure is removed in the SQLite procedure table or dropped as a function on the other
// engines. The seek must then raise, and the outputs stay untouched.
TEST_P(DataDDIntTest, MissingProceduresRaise) {
    site->target().exec(kFacility, site->isSqlite()
                                       ? QStringLiteral("DELETE FROM ado_procedures WHERE name = 'SEEKFDDH'")
                                       : QStringLiteral("DROP FUNCTION seekfddh"));
    DataDDInt dd;
    dd.ConnectTo(cn, 24);
    SeekOutputs o;
    EXPECT_THROW(o.seek(dd, at(10, 0), 1), ado::AdoError);
    EXPECT_TRUE(o.untouched());
}

INSTANTIATE_TEST_SUITE_P(Engines, DataDDIntTest, kEngines, engineName);

struct SlotCase {
    const char* name;
    std::int32_t intervals;
    double in;
    double expected;
};

void PrintTo(const SlotCase& c, std::ostream* os) {
    *os << c.name;
}

class SlotStartTable : public ::testing::TestWithParam<SlotCase> {};

// A default Connection is enough here, because computing a slot start does not touch the database.
TEST_P(SlotStartTable, MapsToTheSlotStart) {
    const SlotCase& c = GetParam();
    DataDDInt dd;
    dd.ConnectTo(ado::Connection(), c.intervals);
    EXPECT_EQ(OleDate::toMs(dd.GetSlotStartDateTime(c.in)), OleDate::toMs(c.expected))
        << OleDate::toIsoMs(dd.GetSlotStartDateTime(c.in)).toStdString();
}

// Midnight that ends the test day, the expected slot for times rounded up past it.
const double kMidnight6 = OleDate::fromParts(2024, 3, 6);

// Traced rows: 10:44:59 in the 15-minute family gives 10:30, and 3:59 in the four-hour family
// gives 0:00. With seven intervals, which no family uses, the result is the start of the day. The
// input is rounded to whole seconds first: 23:59:59.600 becomes the next midnight in both the
// 15-minute and hourly families, while 23:59:59.400 stays in the 23:45 slot.
INSTANTIATE_TEST_SUITE_P(
    DataDDInt, SlotStartTable,
    ::testing::Values(
        SlotCase{"Min15Before", 96, at(10, 44, 59), at(10, 30)},
        SlotCase{"Min15On", 96, at(10, 45), at(10, 45)}, SlotCase{"FourHourlyBefore", 6, at(3, 59), at(0, 0)},
        SlotCase{"FourHourlyOn", 6, at(4, 0), at(4, 0)}, SlotCase{"FourHourlyLate", 6, at(23, 59), at(20, 0)},
        SlotCase{"HourlyDropsSeconds", 24, at(10, 59, 59, 999), at(10, 0)},
        SlotCase{"Min30", 48, at(10, 31), at(10, 30)}, SlotCase{"Min5", 288, at(10, 9, 59), at(10, 5)},
        SlotCase{"Min1", 1440, at(10, 9, 59), at(10, 9)},
        SlotCase{"OtherCountIsTheDay", 7, at(10, 9), OleDate::fromParts(2024, 3, 5)},
        SlotCase{"PointFourBeforeMidnightIsNextDay", 96, at(23, 59, 59, 600), kMidnight6},
        SlotCase{"PointSixBeforeMidnightStays", 96, at(23, 59, 59, 400), at(23, 45)},
        SlotCase{"PointFourBeforeMidnightHourly", 24, at(23, 59, 59, 600), kMidnight6}),
    [](const auto& row) { return std::string(row.param.name); });

// A new DataDDInt reports NoMatch and -1 intervals. ConnectTo with 0 raises AppError and leaves
// the count at -1.
TEST(DataDDInt, RefusesAnIntervalCountBelowOne) {
    DataDDInt dd;
    EXPECT_TRUE(dd.NoMatch());
    EXPECT_EQ(dd.GetCurrentIntervalsInDay(), -1);
    EXPECT_THROW(dd.ConnectTo(ado::Connection(), 0), AppError);
    EXPECT_EQ(dd.GetCurrentIntervalsInDay(), -1);
}

} // namespace
