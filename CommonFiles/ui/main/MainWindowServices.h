#pragma once

#include <QString>

#include <memory>

class ActivitySink;
class ImportLauncher;
class WritePlan;

// What the main window needs of the import and the log, in one place: the window never calls
// them directly, so it follows them when they change, and tests record what it asked for.
class MainWindowServices {
public:
    virtual ~MainWindowServices() = default;

    virtual void importAll(bool testMode) = 0;
    virtual void importSelectedVariables(bool testMode) = 0;
    // A line through the program's activity reporting (text log and, by level, the list).
    virtual void logActivity(const QString& text, int level) = 0;
    // Subscribes a list to the interactive activity lines, and removes it again.
    virtual void attachActivityList(ActivitySink* list) = 0;
    virtual void detachActivityList(ActivitySink* list) = 0;
    // Loads the additional-information field map, as an import does first.
    virtual void loadAdditionalInfoMap() = 0;
    // The write plan of the last test import that ran (none before the first, or when the last
    // test import stopped before its run); test imports make one, real imports leave it.
    virtual std::shared_ptr<const WritePlan> lastWritePlan() const { return nullptr; }
};

// The services of the running program, whose imports go through imports.
MainWindowServices& ProgramServices(ImportLauncher& imports);
