#pragma once

#include <QFileDevice>
#include <QString>

// The modes of what the programs create in an application folder. A configuration holds the
// database passwords, a log or the journal the plant's values and the names of its accounts: the
// folder's owner (the service account) reads and writes them, its group (the account's own, where
// an administrator puts the operators allowed to read them) may read them, nobody else may. The
// caller's umask does not widen that: k48213ctl run from a shell with umask 000 or 022 makes the
// same 0640 files as the service under its unit's UMask=0027, and a stricter umask (077) keeps
// them 0600.
class PrivateFiles {
public:
    // rw-r----- for a file, rwxr-x--- for a folder; the umask may narrow them further.
    static constexpr QFileDevice::Permissions FileMode =
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup;
    static constexpr QFileDevice::Permissions FolderMode =
        FileMode | QFileDevice::ExeOwner | QFileDevice::ExeGroup;

    // The mode a file that already exists keeps when it is rewritten: its own, without what
    // FileMode does not allow (an older program may have left it 0644), and always writable by
    // its owner.
    static QFileDevice::Permissions Tightened(QFileDevice::Permissions existing);

    // Creates the folder and every missing folder above it with FolderMode. True when it is there.
    static bool MakeFolder(const QString& path);

    // Creates an empty file with FileMode when there is none, for a library that creates its files
    // itself with a wider mode (SQLite gives its -wal and -shm files the mode of the database
    // file). True when the file exists afterwards.
    static bool Precreate(const QString& path);
};
