#pragma once

// The small plant the explanation tests explain: every statistic and filter family as one
// variable each (one row of Cases() per variable), a day of readings every ten minutes, and the
// fixture that builds it on the reference databases. The text's tests and the chart's share it.
#include "CommonFiles/foundation/OleDate.h"
#include "tests/support/ImportRunSupport.h"

#include <QList>
#include <QString>

#include <vector>

namespace explainplant {

using writertest::Date;
using writertest::SetConfig;

inline const QString Plant = QStringLiteral("PLANT1");
inline const QString Table = QStringLiteral("SITE1_DATA");

// Readings every ten minutes from 00:00 to 01:50; the slot explained is 01:00 to 02:00.
inline const std::vector<double> FlowValues{2, 5, 7, 3, 9, 4, /* 01:00 */ 4, 12, 6, 3, 8, 1};
inline const std::vector<double> PumpValues{0, 1, 1, 0, 0, 1, /* 01:00 */ 1, 1, 0, 0, 1, 1};
// A totaliser that rolls over at 10000 inside the slot.
inline const std::vector<double> CounterValues{9900, 9920, 9940, 9960, 9970, 9980, /* 01:00 */ 9990,
                                               9995, 9999, 3,    8,    12};

// The flow again, but the reading of 01:20 (and of 00:20) came without a value.
inline const std::vector<double> GappyValues = FlowValues;
inline bool GappyMissing(std::size_t i) {
    return i == 2 || i == 8;
}
// A signal logged every twenty minutes only: the flow's readings in between have no filter value.
inline const std::vector<double> SparseValues{1, 1, 1, 1, 1, 1};

constexpr const char* Flow = "KQ:1:101";
constexpr const char* Pump = "KQ:1:201";
constexpr const char* Counter = "KQ:1:301";
constexpr const char* Gappy = "KQ:1:401";
constexpr const char* Sparse = "KQ:1:501";

struct Case {
    const char* name;
    QString statistic;
    const char* tag = Flow;
    Variant low, high, deadBand;
    Variant filterOp, filterValue;
    double factor = 1.0;
    double decimals = 2.0;
    QString expected; // the stored text; "" for no value
    int used;         // readings folded into the statistic
    QString vartype = fixtures::VarTypeCode::Hourly;
    const char* filterTag = Pump;
};

// Each case is one variable of the plant, its id 1 + its index.
inline const QList<Case>& Cases() {
    const Variant N = Variant::null(); // no limit, no dead band, no filter
    static const QList<Case> cases{
        {"average", "AVERAGE", Flow, N, N, N, N, N, 1.0, 2.0, "5.67", 6},
        {"total between the range limits", "TOTAL", Flow, 2.0, 10.0, N, N, N, 1.0, 2.0, "21", 4},
        {"minimum above the low limit", "MINIMUM", Flow, 2.0, N, N, N, N, 1.0, 2.0, "3", 5},
        {"maximum below the high limit", "MAXIMUM", Flow, N, 10.0, N, N, N, 1.0, 2.0, "8", 5},
        {"first", "FIRST", Flow, N, N, N, N, N, 1.0, 2.0, "4", 6},
        {"last", "LAST", Flow, N, N, N, N, N, 1.0, 2.0, "1", 6},
        {"range", "RANGE", Flow, N, N, N, N, N, 1.0, 2.0, "11", 6},
        {"difference of a counter that rolls over", "DIFF", Counter, N, N, N, N, N, 1.0, 2.0, "22", 6},
        {"count while the pump runs", "COUNT", Flow, N, N, N, "=", 1.0, 1.0, 2.0, "4", 4},
        {"average over a filter signal above zero", "AVERAGE", Flow, N, N, N, ">", 0.0, 1.0, 2.0, "6.25", 4},
        {"total while the pump is not on", "TOTAL", Flow, N, N, N, "<>", 1.0, 1.0, 2.0, "9", 2},
        {"count of pump starts", "COUNT", Flow, N, N, N, "CYCLESTO", 1.0, 1.0, 2.0, "2", 2},
        {"time above a threshold", "TIMEGT(5)", Flow, N, N, N, N, N, 1.0, 2.0, "3", 6},
        {"time below a threshold", "TIMELT(5)", Flow, N, N, N, N, N, 1.0, 2.0, "3", 6},
        {"time at a value", "TIMEEQ(6)", Flow, N, N, N, N, N, 1.0, 2.0, "1", 6},
        {"inventory without a dead band", "INVENTORY", Flow, N, N, N, N, N, 1.0, 2.0, "10", 6},
        {"inventory with a dead band", "INVENTORY", Flow, N, N, 3.5, N, N, 1.0, 2.0, "7", 6},
        {"scaled and rounded", "AVERAGE", Flow, N, N, N, N, N, 2.5, 1.0, "14.2", 6},
        {"not rounded", "AVERAGE", Flow, N, N, N, N, N, 1.0, 9999.0, "5.66666666666667", 6},
        {"every reading out of range", "AVERAGE", Flow, 100.0, N, N, N, N, 1.0, 2.0, "", 0},
        {"daily average", "AVERAGE", Flow, N, N, N, N, N, 1.0, 2.0, "5.33", 12, fixtures::VarTypeCode::Daily},
        {"average over a reading without a value", "AVERAGE", Gappy, N, N, N, N, N, 1.0, 2.0, "5.6", 5},
        {"count while a sparse signal runs", "COUNT", Flow, N, N, N, "=", 1.0, 1.0, 2.0, "3", 3,
         fixtures::VarTypeCode::Hourly, Sparse},
    };
    return cases;
}

inline int IdOf(int index) {
    return index + 1;
}

class ExplainTest : public ImportRunFixture {
public:
    void SetUp() override {
        ImportRunFixture::SetUp();
        fixtures::CollectorSpec c;
        c.interfaceId = CollectorId;
        c.name = QStringLiteral("North");
        target().addCollector(c);
        target().addFacility({Plant, "Plant One", Variant::null(), Variant::fromDate(Date(2024, 1, 1))});
        target().addApprovalLevel(Plant, 1);
        QList<fixtures::VariableSpec> variables;
        for (int i = 0; i < Cases().size(); ++i) {
            const Case& k = Cases()[i];
            fixtures::VariableSpec v;
            v.varid = IdOf(i);
            v.varnum = IdOf(i);
            v.name = QString::fromLatin1(k.name);
            v.vartype = k.vartype;
            v.scadatag = QString::fromLatin1(k.tag);
            v.statistic = k.statistic;
            v.lowrange = k.low;
            v.highrange = k.high;
            v.deadband = k.deadBand;
            if (!k.filterOp.isNull()) {
                v.filtertag = QString::fromLatin1(k.filterTag);
                v.filterop = k.filterOp;
                v.filterval = k.filterValue;
            }
            v.scalefactor = k.factor;
            v.decplaces = k.decimals;
            v.interfaceId = CollectorId;
            variables.append(v);
        }
        target().addVariables(Plant, variables);
        source().addSite("SITE1", Table);
        const auto signal = [&](int sensor, const std::vector<double>& values) {
            std::vector<fixtures::Reading> readings;
            for (std::size_t i = 0; i < values.size(); ++i)
                readings.push_back(
                    {OleDate::addMinutes(Date(2024, 3, 1), 10.0 * double(i)), values[i], false});
            source().addReadings(Table, 1, sensor, readings);
        };
        signal(101, FlowValues);
        signal(201, PumpValues);
        signal(301, CounterValues);
        std::vector<fixtures::Reading> gappy, sparse;
        for (std::size_t i = 0; i < GappyValues.size(); ++i)
            gappy.push_back(
                {OleDate::addMinutes(Date(2024, 3, 1), 10.0 * double(i)), GappyValues[i], GappyMissing(i)});
        for (std::size_t i = 0; i < SparseValues.size(); ++i)
            sparse.push_back(
                {OleDate::addMinutes(Date(2024, 3, 1), 20.0 * double(i)), SparseValues[i], false});
        source().addReadings(Table, 1, 401, gappy);
        source().addReadings(Table, 1, 501, sparse);
        PointConfigurationAt("SITE1");
        SetConfig("OPTIONS\\LOG_VERBOSITY", "1");
    }

    void ImportTheDay() {
        ImportRequest request;
        request.range = ImportRequest::Range{Date(2024, 3, 1), Date(2024, 3, 2)};
        Imports().ImportAll(request);
        ASSERT_EQ(Imports().lastOutcome(), ImportOutcome::Succeeded);
    }

    // The stored value of the slot as the import left it, "" when there is no row.
    QString Written(int varid, const QString& table, double stamp) {
        const QString when = StampText(Variant::fromDate(stamp));
        for (const QString& row : Rows(Plant, table, varid))
            if (row.startsWith(when + "=")) return row.mid(when.size() + 1);
        return {};
    }
};

} // namespace explainplant

using explainplant::ExplainTest;
