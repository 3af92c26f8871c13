/*
 * Tests PickVariableList, a table of variable rows built from a CommonVarGatherer and filled in
 * from the target database's variable descriptions, once for each engine in kEngines. The fixture
 * seeds three facilities on a TargetSite and registers six facility and variable pairs in a
 * gatherer. One of those variables has no description, and one facility has no database. It then
 * calls PreLoadVariables and fillDescriptiveColumnsFromTarget, in that order. The tests cover how
 * cells are rendered, the facility and text filter, selection, sorting by header, and the gatherer
 * built from the selected rows. The helpers find rows by their facility id and variable id texts
 * and list rows as "FACILITY~id".
 */
#include "CommonFiles/collector/CommonVarGatherer.h"
#include "CommonFiles/importchoices/PickVariableList.h"
#include "tests/support/TargetSite.h"

#include <gtest/gtest.h>

#include <QSet>

#include <memory>

namespace {

using fixtures::VariableSpec;
using fixtures::VarTypeCode::Daily;
using fixtures::VarTypeCode::Hourly;
using L = PickVariableList;

// Three facilities named so that one contains another's name, and one facility in the gatherer
// whose database does not exist.
class PickVariableListTest : public ::testing::TestWithParam<fixtures::Engine> {
protected:
    // Each test gets a new site for its engine, and the site is configured before its target is
    // filled.
    void SetUp() override {
        site = std::make_unique<TargetSite>(GetParam());
        site->configure();
        auto& t = site->target();
        // PostgreSQL's typed columns cannot hold a text where a number belongs.
        const bool typed = GetParam() == fixtures::Engine::PostgreSQL;
        t.addFacility({"NORTH", QStringLiteral("North")});
        t.addFacility({"NORTHEAST", QStringLiteral("North East")});
        t.addFacility({"SOUTH", QStringLiteral("South")});
        // Location 1 has no parent and location 2 names it as parent, so variable 11 shows the
        // path "Plant\Basin".
        t.addLocation("NORTH", 1, QStringLiteral("Plant"), Variant::null());
        t.addLocation("NORTH", 2, QStringLiteral("Basin"), Variant(1));
        // Variable 11's 9999 places shows as "Not Fixed", and its unreadable factor shows as "1".
        // Variable 12's location cannot be resolved, so its path stays empty. Variable 13 is never
        // registered in the gatherer, so it never gets a row.
        t.addVariables("NORTH", {{.varid = 11,
                                  .varnum = 20,
                                  .name = QStringLiteral("Raw pump flow"),
                                  .vartype = Hourly,
                                  .units = QStringLiteral("MGD"),
                                  .decplaces = 9999.0,
                                  .scadatag = QStringLiteral("N.FLOW"),
                                  .statistic = QStringLiteral("AVERAGE"),
                                  .scalefactor = typed ? Variant::null() : Variant(QStringLiteral("abc")),
                                  .locid = 2},
                                 {.varid = 12,
                                  .varnum = 9,
                                  .name = QStringLiteral("Chlorine"),
                                  .vartype = Daily,
                                  .units = QStringLiteral("mg/L"),
                                  .decplaces = 2.0,
                                  .description = QStringLiteral("PUMPED dose"),
                                  .scalefactor = 2.5,
                                  .locid = typed ? Variant::null() : Variant(QStringLiteral("x"))},
                                 {.varid = 13,
                                  .varnum = 3,
                                  .name = QStringLiteral("Unlinked"),
                                  .decplaces = Variant::null(),
                                  .scalefactor = Variant::null()}});
        // This facility's name contains "North", which the containment filter below relies on.
        t.addVariables("NORTHEAST", {{.varid = 21,
                                      .varnum = 1,
                                      .name = QStringLiteral("Level"),
                                      .vartype = fixtures::VarTypeCode::DailyCalculated,
                                      .units = QStringLiteral("ft")}});
        // The type code "ZZZ" carries no marker, so the row expected below reads Day and
        // Parameter.
        t.addVariables("SOUTH", {{.varid = 31,
                                  .varnum = 5,
                                  .name = QStringLiteral("Pressure"),
                                  .vartype = QStringLiteral("ZZZ"),
                                  .scadatag = QStringLiteral("S.PUMP.P")}});

        all.FacilID2FacilNameHash()->Add("NORTH", Variant(QStringLiteral("North")));
        all.FacilID2FacilNameHash()->Add("NORTHEAST", Variant(QStringLiteral("North East")));
        all.FacilID2FacilNameHash()->Add("SOUTH", Variant(QStringLiteral("South")));
        // GONE is named here but has no facility on the target, so its row keeps only the ids and
        // the name.
        all.FacilID2FacilNameHash()->Add("GONE", Variant(QStringLiteral("Gone Plant")));
        // The gatherer is given SOUTH first, and NORTH 14 has no description row, so the opening
        // order and the empty columns come from the list itself.
        for (const auto& [facility, id] : QList<std::pair<QString, int>>{
                 {"SOUTH", 31}, {"NORTH", 11}, {"NORTH", 12}, {"NORTH", 14}, {"NORTHEAST", 21}, {"GONE", 41}})
            all.ADHOCAddVariable(facility, id);
        list.PreLoadVariables(all);
        list.fillDescriptiveColumnsFromTarget();
    }

    // When no row matches, the failure is recorded and a shared static empty Row is returned, so
    // the calling test goes on and fails on its own expectations.
    const L::Row& row(const QString& facility, int varid) {
        for (const L::Row& r : list.rows())
            if (r.text[L::FacilId] == facility && r.text[L::VarId] == QString::number(varid)) return r;
        ADD_FAILURE() << facility.toStdString() << "~" << varid;
        static L::Row none;
        return none;
    }
    // Returns -1 when no row matches.
    int indexOf(const QString& facility, int varid) {
        for (int i = 0; i < list.rowCount(); ++i)
            if (list.rows()[i].text[L::FacilId] == facility &&
                list.rows()[i].text[L::VarId] == QString::number(varid))
                return i;
        return -1;
    }
    // Lists only the rows the filter left visible, in the list's current order.
    QStringList shown() {
        QStringList out;
        for (const L::Row& r : list.rows())
            if (!r.hidden) out << r.text[L::FacilId] + "~" + r.text[L::VarId];
        return out;
    }
    QStringList order() {
        QStringList out;
        for (const L::Row& r : list.rows())
            out << r.text[L::FacilId] + "~" + r.text[L::VarId];
        return out;
    }

    std::unique_ptr<TargetSite> site;
    CommonVarGatherer all;
    PickVariableList list;
};

// The values are positional: index 4 is decplaces and index 8 is scalefactor, and the other fields
// are the same in every case. 9999, as a number or as text, shows "Not Fixed". Null or unparsable
// places show "0". A null or unparsable factor shows "1", and " 2.5 " is trimmed to "2.5".
TEST(PickVariableRowTest, NumberColumnsRules) {
    struct Case {
        Variant decplaces, scalefactor;
        const char* shownPlaces;
        const char* shownFactor;
    };
    const Case cases[] = {
        {Variant(9999.0), Variant(1.0), "Not Fixed", "1"},
        {Variant(QStringLiteral("9999")), Variant(QStringLiteral("abc")), "Not Fixed", "1"},
        {Variant::null(), Variant::null(), "0", "1"},
        {Variant(QStringLiteral("two")), Variant(0.001), "0", "0.001"},
        {Variant(3), Variant(QStringLiteral(" 2.5 ")), "3", "2.5"},
    };
    for (const Case& c : cases) {
        const QList<Variant> values{Variant(7),
                                    Variant(QStringLiteral("n")),
                                    Variant(QStringLiteral("HNB_TEBQXRA8")),
                                    Variant::null(),
                                    c.decplaces,
                                    Variant::null(),
                                    Variant::null(),
                                    Variant::null(),
                                    c.scalefactor,
                                    Variant::null()};
        L::Row row;
        // An empty facility name is passed, so only the values list decides the cells checked
        // here.
        L::fillRow(row, &values, QString());
        EXPECT_EQ(row.text[L::DecPlaces], c.shownPlaces) << c.decplaces.toText().toStdString();
        EXPECT_EQ(row.text[L::Factor], c.shownFactor) << c.scalefactor.toText().toStdString();
        EXPECT_EQ(row.text[L::TrackEvery], "Hour");
        EXPECT_EQ(row.text[L::Type], "Text Parameter");
        EXPECT_EQ(row.text[L::Units], "");
    }
}

TEST_P(PickVariableListTest, ColumnsFromVarDescWithTheirRules) {
    // The headers differ from the column names: "Var #" is given a leading space and Dec Pl is
    // abbreviated.
    ASSERT_EQ(L::ColumnNames().size(), 14);
    ASSERT_EQ(L::Headers().size(), 14);
    EXPECT_EQ(L::ColumnNames()[L::VarNum], "Var #");
    EXPECT_EQ(L::Headers()[L::VarNum], " Var #");
    EXPECT_EQ(L::Headers()[L::DecPlaces], "Dec Pl");
    // "All", then the facility names in the gatherer's own walking order.
    QStringList walked{"All"};
    // The walk restarts from the gatherer's first facility, so the expected entries follow the
    // same order the list reads.
    all.MoveFirst();
    while (!all.EOF_Facility()) {
        walked << all.FacilID2FacilNameHash()->item(all.Current_Facility()).toText();
        all.MoveNext_Facility();
    }
    EXPECT_EQ(list.facilityEntries(), walked);
    // Also compares as a set, so every facility, including the one without a database, is shown
    // whatever the walking order.
    EXPECT_EQ(QSet<QString>(walked.begin(), walked.end()),
              (QSet<QString>{"All", "South", "North", "North East", "Gone Plant"}));

    struct Case {
        const char* facility;
        int varid;
        QStringList columns; // Facility .. DecPlaces
    };
    const Case cases[] = {
        {"NORTH",
         11,
         {"North", "20", "Plant\\Basin", "Raw pump flow", "MGD", "N.FLOW", "AVERAGE", "Hour", "Parameter", "",
          "1", "Not Fixed"}},
        {"NORTH",
         12,
         {"North", "9", "", "Chlorine", "mg/L", "", "AVERAGE", "Day", "Parameter", "PUMPED dose", "2.5",
          "2"}},
        // In the gatherer but not in VarDesc: ids and facility only.
        {"NORTH", 14, {"North", "", "", "", "", "", "", "", "", "", "", ""}},
        {"NORTHEAST",
         21,
         {"North East", "1", "", "Level", "ft", "", "AVERAGE", "Day", "Calculated", "", "1", "2"}},
        // A type code without markers: a daily parameter.
        {"SOUTH",
         31,
         {"South", "5", "", "Pressure", "", "S.PUMP.P", "AVERAGE", "Day", "Parameter", "", "1", "2"}},
        // The facility that cannot be reached keeps its row.
        {"GONE", 41, {"Gone Plant", "", "", "", "", "", "", "", "", "", "", ""}},
    };
    // Six rows, one for each registered pair; variable 13 is absent.
    ASSERT_EQ(list.rowCount(), 6);
    for (const Case& c : cases) {
        const L::Row& r = row(c.facility, c.varid);
        QStringList got;
        // Compares the twelve cells from Facility onward; the ids were already matched by row().
        for (int col = L::Facility; col < L::ColumnCount; ++col)
            got << r.text[col];
        EXPECT_EQ(got, c.columns) << c.facility << "~" << c.varid;
    }
    // Opening order: facility id, then the variable number as a number (9 before 20).
    EXPECT_EQ(order(),
              (QStringList{"GONE~41", "NORTH~14", "NORTH~12", "NORTH~11", "NORTHEAST~21", "SOUTH~31"}));
}

// The facility is matched by its display name in any letter case, and the exact word "Search"
// counts as no search. Each applyFilter call recomputes the visibility of every row, so the cases
// do not narrow one another.
TEST_P(PickVariableListTest, FacilityAndSearchFilterTable) {
    struct Case {
        const char* facility;
        const char* search;
        QStringList shown;
    };
    const Case cases[] = {
        {"All", "", {"GONE~41", "NORTH~14", "NORTH~12", "NORTH~11", "NORTHEAST~21", "SOUTH~31"}},
        {"all", "Search", {"GONE~41", "NORTH~14", "NORTH~12", "NORTH~11", "NORTHEAST~21", "SOUTH~31"}},
        // Containment: North also shows North East.
        {"North", "", {"NORTH~14", "NORTH~12", "NORTH~11", "NORTHEAST~21"}},
        {"North East", "", {"NORTHEAST~21"}},
        // Name, description, scada tag, in any letter case.
        {"All", "pump", {"NORTH~12", "NORTH~11", "SOUTH~31"}},
        {"North", "PUMP", {"NORTH~12", "NORTH~11"}},
        // Location path and the tracking and kind texts are searched; the ids and Dec Pl are not.
        {"All", "basin", {"NORTH~11"}},
        {"All", "calculated", {"NORTHEAST~21"}},
        {"All", "not fixed", {}},
        {"All", "41", {}},
        {"All", "gone", {"GONE~41"}},
        // The placeholder word in another case is a real search.
        {"All", "search", {}},
    };
    for (const Case& c : cases) {
        // "pump" finds Chlorine through its description "PUMPED dose", Raw pump flow through its
        // name, and Pressure through the tag S.PUMP.P. "gone" finds the facility name.
        list.applyFilter(QString::fromLatin1(c.facility), QString::fromLatin1(c.search));
        EXPECT_EQ(shown(), c.shown) << c.facility << " / " << c.search;
    }
}

// selectAll marks only the visible rows, and hiding a row clears its mark. After the South filter,
// the marks on NORTH 11 and 12 and on GONE 41 are cleared, which leaves exactly one row selected.
TEST_P(PickVariableListTest, SelectionFollowsTheFilter) {
    list.selectAll();
    list.applyFilter("All", "pump");
    // Hidden rows lose their selection.
    EXPECT_FALSE(row("NORTHEAST", 21).selected);
    EXPECT_TRUE(row("SOUTH", 31).selected);
    list.applyFilter("All", "");
    list.setSelected(indexOf("GONE", 41), true);
    list.applyFilter("South", "");
    list.selectAll();
    int selected = 0;
    for (const L::Row& r : list.rows())
        selected += r.selected;
    EXPECT_EQ(selected, 1);
    EXPECT_TRUE(row("SOUTH", 31).selected);
    list.selectNone();
    for (const L::Row& r : list.rows())
        EXPECT_FALSE(r.selected);
}

// The first click on a column makes it the ascending primary key with FacilId ascending as
// tie-break, and each further click on it flips only its direction. Rows with empty names (GONE,
// then NORTH 14 by facility) come first when ascending and last when descending. Clicking FacilId
// leaves it as the only key.
TEST_P(PickVariableListTest, HeaderSortTable) {
    struct Step {
        int column;
        QList<std::pair<int, bool>> keys;
        QStringList order;
    };
    const Step steps[] = {
        {L::VarName,
         {{L::VarName, true}, {L::FacilId, true}},
         {"GONE~41", "NORTH~14", "NORTH~12", "NORTHEAST~21", "SOUTH~31", "NORTH~11"}},
        {L::VarName,
         {{L::VarName, false}, {L::FacilId, true}},
         {"NORTH~11", "SOUTH~31", "NORTHEAST~21", "NORTH~12", "GONE~41", "NORTH~14"}},
        {L::VarName,
         {{L::VarName, true}, {L::FacilId, true}},
         {"GONE~41", "NORTH~14", "NORTH~12", "NORTHEAST~21", "SOUTH~31", "NORTH~11"}},
        {L::FacilId, {{L::FacilId, true}}, {}},
        {L::FacilId, {{L::FacilId, false}}, {}},
    };
    for (const Step& s : steps) {
        list.sortByHeader(s.column);
        QList<std::pair<int, bool>> keys;
        for (const L::SortKey& k : list.sortKeys())
            keys.append({k.column, k.ascending});
        EXPECT_EQ(keys, s.keys) << s.column;
        if (!s.order.isEmpty()) {
            EXPECT_EQ(order(), s.order) << s.column;
        }
    }
    // The final FacilId click sorts descending, which puts SOUTH first.
    EXPECT_TRUE(order().first().startsWith("SOUTH"));
}

TEST_P(PickVariableListTest, ResultHoldsTheSelectedRowsAndTheCollector) {
    // NORTH 11 and 12 are selected while only they are visible, and their marks survive when the
    // filter is widened again.
    list.applyFilter("North", "pump");
    list.selectAll();
    list.applyFilter("All", "");
    list.setSelected(indexOf("SOUTH", 31), true);
    std::unique_ptr<CommonVarGatherer> result = list.resultVarGatherer();
    ASSERT_TRUE(result);
    EXPECT_EQ(result->TotalVariable(), 3);
    EXPECT_EQ(result->TotalFacility(), 2);
    // Compares the returned pointers: the result shares the original gatherer's name hash instead
    // of holding its own.
    EXPECT_EQ(result->FacilID2FacilNameHash(), all.FacilID2FacilNameHash());
    EXPECT_EQ(result->LookupLastRun(), all.LookupLastRun());
    QStringList chosen;
    result->MoveFirst();
    while (!result->EOF_Facility()) {
        // The variables are walked per facility in the result's own order, so they are sorted
        // before the comparison.
        while (!result->EOF_Variable()) {
            chosen << result->Current_Facility() + "~" + QString::number(result->Current_Variable());
            result->MoveNext_Variable();
        }
        result->MoveNext_Facility();
    }
    chosen.sort();
    EXPECT_EQ(chosen, (QStringList{"NORTH~11", "NORTH~12", "SOUTH~31"}));

    list.selectNone();
    // With nothing selected, a gatherer is still returned, and it holds no variables.
    result = list.resultVarGatherer();
    ASSERT_TRUE(result);
    EXPECT_EQ(result->TotalVariable(), 0);
}

// Runs every fixture test once per engine, with the test names taken from engineName.
INSTANTIATE_TEST_SUITE_P(Engines, PickVariableListTest, kEngines, engineName);

} // namespace
