/*
 * Holds the process-wide singletons as function-local statics created on first use, plus the
 * service-mode flag and the directory the program treats as home. CreateSingletons only forces
 * that first use early, in a fixed order, so later callers get instances that already exist.
 */
#include "CommonFiles/foundation/AppGlobals.h"

#include "CommonFiles/foundation/NetInfo.h"
#include "CommonFiles/foundation/QTXLoggerTXT.h"
#include "CommonFiles/foundation/QTXmsgBoxHandler.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

bool g_runAsNTService = false;

QString executablePath() {
    // Resolved once through the Linux /proc link to the running binary; canonicalFilePath gives an
    // empty path when the link cannot be resolved.
    static const QString path = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    return path;
}

} // namespace

NetInfo& AppNetInfo() {
    static NetInfo instance;
    return instance;
}

QTXLoggerTXT& AppLog() {
    static QTXLoggerTXT instance;
    return instance;
}

QTXmsgBoxHandler& AppMsgBox() {
    static QTXmsgBoxHandler instance;
    return instance;
}

bool RunAsNTService() {
    return g_runAsNTService;
}

void SetRunAsNTService(bool value) {
    g_runAsNTService = value;
}

QString AppDirectory() {
    const QString home = qEnvironmentVariable("K48213_HOME");
    // A set home variable wins over the binary's folder; either way the path is cleaned and
    // trailing slashes are cut, but a bare "/" stays.
    QString dir = home.isEmpty() ? QFileInfo(executablePath()).absolutePath() : QDir(home).absolutePath();
    dir = QDir::cleanPath(dir);
    while (dir.size() > 1 && dir.endsWith(QLatin1Char('/')))
        dir.chop(1);
    return dir;
}

QString ExecutableBaseName() {
    return QFileInfo(executablePath()).completeBaseName();
}

void CreateSingletons() {
    // AppIcons: the icon manager belongs to the ui library; the program's main() creates it first.
    AppNetInfo();
    AppLog();
    AppMsgBox();
}
