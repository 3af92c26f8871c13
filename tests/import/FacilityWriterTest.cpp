/*
 * Tests CommonFacilityWriter against a real target database, once on SQLite and once on
 * PostgreSQL. Each test gets a fresh writer bound to the test facility with a lock date of
 * 2009-03-01. The tests drive the value, comment, batch and logbook writes. They then read the
 * rows back from the daily table DATATBL or from the interval table DATADD plus a suffix. They
 * check the writer's public result flags, its recorded outcomes and the log lines it left. Cases
 * are tables of structs run under SCOPED_TRACE, and each case usually takes its own varid so that
 * rows from different cases never share a slot. A separate suite stops and restarts a shared
 * PostgreSQL cluster to exercise a connection that has died.
 */
#include "CommonFiles/import/CommonFacilityWriter.h"

#include "CommonFiles/foundation/ActivityLog.h"
#include "CommonFiles/foundation/OleDate.h"
#include "CommonFiles/foundation/VarTypeFunctions.h"
#include "fixtures/TargetDatabase.h"
#include "tests/support/WriterTestSupport.h"
#include "tests/support/FakeClock.h"
#include "tests/support/FakeOdbcDriver.h"
#include "tests/support/PgCluster.h"

#include <QRegularExpression>
#include <QString>

#include <gtest/gtest.h>

#include <functional>
#include <optional>

using fixtures::Engine;
using fixtures::StoredValueSpec;
namespace Code = fixtures::VarTypeCode;
using writertest::CountLogMessage;
using writertest::CountLogMessagesStartingWith;
using writertest::Date;
using writertest::LogMessages;
using writertest::SetConfig;
using writertest::Text;

namespace {

// Runs during static initialisation of this file, so the scripted ODBC drivers are registered
// before any test body runs; keeping the result in a const is what forces the call.
const bool fakeOdbcRegistered = FakeOdbcDriver::registerDrivers();

// The tests count this line: it appears once for each interval value that reaches the database and
// never for a daily one, and a batch holds it back.
const QString WritingLine = QStringLiteral("Writing DD Value to database.");
// An open failure logs this prefix followed by the error text, so tests match with startsWith and
// also expect the line to be longer than the prefix.
const QString OpenFailurePrefix = QStringLiteral("Unable to Open Connection to Vesk DRAQ. Error : ");
// Setting key for the data source that tests repoint to make the next connection open succeed or
// fail.
const QString DataSourceKey = QStringLiteral("VESKDRAQ\\VESKDRAQ_CONNECTION_DATASOURCE");

// A stored row read back: daily rows have no slot start.
struct Row {
    // Empty for rows read from DATATBL, which has no slot column.
    QString slotStart;
    QString dateStamp;
    double value = 0;
    // A NULL column reads back as an empty string through textOf.
    QString text;
    int status = 0;
    // Compared against the name given to setWriteAsUser.
    QString auditUser;
};

// The interval table suffix of a code, "" for the daily table.
QString suffixOf(const QString& varType) {
    // An empty suffix is what stored() and storeRow use to choose DATATBL over an interval table.
    if (CommonFacilityWriter::IsDailyHome(varType)) return QString();
    // Picks the interval table from the number of slots per day; for example, a 15-minute code has
    // 96 slots, giving "F" and the table DATADDF. Any count not listed, such as the hourly code's,
    // falls to "H".
    switch (VarTypeFunctions::IntervalsPerDay(varType)) {
    case 6:
        return QStringLiteral("4");
    case 48:
        return QStringLiteral("3");
    case 96:
        return QStringLiteral("F");
    case 288:
        return QStringLiteral("5");
    case 1440:
        return QStringLiteral("1");
    default:
        return QStringLiteral("H");
    }
}

// Checks for NULL before calling toText, so a NULL column becomes an empty QString.
QString textOf(const Variant& v) {
    return v.isNull() ? QString() : v.toText();
}

} // namespace

// Parameterised on the engine; WriterTest supplies the target database, the host, the log helpers
// and rows(). This fixture only adds the writer and the read-back helpers.
class FacilityWriterTest : public WriterTest {
public:
    // The base fixture is set up before the writer is built, so the target exists by the time the
    // writer is configured. With a lock date of 1 March, every date before that day is refused.
    void SetUp() override {
        WriterTest::SetUp();
        writer_.emplace();
        writer_->setfacilID(Facility);
        writer_->setLockDate(Date(2009, 3, 1));
    }
    // The writer is destroyed before the base fixture tears down, which is the reverse of the
    // order in SetUp.
    void TearDown() override {
        writer_.reset();
        WriterTest::TearDown();
    }

    // Valid only while writer_ holds a writer, which SetUp guarantees and the failure test keeps
    // by re-emplacing it.
    CommonFacilityWriter& writer() { return *writer_; }

    // Every row of the variable in its home table (the daily table or the type's interval table).
    QList<Row> stored(const QString& varType, int varid) {
        // The same code-to-table mapping that storeRow uses, so seeded rows and read-back rows
        // always come from one table.
        const QString suffix = suffixOf(varType);
        QList<Row> out;
        // Daily rows are ordered by datestamp and leave slotStart empty; interval rows are ordered
        // by slot start.
        if (suffix.isEmpty()) {
            for (const auto& r :
                 rows(QStringLiteral("select datestamp, curvalue, textvalue, status, audituser from "
                                     "DATATBL where varid = ? order by datestamp"),
                      {varid}))
                out.append(
                    {QString(), Text(r[0]), r[1].toDouble(), textOf(r[2]), r[3].toInt32(), textOf(r[4])});
        } else {
            // The table name is built as DATADD plus the suffix, for example DATADDH for hourly;
            // only varid is bound as a parameter.
            for (const auto& r :
                 rows("select slotstarttime, datestamp, curvalue, textvalue, status, audituser from "
                      "DATADD" +
                          suffix + " where varid = ? order by slotstarttime",
                      {varid}))
                out.append(
                    {Text(r[0]), Text(r[1]), r[2].toDouble(), textOf(r[3]), r[4].toInt32(), textOf(r[5])});
        }
        // Empty when nothing is stored; tests use this to tell a refused or test-mode write from a
        // real one.
        return out;
    }

    // Seeds a row with no text; the caller passes the slot start the writer will seek, usually
    // from AlignToSlot, so the writer finds the row.
    void storeRow(const QString& varType, int varid, double date, double value, int status) {
        StoredValueSpec spec;
        spec.varid = varid;
        spec.date = date;
        spec.value = value;
        spec.status = status;
        // The table is chosen through the same suffixOf as stored(), so the seeded row is the one
        // read back.
        target().storeValue(Facility, suffixOf(varType), spec);
    }

    // The four result fields must agree with the expected outcome. The two additional-information
    // flags are expected to be false after every kind of write.
    void expectFlags(bool logical, bool physical, bool refused, double stamp) {
        EXPECT_EQ(writer().PerfromedLogicalWrite, logical);
        EXPECT_EQ(writer().PerfromedPhysicalWrite, physical);
        EXPECT_EQ(writer().ApprovalLevelDisabledWrite, refused);
        // Stamps are compared through Text rather than as raw doubles.
        EXPECT_EQ(Text(writer().PerfromedWriteDateStamp), Text(stamp));
        EXPECT_FALSE(writer().PerformedAINFOfieldsLogicalWrite);
        EXPECT_FALSE(writer().PerformedAINFOfieldsPhysicalWrite);
    }

    // Kept optional so a test can rebuild the writer mid-run with emplace and TearDown can destroy
    // it first.
    std::optional<CommonFacilityWriter> writer_;
};

// The lock date protects every day and slot before it; the lock date itself is open.
TEST_P(FacilityWriterTest, LockDateRefusesEarlierDaysAndSlotsAndWritesFromTheLockDateOn) {
    struct Case {
        const char* name;
        QString varType;
        double date;
        bool refused;
        double stamp;
    };
    // Daily stamps drop the time: 2009-02-28 23:59:59 stamps as 2009-02-28 and is refused. Hourly
    // stamps keep the hour: 23:59 becomes 23:00. The lock day's own midnight slot is accepted.
    const Case cases[] = {
        {"day before the lock date", Code::Daily, Date(2009, 2, 28), true, Date(2009, 2, 28)},
        {"late on the day before", Code::Daily, Date(2009, 2, 28, 23, 59, 59), true, Date(2009, 2, 28)},
        {"the lock date itself", Code::Daily, Date(2009, 3, 1), false, Date(2009, 3, 1)},
        {"later on the lock date", Code::Daily, Date(2009, 3, 1, 18, 30), false, Date(2009, 3, 1)},
        {"last hour before the lock date", Code::Hourly, Date(2009, 2, 28, 23, 59), true,
         Date(2009, 2, 28, 23)},
        {"first hour of the lock date", Code::Hourly, Date(2009, 3, 1, 0, 0), false, Date(2009, 3, 1)},
        {"15 minutes before the lock date", Code::FifteenMinute, Date(2009, 2, 28, 23, 45), true,
         Date(2009, 2, 28, 23, 45)},
    };
    // Incremented before each case, so the cases use 101 to 107 and never see each other's rows.
    int varid = 100;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ++varid;
        // The call returns true even when the write is refused; the refusal shows only in the
        // flags and the absence of a row.
        ASSERT_TRUE(writer().WriteToVeskDRAQ(c.varType, varid, c.date, 4.5, QStringLiteral("4.5"), 1));
        // A refused write is neither logical nor physical, and a write that is not refused is
        // both, since test mode is off here.
        expectFlags(!c.refused, !c.refused, c.refused, c.stamp);
        const QList<Row> r = stored(c.varType, varid);
        if (c.refused) {
            EXPECT_TRUE(r.isEmpty());
        } else {
            ASSERT_EQ(r.size(), 1);
            EXPECT_EQ(r[0].dateStamp, Text(c.stamp));
            EXPECT_DOUBLE_EQ(r[0].value, 4.5);
        }
    }
}

// An interval value lands on the start of the slot that holds it, which is also its stamp; daily
// values land on midnight.
TEST_P(FacilityWriterTest, ValueIsWrittenAtTheStartOfItsSlotWithTheApprovalLevelAsStatus) {
    struct Case {
        const char* name;
        QString varType;
        double date;
        double slotStart;
        QString text;
    };
    // Traces: 4-hourly 03:59 lands on 00:00, the start of the 00:00 to 04:00 slot; 15-minute
    // 10:44:59 lands on 10:30; 5-minute 10:37 lands on 10:35; daily 10:37 lands on midnight.
    const Case cases[] = {
        {"hourly 10:37", Code::Hourly, Date(2009, 3, 5, 10, 37), Date(2009, 3, 5, 10),
         QStringLiteral("7.25")},
        {"4-hourly 03:59", Code::FourHourly, Date(2009, 3, 5, 3, 59), Date(2009, 3, 5, 0),
         QStringLiteral("7.25")},
        {"30-minute 10:37", Code::ThirtyMinute, Date(2009, 3, 5, 10, 37), Date(2009, 3, 5, 10, 30),
         QStringLiteral("7.25")},
        {"15-minute 10:44:59", Code::FifteenMinute, Date(2009, 3, 5, 10, 44, 59), Date(2009, 3, 5, 10, 30),
         QStringLiteral("7.25")},
        {"5-minute 10:37", Code::FiveMinute, Date(2009, 3, 5, 10, 37), Date(2009, 3, 5, 10, 35),
         QStringLiteral("7.25")},
        {"1-minute 10:37:30", Code::OneMinute, Date(2009, 3, 5, 10, 37, 30), Date(2009, 3, 5, 10, 37),
         QStringLiteral("7.25")},
        {"daily 10:37", Code::Daily, Date(2009, 3, 5, 10, 37), Date(2009, 3, 5), QStringLiteral("7.25")},
        {"daily text parameter", Code::DailyText, Date(2009, 3, 5, 6), Date(2009, 3, 5),
         QStringLiteral("pump on")},
        // A code without interval marker counts as daily everywhere; its home is the daily table.
        {"code without interval marker", QStringLiteral("XYZ_P4H3F519"), Date(2009, 3, 5, 10, 37),
         Date(2009, 3, 5), QStringLiteral("7.25")},
    };
    // Every row written below must carry this name in audituser.
    writer().setWriteAsUser(QStringLiteral("NORTH_SITE"));
    int varid = 200;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ++varid;
        ASSERT_TRUE(writer().WriteToVeskDRAQ(c.varType, varid, c.date, 7.25, c.text, 2));
        expectFlags(true, true, false, c.slotStart);
        const QList<Row> r = stored(c.varType, varid);
        ASSERT_EQ(r.size(), 1);
        // Only interval tables have a slot start column to check.
        if (!suffixOf(c.varType).isEmpty()) {
            EXPECT_EQ(r[0].slotStart, Text(c.slotStart));
        }
        // For interval rows the datestamp equals the slot start, not the time passed in.
        EXPECT_EQ(r[0].dateStamp, Text(c.slotStart));
        EXPECT_DOUBLE_EQ(r[0].value, 7.25);
        EXPECT_EQ(r[0].text, c.text);
        EXPECT_EQ(r[0].status, 2);
        EXPECT_EQ(r[0].auditUser, QStringLiteral("NORTH_SITE"));
    }
    EXPECT_EQ(CountLogMessage(WritingLine), 6); // one per interval value, none for daily ones
}

// A stored row is protected by its status: a lower approval level is refused, an equal or higher
// one overwrites it whatever it holds.
TEST_P(FacilityWriterTest, StoredStatusAboveTheApprovalLevelRefusesTheValue) {
    struct Case {
        const char* name;
        QString varType;
        int storedStatus;
        int approval;
        bool refused;
    };
    const Case cases[] = {
        {"daily status 3, approval 2", Code::Daily, 3, 2, true},
        {"daily status 3, approval 3", Code::Daily, 3, 3, false},
        {"daily status 3, approval 4", Code::Daily, 3, 4, false},
        {"daily status 0, approval 1", Code::Daily, 0, 1, false},
        {"hourly status 3, approval 2", Code::Hourly, 3, 2, true},
        {"hourly status 3, approval 3", Code::Hourly, 3, 3, false},
        {"15-minute status 2, approval 1", Code::FifteenMinute, 2, 1, true},
    };
    // 10:00 is already an hour boundary, but AlignToSlot is still used so each code gets its own
    // slot.
    const double when = Date(2009, 3, 5, 10);
    int varid = 300;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ++varid;
        const double slot = VarTypeFunctions::AlignToSlot(when, c.varType);
        // The seeded value is 1.0 and the write brings 9.0, so the value read back shows which
        // side won.
        storeRow(c.varType, varid, slot, 1.0, c.storedStatus);
        // The approval level varies by case; equal levels overwrite, so status 3 with approval 3
        // gives 9.0 and status 3.
        ASSERT_TRUE(writer().WriteToVeskDRAQ(c.varType, varid, when, 9.0, QStringLiteral("9"), c.approval));
        expectFlags(!c.refused, !c.refused, c.refused, slot);
        const QList<Row> r = stored(c.varType, varid);
        ASSERT_EQ(r.size(), 1);
        EXPECT_DOUBLE_EQ(r[0].value, c.refused ? 1.0 : 9.0);
        // A refused write leaves the seeded status; an accepted one replaces it with the approval
        // level, for example 0 becomes 1.
        EXPECT_EQ(r[0].status, c.refused ? c.storedStatus : c.approval);
    }
}

// Every value write is decided once, into one outcome that says what was found stored; the result
// flags are that same decision.
TEST_P(FacilityWriterTest, EachValueIsDecidedIntoOneOutcome) {
    using K = SlotOutcome::Kind;
    // What is seeded into the slot before the write; std::nullopt in a case means the slot is
    // empty.
    struct Stored {
        double value;
        QString text;
        int status;
    };
    struct Case {
        const char* name;
        QString varType;
        double date;
        std::optional<Stored> stored;
        double value;
        QString text;
        K expected;
    };
    const double hour = Date(2009, 3, 5, 10);
    // All cases write at approval level 2. A stored status of 1 or 2 is open, while status 3 gives
    // Approval. The same value with a different status still counts as Changed. 2009-02-05 is
    // before the lock date.
    const Case cases[] = {
        {"empty slot", Code::Hourly, hour, std::nullopt, 9, "9", K::New},
        {"another value stored", Code::Hourly, hour, Stored{1, "1", 2}, 9, "9", K::Changed},
        {"the value stored under another status", Code::Hourly, hour, Stored{9, "9", 1}, 9, "9", K::Changed},
        {"the value and status stored", Code::Hourly, hour, Stored{9, "9", 2}, 9, "9", K::Unchanged},
        {"a status above the approval level", Code::Hourly, hour, Stored{1, "1", 3}, 9, "9", K::Approval},
        {"before the lock date", Code::Hourly, Date(2009, 2, 5, 10), Stored{1, "1", 3}, 9, "9", K::LockDate},
        {"a day holding the value", Code::Daily, Date(2009, 3, 5), Stored{9, "9", 2}, 9, "9", K::Unchanged},
        {"a text changed", Code::DailyText, Date(2009, 3, 5), Stored{1, "pump off", 2}, 1, "pump on",
         K::Changed},
        {"a text unchanged", Code::DailyText, Date(2009, 3, 5), Stored{1, "pump on", 2}, 1, "pump on",
         K::Unchanged},
    };
    // Each case runs twice, and test mode must reach the same outcome kind with only the physical
    // flag different.
    for (const bool testMode : {false, true}) {
        writer().setTestMode(testMode);
        // Separate varid ranges keep the second pass from finding rows written by the first.
        int varid = testMode ? 1150 : 1100;
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (testMode ? ", test mode" : ""));
            ++varid;
            // Seeds and the expected stamp both use the writer's own SlotStamp, so the seed sits
            // exactly where the writer seeks.
            const double stamp = CommonFacilityWriter::SlotStamp(c.varType, c.date);
            if (c.stored) {
                StoredValueSpec spec;
                spec.varid = varid;
                spec.date = stamp;
                spec.value = c.stored->value;
                spec.text = c.stored->text;
                spec.status = c.stored->status;
                target().storeValue(Facility, suffixOf(c.varType), spec);
            }
            // Approval level 2 for every case, which is what makes a stored status of 3 protected.
            ASSERT_TRUE(writer().WriteToVeskDRAQ(c.varType, varid, c.date, c.value, c.text, 2));
            const SlotOutcome& o = writer().LastOutcome();
            EXPECT_EQ(SlotOutcome::Name(o.kind), SlotOutcome::Name(c.expected));
            EXPECT_EQ(Text(o.stamp), Text(stamp));
            // A physical write needs a decision to write and test mode off.
            EXPECT_EQ(o.physical, o.written() && !testMode);
            // A refusal by the lock date comes before the seek: no stored row is part of it.
            EXPECT_EQ(o.hasStored(), c.stored && c.expected != K::LockDate);
            if (o.hasStored()) {
                EXPECT_DOUBLE_EQ(o.storedValue, c.stored->value);
                EXPECT_EQ(o.storedText, c.stored->text);
                EXPECT_EQ(o.storedStatus, c.stored->status);
            }
            // The public flags must be the same decision as the outcome, not a separate
            // computation.
            expectFlags(o.written(), o.physical, o.refused(), stamp);
            const QList<Row> r = stored(c.varType, varid);
            // A row exists if one was seeded or the write reached the database; New in test mode
            // leaves the slot empty.
            ASSERT_EQ(r.size(), c.stored || o.physical ? 1 : 0);
            if (!r.isEmpty()) {
                // A physical write leaves the approval level 2 as status; otherwise the seeded
                // status remains.
                EXPECT_EQ(r[0].status, o.physical ? 2 : c.stored->status);
            }
        }
    }
    // What nothing was decided for: a failed write, and a comment, which is no slot value.
    ASSERT_TRUE(writer().WriteToVeskDRAQ(Code::Hourly, 1199, hour, 1, "1", 2));
    // A comment after a successful value write resets the last outcome to Failed, since a comment
    // decides no slot.
    ASSERT_TRUE(writer().WriteCOMtoVeskDRAQ(Code::Hourly, 1199, hour, QStringLiteral("note")));
    EXPECT_EQ(writer().LastOutcome().kind, K::Failed);
    ASSERT_TRUE(writer().WriteToVeskDRAQ(Code::Hourly, 1199, hour, 1, "1", 2));
    // A zero lock date makes the next write fail. Its outcome is Failed with a zero stamp, even
    // though the previous write succeeded.
    writer().setLockDate(0.0);
    EXPECT_FALSE(writer().WriteToVeskDRAQ(Code::Hourly, 1199, hour, 1, "1", 2));
    EXPECT_EQ(writer().LastOutcome().kind, K::Failed);
    EXPECT_EQ(writer().LastOutcome().stamp, 0.0);
}

// A backfill's batch decides each slot as one write at a time does, a slot written twice in the
// batch included, and holds back the trace line of each write for the caller to log in its place.
TEST_P(FacilityWriterTest, ABatchDecidesEachSlotAsWritesOneAtATimeDo) {
    using K = SlotOutcome::Kind;
    const double day = Date(2009, 3, 5);
    // Gives midnight plus the given hour; for example, at(3) is 03:00 on 5 March.
    const auto at = [day](int hour) { return OleDate::addMinutes(day, hour * 60.0); };
    std::vector<CommonFacilityWriter::BatchSlot> batch;
    for (int hour = 0; hour < 6; ++hour)
        batch.push_back({at(hour) + 1.0 / 1440, 10.0 + hour, QString::number(10 + hour)});
    batch.push_back({Date(2009, 2, 28, 23, 30), 7, "7"}); // before the lock date
    batch.push_back({at(2), 12, "12"});                   // its slot again, after its write
    batch.push_back({at(3), 99, "99"});                   // its slot again, another value
    // Traced with approval 2 against the seeds below: hour 0 is empty and gives New. Hour 1 holds
    // 1 and gives Changed. Hour 2 holds 12 and gives Unchanged. Hour 3 has status 3 and gives
    // Approval. Hour 4 is empty and gives New. Hour 5 holds 15 under status 1 and gives Changed.
    // Then come LockDate, hour 2 again as Unchanged, and hour 3 again as Approval.
    const std::vector<K> expected{K::New,     K::Changed,  K::Unchanged, K::Approval, K::New,
                                  K::Changed, K::LockDate, K::Unchanged, K::Approval};
    // The two variables' batch hold the same rows before they are written.
    for (const int varid : {1201, 1202}) {
        // Identical seeds for 1201 and 1202, so the one-by-one run and the batch start from the
        // same rows.
        storeRow(Code::Hourly, varid, at(1), 1, 2);
        storeRow(Code::Hourly, varid, at(2), 12, 2);
        storeRow(Code::Hourly, varid, at(3), 5, 3);
        storeRow(Code::Hourly, varid, at(5), 15, 1);
    }

    // 1201 is written one value at a time to give the reference outcomes that the batch on 1202
    // must match.
    std::vector<SlotOutcome> oneByOne;
    for (const CommonFacilityWriter::BatchSlot& slot : batch) {
        ASSERT_TRUE(writer().WriteToVeskDRAQ(Code::Hourly, 1201, slot.date, slot.value, slot.text, 2));
        oneByOne.push_back(writer().LastOutcome());
    }
    // Clears the log so only the batch's own lines are counted below.
    writertest::StartNewLog();
    // The batch is opened, written and committed in that order, and each step must succeed.
    ASSERT_TRUE(writer().BeginBatch());
    ASSERT_TRUE(writer().WriteBatchToVeskDRAQ(Code::Hourly, 1202, batch, 2));
    ASSERT_TRUE(writer().CommitBatch());
    // The batch logs no trace line itself; each is held in its outcome.
    EXPECT_EQ(CountLogMessage(WritingLine), 0);

    const std::vector<SlotOutcome>& batched = writer().BatchOutcomes();
    ASSERT_EQ(batched.size(), batch.size());
    int physical = 0;
    for (std::size_t i = 0; i < batch.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(SlotOutcome::Name(batched[i].kind), SlotOutcome::Name(expected[i]));
        EXPECT_EQ(batched[i].kind, oneByOne[i].kind);
        EXPECT_EQ(Text(batched[i].stamp), Text(oneByOne[i].stamp));
        EXPECT_EQ(batched[i].physical, oneByOne[i].physical);
        EXPECT_EQ(batched[i].storedValue, oneByOne[i].storedValue);
        EXPECT_EQ(batched[i].storedStatus, oneByOne[i].storedStatus);
        // The caller logs each held trace itself, which should add exactly one line per physical
        // write.
        CommonFacilityWriter::LogHeldWriteTrace(Code::Hourly, batched[i]);
        physical += batched[i].physical ? 1 : 0;
    }
    // Six: the two New, two Changed and two Unchanged slots; the two Approval refusals and the
    // LockDate refusal are not physical.
    EXPECT_EQ(physical, 6);
    EXPECT_EQ(CountLogMessage(WritingLine), physical);

    // The two ways of writing must leave the same slots, values and statuses.
    const QList<Row> a = stored(Code::Hourly, 1201), b = stored(Code::Hourly, 1202);
    ASSERT_EQ(a.size(), b.size());
    for (qsizetype i = 0; i < a.size(); ++i) {
        EXPECT_EQ(a[i].slotStart, b[i].slotStart);
        EXPECT_DOUBLE_EQ(a[i].value, b[i].value);
        EXPECT_EQ(a[i].status, b[i].status);
    }
}

// Test mode takes every decision of a real run, the seek included, but writes nothing.
TEST_P(FacilityWriterTest, TestModeDecidesAsARealRunButWritesNothing) {
    struct Case {
        const char* name;
        QString varType;
        std::optional<int> storedStatus;
        double date;
        bool refused;
    };
    // Refusals here come either from a stored status of 3 against approval 2 or from a date before
    // the lock date; a stored status of 1 stays open.
    const Case cases[] = {
        {"hourly, empty slot", Code::Hourly, std::nullopt, Date(2009, 3, 5, 10, 37), false},
        {"daily, empty day", Code::Daily, std::nullopt, Date(2009, 3, 5), false},
        {"hourly, protected row", Code::Hourly, 3, Date(2009, 3, 5, 10, 37), true},
        {"daily, protected row", Code::Daily, 3, Date(2009, 3, 5), true},
        {"hourly, open row", Code::Hourly, 1, Date(2009, 3, 5, 10, 37), false},
        {"hourly, before the lock date", Code::Hourly, std::nullopt, Date(2009, 2, 5, 10, 37), true},
    };
    writer().setTestMode(true);
    int varid = 400;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ++varid;
        // Seeded at the aligned slot so the test-mode seek finds the protected row.
        const double slot = VarTypeFunctions::AlignToSlot(c.date, c.varType);
        if (c.storedStatus) storeRow(c.varType, varid, slot, 1.0, *c.storedStatus);
        ASSERT_TRUE(writer().WriteToVeskDRAQ(c.varType, varid, c.date, 9.0, QStringLiteral("9"), 2));
        // Logical and refusal flags are decided as in a real run, but the physical flag is always
        // false.
        expectFlags(!c.refused, false, c.refused, slot);
        const QList<Row> r = stored(c.varType, varid);
        // Only seeded rows exist afterwards, and they still hold the seeded value.
        ASSERT_EQ(r.size(), c.storedStatus ? 1 : 0);
        if (c.storedStatus) {
            EXPECT_DOUBLE_EQ(r[0].value, 1.0);
        }
    }
    // Test mode logs no trace line, not even for the writes it would have made.
    EXPECT_EQ(CountLogMessage(WritingLine), 0);

    // Varid 401 was the first case, an empty hourly slot; with test mode off, the same write now
    // stores a row and logs one line.
    writer().setTestMode(false);
    ASSERT_TRUE(
        writer().WriteToVeskDRAQ(Code::Hourly, 401, Date(2009, 3, 5, 10, 37), 9.0, QStringLiteral("9"), 2));
    EXPECT_EQ(CountLogMessage(WritingLine), 1);
    EXPECT_EQ(stored(Code::Hourly, 401).size(), 1);
}

// Without a facility, or with a lock date that was never read, nothing is written and nothing is
// logged; the flags of the previous write are cleared all the same.
TEST_P(FacilityWriterTest, MissingFacilityOrZeroLockDateWritesNothing) {
    struct Case {
        const char* name;
        QString facility;
        double lockDate;
    };
    // A blank facility of spaces counts as missing, the same as an empty one.
    const Case cases[] = {
        {"zero lock date", Facility, 0.0},
        {"empty facility", QString(), Date(2009, 3, 1)},
        {"blank facility", QStringLiteral("   "), Date(2009, 3, 1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a working writer, and a write before the lock date sets the
        // refusal flag. This proves that the failing write below clears flags left by an earlier
        // write.
        writer().setfacilID(Facility);
        writer().setLockDate(Date(2009, 3, 1));
        ASSERT_TRUE(
            writer().WriteToVeskDRAQ(Code::Daily, 500, Date(2009, 2, 1), 1.0, QStringLiteral("1"), 1));
        ASSERT_TRUE(writer().ApprovalLevelDisabledWrite);
        // Clears the log so the check at the end covers only the failing calls.
        writertest::StartNewLog();

        // Drops the open connection so the case's settings govern the next attempt.
        writer().DestroyConnection();
        writer().setfacilID(c.facility);
        writer().setLockDate(c.lockDate);
        EXPECT_FALSE(
            writer().WriteToVeskDRAQ(Code::Daily, 501, Date(2009, 3, 5), 1.0, QStringLiteral("1"), 1));
        // All flags are false and the stamp is zero, even though the previous write had set the
        // refusal flag.
        expectFlags(false, false, false, 0.0);
        EXPECT_FALSE(
            writer().WriteToVeskDRAQ(Code::Hourly, 502, Date(2009, 3, 5, 10), 1.0, QStringLiteral("1"), 1));
        // Comments follow the same rule and fail without a row or a line.
        EXPECT_FALSE(writer().WriteCOMtoVeskDRAQ(Code::Daily, 501, Date(2009, 3, 5), QStringLiteral("note")));
        EXPECT_TRUE(stored(Code::Daily, 501).isEmpty());
        EXPECT_TRUE(stored(Code::Hourly, 502).isEmpty());
        EXPECT_TRUE(LogMessages().isEmpty()) << LogMessages().join('\n').toStdString();
    }
}

// The connection opened by the first write serves every later one until DestroyConnection; the
// next write then opens a new one from the settings as they are at that moment.
TEST_P(FacilityWriterTest, DestroyConnectionMakesTheNextWriteOpenANewConnection) {
    const QString reachable = host().dataSource();
    // Port 1 on the local host for PostgreSQL, or a SQLite file in the test folder that is never
    // created.
    const QString unreachable = onPostgres()
                                    ? QStringLiteral("postgresql://127.0.0.1:1")
                                    : QStringLiteral("sqlite:") + folder_->file(QStringLiteral("missing"));
    // The first write opens the connection from the reachable data source.
    ASSERT_TRUE(writer().WriteToVeskDRAQ(Code::Daily, 600, Date(2009, 3, 5), 1.0, QStringLiteral("1"), 1));
    EXPECT_TRUE(writer().ConnectionAlive());

    // Changing the setting alone does not affect the open connection, so the next write still
    // lands and no open failure is logged.
    SetConfig(DataSourceKey, unreachable);
    ASSERT_TRUE(writer().WriteToVeskDRAQ(Code::Daily, 600, Date(2009, 3, 6), 2.0, QStringLiteral("2"), 1));
    EXPECT_EQ(CountLogMessagesStartingWith(OpenFailurePrefix), 0);

    // After this, the next write reads the data source again, now the unreachable one.
    writer().DestroyConnection();
    EXPECT_FALSE(writer().ConnectionAlive());
    // The open fails, so the 7 March value is never stored; the failure is logged once with the
    // open-failure prefix.
    EXPECT_FALSE(writer().WriteToVeskDRAQ(Code::Daily, 600, Date(2009, 3, 7), 3.0, QStringLiteral("3"), 1));
    EXPECT_EQ(CountLogMessagesStartingWith(OpenFailurePrefix), 1);
    expectFlags(false, false, false, 0.0);

    SetConfig(DataSourceKey, reachable);
    // Destroyed again after the setting is restored, so the write for 8 March opens a good
    // connection.
    writer().DestroyConnection();
    ASSERT_TRUE(writer().WriteToVeskDRAQ(Code::Daily, 600, Date(2009, 3, 8), 4.0, QStringLiteral("4"), 1));

    const QList<Row> r = stored(Code::Daily, 600);
    // Only the dates 5, 6 and 8 are stored; the 7 March write was lost to the failed open.
    ASSERT_EQ(r.size(), 3);
    EXPECT_EQ(r[0].dateStamp, Text(Date(2009, 3, 5)));
    EXPECT_EQ(r[1].dateStamp, Text(Date(2009, 3, 6)));
    EXPECT_EQ(r[2].dateStamp, Text(Date(2009, 3, 8)));
}

// Each failure gives False and its own words: an open failure at level 1, a database error as
// "number - description" at level 0, unusable settings silently.
TEST_P(FacilityWriterTest, FailuresGiveFalseWithTheirLogLines) {
    struct Case {
        const char* name;
        // Runs after the fresh writer is configured and before the write, so each case breaks
        // exactly one thing.
        std::function<void(FacilityWriterTest&)> setup;
        QString varType;
        QString expectedPrefix; // "" for no line at all
    };
    // The first two cases fail to open and log one line each. The blank provider fails without any
    // line. The two dropped tables fail at the write, giving a database error line.
    const Case cases[] = {
        {"facility database missing",
         [](FacilityWriterTest& t) { t.writer().setfacilID(QStringLiteral("NOPLANT")); }, Code::Daily,
         OpenFailurePrefix},
        {"facility name that cannot be a database",
         [](FacilityWriterTest& t) { t.writer().setfacilID(QStringLiteral("PLANT1;Data Source=x")); },
         Code::Daily, OpenFailurePrefix},
        {"connection settings unusable",
         [](FacilityWriterTest&) {
             // A provider of only spaces counts as unusable settings, which fail silently.
             SetConfig(QStringLiteral("VESKDRAQ\\VESKDRAQ_CONNECTION_PROVIDER"), "  ");
         },
         Code::Daily, QString()},
        {"daily table gone",
         [](FacilityWriterTest& t) {
             // On PostgreSQL the table name is lower case and the drop needs CASCADE.
             t.target().exec(Facility, t.onPostgres() ? "DROP TABLE datatbl CASCADE" : "DROP TABLE DATATBL");
         },
         Code::Daily, QStringLiteral("number - description")},
        {"interval table gone",
         [](FacilityWriterTest& t) {
             t.target().exec(Facility, t.onPostgres() ? "DROP TABLE dataddh CASCADE" : "DROP TABLE DATADDH");
         },
         Code::Hourly, QStringLiteral("number - description")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writertest::StartNewLog();
        // A fresh writer per case, so no connection from a previous case is reused.
        writer_.emplace();
        writer().setfacilID(Facility);
        writer().setLockDate(Date(2009, 3, 1));
        c.setup(*this);
        EXPECT_FALSE(
            writer().WriteToVeskDRAQ(c.varType, 700, Date(2009, 3, 5, 10), 1.0, QStringLiteral("1"), 1));
        // Failures clear all flags and leave a zero stamp.
        expectFlags(false, false, false, 0.0);
        const QStringList log = LogMessages();
        if (c.expectedPrefix.isEmpty()) {
            EXPECT_TRUE(log.isEmpty()) << log.join('\n').toStdString();
        } else if (c.expectedPrefix == QLatin1String("number - description")) {
            ASSERT_EQ(log.size(), 1) << log.join('\n').toStdString();
            EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d+ - .+")).match(log[0]).hasMatch())
                << log[0].toStdString();
        } else {
            ASSERT_EQ(log.size(), 1) << log.join('\n').toStdString();
            EXPECT_TRUE(log[0].startsWith(c.expectedPrefix)) << log[0].toStdString();
            // Something must follow the prefix, namely the error text itself.
            EXPECT_GT(log[0].size(), c.expectedPrefix.size());
        }
        // Puts the provider back to SQLNCLI after every case, which undoes the blank provider
        // before the next case.
        SetConfig(QStringLiteral("VESKDRAQ\\VESKDRAQ_CONNECTION_PROVIDER"), QStringLiteral("SQLNCLI"));
    }
}

// Comments are cut to 2000 characters, honour the lock date and test mode, and are stored at
// midnight or at the slot start.
TEST_P(FacilityWriterTest, CommentsAreCutTo2000CharactersAndHonourTheLockDate) {
    struct Case {
        const char* name;
        QString varType;
        double date;
        int length;
        bool testMode;
        bool refused;
        double stamp;
    };
    // 2500 characters are cut to 2000, and exactly 2000 stay whole. Refused comments still report
    // the slot stamp. In test mode the comment is logically written but never physically.
    const Case cases[] = {
        {"daily, 2500 characters", Code::Daily, Date(2009, 3, 5, 14), 2500, false, false, Date(2009, 3, 5)},
        {"hourly, 2500 characters", Code::Hourly, Date(2009, 3, 5, 10, 37), 2500, false, false,
         Date(2009, 3, 5, 10)},
        {"hourly, 2000 characters", Code::Hourly, Date(2009, 3, 5, 11, 5), 2000, false, false,
         Date(2009, 3, 5, 11)},
        {"daily, before the lock date", Code::Daily, Date(2009, 2, 27), 10, false, true, Date(2009, 2, 27)},
        {"hourly, before the lock date", Code::Hourly, Date(2009, 2, 27, 10, 37), 10, false, true,
         Date(2009, 2, 27, 10)},
        {"daily, test mode", Code::Daily, Date(2009, 3, 9), 10, true, false, Date(2009, 3, 9)},
        {"hourly, test mode", Code::Hourly, Date(2009, 3, 9, 10), 10, true, false, Date(2009, 3, 9, 10)},
    };
    int varid = 800;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ++varid;
        QString comment;
        // The letters a to z repeat, so a cut at the wrong place would change the stored text, not
        // just its length.
        for (int i = 0; i < c.length; ++i)
            comment.append(QChar(u'a' + i % 26));
        writer().setTestMode(c.testMode);
        // Returns true when refused or in test mode too; only the flags and the rows tell them
        // apart.
        ASSERT_TRUE(writer().WriteCOMtoVeskDRAQ(c.varType, varid, c.date, comment));
        expectFlags(!c.refused, !c.refused && !c.testMode, c.refused, c.stamp);

        const bool daily = CommonFacilityWriter::IsDailyHome(c.varType);
        // Daily comments go to DATATBL_C keyed by datestamp; the hourly ones here go to DATADDH_C
        // keyed by slot start.
        const QList<QList<Variant>> r =
            rows(daily ? QStringLiteral("select datestamp, comment from DATATBL_C where varid = ?")
                       : QStringLiteral("select slotstarttime, comment from DATADDH_C where varid = ?"),
                 {varid});
        if (c.refused || c.testMode) {
            EXPECT_TRUE(r.isEmpty());
            continue;
        }
        ASSERT_EQ(r.size(), 1);
        EXPECT_EQ(Text(r[0][0]), Text(c.stamp));
        // For 2500 characters, only the first 2000 are stored; a 2000-character comment is stored
        // whole.
        EXPECT_EQ(r[0][1].toText(), comment.left(2000));
    }
}

// A comment is never cut inside a character that takes two UTF-16 units.
TEST(FacilityWriterComment, CutNeverSplitsASurrogatePair) {
    struct Case {
        const char* name;
        QString comment;
        qsizetype expectedLength;
    };
    const QString pair = QString::fromUtf8("\xF0\x9F\x92\xA7"); // one character outside the BMP
    // The pair takes two units: after 1999 units it would fill units 1999 and 2000, so a cut at
    // 2000 would split it and the cut drops back to 1999. After 1998 units it ends exactly at 2000
    // and is kept.
    const Case cases[] = {
        {"short comment unchanged", QStringLiteral("level check"), 11},
        {"exactly 2000 units", QString(2000, u'x'), 2000},
        {"2001 units", QString(2001, u'x'), 2000},
        {"pair across the limit", QString(1999, u'x') + pair + QStringLiteral("yy"), 1999},
        {"pair just inside the limit", QString(1998, u'x') + pair + QStringLiteral("yy"), 2000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString cut = CommonFacilityWriter::CutComment(c.comment);
        EXPECT_EQ(cut.size(), c.expectedLength);
        // The cut is always a prefix, so nothing inside the comment is altered.
        EXPECT_TRUE(c.comment.startsWith(cut));
        EXPECT_FALSE(cut.back().isHighSurrogate());
    }
}

// The entry goes to the given logbook when it exists, else to the default one, else to 0; a blank
// comment writes nothing.
TEST_P(FacilityWriterTest, LogbookEntryFallsBackToTheDefaultLogbook) {
    struct Case {
        const char* name;
        int logbookId;
        int defaultId;
        QString comment;
        bool testMode;
        std::optional<int> expectedLbid; // none: no entry
    };
    // Logbook 99 does not exist, so the default 8 is used; when the default 98 does not exist
    // either, lbid becomes 0. A blank comment or test mode writes no entry.
    const Case cases[] = {
        {"known logbook", 7, 8, QStringLiteral("pump 2 serviced"), false, 7},
        {"unknown logbook, known default", 99, 8, QStringLiteral("filter washed"), false, 8},
        {"unknown logbook and default", 99, 98, QStringLiteral("valve swapped"), false, 0},
        {"blank comment", 7, 8, QStringLiteral("   "), false, std::nullopt},
        {"test mode", 7, 8, QStringLiteral("dry run"), true, std::nullopt},
    };
    // Fixes the current time, which is what audittimestamp must hold.
    FakeClock clock(Date(2009, 3, 6, 8, 15, 30));
    writer().setWriteAsUser(QStringLiteral("NORTH_SITE"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The table is emptied per case, so each case reads back at most its own entry.
        target().exec(Facility, QStringLiteral("DELETE FROM logbookentries"));
        writer().setTestMode(c.testMode);
        // Returns true even when no entry is written, for a blank comment or in test mode.
        ASSERT_TRUE(writer().WriteToLogbook(c.logbookId, Date(2009, 3, 5), Date(2009, 3, 5, 9, 30), c.comment,
                                            c.defaultId));
        const QList<QList<Variant>> r = rows(QStringLiteral(
            "select lbid, comment, timestamp, datestamp, audituser, audittimestamp from logbookentries"));
        if (!c.expectedLbid) {
            EXPECT_TRUE(r.isEmpty());
            continue;
        }
        ASSERT_EQ(r.size(), 1);
        EXPECT_EQ(r[0][0].toInt32(), *c.expectedLbid);
        EXPECT_EQ(r[0][1].toText(), c.comment);
        // The timestamp column takes the time argument and datestamp takes the date argument.
        EXPECT_EQ(Text(r[0][2]), Text(Date(2009, 3, 5, 9, 30)));
        EXPECT_EQ(Text(r[0][3]), Text(Date(2009, 3, 5)));
        EXPECT_EQ(r[0][4].toText(), QStringLiteral("NORTH_SITE"));
        EXPECT_EQ(Text(r[0][5]), Text(Date(2009, 3, 6, 8, 15, 30)));
    }
    // None of the cases, including the fallbacks, may log an error.
    EXPECT_EQ(CountLogMessagesStartingWith(QStringLiteral("Error in WriteToLogbook: ")), 0);
}

// The same entry on the ODBC path of the servers a site runs, played by the scripted driver over
// the SQLite target: logbookentries has a column named COMMENT, a word Oracle reserves, and an
// integer parameter Oracle's driver cannot take as a 64-bit value.
TEST_P(FacilityWriterTest, LogbookEntryOnOracleAndSqlServerTargets) {
    // The scripted drivers serve only SQLite files, so the PostgreSQL run has nothing to test.
    if (onPostgres()) GTEST_SKIP() << "the scripted driver serves SQLite files";
    struct Case {
        const char* name;
        int dbType;
        const char* provider;
        const char* driverVariable;
        QString driver;
    };
    // Each server type is paired with its provider name and the environment variable that names
    // its driver.
    const Case cases[] = {
        {"Oracle", 1, "OraOLEDB.Oracle", "K48213_ODBC_DRIVER_ORACLE", FakeOdbcDriver::oracleName()},
        {"SQL Server", 2, "SQLNCLI", "K48213_ODBC_DRIVER_SQLSERVER", FakeOdbcDriver::sqlServerName()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        target().exec(Facility, QStringLiteral("DELETE FROM logbookentries"));
        qputenv(c.driverVariable, c.driver.toUtf8());
        SetConfig(QStringLiteral("VESKDRAQ\\VESKDRAQ_CONNECTION_DBTYPE"), QString::number(c.dbType));
        SetConfig(QStringLiteral("VESKDRAQ\\VESKDRAQ_CONNECTION_PROVIDER"), QString::fromLatin1(c.provider));
        // The data source is the host's folder, where the scripted driver finds the facility's
        // SQLite file.
        SetConfig(DataSourceKey, host().folder());
        // A local writer built after the settings, so its connection opens from this case's
        // configuration.
        CommonFacilityWriter writer;
        writer.setfacilID(Facility);
        writer.setLockDate(Date(2009, 3, 1));
        writer.setWriteAsUser(QStringLiteral("NORTH_SITE"));
        const bool written = writer.WriteToLogbook(7, Date(2009, 3, 5), Date(2009, 3, 5, 9, 30),
                                                   QStringLiteral("pump 2 serviced"), 8);
        // The connection is destroyed and the variable unset before any assertion, so a failing
        // ASSERT cannot leave them in place for the next case.
        writer.DestroyConnection();
        qunsetenv(c.driverVariable);
        EXPECT_TRUE(written) << LogMessages().join('\n').toStdString();
        const QList<QList<Variant>> r =
            rows(QStringLiteral("select lbid, comment, audituser, timestamp from logbookentries"));
        // One entry per case, since the table was emptied at the start of the case.
        ASSERT_EQ(r.size(), 1);
        EXPECT_EQ(r[0][0].toInt32(), 7);
        EXPECT_EQ(r[0][1].toText(), QStringLiteral("pump 2 serviced"));
        EXPECT_EQ(r[0][2].toText(), QStringLiteral("NORTH_SITE"));
        EXPECT_EQ(Text(r[0][3]), Text(Date(2009, 3, 5, 9, 30)));
    }
}

// A missing table gives false and exactly one line: the prefix, the error number and its
// description.
TEST_P(FacilityWriterTest, LogbookWriteErrorIsLoggedAndGivesFalse) {
    target().exec(Facility, QStringLiteral("DROP TABLE logbookentries"));
    EXPECT_FALSE(
        writer().WriteToLogbook(7, Date(2009, 3, 5), Date(2009, 3, 5, 9, 30), QStringLiteral("note"), 8));
    const QStringList log = LogMessages();
    ASSERT_EQ(log.size(), 1) << log.join('\n').toStdString();
    EXPECT_TRUE(
        QRegularExpression(QStringLiteral("^Error in WriteToLogbook: \\d+ - .+")).match(log[0]).hasMatch())
        << log[0].toStdString();
}

// Additional-information values are not stored by this release: the value is written, the fields
// are not reported as written, and the failure shows at level 9 only after a write that happened.
TEST_P(FacilityWriterTest, AdditionalInformationIsNotReportedAsWritten) {
    const QString ainfoLine =
        QStringLiteral("CommonFacilityWriter.WriteToVeskDRAQ() : WriteToVeskDRAQainfo returned "
                       "failure during write of Additional Info Fields");
    // An empty table is kept distinct from a null pointer, and both must behave as having no
    // fields.
    KeyedHash<QString> none;
    KeyedHash<QString> one;
    one.Add(QStringLiteral("FIELD1"), QStringLiteral("north"));
    struct Case {
        const char* name;
        const KeyedHash<QString>* values;
        double date;
        bool lineExpected;
    };
    // Only a value with fields, written on an open date, logs the failure line; the same fields on
    // 7 February are refused by the lock date, so nothing is attempted.
    const Case cases[] = {
        {"no table", nullptr, Date(2009, 3, 5), false},
        {"empty table", &none, Date(2009, 3, 6), false},
        {"one value", &one, Date(2009, 3, 7), true},
        {"one value, refused by the lock date", &one, Date(2009, 2, 7), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writertest::StartNewLog();
        // The value itself is still written, which the row count at the end confirms.
        ASSERT_TRUE(
            writer().WriteToVeskDRAQ(Code::Daily, 900, c.date, 1.0, QStringLiteral("1"), 1, c.values));
        // Neither flag is ever set, even when the fields were given.
        EXPECT_FALSE(writer().PerformedAINFOfieldsLogicalWrite);
        EXPECT_FALSE(writer().PerformedAINFOfieldsPhysicalWrite);
        EXPECT_EQ(CountLogMessage(ainfoLine), c.lineExpected ? 1 : 0);
    }
    // Rows for 5, 6 and 7 March; the 7 February write was refused.
    EXPECT_EQ(stored(Code::Daily, 900).size(), 3);
}

// Every FacilityWriterTest runs once per engine, named by EngineName.
INSTANTIATE_TEST_SUITE_P(Engines, FacilityWriterTest, ::testing::Values(Engine::SQLite, Engine::PostgreSQL),
                         writertest::EngineName);

// A server that goes away leaves a dead connection: writes give False without a log line until
// the import's recovery destroys it, after which the next write opens a new one.
class FacilityWriterServerLossTest : public FacilityWriterTest {};

// Uses the shared cluster that the PostgreSQL target runs on, so stopping it cuts the writer's
// connection.
TEST_P(FacilityWriterServerLossTest, DeadConnectionGivesFalseUntilDestroyed) {
    PgCluster& pg = PgCluster::shared();
    // The destructor restarts the server if a failed ASSERT leaves the test early while the server
    // is stopped, so later tests still have a server.
    struct Restart {
        PgCluster& pg;
        ~Restart() {
            if (!pg.running()) pg.start();
        }
    } restartAtEnd{pg};

    // Always varid 1000, and the value equals the hour, so each slot's row is easy to tell apart.
    const auto write = [&](int hour) {
        return writer().WriteToVeskDRAQ(Code::Hourly, 1000, Date(2009, 3, 5, hour), hour,
                                        QString::number(hour), 1);
    };
    // Opens the connection, which then goes dead when the server stops.
    ASSERT_TRUE(write(10));
    writertest::StartNewLog();

    pg.stop();
    // The writer reports the connection as dead once the server is gone.
    EXPECT_FALSE(writer().ConnectionAlive());
    EXPECT_FALSE(write(11));
    // A failed write clears the flags, as other failures do.
    expectFlags(false, false, false, 0.0);

    // The server is back, but the writer does not reopen a dead connection by itself.
    pg.start();
    // Still false after the restart, and no line is logged, since no new open is attempted.
    EXPECT_FALSE(write(11));
    EXPECT_TRUE(LogMessages().isEmpty()) << LogMessages().join('\n').toStdString();
    writer().DestroyConnection();
    // The 11:00 value is stored on the new connection.
    ASSERT_TRUE(write(11));

    // Destroyed while the server is down: the new connection cannot be opened.
    pg.stop();
    // The next write tries to open a connection while the server is down and logs one open
    // failure.
    writer().DestroyConnection();
    EXPECT_FALSE(write(12));
    EXPECT_EQ(CountLogMessagesStartingWith(OpenFailurePrefix), 1);
    pg.start();
    writer().DestroyConnection();
    ASSERT_TRUE(write(12));

    // Exactly the 10:00, 11:00 and 12:00 slots; each failed attempt left nothing behind.
    const QList<Row> r = stored(Code::Hourly, 1000);
    ASSERT_EQ(r.size(), 3);
    EXPECT_EQ(r[2].slotStart, Text(Date(2009, 3, 5, 12)));
}

// Only PostgreSQL, because the test stops and starts a server process.
INSTANTIATE_TEST_SUITE_P(Engines, FacilityWriterServerLossTest, ::testing::Values(Engine::PostgreSQL),
                         writertest::EngineName);
