#pragma once

#include <QApplication>

// The one QApplication of a ui test executable, offscreen unless the environment says otherwise.
inline QApplication& UiTestApp() {
    static int argc = 1;
    static char name[] = "test_ui";
    static char* argv[] = {name, nullptr};
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance())) return *app;
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}
