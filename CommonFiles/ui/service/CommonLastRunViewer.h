#pragma once

#include "CommonFiles/inspect/LastRunDates.h"

#include <QDialog>

#include <memory>

namespace Ui {
class CommonLastRunViewer;
}

// "Last Run Dates": one row per facility of this collector with its last-run record; the
// "Last Run Date" cells can be edited and saved back. A shell over LastRunDates.
class CommonLastRunViewer : public QDialog {
    Q_OBJECT
public:
    explicit CommonLastRunViewer(QWidget* parent = nullptr);
    ~CommonLastRunViewer() override;

    // A toolbar button by its key; the key is compared in lower case.
    void toolbarClick(const QString& key);
    // Fills the grid from the target, with the busy pointer shown meanwhile.
    void Load();
    bool Save();

private:
    std::unique_ptr<Ui::CommonLastRunViewer> ui_;
    LastRunDates dates_;
};
