// The write plan of a test import on the demo plant, with every category in it, and the real import
// of the same range afterwards: the target's rows change exactly where the plan said, slot by slot.
#include "tests/support/ImportRunSupport.h"

#include "CommonFiles/foundation/OleDate.h"
#include "CommonFiles/foundation/VarTypeFunctions.h"
#include "CommonFiles/import/CommonFacilityWriter.h"
#include "CommonFiles/import/WritePlan.h"
#include "CommonFiles/importchoices/WritePlanReport.h"
#include "fixtures/DemoData.h"

#include <QHash>
#include <QSet>
#include <QJsonArray>

using writertest::Date;

namespace {

// What one stored row holds: "value|text status audituser".
struct Row {
    QString value;
    QString text;
    QString status;
    QString user;
    bool operator==(const Row&) const = default;
};

QString Key(const QString& facility, const QString& table, const QString& varid, const QString& stamp) {
    return facility + QLatin1Char(' ') + table + QLatin1Char(' ') + varid + QLatin1Char(' ') + stamp;
}

QString TableOf(const QString& varType) {
    return CommonFacilityWriter::IsDailyHome(varType) ? QStringLiteral("DATATBL")
                                                      : VarTypeFunctions::DataTableName(varType);
}

// A slot's outcome as the writer hands it back.
SlotOutcome Decided(SlotOutcome::Kind kind, double stamp, double storedValue = 0,
                    std::int32_t storedStatus = 0, const QString& storedText = QString()) {
    SlotOutcome o;
    o.kind = kind;
    o.stamp = stamp;
    o.storedValue = storedValue;
    o.storedStatus = storedStatus;
    o.storedText = storedText;
    return o;
}

// A slot's plan as one comparable line.
QStringList PlanLines(const WritePlan& plan) {
    const WritePlanReport report(plan);
    QStringList out;
    for (const WritePlan::Entry& e : plan.entries())
        out.append(report.SlotRow(e).join(QLatin1Char('|')));
    return out;
}

} // namespace

class WritePlanTest : public ImportRunFixture {
public:
    // Every stored row of the facilities and variables of a plan, by "FACILITY TABLE VARID STAMP".
    QHash<QString, Row> Stored(const WritePlan& plan) {
        QHash<QString, Row> out;
        for (const WritePlan::Variable& v : plan.variables()) {
            const QString facility = plan.facilities()[std::size_t(v.facility)].facility;
            const QString table = TableOf(v.varType);
            const QString stamp = table == QLatin1String("DATATBL") ? "datestamp" : "slotstarttime";
            for (const QList<Variant>& r :
                 target().query(facility,
                                "select " + stamp + ", curvalue, textvalue, status, audituser from " + table +
                                    " where varid = ?",
                                {Variant(v.id)}))
                out.insert(Key(facility, table, QString::number(v.id), StampText(r[0])),
                           {ValueText(r[1]), r[2].toText(), r[3].toText(), r[4].toText()});
        }
        return out;
    }

    void Run(const QStringList& variables, double start, double end, bool test, WritePlan* plan) {
        ImportRequest request;
        request.test = test;
        request.range = ImportRequest::Range{start, end};
        request.variables = variables;
        request.plan = plan;
        Imports().ImportSelectedVariables(request);
        ASSERT_EQ(Imports().lastOutcome(), ImportOutcome::Succeeded);
    }
};

TEST_P(WritePlanTest, ARealImportDoesWhatThePlanSaid) {
    fixtures::DemoOptions options;
    options.days = 2;
    options.endDate = Date(2024, 3, 3);
    const fixtures::DemoSummary s = fixtures::DemoData::buildDatabases(host(), host(), options);
    PointConfigurationAt(s.siteId);
    // Hourly averages of the flow (an approved 10:00 row on the second day, the outage at 14:00),
    // its 06:00 day (an approved day), the operator's remark (text), and the effluent of the
    // wastewater plant.
    const QStringList variables{"NORTHWTP~1006", "NORTHWTP~1001", "NORTHWTP~1020", "SOUTHWWTP~2002"};
    const double day1 = OleDate::addDays(s.start, 1);

    // A previous run up to noon of the second day: its slots are unchanged unless their readings
    // change, the later ones are new.
    Run(variables, s.start, OleDate::addMinutes(day1, 12 * 60), false, nullptr);
    // The wastewater plant locked since 10:30 of the second day: its 10:00 slot starts before the
    // lock date and is refused, the later ones are not.
    target().exec("SOUTHWWTP", "update Settings set curvalue = '" +
                                   OleDate::toIsoMs(OleDate::addMinutes(day1, 10 * 60 + 30)).left(19) +
                                   "' where Setting = 'LockDate'");
    // The flow meter's readings of two hours corrected afterwards.
    const QStringList flow = s.flowTag.split(QLatin1Char(':'));
    ASSERT_EQ(flow.size(), 3) << s.flowTag.toStdString();
    source().exec("update " + s.dataTable + " set Data = Data * 1.5 where TrainNumber = " + flow[1] +
                  " and SensorType = " + flow[2] + " and TimeDate >= '" +
                  OleDate::toIsoMs(OleDate::addMinutes(day1, 2 * 60)) + "' and TimeDate < '" +
                  OleDate::toIsoMs(OleDate::addMinutes(day1, 4 * 60)) + "'");

    const QHash<QString, Row> pristine = [&] {
        WritePlan all;
        Run(variables, s.start, s.end, true, &all);
        return Stored(all);
    }();
    writertest::StartNewLog();
    WritePlan plan;
    Run(variables, s.start, s.end, true, &plan);
    // The test import with its plan wrote nothing.
    ASSERT_EQ(Stored(plan), pristine);

    const WritePlan::Counts totals = plan.totals();
    // The run's last line counts the refused slots as the plan does, and says where to see them.
    const auto refusedLine = [&](const QString& start) {
        const QStringList lines = writertest::LogMessages();
        const qsizetype done = lines.lastIndexOf(QStringLiteral("Import was successful."));
        EXPECT_GE(done, 0);
        const QString counts = start + QString::number(totals[std::size_t(WritePlan::Category::Approval)]) +
                               QStringLiteral(" slot(s) by an approval level and ") +
                               QString::number(totals[std::size_t(WritePlan::Category::LockDate)]) +
                               QStringLiteral(" by a lock date");
        EXPECT_TRUE(lines.value(done + 1).startsWith(counts))
            << lines.value(done + 1).toStdString() << "\nexpected: " << counts.toStdString();
        EXPECT_TRUE(lines.value(done + 1).contains(QLatin1String("Run History")))
            << lines.value(done + 1).toStdString();
    };
    refusedLine(QStringLiteral("A real run would refuse "));
    for (const WritePlan::Category c : WritePlan::Categories())
        EXPECT_GT(totals[std::size_t(c)], 0) << WritePlan::CategoryName(c).toStdString();
    ASSERT_EQ(plan.facilities().size(), 2u);
    ASSERT_EQ(plan.variables().size(), 4u);
    // Every slot of the range is in the plan once, whatever became of it (the locked plant's range
    // starts at its lock date).
    for (const WritePlan::Variable& v : plan.variables()) {
        if (v.facility == 0 && VarTypeFunctions::IntervalsPerDay(v.varType) == 24) {
            EXPECT_EQ(WritePlan::SlotCount(v.counts), 48) << v.id;
        }
    }

    const QHash<QString, Row> before = Stored(plan);
    WritePlan done;
    writertest::StartNewLog();
    Run(variables, s.start, s.end, false, &done);
    const QHash<QString, Row> after = Stored(plan);
    // The real run decided as its test did, slot by slot.
    EXPECT_EQ(PlanLines(done), PlanLines(plan));
    refusedLine(QStringLiteral("Refused: "));

    // Each slot against its rows before and after.
    QSet<QString> planned;
    for (const WritePlan::Entry& e : plan.entries()) {
        const WritePlan::Variable& v = plan.variables()[std::size_t(e.variable)];
        const QString facility = plan.facilities()[std::size_t(v.facility)].facility;
        const QString key =
            Key(facility, TableOf(v.varType), QString::number(v.id), WritePlanReport::DateText(e.stamp));
        planned.insert(key);
        SCOPED_TRACE(key.toStdString() + " " + WritePlan::CategoryName(e.category).toStdString());
        const bool was = before.contains(key), is = after.contains(key);
        const Row old = before.value(key), now = after.value(key);
        const QString newValue = v.textFamily ? plan.text(e.newText) : Variant::numberText(e.newValue);
        const QString nowValue = v.textFamily ? now.text : now.value;
        switch (e.category) {
        case WritePlan::Category::New:
            EXPECT_FALSE(was);
            EXPECT_FALSE(e.hasStored);
            EXPECT_TRUE(is);
            EXPECT_EQ(nowValue, newValue);
            EXPECT_EQ(now.status, QString::number(v.approvalLevel));
            break;
        case WritePlan::Category::Changed:
            ASSERT_TRUE(was && is);
            EXPECT_EQ(v.textFamily ? old.text : old.value,
                      v.textFamily ? plan.text(e.storedText) : Variant::numberText(e.storedValue));
            EXPECT_NE(old, now);
            EXPECT_EQ(nowValue, newValue);
            EXPECT_EQ(now.status, QString::number(v.approvalLevel));
            break;
        case WritePlan::Category::Unchanged:
            ASSERT_TRUE(was);
            EXPECT_EQ(v.textFamily ? old.text : old.value, newValue);
            EXPECT_EQ(now, old);
            break;
        case WritePlan::Category::LockDate:
        case WritePlan::Category::Approval:
        case WritePlan::Category::Null:
            EXPECT_EQ(was, is);
            EXPECT_EQ(now, old);
            if (e.category == WritePlan::Category::Approval) {
                ASSERT_TRUE(e.hasStored);
                EXPECT_GT(e.storedStatus, v.approvalLevel);
                EXPECT_EQ(old.status, QString::number(e.storedStatus));
            }
            break;
        case WritePlan::Category::Failed:
            ADD_FAILURE() << "a failed slot in the plan";
            break;
        }
    }
    // Nothing outside the plan moved.
    for (auto it = after.cbegin(); it != after.cend(); ++it) {
        if (!planned.contains(it.key())) {
            EXPECT_EQ(before.value(it.key()), it.value()) << it.key().toStdString();
        }
    }
    for (auto it = before.cbegin(); it != before.cend(); ++it) {
        if (!planned.contains(it.key())) {
            EXPECT_TRUE(after.contains(it.key())) << it.key().toStdString();
        }
    }
}

TEST_P(WritePlanTest, ABackfillMakesNoPlanAndImportsNothing) {
    fixtures::DemoOptions options;
    options.days = 1;
    options.endDate = Date(2024, 3, 3);
    const fixtures::DemoSummary s = fixtures::DemoData::buildDatabases(host(), host(), options);
    PointConfigurationAt(s.siteId);
    const QStringList variables{"NORTHWTP~1006"};
    WritePlan probe;
    Run(variables, s.start, s.end, true, &probe);
    const QHash<QString, Row> pristine = Stored(probe);

    ImportRequest request;
    request.backfill = true;
    request.range = ImportRequest::Range{s.start, s.end};
    request.variables = variables;
    WritePlan plan;
    request.plan = &plan;
    Imports().ImportSelectedVariables(request);
    EXPECT_EQ(Imports().lastOutcome(), ImportOutcome::NotRun);
    EXPECT_TRUE(plan.entries().empty());
    EXPECT_EQ(Stored(probe), pristine);
}

INSTANTIATE_TEST_SUITE_P(Engines, WritePlanTest,
                         ::testing::Values(fixtures::Engine::SQLite, fixtures::Engine::PostgreSQL),
                         writertest::EngineName);

// The report's filters and counts on a plan made by hand.
TEST(WritePlanReportTest, SelectsByCategoryAndVariableAndCounts) {
    WritePlan plan;
    plan.BeginFacility("NORTHWTP", "North", 0, 1, 0);
    plan.BeginVariable(1, 1, "Flow", "H", "L/s", 0, false);
    using K = SlotOutcome::Kind;
    plan.AddSlot(Decided(K::New, 10), 1.5, "1.5");
    plan.AddSlot(Decided(K::Changed, 11, 2.5, 0), 3.5, "3.5");
    plan.AddSlot(Decided(K::Approval, 12, 9, 3), 4, "4");
    plan.AddSlot(SlotOutcome::NullAt(13));
    plan.EndVariable(QString());
    plan.BeginVariable(2, 2, "Remark", "DT", "", 0, true);
    plan.AddSlot(Decided(K::Changed, 10, 1, 0, "old"), 1, "new");
    plan.AddSlot(Decided(K::Unchanged, 11, 1, 0, "same"), 1, "same");
    // A slot nothing was decided for stops the import; it is never part of a plan.
    plan.AddSlot(Decided(K::Failed, 12), 1, "lost");
    plan.EndVariable(QString());
    plan.BeginFacility("SOUTHWWTP", "South", 0, 1, 5);
    plan.SkipFacility("the range violates the lock date");

    const WritePlanReport report(plan);
    using C = WritePlan::Category;
    struct Case {
        const char* name;
        WritePlanReport::Filter filter;
        std::vector<std::int32_t> expected;
    };
    const std::vector<Case> cases{
        {"all", {}, {0, 1, 2, 3, 4, 5}},
        {"changed", {C::Changed, {}, false}, {1, 4}},
        {"changed of the text variable", {C::Changed, 1, false}, {4}},
        {"the first variable", {{}, 0, false}, {0, 1, 2, 3}},
        {"changes and blocks", {{}, {}, true}, {1, 2, 4}},
        {"nothing of a category", {C::LockDate, {}, false}, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(report.Select(c.filter), c.expected) << c.name;

    EXPECT_EQ(WritePlanReport::CountsLine(plan.totals()),
              "6 slots: 1 new, 2 changed, 1 unchanged, 0 lock date, 1 approval, 1 null");
    EXPECT_EQ(report.FacilityRow(plan.facilities()[1]).last(), "the range violates the lock date");
    // Stored then new; the status where the write would change it.
    EXPECT_EQ(report.SlotRow(plan.entries()[1]).mid(5),
              (QStringList{"changed", Variant::numberText(2.5), Variant::numberText(3.5)}));
    EXPECT_EQ(report.SlotRow(plan.entries()[2]).mid(5),
              (QStringList{"approval", "9 [status 3]", "4 [status 0]"}));
    EXPECT_EQ(report.SlotRow(plan.entries()[4]).mid(5), (QStringList{"changed", "old", "new"}));
    EXPECT_EQ(report.SlotRow(plan.entries()[3]).mid(5), (QStringList{"null", "", ""}));

    const QJsonObject json = report.ToJson();
    EXPECT_EQ(json["totals"].toObject()["changed"].toInt(), 2);
    EXPECT_EQ(json["totals"].toObject()["lock_date"].toInt(), 0);
    const QJsonArray slotArray = json["slots"].toArray();
    ASSERT_EQ(slotArray.size(), 6);
    EXPECT_EQ(slotArray[4].toObject()["stored"].toObject()["text"].toString(), "old");
    EXPECT_EQ(slotArray[4].toObject()["new"].toObject()["text"].toString(), "new");
    EXPECT_TRUE(slotArray[0].toObject()["stored"].isNull());
    EXPECT_TRUE(slotArray[3].toObject()["new"].isNull());
    EXPECT_EQ(json["facilities"].toArray()[1].toObject()["skipped"].toString(),
              "the range violates the lock date");
}
