#pragma once

#include "CommonFiles/settings/VeskDraqConnectionSettings.h"

#include <QDialog>

#include <memory>

namespace Ui {
class CommonConfigVeskDRAQ;
}

// "Connection To Vesk DRAQ": the target's database type, provider, data source, customizations
// and time-outs, with a connection test of the values as typed. A shell over
// VeskDraqConnectionSettings.
class CommonConfigVeskDRAQ : public QDialog {
    Q_OBJECT
public:
    explicit CommonConfigVeskDRAQ(QWidget* parent = nullptr);
    ~CommonConfigVeskDRAQ() override;

    // A toolbar button by its key (either toolbar); the key is compared in lower case.
    void toolbarClick(const QString& key);
    // Tests the connection and, when it succeeded, applies the controls to the configuration in
    // memory.
    bool Apply();
    bool TestConnection();

private:
    void Form_Load();
    void showSettings();
    void readControls();

    std::unique_ptr<Ui::CommonConfigVeskDRAQ> ui_;
    VeskDraqConnectionSettings settings_;
};
