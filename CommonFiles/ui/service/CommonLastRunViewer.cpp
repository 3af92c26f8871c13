/*
 * Shows and edits the last-run record of each facility in an eight-column grid backed by a
 * LastRunDates object. Load asks that object for rows and rebuilds the grid, with only the date
 * column editable. Save reads the facility id and date back from every row and hands the pairs to
 * the same object. The toolbar routes save, help and close, and commits any open cell edit before
 * saving.
 */
#include "CommonFiles/ui/service/CommonLastRunViewer.h"

#include "CommonFiles/foundation/AppGlobals.h"
#include "CommonFiles/foundation/QTXmsgBoxHandler.h"
#include "CommonFiles/ui/shared/IconManager.h"
#include "CommonFiles/ui/help/CommonHelpWindow.h"
#include "platform/help/HelpTopic.h"
#include "platform/help/HelpTopics.h"
#include "ui_CommonLastRunViewer.h"

#include <QApplication>
#include <QHeaderView>
#include <QTableWidgetItem>
#include <QToolBar>

namespace {

// These positions match the header labels set in the constructor. Save reads exactly these two
// columns, so reordering the headers means changing both.
constexpr int FacilityIdColumn = 1;
constexpr int LastRunColumn = 2;

// Restores the pointer however the load ends.
class BusyPointer {
public:
    BusyPointer() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~BusyPointer() { QApplication::restoreOverrideCursor(); }
};

} // namespace

CommonLastRunViewer::CommonLastRunViewer(QWidget* parent)
    : QDialog(parent), ui_(std::make_unique<Ui::CommonLastRunViewer>()) {
    ui_->setupUi(this);
    for (QAction* a : ui_->Toolbar1->actions())
        a->setIconText(a->text());
    QTableWidget* grid = ui_->fpSpread;
    // Eight columns, the same count Load writes for each row from the record's fields.
    grid->setColumnCount(8);
    grid->setHorizontalHeaderLabels({QStringLiteral("Facility"), QStringLiteral("Facility ID"),
                                     QStringLiteral("Last Run Date"), QStringLiteral("Audit User"),
                                     QStringLiteral("Workstation"), QStringLiteral("Netuser"),
                                     QStringLiteral("IP"), QStringLiteral("Local Path")});
    grid->horizontalHeader()->setStretchLastSection(true);
    connect(ui_->Toolbar1, &QToolBar::actionTriggered, this,
            [this](QAction* a) { toolbarClick(IconManager::ToolbarKeyOf(a)); });
    AppIcons().initToolbar(ui_->Toolbar1);
    Load();
}

CommonLastRunViewer::~CommonLastRunViewer() = default;

void CommonLastRunViewer::Load() {
    QTableWidget* grid = ui_->fpSpread;
    QList<LastRunDates::Row> rows;
    QString error;
    bool ok = false;
    {
        BusyPointer busy;
        ok = dates_.Load(rows, error);
        // Dropping to zero rows first discards every old item, so a reload never leaves cells from
        // an earlier, longer list.
        grid->setRowCount(0);
        grid->setRowCount(static_cast<int>(rows.size()));
        for (int r = 0; r < rows.size(); ++r) {
            const LastRunDates::Row& row = rows[r];
            const QString cells[] = {row.facility,    row.facilityId, row.lastRun, row.auditUser,
                                     row.workStation, row.netUser,    row.ip,      row.localPath};
            for (int c = 0; c < 8; ++c) {
                auto* item = new QTableWidgetItem(cells[c]);
                // Only the date is written back, so only the date can be edited.
                if (c != LastRunColumn) item->setFlags(item->flags() & ~Qt::ItemIsEditable);
                grid->setItem(r, c, item);
            }
        }
        grid->resizeColumnsToContents();
        // Puts the cursor on the first row's date, the only editable column, when there is any
        // row.
        if (grid->rowCount() > 0) grid->setCurrentCell(0, LastRunColumn);
    }
    // The busy scope has closed by here, so the pointer is normal again when the failure box
    // appears. The grid still shows whatever rows came back.
    if (!ok)
        AppMsgBox().QtxMsgBox(QStringLiteral("Unable to read last run dates from Vesk DRAQ") + "\r\n" + error,
                              MsgBox::Exclamation);
}

bool CommonLastRunViewer::Save() {
    QTableWidget* grid = ui_->fpSpread;
    QList<LastRunDates::Edit> edits;
    for (int r = 0; r < grid->rowCount(); ++r) {
        const QTableWidgetItem* id = grid->item(r, FacilityIdColumn);
        const QTableWidgetItem* date = grid->item(r, LastRunColumn);
        // A row without an item gives an empty string and is not skipped, so the edit list keeps
        // one entry per grid row, in row order.
        edits.append({id ? id->text() : QString(), date ? date->text() : QString()});
    }
    return dates_.Save(edits);
}

void CommonLastRunViewer::toolbarClick(const QString& key) {
    const QString k = key.toLower();
    if (k == QLatin1String("save")) {
        // An edit still open in a cell counts.
        ui_->fpSpread->setCurrentItem(nullptr);
        if (Save())
            AppMsgBox().QtxMsgBox(QStringLiteral("Saved successfully"), MsgBox::Information);
        else
            AppMsgBox().QtxMsgBox(QStringLiteral("Unable to save last run dates"), MsgBox::Exclamation);
    } else if (k == QLatin1String("help")) {
        DisplayHelpTopic(QString::fromLatin1(HelpTopics::LastRunDates));
    } else if (k == QLatin1String("close")) {
        hide();
        // Close gives the rejected result, so a caller checking exec() sees no acceptance even
        // after a successful save.
        reject();
    }
}
