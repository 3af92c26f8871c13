#pragma once

#include "CommonFiles/settings/AInfoSettings.h"

#include <QDialog>

#include <memory>

class CommonVarGatherer;

namespace Ui {
class CommonConfigAInfo;
}

// "Advanced Configuration : Additional Info": the write and logging switches and the 512 entries
// of the additional-information field map (enabled, source field id, target field id). The id
// cells carry a button that opens the source or the target field picker; "Clear Cell" in the
// grid's context menu empties a cell. A shell over AInfoSettings; the subtree is defined before
// it loads, so it opens on the defaults when nothing else defined it.
class CommonConfigAInfo : public QDialog {
    Q_OBJECT
public:
    enum Column { ColEnabled = 0, ColSourceId, ColTargetId };

    // The gatherer the launching command filled from the target (the target picker lists its
    // fields); it may be null and must outlive the dialog.
    explicit CommonConfigAInfo(const CommonVarGatherer* gatherer, QWidget* parent = nullptr);
    ~CommonConfigAInfo() override;

    // A toolbar button by its key; the key is compared in lower case.
    void toolbarClick(const QString& key);
    // Checks the map and applies it to the configuration in memory; false (with its message)
    // when nothing was stored.
    bool Apply();
    // Opens the picker of an id cell (row from 0) modally and puts its choice into the cell
    // unless it was cancelled.
    void pickInto(int row, int column);
    // Empties an id cell.
    void clearCell(int row, int column);

private:
    void Form_Load();
    void showSettings();
    void readControls();

    std::unique_ptr<Ui::CommonConfigAInfo> ui_;
    const CommonVarGatherer* gatherer_;
    AInfoSettings settings_;
};
