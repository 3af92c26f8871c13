#pragma once

#include "tests/support/TempDir.h"

#include <QByteArray>
#include <QString>

// A temporary application folder for one test: $K48213_HOME points at a fresh folder holding a
// copy of the program's help pages (help/ of the source tree), so that the windows find their
// help as in an installed folder while nothing reads the checkout as an application folder or
// writes into it. The variable's old value comes back afterwards.
class AppFolderScope {
public:
    AppFolderScope();
    ~AppFolderScope();
    AppFolderScope(const AppFolderScope&) = delete;
    AppFolderScope& operator=(const AppFolderScope&) = delete;

    const QString& path() const { return dir_.path(); }
    QString file(const QString& name) const { return dir_.file(name); }

    // The help pages of the source tree ($K48213_SOURCE_DIR, set by ctest, else the tree this
    // build was configured from).
    static QString sourceHelpFolder();

private:
    TempDir dir_;
    bool hadOld_ = false;
    QByteArray old_;
};
