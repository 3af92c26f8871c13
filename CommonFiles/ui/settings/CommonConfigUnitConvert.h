#pragma once

#include "CommonFiles/settings/UnitConvertSettings.h"

#include <QDialog>

#include <memory>

namespace Ui {
class CommonConfigUnitConvert;
}

// "Advanced Configuration : Unit Conversion": the converter's switch and its 100 conversion
// slots, one grid row each (enabled, from unit, algorithm, factor, to unit). A shell over
// UnitConvertSettings; the subtree is defined before it loads, so it opens on the default table
// when nothing else defined it.
class CommonConfigUnitConvert : public QDialog {
    Q_OBJECT
public:
    enum Column { ColEnabled = 0, ColFromUnit, ColAlgorithm, ColFactor, ColToUnit };

    explicit CommonConfigUnitConvert(QWidget* parent = nullptr);
    ~CommonConfigUnitConvert() override;

    // A toolbar button by its key; the key is compared in lower case.
    void toolbarClick(const QString& key);
    // Applies the grid to the configuration in memory, then hides the dialog; a factor that is
    // no number keeps the dialog open with its message. False when nothing was stored.
    bool Apply();

private:
    void Form_Load();
    void showSettings();
    void readControls();

    std::unique_ptr<Ui::CommonConfigUnitConvert> ui_;
    UnitConvertSettings settings_;
};
