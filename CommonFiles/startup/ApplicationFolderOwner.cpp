#include "CommonFiles/startup/ApplicationFolderOwner.h"

#include <QFile>
#include <QRegularExpression>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

QString ApplicationFolderOwner::ForeignOwner(const QString& folder) {
    struct stat st {};
    if (::stat(QFile::encodeName(folder).constData(), &st) != 0) return {};
    if (st.st_uid == ::geteuid()) return {};
    const passwd* account = ::getpwuid(st.st_uid);
    return account && account->pw_name ? QString::fromLocal8Bit(account->pw_name)
                                       : QString::number(static_cast<qulonglong>(st.st_uid));
}

QString ApplicationFolderOwner::ShellQuoted(const QString& word) {
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_@%+=:,./-]+$"));
    if (plain.match(word).hasMatch()) return word;
    QString quoted = word;
    quoted.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

QString ApplicationFolderOwner::Refusal(const QString& folder, const QString& owner, const QString& program,
                                        const QStringList& arguments) {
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
