#pragma once

#include "CommonFiles/settings/AutomatedImportSettings.h"

#include <QDialog>

#include <memory>

namespace Ui {
class CommonConfigNTSvc;
}

// "Automated Import Configuration": the service's schedule, default last-run date, start-date
// shift, recalculation request and operation mode. A shell over AutomatedImportSettings.
class CommonConfigNTSvc : public QDialog {
    Q_OBJECT
public:
    explicit CommonConfigNTSvc(QWidget* parent = nullptr);
    ~CommonConfigNTSvc() override;

    // A toolbar button by its key; the key is compared in lower case.
    void toolbarClick(const QString& key);
    // Applies the controls to the configuration in memory; false when the apply ended early.
    bool Apply();

private:
    void Form_Load();
    void showSettings();
    void readControls();

    std::unique_ptr<Ui::CommonConfigNTSvc> ui_;
    AutomatedImportSettings settings_;
};
