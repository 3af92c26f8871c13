/*
 * Sets up a test's application folder. The constructor copies every file of the source tree's help
 * folder into help/ of a temporary folder and points K48213_HOME at that folder. The destructor
 * puts the variable back as it was.
 */
#include "tests/support/AppFolderScope.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

AppFolderScope::AppFolderScope() {
    const QDir source(sourceHelpFolder());
    const QStringList pages = source.entryList(QDir::Files);
    // An empty help folder is reported as a test failure, but the constructor carries on.
    EXPECT_FALSE(pages.isEmpty()) << "no help pages in " << source.path().toStdString();
    const QString help = dir_.file(QStringLiteral("help"));
    QDir().mkpath(help);
    for (const QString& page : pages)
        EXPECT_TRUE(QFile::copy(source.filePath(page), help + QLatin1Char('/') + page)) << page.toStdString();
    // Whether the variable was set is kept apart from its value, so the destructor can restore a
    // set but empty value and unset one that was never set.
    hadOld_ = qEnvironmentVariableIsSet("K48213_HOME");
    old_ = qgetenv("K48213_HOME");
    qputenv("K48213_HOME", QFile::encodeName(dir_.path()));
}

AppFolderScope::~AppFolderScope() {
    if (hadOld_)
        qputenv("K48213_HOME", old_);
    else
        qunsetenv("K48213_HOME");
}

QString AppFolderScope::sourceHelpFolder() {
    const QString tree = qEnvironmentVariable("K48213_SOURCE_DIR", QStringLiteral(K48213_SOURCE_FOLDER));
    return tree + QStringLiteral("/help");
}
