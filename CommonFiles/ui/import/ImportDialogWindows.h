#pragma once

class ImportLauncher;
class QWidget;

// The one place the interactive import meets its dialogs: registers the super-user login, the
// variable picker and the two date-range dialogs with the launcher's imports, each created modal over
// `owner` for one question and released after it.
void InstallImportDialogs(ImportLauncher& imports, QWidget* owner);
