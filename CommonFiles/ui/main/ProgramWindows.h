#pragma once

#include <QString>

#include <memory>
#include <vector>

class QWidget;
class WritePlan;

// What the main window hands a window it opens.
struct WindowOwner {
    QWidget* parent = nullptr;
    // The last test import's plan, which the Write Plan window shows.
    std::shared_ptr<const WritePlan> lastWritePlan;
};

// A window one of the main window's menu commands opens, modal over it: the command's control
// name, the caption an operator knows the window by (the message of a build without it names
// it), the window's class and how to open it.
struct ProgramWindow {
    QString command;
    QString caption;
    QString windowClass;
    bool (*open)(const WindowOwner& owner); // false when it could not be shown
};

// Every such window, in the menus' order: the one table a new window is added to.
const std::vector<ProgramWindow>& ProgramWindows();
// The window a menu command opens; nullptr for a command that opens none.
const ProgramWindow* ProgramWindowFor(const QString& command);
