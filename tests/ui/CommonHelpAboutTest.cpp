/*
 * Checks the about box through its object tree: each test sets up the application with UiTestApp,
 * builds a CommonHelpAbout, finds child widgets by object name and checks their text, flags, icon
 * or behaviour. The first test reads fixed rows of the fact grid and the labels under it. The
 * second installs a RecordingDesktopOpener so activated links are recorded, and the third clicks
 * the close button and reads the dialog result.
 */
#include "CommonFiles/ui/help/CommonHelpAbout.h"
#include "CommonFiles/ui/shared/IconManager.h"
#include "tests/ui/RecordingDesktopOpener.h"
#include "tests/ui/UiTestApp.h"

#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Takes 1-based row and column numbers and shifts each down by one for QTableWidget::item, so
// cell(grid, 4, 1) reads item(3, 0); a cell with no item yields an empty QString.
QString cell(QTableWidget* grid, int row, int column) {
    QTableWidgetItem* item = grid->item(row - 1, column - 1);
    return item ? item->text() : QString();
}

TEST(CommonHelpAboutTest, GridShowsTheProductFactsInTheirRows) {
    UiTestApp();
    CommonHelpAbout about;
    auto* grid = about.findChild<QTableWidget*>(QStringLiteral("mySpread"));
    ASSERT_NE(grid, nullptr);
    struct Row {
        int row;
        const char* label;
        const char* value;
    };
    // Rows are 1-based like cell(); the heading row 3 expects an empty value in column 4, and each
    // row number is streamed into its failures so a mismatch names its row.
    const Row rows[] = {
        {3, "Product Information:", ""},
        {4, "Product:", "Vesk DRAQ Direct Server-Side Interface to Senvista Database"},
        {5, "Version:", "1.1.0"},
        {6, "Build Numbers:", "165 (Application)  66 (Type) 149 (Platform)"},
        {7, "Identifier :", "48213"},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(cell(grid, r.row, 1), QString::fromLatin1(r.label)) << r.row;
        EXPECT_EQ(cell(grid, r.row, 4), QString::fromLatin1(r.value)) << r.row;
        // isRowHidden takes a 0-based row, hence the minus one.
        EXPECT_FALSE(grid->isRowHidden(r.row - 1)) << r.row;
    }
    // The values are not editable.
    EXPECT_EQ(grid->editTriggers(), QAbstractItemView::NoEditTriggers);
    auto* copyright = about.findChild<QLabel*>(QStringLiteral("lblCopyright"));
    ASSERT_NE(copyright, nullptr);
    EXPECT_TRUE(copyright->text().startsWith(QLatin1String("Copyright")));
    EXPECT_NE(about.findChild<QLabel*>(QStringLiteral("lblPatents")), nullptr);
    EXPECT_NE(about.findChild<QLabel*>(QStringLiteral("Label1")), nullptr);
}

TEST(CommonHelpAboutTest, EachLinkOpensItsOwnAddressWithTheDesktop) {
    UiTestApp();
    RecordingDesktopOpener desktop;
    CommonHelpAbout about;
    struct Link {
        const char* label;
        QString address;
    };
    const Link links[] = {{"lblMeetOnline", CommonHelpAbout::MakerSiteAddress()},
                          {"Label2", CommonHelpAbout::PictureSetAddress()}};
    // The recorder's opened list is cleared before each link so the size check counts only the
    // openings caused by that link.
    for (const Link& l : links) {
        auto* label = about.findChild<QLabel*>(QString::fromLatin1(l.label));
        ASSERT_NE(label, nullptr) << l.label;
        // The caption is the address it opens.
        EXPECT_TRUE(label->text().contains(l.address)) << l.label;
        desktop.opened.clear();
        // Emits the label's linkActivated signal by name, as a click on the link would, passing
        // the address as the signal's argument.
        QMetaObject::invokeMethod(label, "linkActivated", Q_ARG(QString, l.address));
        ASSERT_EQ(desktop.opened.size(), 1) << l.label;
        EXPECT_EQ(desktop.opened.first(), QUrl(l.address)) << l.label;
    }
    EXPECT_NE(CommonHelpAbout::MakerSiteAddress(), CommonHelpAbout::PictureSetAddress());
}

TEST(CommonHelpAboutTest, CloseButtonShowsThePictureOfExitAndClosesTheBox) {
    UiTestApp();
    CommonHelpAbout about;
    about.show();
    auto* close = about.findChild<QPushButton*>(QStringLiteral("btnExit"));
    ASSERT_NE(close, nullptr);
    EXPECT_EQ(close->text(), QStringLiteral("Close"));
    EXPECT_FALSE(close->icon().isNull());
    // Equal cache keys mean the button holds the same icon data IconManager gives for the EXIT
    // picture, not merely some non-null icon.
    EXPECT_EQ(close->icon().cacheKey(),
              AppIcons().picture(IconManager::ImageIndexOf(QStringLiteral("EXIT"))).cacheKey());
    QTest::mouseClick(close, Qt::LeftButton);
    EXPECT_FALSE(about.isVisible());
    // The close button accepts the dialog rather than rejecting it, so the result reads Accepted
    // once the click has hidden it.
    EXPECT_EQ(about.result(), QDialog::Accepted);
}

} // namespace
