#pragma once

#include <QString>

// The file-open dialog of the definition upload, and the busy pointer around the work that
// follows. The main window supplies one over its own dialog; tests supply the file name.
class DefinitionFileChooser {
public:
    virtual ~DefinitionFileChooser() = default;
    // The package the user picked, "" when the dialog was cancelled. filter is in the form
    // "description|pattern[|description|pattern...]" (QtFileDialogFilter turns it into Qt's).
    virtual QString chooseFile(const QString& title, const QString& filter, const QString& startFolder) = 0;
    // The busy mouse pointer on (true) and off again.
    virtual void setBusy(bool busy) { (void)busy; }
};

// "G2_Server_LU Files |*.g2_Server_lu" as a QFileDialog name filter: "G2_Server_LU Files
// (*.g2_Server_lu)"; several pairs become several filters separated by ";;".
QString QtFileDialogFilter(const QString& filter);
