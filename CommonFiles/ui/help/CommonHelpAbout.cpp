/*
 * The About dialog. A 7 by 4 grid is filled using 1-based cell numbers, and then rows 1-2 and
 * columns 2-3 are hidden, so the box shows labels in column 1 and values in column 4 across five
 * rows. The grid is fixed to the size of its visible cells, and the two link labels open their
 * addresses through the desktop opener.
 */
#include "CommonFiles/ui/help/CommonHelpAbout.h"

#include "CommonFiles/foundation/AppInfo.h"
#include "CommonFiles/ui/shared/DesktopOpener.h"
#include "CommonFiles/ui/shared/IconManager.h"
#include "ui_CommonHelpAbout.h"

#include <QTableWidgetItem>
#include <QUrl>

namespace {

// Cell (row, column) of the grid, numbered from 1 as the rows of the product table are.
void setCell(QTableWidget* grid, int row, int column, const QString& text) {
    // Converts to Qt's 0-based indices: setCell(grid, 3, 1, …) writes item (2, 0). The grid takes
    // ownership of the new item.
    grid->setItem(row - 1, column - 1, new QTableWidgetItem(text));
}

QString linkText(const QString& address) {
    // The escaped address fills both the href and the visible text.
    return QStringLiteral("<a href=\"%1\">%1</a>").arg(address.toHtmlEscaped());
}

} // namespace

QString CommonHelpAbout::MakerSiteAddress() {
    return QStringLiteral("https://www.vesk-company.example/");
}

QString CommonHelpAbout::PictureSetAddress() {
    return QStringLiteral("http://tango.freedesktop.org/");
}

CommonHelpAbout::CommonHelpAbout(QWidget* parent)
    : QDialog(parent), ui_(std::make_unique<Ui::CommonHelpAbout>()) {
    ui_->setupUi(this);
    AppIcons().initCtlUniButtonImageXP(ui_->btnExit, QStringLiteral("EXIT"));
    ui_->imgLogo->setPixmap(
        AppIcons().picture(IconManager::ImageIndexOf(QStringLiteral("VDRAQ"))).pixmap(48, 48));

    QTableWidget* grid = ui_->mySpread;
    // The size must be set before setCell, because a cell outside the grid receives no item.
    grid->setRowCount(7);
    grid->setColumnCount(4);
    setCell(grid, 3, 1, QStringLiteral("Product Information:"));
    setCell(grid, 4, 1, QStringLiteral("Product:"));
    setCell(grid, 4, 4, QString::fromLatin1(AppInfo::ProductComment));
    setCell(grid, 5, 1, QStringLiteral("Version:"));
    // A major of 2, minor of 5 and revision of 1 give "2.5.1".
    setCell(grid, 5, 4,
            QString::number(AppInfo::VersionMajor).trimmed() + "." +
                QString::number(AppInfo::VersionMinor).trimmed() + "." +
                QString::number(AppInfo::VersionRevision).trimmed());
    setCell(grid, 6, 1, QStringLiteral("Build Numbers:"));
    setCell(grid, 6, 4,
            QString::fromLatin1(AppInfo::Build) + " (Application)  " +
                QString::fromLatin1(AppInfo::TypeBuild) + " (Type) " +
                QString::fromLatin1(AppInfo::PlatformBuild) + " (Platform)");
    setCell(grid, 7, 1, QStringLiteral("Identifier :"));
    setCell(grid, 7, 4, QString::number(AppInfo::ProductNumber));
    // Item (2, 0) is cell (3, 1), the "Product Information:" heading.
    if (QTableWidgetItem* heading = grid->item(2, 0)) {
        QFont bold = heading->font();
        bold.setBold(true);
        heading->setFont(bold);
    }
    // Rows 1-2 and columns 2-3 only space the grid; the cells keep their numbers, the box shows
    // the filled ones.
    for (int r : {0, 1})
        grid->setRowHidden(r, true);
    for (int c : {1, 2})
        grid->setColumnHidden(c, true);
    grid->resizeColumnsToContents();
    grid->resizeRowsToContents();
    // Each side of the frame is counted, plus each visible column with an 8-pixel margin: a frame
    // of 1 and columns of 80 and 120 give 2 + 88 + 128 = 218.
    int width = 2 * grid->frameWidth(), height = 2 * grid->frameWidth();
    for (int c = 0; c < grid->columnCount(); ++c)
        if (!grid->isColumnHidden(c)) width += grid->columnWidth(c) + 8;
    for (int r = 0; r < grid->rowCount(); ++r)
        if (!grid->isRowHidden(r)) height += grid->rowHeight(r);
    grid->setFixedSize(width, height);

    ui_->lblCopyright->setText(QString::fromLatin1(AppInfo::Copyright));
    ui_->lblMeetOnline->setText(linkText(MakerSiteAddress()));
    ui_->Label2->setText(linkText(PictureSetAddress()));
    // The link argument is ignored; the address comes from the same function that produced the
    // label's text.
    connect(ui_->lblMeetOnline, &QLabel::linkActivated, this, [this] { openAddress(MakerSiteAddress()); });
    connect(ui_->Label2, &QLabel::linkActivated, this, [this] { openAddress(PictureSetAddress()); });
    connect(ui_->btnExit, &QPushButton::clicked, this, [this] { btnExit_Click(); });
    // Run after the grid's size is fixed, so the dialog fits around it.
    adjustSize();
}

CommonHelpAbout::~CommonHelpAbout() = default;

void CommonHelpAbout::openAddress(const QString& address) {
    CurrentDesktopOpener().openUrl(QUrl(address));
}

void CommonHelpAbout::btnExit_Click() {
    // Hiding and then accepting ends the modal exec.
    hide();
    accept();
}
