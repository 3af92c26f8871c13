/*
 * Tests the date-range picker dialog under a FakeClock. It opens with the "YESTERDAY AND TODAY"
 * preset applied to the faked time, and each preset activation reads the clock again to refill
 * both pickers. Hand-edited values pass through unchecked. The Import action closes it as
 * accepted, while Cancel or the window's close button marks it cancelled. The helper turns an
 * edit's date-time into the picker's numeric value through PickerValue.
 */
#include "CommonFiles/foundation/OleDate.h"
#include "CommonFiles/importchoices/DateRangePresets.h"
#include "CommonFiles/ui/import/CommonUIDatePicker.h"
#include "tests/support/FakeClock.h"
#include "tests/ui/UiTestApp.h"

#include <QAction>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QToolBar>

#include <gtest/gtest.h>

namespace {

double value(QDateTimeEdit* e) {
    return PickerValue(e->dateTime());
}

TEST(CommonUIDatePickerTest, OpensOnYesterdayAndTodayAndFillsThePickersFromAPreset) {
    UiTestApp();
    // The clock is set to 14:37:25, which gives a start at midnight of the previous day and an end
    // of 14:37:00, seconds dropped.
    FakeClock clock(OleDate::fromParts(2026, 2, 10, 14, 37, 25));
    CommonUIDatePicker picker;
    EXPECT_EQ(picker.windowTitle(), "Select Date Range to Import");
    auto* presets = picker.findChild<QComboBox*>("cboRelDateSetting");
    auto* start = picker.findChild<QDateTimeEdit*>("dtStart");
    auto* end = picker.findChild<QDateTimeEdit*>("dtEnd");
    ASSERT_TRUE(presets && start && end);
    EXPECT_EQ(start->displayFormat(), "MM/dd/yyyy HH:mm:ss");
    EXPECT_EQ(end->displayFormat(), "MM/dd/yyyy HH:mm:ss");
    ASSERT_EQ(presets->count(), 36);
    EXPECT_EQ(presets->currentIndex(), 3);
    EXPECT_EQ(presets->currentText(), "YESTERDAY AND TODAY");
    EXPECT_EQ(start->text(), "02/09/2026 00:00:00");
    EXPECT_EQ(end->text(), "02/10/2026 14:37:00");

    // Each choice takes the clock anew.
    clock.set(OleDate::fromParts(2026, 3, 31, 9, 0));
    // Setting the index alone does not refill the pickers; the test emits activated, as a user's
    // choice would.
    presets->setCurrentIndex(presets->findText("LAST MONTH"));
    emit presets->activated(presets->currentIndex());
    // With the clock moved, LAST MONTH runs from midnight on the first of the previous month to
    // midnight on the first of the clock's month.
    EXPECT_EQ(start->text(), "02/01/2026 00:00:00");
    EXPECT_EQ(end->text(), "03/01/2026 00:00:00");
    // The dialog's dtStart() equals the start editor's value to the millisecond.
    EXPECT_EQ(OleDate::toMs(picker.dtStart()), OleDate::toMs(value(start)));

    // Freely editable: an end before the start is handed over as it stands.
    end->setDateTime(PickerDateTime(OleDate::fromParts(2026, 1, 5, 6, 7, 8)));
    // An end set before the start is returned exactly as entered.
    EXPECT_EQ(OleDate::toMmDdYyyyHhNnSs(picker.dtEnd()), "01/05/2026 06:07:08");
}

TEST(CommonUIDatePickerTest, ToolbarAndCloseButton) {
    UiTestApp();
    {
        CommonUIDatePicker picker;
        // Each toolbar action carries its key in its data, checked alongside its caption and icon.
        QToolBar* bar = picker.toolbar();
        ASSERT_NE(bar, nullptr);
        QStringList captions, keys;
        for (QAction* a : bar->actions()) {
            captions << a->text();
            keys << a->data().toString();
            EXPECT_FALSE(a->icon().isNull()) << a->text().toStdString();
        }
        EXPECT_EQ(captions, (QStringList{"Import", "Help", "Cancel"}));
        EXPECT_EQ(keys, (QStringList{"wizard", "help", "cancel"}));
        EXPECT_EQ(bar->actions()[0]->toolTip(), "Start Import for selected variables");
        EXPECT_EQ(bar->actions()[2]->toolTip(), "Cancels Import");
        picker.show();
        // Triggering Import through the bar's own signal accepts the dialog and hides it without
        // marking it cancelled.
        emit bar->actionTriggered(bar->actions()[0]);
        EXPECT_FALSE(picker.WasCancelled());
        EXPECT_EQ(picker.result(), QDialog::Accepted);
        EXPECT_FALSE(picker.isVisible());
    }
    {
        CommonUIDatePicker picker;
        picker.show();
        // The action is found by its key, "cancel".
        picker.toolbarClick("cancel");
        EXPECT_TRUE(picker.WasCancelled());
        EXPECT_FALSE(picker.isVisible());
    }
    {
        CommonUIDatePicker picker;
        picker.show();
        // Closing the window counts as cancelling.
        picker.close();
        EXPECT_TRUE(picker.WasCancelled());
    }
}

} // namespace
