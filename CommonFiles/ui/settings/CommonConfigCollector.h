#pragma once

#include "CommonFiles/settings/CollectorDesignationSettings.h"

#include <QDialog>

#include <memory>

namespace Ui {
class CommonConfigCollector;
}

// "Collector Configuration": which collector registered in the target this program instance is,
// chosen from the target's list. A shell over CollectorDesignationSettings.
class CommonConfigCollector : public QDialog {
    Q_OBJECT
public:
    explicit CommonConfigCollector(QWidget* parent = nullptr);
    ~CommonConfigCollector() override;

    // A toolbar button by its key; the key is compared in lower case.
    void toolbarClick(const QString& key);
    // Applies the chosen entry to the configuration in memory.
    void Apply();

private:
    void Form_Load();

    std::unique_ptr<Ui::CommonConfigCollector> ui_;
    CollectorDesignationSettings settings_;
};
