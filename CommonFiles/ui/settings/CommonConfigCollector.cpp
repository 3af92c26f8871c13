/*
 * Lets the operator choose which collector entry this instance is. Form_Load loads
 * CollectorDesignationSettings and fills the combo with each entry's name and id, then selects
 * settings_.selected. Apply copies back only the combo index, so combo rows and entries must keep
 * the same order. Save applies first and then saves.
 */
#include "CommonFiles/ui/settings/CommonConfigCollector.h"

#include "CommonFiles/config/AppConfig.h"
#include "CommonFiles/ui/settings/SettingsDialogSupport.h"
#include "ui_CommonConfigCollector.h"
#include "platform/help/HelpTopics.h"

#include <QComboBox>

CommonConfigCollector::CommonConfigCollector(QWidget* parent)
    : QDialog(parent), ui_(std::make_unique<Ui::CommonConfigCollector>()) {
    ui_->setupUi(this);
    WireSettingsToolbar(ui_->myToolBar, this);
    Form_Load();
}

CommonConfigCollector::~CommonConfigCollector() = default;

void CommonConfigCollector::Form_Load() {
    // Load's result is not checked here; any message goes through the boxes passed in.
    settings_.Load(AppConfig(), SettingsMessageBoxes());
    ui_->dbCollector->clear();
    for (const CollectorDesignationSettings::Entry& e : settings_.entries)
        ui_->dbCollector->addItem(e.name, e.id);
    ui_->dbCollector->setCurrentIndex(settings_.selected);
}

void CommonConfigCollector::Apply() {
    // An empty combo gives -1.
    settings_.selected = ui_->dbCollector->currentIndex();
    settings_.Apply(AppConfig());
}

void CommonConfigCollector::toolbarClick(const QString& key) {
    const QString k = key.toLower();
    if (k == QLatin1String("check")) {
        Apply();
    } else if (k == QLatin1String("save")) {
        Apply();
        SaveSettingsAndSay();
    } else if (k == QLatin1String("help")) {
        ShowSettingsHelp(QString::fromLatin1(HelpTopics::CollectorConfiguration));
    } else if (k == QLatin1String("close")) {
        // Close hides the dialog before rejecting it.
        hide();
        reject();
    }
}
