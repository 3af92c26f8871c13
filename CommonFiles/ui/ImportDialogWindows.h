#pragma once

class QWidget;

// The one place the interactive import meets its dialogs: registers the super-user login, the
// variable picker and the two date-range dialogs with the import, each created modal over
// `owner` for one question and released after it.
void InstallImportDialogs(QWidget* owner);
