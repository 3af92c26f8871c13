/*
 * Finds whether an application folder, or a file the programs write in it, belongs to an account
 * other than this process's effective one. It then builds the refusal texts that name the owner
 * and give a command to use instead. ShellQuoted quotes each account, path and argument in those
 * commands, so that a POSIX shell reads the printed line back as the same words.
 */
#include "CommonFiles/startup/ApplicationFolderOwner.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString accountName(uid_t uid) {
    // When getpwuid finds no entry, the numeric uid is used instead, so the message still names
    // the account, for example "1001".
    const passwd* account = ::getpwuid(uid);
    return account && account->pw_name ? QString::fromLocal8Bit(account->pw_name)
                                       : QString::number(static_cast<qulonglong>(uid));
}

// The account of a path that is not this process's; empty when it is, or when nothing is there.
QString otherOwner(const QString& path) {
    struct stat st {};
    // lstat reports the entry itself, so a symbolic link is judged by the link's own owner and not
    // by its target. A missing path gives empty, which ForeignFile treats as not foreign.
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0) return {};
    return st.st_uid == ::geteuid() ? QString() : accountName(st.st_uid);
}

} // namespace

QString ApplicationFolderOwner::ForeignOwner(const QString& folder) {
    struct stat st {};
    // stat follows a link to the folder it names. A folder that does not exist yet gives empty.
    if (::stat(QFile::encodeName(folder).constData(), &st) != 0) return {};
    return st.st_uid == ::geteuid() ? QString() : accountName(st.st_uid);
}

QString ApplicationFolderOwner::ForeignFile(const QString& folder, QString& owner) {
    // The paths are tried in this order and the first with another owner is returned. Because
    // owner is reassigned on each pass, it ends empty when none is found.
    for (const char* name : {"k48213.xml", "journal.sqlite", "journal.sqlite-wal", "journal.sqlite-shm",
                             "log", "k48213.log_handle", "temp"}) {
        const QString path = folder + QLatin1Char('/') + QLatin1String(name);
        owner = otherOwner(path);
        if (!owner.isEmpty()) return path;
    }
    return {};
}

QString ApplicationFolderOwner::FileRefusal(const QString& path, const QString& owner) {
    // The chown takes its owner and group from the folder through --reference, so the command
    // needs no account name, and -R also covers the contents of the log and temp folders.
    const QString folder = QFileInfo(path).absolutePath();
    return path + QStringLiteral(" belongs to the account ") + owner + QStringLiteral(", not to ") +
           accountName(::geteuid()) +
           QStringLiteral(
               " whose application folder it is in, and this account may be unable to write it. "
               "Nothing was written. Give it back to the folder's account:\n  chown -R --reference=") +
           ShellQuoted(folder) + QLatin1Char(' ') + ShellQuoted(path);
}

QString ApplicationFolderOwner::ShellQuoted(const QString& word) {
    // Any word with a character outside this set is quoted. So is the empty word, since + needs at
    // least one character, so "" prints as ''.
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_@%+=:,./-]+$"));
    if (plain.match(word).hasMatch()) return word;
    QString quoted = word;
    // Each single quote becomes '\'': the quote is closed, an escaped quote follows, and the quote
    // is reopened. So "it's" prints as 'it'\''s'.
    quoted.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

QString ApplicationFolderOwner::Refusal(const QString& folder, const QString& owner, const QString& program,
                                        const QStringList& arguments) {
    // Every word that comes from outside (owner, program, arguments) is quoted; the fixed words
    // are not.
    QStringList line{QStringLiteral("runuser"), QStringLiteral("-u"), ShellQuoted(owner),
                     QStringLiteral("--"), ShellQuoted(program)};
    for (const QString& a : arguments)
        line.append(ShellQuoted(a));
    return QStringLiteral("The application folder ") + folder + QStringLiteral(" belongs to the account ") +
           owner +
           QStringLiteral(
               ", and a file made there by another account could not be rotated or replaced by its "
               "service. Nothing was written. Run it as ") +
           owner + QStringLiteral(":\n  ") + line.join(QLatin1Char(' '));
}
