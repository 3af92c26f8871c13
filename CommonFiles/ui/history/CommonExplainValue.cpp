/*
 * Shows the explanation of one slot of one facility~variable. The constructor fills the heading,
 * the slot's date and the Help button. Explain runs SlotExplainer synchronously under a wait
 * cursor, keeps the result in explanation_, and hands it to ExplainFormat for the text, to
 * ExplainChart for the chart and to the outcome label. The chart's tipper reads explanation_
 * through this, so tips always describe the latest Explain.
 */
#include "CommonFiles/ui/history/CommonExplainValue.h"

#include "CommonFiles/charts/ExplainChart.h"
#include "CommonFiles/chartview/ChartView.h"
#include "CommonFiles/explain/ExplainFormat.h"
#include "CommonFiles/explain/SlotExplainer.h"
#include "CommonFiles/foundation/OleDate.h"
#include "CommonFiles/ui/help/CommonHelpWindow.h"
#include "CommonFiles/ui/shared/IconManager.h"
#include "ui_CommonExplainValue.h"
#include "platform/help/HelpTopics.h"

#include <QApplication>
#include <QFontDatabase>
#include <QKeySequence>

CommonExplainValue::CommonExplainValue(QWidget* parent, const QString& facility, std::int32_t varId,
                                       double slot)
    : QDialog(parent), ui_(std::make_unique<Ui::CommonExplainValue>()), facility_(facility), varId_(varId) {
    ui_->setupUi(this);
    ui_->txtExplanation->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    ui_->lblVariable->setText(facility_ + QLatin1Char('~') + QString::number(varId_));
    // The slot arrives as an OLE date number and is shown in the picker. Explain reads it back
    // from the picker, so a date the operator edits is the one that gets explained.
    ui_->dtSlot->setDateTime(OleDate::toDateTime(slot));
    connect(ui_->cmdExplain, &QPushButton::clicked, this, [this] { Explain(); });
    ui_->chtExplanation->setTipper([this](const ChartSeries& series, const ChartPoint& point) {
        return ExplainChart::Tip(explanation_, series, point);
    });
    ui_->btnHelpMe->setShortcut(QKeySequence(Qt::Key_F1));
    AppIcons().initButton(ui_->btnHelpMe, QStringLiteral("help"));
    connect(ui_->btnHelpMe, &QPushButton::clicked, this,
            [] { DisplayHelpTopic(QString::fromLatin1(HelpTopics::ExplainValue)); });
}

CommonExplainValue::~CommonExplainValue() = default;

void CommonExplainValue::Explain() {
    ui_->txtExplanation->setPlainText(QStringLiteral("Explaining ..."));
    QApplication::setOverrideCursor(Qt::WaitCursor);
    explanation_ = SlotExplainer().Explain(facility_, varId_, OleDate::fromDateTime(ui_->dtSlot->dateTime()));
    QApplication::restoreOverrideCursor();
    // The heading is rebuilt from facility and id each time, so a name from an earlier Explain
    // never lingers. With an empty name it stays plain "facility~id".
    ui_->lblVariable->setText(
        facility_ + QLatin1Char('~') + QString::number(varId_) +
        (explanation_.name.isEmpty() ? QString() : QStringLiteral("  ") + explanation_.name));
    ui_->txtExplanation->setPlainText(ExplainFormat::toText(explanation_));
    ui_->chtExplanation->setModel(ExplainChart::Build(explanation_));
    // With no error the label names the outcome; otherwise it shows the explainer's error text
    // instead.
    ui_->lblOutcome->setText(explanation_.error == SlotExplanation::Error::None
                                 ? QStringLiteral("An import now: ") + explanation_.OutcomeName()
                                 : explanation_.errorText);
}
