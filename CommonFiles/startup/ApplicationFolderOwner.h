#pragma once

#include <QString>
#include <QStringList>

// Who may create files in an application folder. The folder belongs to the account whose
// collector runs there (the package's k48213); a file another account made in it (root's log, a
// configuration saved by root) is one the service may be unable to read, rotate or replace. A
// process of another account therefore writes nothing there and says how to run as the owner
// (rather than switching to the owner itself: a program that changes its account needs root, and
// the windows would then run as an account without a display). Every start that may write into
// the folder asks here first, so whatever the programs create later (logs, the configuration, the
// journal, dumps, temp's files) is created by the folder's owner, with the modes of PrivateFiles.
class ApplicationFolderOwner {
public:
    // The name of the account the folder belongs to when that is not this process's effective
    // account; empty when the folder is this process's, or does not exist yet (it is then made
    // by this process). An account without a name is given as its number.
    static QString ForeignOwner(const QString& folder);

    // The refusal: what belongs to whom, and the command line to use instead, run as the owner
    // with runuser (on every Debian system, unlike sudo): `program` and `arguments` as given,
    // each quoted for a POSIX shell where needed ('OPTIONS\LOG_VERBOSITY').
    static QString Refusal(const QString& folder, const QString& owner, const QString& program,
                           const QStringList& arguments);

    // A word as a POSIX shell reads it back: unchanged when it holds only characters no shell
    // treats specially, else in single quotes.
    static QString ShellQuoted(const QString& word);

    // The files and folders the programs write in the folder (the configuration, the journal and
    // its -wal and -shm, the log folder and the log-handle file, temp). A run in a folder of its
    // own still refuses when one of them belongs to another account (left by a run as root before
    // this check, or copied in as root): the first such path, with its owner in `owner`; empty
    // when there is none.
    static QString ForeignFile(const QString& folder, QString& owner);
    // The refusal for that path: whose it is, and the chown that gives it to the folder's
    // account.
    static QString FileRefusal(const QString& path, const QString& owner);
};
