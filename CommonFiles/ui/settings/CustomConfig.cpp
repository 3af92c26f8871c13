/*
 * Dialog over the source connection settings: site id, user name, password and address. Form_Load
 * fills the text boxes from the configuration, and readControls copies them back. Apply stores
 * them through SourceConnectionSettings. The test button connects with the typed values and shows
 * the collected messages once the wait cursor is gone. Toolbar keys go to the shared dispatcher
 * with this dialog's Apply.
 */
#include "CommonFiles/ui/settings/CustomConfig.h"

#include "CommonFiles/config/AppConfig.h"
#include "CommonFiles/ui/settings/SettingsDialogSupport.h"
#include "ui_CustomConfig.h"
#include "platform/help/HelpTopics.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>

CustomConfig::CustomConfig(QWidget* parent) : QDialog(parent), ui_(std::make_unique<Ui::CustomConfig>()) {
    ui_->setupUi(this);
    WireSettingsToolbar(ui_->myToolBar, this);
    connect(ui_->btnTestConnection, &QPushButton::clicked, this, [this] { btnTestConnection_Click(); });
    Form_Load();
}

CustomConfig::~CustomConfig() = default;

void CustomConfig::Form_Load() {
    if (!settings_.Load(AppConfig())) {
        ShowSettingsMessageBox({QStringLiteral("Failed to refresh UI from CONFIG"), SettingsBox::OkOnly, {}});
        // After a failed load the text boxes stay empty, as the form created them.
        return;
    }
    ui_->txtSiteID->setText(settings_.siteId);
    ui_->txtUsername->setText(settings_.userName);
    ui_->txtPassword->setText(settings_.password);
    ui_->txtURL->setText(settings_.url);
    // A long address shows from its beginning.
    ui_->txtURL->setCursorPosition(0);
}

void CustomConfig::readControls() {
    settings_.siteId = ui_->txtSiteID->text();
    settings_.userName = ui_->txtUsername->text();
    settings_.password = ui_->txtPassword->text();
    settings_.url = ui_->txtURL->text();
}

bool CustomConfig::Apply() {
    readControls();
    // Only the boolean outcome is returned; SettingsToolbarClick decides whether to say "Unable to
    // apply settings" or to go on and save.
    return settings_.Apply(AppConfig());
}

bool CustomConfig::btnTestConnection_Click() {
    readControls();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The boxes come after the hourglass is gone; the outcome is logged as it happens.
    QList<SettingsMessage> messages;
    // Messages are only collected here, not shown, while the test runs.
    const bool ok = settings_.TestConnection([&messages](const SettingsMessage& m) { messages.append(m); });
    QApplication::restoreOverrideCursor();
    for (const SettingsMessage& m : messages)
        ShowSettingsMessageBox(m);
    return ok;
}

void CustomConfig::toolbarClick(const QString& key) {
    // This dialog has no keys of its own, so the result of the shared dispatch is not needed.
    SettingsToolbarClick(
        key, *this, [this] { return Apply(); }, QString::fromLatin1(HelpTopics::SourceConfiguration));
}
