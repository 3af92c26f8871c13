#pragma once

#include <QString>

class QWidget;

// Shows one of the service and automated-import windows by its class name (CommonNTControl,
// CommonConfigNTSvc, CommonLastRunViewer, CommonRunHistory), modal over `parent`; false for any other name.
bool ShowServiceWindow(const QString& windowClass, QWidget* parent);
// True for the class names ShowServiceWindow shows.
bool HasServiceWindow(const QString& windowClass);
