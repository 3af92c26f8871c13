#pragma once

#include "CommonFiles/foundation/ActivityLog.h"

#include <QMainWindow>

#include <memory>

class CommonUIPresenter;
class ImportLauncher;
class MainWindowServices;
class QAction;
class QLabel;
class QListWidget;
struct ProgramWindow;

namespace Ui {
class CommonUI;
}

// The interactive program's main window: menu, toolbar, the activity list and the status bar.
// Its commands are the presenter's; the list is the program's activity list while the window
// lives. Closing it ends the program.
class CommonUI : public QMainWindow, public ActivitySink {
    Q_OBJECT
public:
    explicit CommonUI(MainWindowServices& services, QWidget* parent = nullptr);
    ~CommonUI() override;

    // The list takes the program's activity lines and the first lines are written.
    void Form_Load();

    // ActivitySink: the activity list.
    int lineCount() const override;
    void appendLine(const QString& line) override;
    void clearLines() override;

    CommonUIPresenter& presenter() { return *presenter_; }
    // The status bar's panel (key "path").
    QLabel* statusPanel() const { return statusPanel_; }

    // Replaces what closing the window, Exit and mnuExit do (tests); by default the program ends.
    void setEndProgram(std::function<void()> endProgram);
    // Replaces what the About command shows (tests); by default the About box, modal.
    void setShowAbout(std::function<void()> showAbout);
    // Replaces how the menus' windows open (tests); by default each as ProgramWindows opens it,
    // modal.
    void setShowWindow(std::function<bool(const ProgramWindow&)> showWindow);
    // Replaces what the activity view command opens (tests); by default one more activity view.
    void setOpenActivityWindow(std::function<void()> openActivityWindow);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void lstActivityLog_Click();
    void nameSeparators();

    std::unique_ptr<Ui::CommonUI> ui_;
    MainWindowServices& services_;
    std::unique_ptr<CommonUIPresenter> presenter_;
    QLabel* statusPanel_ = nullptr;
    std::function<void()> endProgram_;
    std::function<void()> showAbout_;
    std::function<bool(const ProgramWindow&)> showWindow_;
    std::function<void()> openActivityWindow_;
};

// The interactive mode start: the main window with its caption, shown without blocking; true
// when it is up.
bool StartInteractive(ImportLauncher& imports);
