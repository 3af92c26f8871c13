#include "CommonFiles/config/ServiceUnitName.h"

#include "CommonFiles/foundation/AppInfo.h"

#include <QDir>
#include <QFileInfo>

#ifndef K48213_SERVICE_HOME
#define K48213_SERVICE_HOME "/var/lib/k48213"
#endif
#ifndef K48213_SERVICE_UNIT
#define K48213_SERVICE_UNIT "k48213"
#endif

namespace {

// The path as the file system has it (a symbolic link or a "/./" would otherwise hide the package's
// folder), or cleaned when it does not exist.
QString resolved(const QString& path) {
    const QString canonical = QFileInfo(path).canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(path) : canonical;
}

// A unit name holds letters, digits and ":_.-" as they are; systemd writes every other byte of an
// instance name as \xNN, which is how StateDirectory= names the instance's folder too.
bool plainUnitText(const QString& text) {
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        const bool plain = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') ||
                           u == ':' || u == '_' || u == '.' || u == '-';
        if (!plain) return false;
    }
    return !text.isEmpty();
}

} // namespace

QString PackageServiceHome() {
    return QStringLiteral(K48213_SERVICE_HOME);
}

QString PackageServiceUnit() {
    return QStringLiteral(K48213_SERVICE_UNIT);
}

QString ServiceUnitName(const QString& configured, const QString& folder) {
    if (configured.trimmed().compare(QLatin1String(AppInfo::Title), Qt::CaseInsensitive) != 0)
        return configured;
    const QString home = resolved(PackageServiceHome());
    const QFileInfo here(resolved(folder));
    if (here.absolutePath() != home || here.absoluteFilePath() == home) return PackageServiceUnit();
    const QString instance = here.fileName();
    // The folder of an instance whose name needed escaping already holds the escaped name: the
    // unit is named in full, so that it is not escaped a second time.
    const QString unit = PackageServiceUnit() + QLatin1Char('@') + instance;
    return plainUnitText(instance) ? unit : unit + QStringLiteral(".service");
}
