#pragma once

#include <QMainWindow>

#include <memory>

class LabelStatusDisplay;
class QLabel;
class QTXntSvcWatcher;
class TextBoxLogDisplay;

namespace Ui {
class CommonNTActivity;
}

// "NT Service Activity View": the end of the service's current log, newest line first, refreshed
// on its own timer. Non-modal; every opening makes a new one, which deletes itself when closed.
class CommonNTActivity : public QMainWindow {
    Q_OBJECT
public:
    explicit CommonNTActivity(QWidget* parent = nullptr);
    ~CommonNTActivity() override;

    // A toolbar button by its key, compared exactly.
    void toolbarClick(const QString& key);
    // The window's watcher; it stays when the service could not be watched, so that Refresh and
    // View Full Log still reach the log the log-handle file names.
    QTXntSvcWatcher* watcher() const { return watcher_; }
    QLabel* namePanel() const { return namePanel_; }
    QLabel* statusPanel() const { return statusPanel_; }

private:
    void Form_Load();
    void refreshClicked();
    void viewFullLog();

    std::unique_ptr<Ui::CommonNTActivity> ui_;
    std::unique_ptr<LabelStatusDisplay> statusDisplay_;
    std::unique_ptr<TextBoxLogDisplay> logDisplay_;
    QTXntSvcWatcher* watcher_ = nullptr;
    QLabel* namePanel_ = nullptr;
    QLabel* statusPanel_ = nullptr;
    bool logViewReady_ = false;
};

// Opens one more activity view, shown at once without blocking.
CommonNTActivity* OpenActivityWindow(QWidget* parent);
