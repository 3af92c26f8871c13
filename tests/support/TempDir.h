#pragma once

#include <QString>

// A fresh folder, removed with its contents afterwards. By default under the system's temporary
// folder; MemoryWhenRoom puts it in memory (/dev/shm) when the host has room there, for suites
// that run hundreds of imports, whose every committed write would otherwise wait for the disk.
class TempDir {
public:
    enum class Place { TemporaryFolder, MemoryWhenRoom };

    explicit TempDir(Place place = Place::TemporaryFolder);
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const QString& path() const { return path_; }
    QString file(const QString& name) const { return path_ + "/" + name; }

private:
    QString path_;
};
