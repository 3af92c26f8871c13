/*
 * Creates folders and empty files through POSIX mkdir and open, so each gets its mode when it is
 * made rather than by a later chmod; the umask can still narrow it. Tightened works out the mode a
 * rewritten file keeps.
 */
#include "CommonFiles/foundation/PrivateFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr mode_t FolderBits = 0750;
constexpr mode_t FileBits = 0640;

} // namespace

// Masking with FileMode drops group write and every bit for others, and owner write is added back:
// in mode terms 0644 becomes 0640 and 0400 becomes 0600.
QFileDevice::Permissions PrivateFiles::Tightened(QFileDevice::Permissions existing) {
    return (existing & FileMode) | QFileDevice::ReadOwner | QFileDevice::WriteOwner;
}

bool PrivateFiles::MakeFolder(const QString& path) {
    if (path.isEmpty()) return false;
    const QString clean = QDir::cleanPath(QDir(path).absolutePath());
    if (QFileInfo(clean).isDir()) return true;
    // Each missing level in turn, from the top, so that every level made here has the mode.
    QString level;
    for (const QString& part : clean.split(QLatin1Char('/'))) {
        // An absolute path split on '/' starts with an empty part that leaves level empty, so
        // "/a/b" builds "/a" and then "/a/b".
        level += part.isEmpty() && level.isEmpty() ? QString() : QLatin1Char('/') + part;
        if (level.isEmpty() || QFileInfo(level).isDir()) continue;
        // EEXIST counts as success when another process creates the level between the check and
        // mkdir; the final isDir decides.
        if (::mkdir(QFile::encodeName(level).constData(), FolderBits) != 0 && errno != EEXIST) return false;
    }
    return QFileInfo(clean).isDir();
}

bool PrivateFiles::Precreate(const QString& path) {
    const QByteArray name = QFile::encodeName(path);
    // O_EXCL makes the existence check and the creation one step, so an existing file is neither
    // truncated nor given a new mode.
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, FileBits);
    if (fd >= 0) {
        ::close(fd);
        return true;
    }
    return errno == EEXIST;
}
