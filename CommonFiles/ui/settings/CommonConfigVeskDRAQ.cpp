/*
 * Dialog over the target connection settings. Form_Load copies the stored values from the
 * configuration into the controls. readControls copies the controls back into settings_ before
 * each action that uses them. Both toolbars feed the same toolbarClick. A test and an apply both
 * hand settings_ a message shower and then redisplay the two time-outs, because the settings
 * object can change them.
 */
#include "CommonFiles/ui/settings/CommonConfigVeskDRAQ.h"

#include "CommonFiles/config/AppConfig.h"
#include "CommonFiles/ui/settings/SettingsDialogSupport.h"
#include "ui_CommonConfigVeskDRAQ.h"
#include "platform/help/HelpTopics.h"

#include <QComboBox>
#include <QLineEdit>

CommonConfigVeskDRAQ::CommonConfigVeskDRAQ(QWidget* parent)
    : QDialog(parent), ui_(std::make_unique<Ui::CommonConfigVeskDRAQ>()) {
    ui_->setupUi(this);
    // Both toolbars are wired the same way, so a key such as "close" acts identically from either
    // one.
    WireSettingsToolbar(ui_->myToolBar, this);
    WireSettingsToolbar(ui_->Toolbar1, this);
    Form_Load();
    // Connected after the load: only the operator's choice rewrites the provider.
    connect(ui_->dbType, &QComboBox::activated, this, [this](int index) {
        // Reading the controls first keeps whatever the operator has typed in the other fields;
        // after that, ChooseDbType rewrites the provider for the chosen index.
        readControls();
        settings_.ChooseDbType(index);
        ui_->provider->setText(settings_.provider);
    });
}

CommonConfigVeskDRAQ::~CommonConfigVeskDRAQ() = default;

void CommonConfigVeskDRAQ::Form_Load() {
    const bool loaded = settings_.Load(AppConfig());
    // The controls are filled even when the load failed, so they show whatever settings_ then
    // holds, and only after that does the box appear.
    showSettings();
    if (!loaded)
        ShowSettingsMessageBox({QStringLiteral("Failed to refresh UI from CONFIG"), SettingsBox::OkOnly, {}});
}

void CommonConfigVeskDRAQ::showSettings() {
    ui_->dbType->setCurrentIndex(settings_.dbTypeIndex);
    ui_->provider->setText(settings_.provider);
    ui_->datasource->setText(settings_.datasource);
    ui_->customization->setText(settings_.customization);
    ui_->connection_timeout->setText(settings_.connectionTimeout);
    ui_->command_timeout->setText(settings_.commandTimeout);
    // A long address shows from its beginning.
    for (QLineEdit* e : {ui_->provider, ui_->datasource, ui_->customization})
        e->setCursorPosition(0);
}

void CommonConfigVeskDRAQ::readControls() {
    settings_.dbTypeIndex = ui_->dbType->currentIndex();
    settings_.provider = ui_->provider->text();
    settings_.datasource = ui_->datasource->text();
    settings_.customization = ui_->customization->text();
    settings_.connectionTimeout = ui_->connection_timeout->text();
    settings_.commandTimeout = ui_->command_timeout->text();
}

// Controls are read first, so the test uses the values as typed rather than the ones last loaded.
bool CommonConfigVeskDRAQ::TestConnection() {
    readControls();
    const bool ok = settings_.TestConnection(AppConfig(), this, SettingsMessageBoxes());
    // A time-out that was no number shows the value the test used.
    ui_->connection_timeout->setText(settings_.connectionTimeout);
    ui_->command_timeout->setText(settings_.commandTimeout);
    return ok;
}

bool CommonConfigVeskDRAQ::Apply() {
    readControls();
    const bool ok = settings_.Apply(AppConfig(), this, SettingsMessageBoxes());
    // These write-backs match the ones in TestConnection; Apply can also replace a time-out that
    // is not a number.
    ui_->connection_timeout->setText(settings_.connectionTimeout);
    ui_->command_timeout->setText(settings_.commandTimeout);
    return ok;
}

void CommonConfigVeskDRAQ::toolbarClick(const QString& key) {
    // "connect" is handled here because the shared dispatcher knows only check, save, help and
    // close; every other key goes to it with this dialog's Apply.
    if (key.toLower() == QLatin1String("connect"))
        TestConnection();
    else
        SettingsToolbarClick(
            key, *this, [this] { return Apply(); }, QString::fromLatin1(HelpTopics::TargetConnection));
}
