#pragma once

#include <QString>

#include <functional>
#include <memory>

class ActivitySink;
class MainWindowServices;
class WritePlan;
struct ProgramWindow;

// The main window's logic, without widgets: what each menu command and toolbar button does, the
// lines the window starts with, and the caption. The window forwards its events here.
class CommonUIPresenter {
public:
    // What only the window can do (it owns the widgets).
    struct WindowActions {
        std::function<void()> showAbout;          // the About box, modal over the window
        std::function<void()> openActivityWindow; // one more service activity window, modeless
        // A window of the menus (ProgramWindows), modal; false when it could not be shown.
        std::function<bool(const ProgramWindow& window)> showWindow;
        std::function<void()> endProgram; // at once, without saving
    };

    CommonUIPresenter(MainWindowServices& services, WindowActions actions);

    // "K48213 <comments> v<major.minor.revision> - Interactive Mode".
    static QString Caption();
    // The host of the maker's support web site.
    static QString SupportHost();

    // The window's first lines: where the configuration came from and, without a collector id,
    // the guidance lines (straight into the list, not into the text log).
    void Form_Load(ActivitySink& list);
    // A menu item chosen, by its control name; false for a name that is no command.
    bool menuCommand(const QString& controlName);
    // A toolbar button clicked, by its key (exact, case-sensitive); other keys do nothing.
    void toolbarClick(const QString& key);

    void testTargetConnection();
    void saveAllConfiguration();
    void supportReleaseNotes();
    void supportUpdates();

private:
    void notAvailable(const QString& what);
    // The window of a menu command, or the message that this build has none.
    void openWindow(const QString& command);
    // After a test import that made a plan: its counts in the activity list, and where to see it.
    void offerWritePlan(const std::shared_ptr<const WritePlan>& before);

    MainWindowServices& services_;
    WindowActions actions_;
};
