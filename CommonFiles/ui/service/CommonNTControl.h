#pragma once

#include <QDialog>

#include <memory>

class LabelStatusDisplay;
class QLabel;
class QTXntSvcWatcher;

namespace Ui {
class CommonNTControl;
}

// "NT Service Status and Control": the installed service's state on a red or green label,
// refreshed on a timer, and the buttons that start and stop it.
class CommonNTControl : public QDialog {
    Q_OBJECT
public:
    explicit CommonNTControl(QWidget* parent = nullptr);
    ~CommonNTControl() override;

    // A toolbar button by its key; the key is compared in lower case.
    void toolbarClick(const QString& key);
    QTXntSvcWatcher& watcher() { return *watcher_; }
    // The status bar's first panel: the watched service's name.
    QLabel* namePanel() const { return namePanel_; }

private:
    void Form_Load();
    // Start or Stop: what was asked of systemd, and a box when it was not taken.
    void control(bool start);

    std::unique_ptr<Ui::CommonNTControl> ui_;
    std::unique_ptr<LabelStatusDisplay> statusDisplay_;
    QTXntSvcWatcher* watcher_ = nullptr;
    QLabel* namePanel_ = nullptr;
    QString serviceName_; // as configured, also when it could not be watched
    QString initError_;   // why the service could not be watched; "" when it is
};
