#pragma once

#include "CommonFiles/settings/SourceConnectionSettings.h"

#include <QDialog>

#include <memory>

namespace Ui {
class CustomConfig;
}

// "Source Configuration": the source's site id and account, with a connection test of the values
// as typed. A shell over SourceConnectionSettings.
class CustomConfig : public QDialog {
    Q_OBJECT
public:
    explicit CustomConfig(QWidget* parent = nullptr);
    ~CustomConfig() override;

    // A toolbar button by its key; the key is compared in lower case.
    void toolbarClick(const QString& key);
    // Applies the text boxes to the configuration in memory.
    bool Apply();
    // The Test button: connects with the texts as typed, under the hourglass.
    bool btnTestConnection_Click();

private:
    void Form_Load();
    void readControls();

    std::unique_ptr<Ui::CustomConfig> ui_;
    SourceConnectionSettings settings_;
};
