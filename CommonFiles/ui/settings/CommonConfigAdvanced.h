#pragma once

#include "CommonFiles/settings/AdvancedOptionsSettings.h"

#include <QDialog>

#include <functional>
#include <memory>

namespace Ui {
class CommonConfigAdvanced;
}

// "Advanced Configuration": monitoring, log, protection, recovery and performance options, and
// the buttons that open the cache, unit-conversion and additional-information dialogs. A shell
// over AdvancedOptionsSettings; the password switch asks through the two password dialogs.
class CommonConfigAdvanced : public QDialog {
    Q_OBJECT
public:
    // Opens one of the dialogs behind the Configure buttons, modal over the given window.
    using Launcher = std::function<void(QWidget* parent)>;

    explicit CommonConfigAdvanced(QWidget* parent = nullptr);
    ~CommonConfigAdvanced() override;

    // "Configure Conversion" and "Configure Additional Info" stay disabled until whoever opens
    // this dialog says what they open; an empty launcher disables the button again.
    void setUnitConfigLauncher(Launcher launcher);
    void setAInfoConfigLauncher(Launcher launcher);
    // "Configure Caching" opens CommonTypeConfigCache unless told otherwise.
    void setCacheConfigLauncher(Launcher launcher);

    // The password dialogs behind the protection switch; by default the real ones, modal.
    void setPasswordPrompts(AdvancedOptionsSettings::PasswordPrompts prompts);

    // A toolbar button by its key; the key is compared in lower case.
    void toolbarClick(const QString& key);
    // Applies the controls to the configuration in memory; false when an unexpected failure
    // stopped the apply.
    bool Apply();

private:
    void Form_Load();
    void showSettings();
    void readControls();
    void throttleChosen();

    std::unique_ptr<Ui::CommonConfigAdvanced> ui_;
    AdvancedOptionsSettings settings_;
    AdvancedOptionsSettings::PasswordPrompts prompts_;
    Launcher unitConfig_;
    Launcher ainfoConfig_;
    Launcher cacheConfig_;
};
