#pragma once

#include <QString>

class QWidget;

// The main window's "Upload definition file to Vesk DRAQ": the upload with the program's own
// file-open dialog over `parent` and the busy pointer while it works. True when the definition
// was stored.
bool UploadDefinitionFromWindow(QWidget* parent);

// The window class name the main window's menu asks for.
inline QString DefinitionUploadWindowClass() {
    return QStringLiteral("CommonDefUpload");
}
