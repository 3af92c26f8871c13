/*
 * Creates a uniquely named test folder and removes it recursively on destruction; whether /dev/shm
 * is used is decided once per process.
 */
#include "tests/support/TempDir.h"

#include <QDir>
#include <QTemporaryDir>

#include <sys/statvfs.h>

namespace {

QString memoryOrTemporaryFolder() {
    static const QString chosen = [] {
        struct statvfs fs {};
        // /dev/shm is chosen only when statvfs succeeds and more than 512 MiB is available
        // (f_bavail blocks of f_frsize bytes), multiplied as doubles so large filesystems cannot
        // overflow.
        if (statvfs("/dev/shm", &fs) == 0 && double(fs.f_bavail) * double(fs.f_frsize) > 512.0 * 1024 * 1024)
            return QStringLiteral("/dev/shm");
        return QDir::tempPath();
    }();
    return chosen;
}

} // namespace

TempDir::TempDir(Place place) {
    const QString root = place == Place::MemoryWhenRoom ? memoryOrTemporaryFolder() : QDir::tempPath();
    QTemporaryDir dir(root + "/k48213-test-XXXXXX");
    // Auto-removal is off so the folder outlives this local QTemporaryDir; the destructor removes
    // it instead.
    dir.setAutoRemove(false);
    path_ = dir.path();
}

TempDir::~TempDir() {
    // An empty path is skipped, since QDir of an empty string would be the working directory.
    if (!path_.isEmpty()) QDir(path_).removeRecursively();
}
