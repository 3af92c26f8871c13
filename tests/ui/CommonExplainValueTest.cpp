// "Explain a Value" opened from Run History on a real target and source: the chosen variable, the
// run's last slot as the default, and the story of that slot as the explainer tells it.
#include "CommonFiles/config/AppConfig.h"
#include "CommonFiles/config/QTXConfiguration.h"
#include "CommonFiles/explain/ExplainFormat.h"
#include "CommonFiles/explain/SlotExplainer.h"
#include "CommonFiles/foundation/OleDate.h"
#include "CommonFiles/import/RunJournal.h"
#include "CommonFiles/ui/history/CommonExplainValue.h"
#include "CommonFiles/ui/history/CommonRunHistory.h"
#include "custom/CustomConfiguration.h"
#include "fixtures/SourceDatabase.h"
#include "tests/support/TargetSite.h"
#include "tests/ui/UiTestApp.h"

#include <QAction>
#include <QDateTimeEdit>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>

#include <gtest/gtest.h>

#include <vector>

// Builds a target with one hourly variable and a source with quarter-hour readings, writes a
// journal of one run, and then explains a value from the Run History window.
TEST(CommonExplainValueTest, RunHistoryExplainsTheChosenVariablesLastSlot) {
    UiTestApp();
    // The static makes sure the custom key tree is defined in the shared configuration only once
    // per process, even if the test runs again.
    static const bool sourceKeys = [] {
        CustomConfiguration::DefineTree(AppConfig());
        return true;
    }();
    (void)sourceKeys;
    TargetSite site(fixtures::Engine::SQLite);
    site.configure();
    QTXConfiguration& config = AppConfig();
    // The interface id 101 set here matches the collector and the variable added below.
    config.setItem(QStringLiteral("VESKDRAQ\\G2_SERVER_INTERFACE_ID"), QStringLiteral("101"));
    config.setItem(QStringLiteral("VESKDRAQ\\G2_INDIRECT_TYPE"), QStringLiteral("FALSE"));
    config.setItem(QStringLiteral("OPTIONS\\NOIU\\LIMITFACILITY"), QString());
    config.setItem(QStringLiteral("K48213\\SQL_URL"), site.host().dataSource());
    config.setItem(QStringLiteral("K48213\\SITE_ID"), QStringLiteral("SITE1"));
    config.setItem(QStringLiteral("K48213\\DATA_TABLE"), QString());

    // The collector and the variable carry interface 101, matching the configuration above and the
    // readings' 101 below.
    site.target().addCollector({.interfaceId = 101});
    site.target().addFacility({QStringLiteral("PLANT1"), QStringLiteral("Plant One"), Variant::null(),
                               Variant::fromDate(OleDate::fromParts(2024, 1, 1))});
    site.target().addApprovalLevel(QStringLiteral("PLANT1"), 1);
    site.target().addVariable(QStringLiteral("PLANT1"), {.varid = 7,
                                                         .varnum = 7,
                                                         .name = QStringLiteral("Flow"),
                                                         .vartype = fixtures::VarTypeCode::Hourly,
                                                         .scadatag = QStringLiteral("KQ:1:101"),
                                                         .interfaceId = 101});
    // The value an operator typed over the 01:00 slot.
    site.target().storeValue(QStringLiteral("PLANT1"), QStringLiteral("H"),
                             {7, OleDate::fromParts(2024, 3, 1, 1), 42.0, Variant::null(), 1});
    auto source = fixtures::SourceDatabase::create(site.host());
    source.addSite(QStringLiteral("SITE1"), QStringLiteral("SITE1_DATA"));
    std::vector<fixtures::Reading> readings;
    // Eight readings from 00:00 to 01:45, taken every 15 minutes. Each value equals its minute
    // offset: 0, 15, 30, up to 105.
    for (int m = 0; m < 120; m += 15)
        readings.push_back({OleDate::addMinutes(OleDate::fromParts(2024, 3, 1), m), double(m), false});
    source.addReadings(QStringLiteral("SITE1_DATA"), 1, 101, readings);

    TempDir dir;
    const QString path = dir.file(QStringLiteral("journal.sqlite"));
    {
        // The journal lives only inside this block, so it is finished before the history window
        // opens the same file.
        RunJournal journal(path);
        // The run covers 00:00 to 02:00, which is two hourly slots, matching slotCount 2.
        const double from = OleDate::fromParts(2024, 3, 1), to = OleDate::fromParts(2024, 3, 1, 2);
        journal.BeginRun(
            {QStringLiteral("real"), QStringLiteral("service"), QStringLiteral("k48213"), from, to}, 30);
        journal.BeginFacility(QStringLiteral("PLANT1"), QStringLiteral("Plant One"), from, to, std::nullopt,
                              from);
        RunJournal::Variable v;
        v.facility = QStringLiteral("PLANT1");
        v.id = 7;
        v.number = 7;
        v.name = QStringLiteral("Flow");
        v.varType = fixtures::VarTypeCode::Hourly;
        v.slotCount = 2;
        v.written = 2;
        journal.RecordVariable(v);
        journal.EndFacility(QStringLiteral("PLANT1"), to, QStringLiteral("done"));
        journal.EndRun(QStringLiteral("succeeded"));
    }

    // The history window reads the journal from the path given.
    CommonRunHistory history(nullptr, path);
    history.show();
    auto* variables = history.findChild<QTableWidget*>(QStringLiteral("grdVariables"));
    auto* button = history.findChild<QPushButton*>(QStringLiteral("cmdExplain"));
    auto* action = history.findChild<QAction*>(QStringLiteral("actExplainValue"));
    ASSERT_TRUE(variables && button && action);
    EXPECT_TRUE(variables->actions().contains(action)); // the variables' context menu offers it
    // With no current cell, the explain button is off and ExplainChosenVariable returns null.
    variables->setCurrentCell(-1, -1);
    EXPECT_FALSE(button->isEnabled());
    EXPECT_EQ(history.ExplainChosenVariable(), nullptr);
    variables->setCurrentCell(0, 0);
    EXPECT_TRUE(button->isEnabled());
    EXPECT_TRUE(action->isEnabled());

    // Clicking opens the explain window as a child of the history window, where findChild finds
    // it.
    button->click();
    auto* window = history.findChild<CommonExplainValue*>();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Explain a Value"));
    // The run ended at 02:00: its last hourly slot is 01:00.
    EXPECT_EQ(window->findChild<QDateTimeEdit*>(QStringLiteral("dtSlot"))->dateTime(),
              OleDate::toDateTime(OleDate::fromParts(2024, 3, 1, 1)));
    const SlotExplanation& x = window->explanation();
    ASSERT_EQ(x.error, SlotExplanation::Error::None) << x.errorText.toStdString();
    // 60, 75, 90 and 105 average 82.5; the operator's 42 would be overwritten.
    EXPECT_EQ(x.valueText, QStringLiteral("82.5"));
    EXPECT_EQ(x.outcome.kind, SlotOutcome::Kind::Changed);
    EXPECT_EQ(window->findChild<QPlainTextEdit*>(QStringLiteral("txtExplanation"))->toPlainText(),
              ExplainFormat::toText(x));
    // "changed" because the operator's 42 differs from 82.5.
    EXPECT_EQ(window->findChild<QLabel*>(QStringLiteral("lblOutcome"))->text(),
              QStringLiteral("An import now: changed"));

    // Another date, explained again from the window.
    window->findChild<QDateTimeEdit*>(QStringLiteral("dtSlot"))
        ->setDateTime(OleDate::toDateTime(OleDate::fromParts(2024, 3, 1, 0, 40)));
    // 00:40 falls in the hourly slot that starts at 00:00. The readings 0, 15, 30 and 45 average
    // 22.5, and no value is stored for that slot, so the outcome is new.
    window->findChild<QPushButton*>(QStringLiteral("cmdExplain"))->click();
    EXPECT_EQ(window->explanation().stamp, OleDate::fromParts(2024, 3, 1));
    EXPECT_EQ(window->explanation().valueText, QStringLiteral("22.5"));
    EXPECT_EQ(window->explanation().outcome.kind, SlotOutcome::Kind::New);
}

// Takes a variable type and the end of a range and returns the start of the last slot that ends by
// that time.
TEST(CommonExplainValueTest, LastSlotOfARange) {
    struct Case {
        QString varType;
        double rangeEnd, slot;
    };
    // At 06:30 the 06:00 hour is not yet over, so the last hourly slot is 05:00. A quarter-hour
    // range ending at 06:00 gives 05:45. A daily range gives 1 March whether it ends at 06:00 on 2
    // March or at its midnight.
    const QList<Case> cases{
        {fixtures::VarTypeCode::Hourly, OleDate::fromParts(2024, 3, 1, 6), OleDate::fromParts(2024, 3, 1, 5)},
        {fixtures::VarTypeCode::Hourly, OleDate::fromParts(2024, 3, 1, 6, 30),
         OleDate::fromParts(2024, 3, 1, 5)},
        {fixtures::VarTypeCode::FifteenMinute, OleDate::fromParts(2024, 3, 1, 6),
         OleDate::fromParts(2024, 3, 1, 5, 45)},
        {fixtures::VarTypeCode::Daily, OleDate::fromParts(2024, 3, 2, 6), OleDate::fromParts(2024, 3, 1)},
        {fixtures::VarTypeCode::Daily, OleDate::fromParts(2024, 3, 2), OleDate::fromParts(2024, 3, 1)},
    };
    // Each failure names the variable type and the range end.
    for (const Case& c : cases)
        EXPECT_EQ(SlotExplainer::LastSlotBefore(c.varType, c.rangeEnd), c.slot)
            << c.varType.toStdString() << " " << OleDate::toIsoMs(c.rangeEnd).toStdString();
}
