/*
 * Lets the operator run one read test against the configured source. Form_Load seeds the two date
 * pickers from a default SourceReadTest. Each read button builds a fresh SourceReadTest from every
 * field, runs it as a double or a text read, and shows the message it returns.
 */
#include "CommonFiles/ui/settings/CommonTestSource.h"

#include "CommonFiles/foundation/OleDate.h"
#include "CommonFiles/ui/settings/SettingsDialogSupport.h"
#include "ui_CommonTestSource.h"

#include <QApplication>
#include <QDateTimeEdit>
#include <QLineEdit>
#include <QPushButton>

CommonTestSource::CommonTestSource(QWidget* parent)
    : QDialog(parent), ui_(std::make_unique<Ui::CommonTestSource>()) {
    ui_->setupUi(this);
    connect(ui_->Command1, &QPushButton::clicked, this, [this] { Command1_Click(); });
    connect(ui_->Command2, &QPushButton::clicked, this, [this] { Command2_Click(); });
    connect(ui_->Command3, &QPushButton::clicked, this, [this] { Command3_Click(); });
    Form_Load();
}

CommonTestSource::~CommonTestSource() = default;

void CommonTestSource::Form_Load() {
    const SourceReadTest defaults;
    // Dates are stored as OLE dates in SourceReadTest and converted to QDateTime for the pickers;
    // read converts them back.
    ui_->dateS->setDateTime(OleDate::toDateTime(defaults.startDate));
    ui_->dateE->setDateTime(OleDate::toDateTime(defaults.endDate));
}

void CommonTestSource::read(SourceReadTest::Read kind) {
    // A new object is built on every click, so nothing carries over from an earlier test except
    // what the fields show.
    SourceReadTest test;
    test.statistic = ui_->stat->text();
    test.sourceTag = ui_->stag->text();
    test.startDate = OleDate::fromDateTime(ui_->dateS->dateTime());
    test.endDate = OleDate::fromDateTime(ui_->dateE->dateTime());
    test.filterOp = ui_->FilterOp->text();
    test.filterTag = ui_->FilterTag->text();
    test.filterValue = ui_->FilterValue->text();
    test.highRange = ui_->HighRange->text();
    test.lowRange = ui_->LowRange->text();
    test.deadBand = ui_->DeadBand->text();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const SettingsMessage result = test.Run(kind);
    // The cursor is restored before the box opens, so the operator does not answer it under the
    // hourglass.
    QApplication::restoreOverrideCursor();
    ShowSettingsMessageBox(result);
}

void CommonTestSource::Command1_Click() {
    read(SourceReadTest::Read::Double);
}

void CommonTestSource::Command2_Click() {
    read(SourceReadTest::Read::Text);
}

void CommonTestSource::Command3_Click() {
    // The dialog is hidden and then rejected, matching the close path the other settings dialogs
    // use.
    hide();
    reject();
}
