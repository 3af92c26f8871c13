/*
 * Tests the UTC variant of the date picker. Init takes a collector time-zone id and two minute
 * offsets. The picker fills a three-entry zone combo (UTC, the collector's zone by its trimmed
 * name, the interface) and shows start and end converted to UTC in labels that follow the chosen
 * zone. Presets count from the server's clock, read through the target as the dialog opens, and
 * Import hands over the UTC values. A close or Cancel marks the dialog cancelled.
 */
#include "CommonFiles/foundation/OleDate.h"
#include "CommonFiles/importchoices/DateRangePresets.h"
#include "CommonFiles/ui/import/CommonUIDatePickerUTC.h"
#include "tests/support/FakeClock.h"
#include "tests/support/TargetSite.h"
#include "tests/ui/UiTestApp.h"

#include <QComboBox>
#include <QDateTimeEdit>
#include <QLabel>
#include <QToolBar>

#include <gtest/gtest.h>

namespace {

TEST(CommonUIDatePickerUTCTest, ZonesLabelsAndTheServerClock) {
    UiTestApp();
    TargetSite site(fixtures::Engine::SQLite);
    site.configure();
    // The zone name is padded with spaces; the combo shows it trimmed inside the brackets.
    site.target().addTimeZone(7, QStringLiteral("  Eastern Standard Time "));
    FakeClock clock(OleDate::fromParts(2026, 1, 15, 12, 0));

    CommonUIDatePickerUTC picker;
    // Zone id 7 matches the zone added above; −300 is the collector offset used in the worked
    // example below.
    picker.Init(7, -300, 0);
    picker.show();
    EXPECT_EQ(picker.windowTitle(), "Select Date Range to Import");
    auto* zones = picker.findChild<QComboBox*>("cboTimeZone");
    auto* presets = picker.findChild<QComboBox*>("cboRelDateSetting");
    auto* start = picker.findChild<QDateTimeEdit*>("dtStart");
    auto* utcStart = picker.findChild<QLabel*>("UTC_Start");
    auto* utcEnd = picker.findChild<QLabel*>("UTC_End");
    ASSERT_TRUE(zones && presets && start && utcStart && utcEnd);
    ASSERT_EQ(zones->count(), 3);
    EXPECT_EQ(zones->itemText(0), "UTC [Greenwich Mean Time]");
    EXPECT_EQ(zones->itemText(1), "Collector [Eastern Standard Time]");
    EXPECT_TRUE(zones->itemText(2).startsWith("Interface ["));
    EXPECT_EQ(zones->currentIndex(), 1);
    EXPECT_EQ(presets->currentText(), "YESTERDAY AND TODAY");
    // The presets count from the server's clock, read through GETSERVERTIME as the dialog opened:
    // the fixture's procedure answers the database's own clock, not the fake one.
    const PresetRange fromLocalClock = ComputePresetRange(
        QStringLiteral("YESTERDAY AND TODAY"), ServerNowInZone(PickerZone::Collector, clock.now(), -300, 0));
    ASSERT_TRUE(fromLocalClock.found);
    EXPECT_NE(OleDate::toMs(PickerValue(start->dateTime())), OleDate::toMs(fromLocalClock.start));

    // The −300 minutes example, in each zone.
    start->setDateTime(PickerDateTime(OleDate::fromParts(2026, 1, 15, 8, 0)));
    // At −300 minutes, 08:00 in the collector zone is 08:00 + 5 h = 13:00 UTC.
    EXPECT_EQ(utcStart->text(), "01/15/2026 13:00:00");
    zones->setCurrentIndex(0);
    emit zones->activated(0);
    // With the UTC zone chosen, the typed time is already UTC and is shown unchanged.
    EXPECT_EQ(utcStart->text(), "01/15/2026 08:00:00");
    zones->setCurrentIndex(2);
    emit zones->activated(2);
    // The interface zone's label is compared against PickerValueToUtc rather than a literal time.
    EXPECT_EQ(utcStart->text(), OleDate::toMmDdYyyyHhNnSs(PickerValueToUtc(
                                    OleDate::fromParts(2026, 1, 15, 8, 0), PickerZone::Interface, -300)));

    // Import hands the UTC values over.
    zones->setCurrentIndex(1);
    emit zones->activated(1);
    // With the collector zone chosen again, Import returns 13:00 as the start and the end exactly
    // as its label shows it.
    picker.toolbarClick("wizard");
    EXPECT_FALSE(picker.WasCancelled());
    EXPECT_EQ(OleDate::toMmDdYyyyHhNnSs(picker.InteractiveStart()), "01/15/2026 13:00:00");
    EXPECT_EQ(OleDate::toMmDdYyyyHhNnSs(picker.InteractiveEnd()), utcEnd->text());
}

TEST(CommonUIDatePickerUTCTest, CancelAndCloseButtonCancel) {
    UiTestApp();
    TargetSite site(fixtures::Engine::SQLite);
    site.configure();
    for (bool viaClose : {false, true}) {
        CommonUIDatePickerUTC picker;
        // Zone id 1 was never added to the target, which leaves the collector's name empty.
        picker.Init(1, 60, 60);
        picker.show();
        // An unknown zone id leaves the collector's name empty.
        EXPECT_EQ(picker.findChild<QComboBox*>("cboTimeZone")->itemText(1), "Collector []");
        if (viaClose)
            picker.close();
        else
            picker.toolbarClick("cancel");
        EXPECT_TRUE(picker.WasCancelled());
        EXPECT_FALSE(picker.isVisible());
    }
}

} // namespace
