/*
 * Resolves a help topic name to an HTML page in an ordered list of help folders and opens it. The
 * page is opened by an opener the program installs, or by xdg-open when none is set. HelpTopicFile
 * rejects names that are not plain before it searches any folder. ShowHelpTopic and
 * HelpTopicProblem each resolve the topic afresh through HelpTopicFile.
 */
#include "platform/help/HelpTopic.h"

#include "CommonFiles/foundation/AppGlobals.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QUrl>

#ifndef K48213_HELP_DIR
// Used only when the build defines no other directory.
#define K48213_HELP_DIR "/usr/share/k48213/help"
#endif

namespace {

bool openWithDesktop(const QString& filePath) {
    return QProcess::startDetached(QStringLiteral("xdg-open"), {QUrl::fromLocalFile(filePath).toString()});
}

HelpOpener& opener() {
    // Constructed on first use and empty until SetHelpOpener stores a function; while it is empty,
    // pages go to xdg-open.
    static HelpOpener instance;
    return instance;
}

} // namespace

void SetHelpOpener(HelpOpener o) {
    opener() = std::move(o);
}

QString InstalledHelpFolder() {
    return QStringLiteral(K48213_HELP_DIR);
}

QStringList HelpFolders() {
    QStringList folders{QDir(AppDirectory()).filePath(QStringLiteral("help"))};
    // applicationDirPath needs a QCoreApplication, so the executable's folder is searched only
    // once one exists.
    if (QCoreApplication::instance()) {
        const QString besideProgram =
            QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("help"));
        // Skipped when it equals the application folder, so no folder is searched twice.
        if (!folders.contains(besideProgram)) folders.append(besideProgram);
    }
    if (!folders.contains(InstalledHelpFolder())) folders.append(InstalledHelpFolder());
    return folders;
}

QString HelpTopicFile(const QString& topic) {
    static const QRegularExpression plainName(QStringLiteral("^[A-Za-z0-9_][A-Za-z0-9_ .-]*$"));
    const QString t = topic.trimmed();
    // Trimmed first, so "  Intro " looks for Intro.html. The pattern rejects "../x", any slash and
    // blank-only input. The ".." test also rejects "a..b", which the pattern alone allows.
    if (!plainName.match(t).hasMatch() || t.contains(QLatin1String(".."))) return {};
    const QStringList folders = HelpFolders();
    for (const QString& folder : folders) {
        QString file = QDir(folder).filePath(t + QStringLiteral(".html"));
        if (QFileInfo(file).isFile()) return file;
    }
    // When no folder has the page, this is the path it would have in the first folder, so callers
    // must still check that the file exists.
    return QDir(folders.first()).filePath(t + QStringLiteral(".html"));
}

bool ShowHelpTopic(const QString& topic) {
    const QString file = HelpTopicFile(topic);
    if (file.isEmpty() || !QFileInfo(file).isFile()) return false;
    // startDetached reports only whether xdg-open started, not whether the page displayed.
    return opener() ? opener()(file) : openWithDesktop(file);
}

QString HelpTopicProblem(const QString& topic) {
    const QString file = HelpTopicFile(topic);
    if (file.isEmpty())
        return QStringLiteral("'") + topic + QStringLiteral("' is not the name of a help page.");
    if (!QFileInfo(file).isFile()) {
        // Trimmed to match the file name that HelpTopicFile built.
        QString text = QStringLiteral("The help page ") + topic.trimmed() +
                       QStringLiteral(".html is in none of the help folders searched:");
        for (const QString& folder : HelpFolders())
            text += QStringLiteral("\r\n  ") + QDir::toNativeSeparators(folder);
        return text;
    }
    return QStringLiteral("The help page ") + QDir::toNativeSeparators(file) +
           QStringLiteral(" could not be shown.");
}
