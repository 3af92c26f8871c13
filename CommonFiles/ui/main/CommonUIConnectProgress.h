#pragma once

#include "CommonFiles/startup/ConnectWindow.h"

#include <QDialog>
#include <QString>

#include <memory>

namespace Ui {
class CommonUIConnectProgress;
}

// The connection window: "Connecting to Vesk DRAQ..." with a progress bar. Shown modally with
// ShowOnActivate set, it opens InCnn itself (with `opener`, which the caller hands it) the first time
// it is activated and then hides, leaving the outcome in AttemptConnect and ResErrorMessage; shown
// modeless as a notice it does nothing by itself.
class CommonUIConnectProgress : public QDialog {
    Q_OBJECT
public:
    explicit CommonUIConnectProgress(QWidget* parent = nullptr);
    ~CommonUIConnectProgress() override;

    ado::Connection* InCnn = nullptr;
    ConnectWindow::Opener opener;
    bool ShowOnActivate = false;
    bool AttemptConnect = false;
    QString ResErrorMessage;

protected:
    bool event(QEvent* e) override;

private:
    void Form_Activate();

    std::unique_ptr<Ui::CommonUIConnectProgress> ui_;
    bool activated_ = false; // a window covered and uncovered connects only once
};
