/*
 * Finds the material of the per-host key in a systemd credential and in a key file, checks each
 * file's type, permissions and size, and derives a key and an id from each with libsodium's
 * generic hash. The material is hashed under two different domain strings, so the id reveals
 * nothing about the key. Load gathers every key it finds, the credential's first, together with
 * one line for each place that gave none; Found::withId then picks the key that an envelope names,
 * and describe turns both lists into one message. Load calls sodium_init before any hash is
 * computed.
 */
#include "CommonFiles/config/HostKey.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sodium.h>
#include <sys/stat.h>

namespace {

// Separate domains: the key and its id are both derived from the material, and knowing the id
// must tell nothing about the key.
const QByteArray KeyDomain("k48213 configuration seal key v1");
const QByteArray IdDomain("k48213 configuration seal key id");
constexpr int IdBytes = 8;

// The domain string is passed as the hash's key and the material as its message; `bytes` sets the
// output length, KeyBytes for the key and IdBytes for the id.
QByteArray keyedHash(const QByteArray& material, const QByteArray& domain, int bytes) {
    QByteArray out(bytes, '\0');
    crypto_generichash(reinterpret_cast<unsigned char*>(out.data()), static_cast<size_t>(out.size()),
                       reinterpret_cast<const unsigned char*>(material.constData()),
                       static_cast<unsigned long long>(material.size()),
                       reinterpret_cast<const unsigned char*>(domain.constData()),
                       static_cast<size_t>(domain.size()));
    return out;
}

// The material of a credential or key file, or why there is none to use.
QByteArray readMaterial(const QString& path, const QString& what, bool refuseOthers, QString& problem) {
    // stat needs the path in the local 8-bit encoding.
    const QByteArray name = QFile::encodeName(path);
    struct stat st {};
    // stat follows a symbolic link, so a link to a regular file is accepted, and a dangling link
    // counts as missing.
    if (::stat(name.constData(), &st) != 0) {
        problem = QStringLiteral("no ") + what + QStringLiteral(" (it does not exist)");
        return {};
    }
    // This refuses a directory, a device or a pipe before any attempt to open it.
    if (!S_ISREG(st.st_mode)) {
        problem = QStringLiteral("no ") + what + QStringLiteral(" (it is not a file)");
        return {};
    }
    // A key every account can read keeps the passwords from nobody.
    if (refuseOthers && (st.st_mode & 0007) != 0) {
        problem = QStringLiteral("the ") + what +
                  QStringLiteral(
                      " is not used: every account may read or change it (mode %1); make it root:k48213 0640")
                      .arg(st.st_mode & 07777, 4, 8, QLatin1Char('0'));
        return {};
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        problem = QStringLiteral("the ") + what + QStringLiteral(" cannot be read: ") + file.errorString();
        return {};
    }
    // One byte more than the limit is read, so an oversized file is recognised without reading all
    // of it: 4097 bytes are refused, 4096 are kept.
    const QByteArray material = file.read(HostKey::MaximumBytes + 1);
    if (material.size() > HostKey::MaximumBytes) {
        problem = QStringLiteral("the ") + what +
                  QStringLiteral(" is not used: it holds more than %1 bytes").arg(HostKey::MaximumBytes);
        return {};
    }
    // A 31-byte file is refused here. Because at least MinimumBytes are required, valid material
    // is never empty, which is why callers can use an empty result to mean failure.
    if (material.size() < HostKey::MinimumBytes) {
        problem = QStringLiteral("the ") + what +
                  QStringLiteral(
                      " is not used: it holds %1 bytes, a key needs at least %2 (head -c 32 /dev/urandom)")
                      .arg(material.size())
                      .arg(HostKey::MinimumBytes);
        return {};
    }
    return material;
}

} // namespace

// The first key with a matching id wins. The pointer points into `keys`, so it stays valid only as
// long as this Found.
const HostKey* HostKey::Found::withId(const QString& id) const {
    for (const HostKey& k : keys)
        if (k.id() == id) return &k;
    return nullptr;
}

// The reasons for missing keys come first, followed by one entry per key held, joined with "; ".
QString HostKey::Found::describe() const {
    QStringList parts = absent;
    for (const HostKey& k : keys)
        parts.append(k.source() + QStringLiteral(" holds the key ") + k.id());
    return parts.join(QStringLiteral("; "));
}

// systemd sets CREDENTIALS_DIRECTORY only for a unit that loads credentials; without it there is
// no credential path.
QString HostKey::CredentialPath() {
    const QString dir = qEnvironmentVariable("CREDENTIALS_DIRECTORY");
    if (dir.isEmpty()) return {};
    return QDir(dir).filePath(QString::fromLatin1(CredentialName));
}

QString HostKey::KeyFilePath() {
    const QString path = qEnvironmentVariable(KeyFileVariable);
    return path.isEmpty() ? QString::fromLatin1(DefaultKeyFile) : path;
}

HostKey HostKey::FromMaterial(const QByteArray& material, const QString& source) {
    HostKey k;
    k.key_ = keyedHash(material, KeyDomain, KeyBytes);
    // toHex turns the IdBytes bytes into twice as many hexadecimal digits.
    k.id_ = QString::fromLatin1(keyedHash(material, IdDomain, IdBytes).toHex());
    k.source_ = source;
    return k;
}

// The credential is tried before the key file, so when both are present keys.first() is the
// credential's key. Both are always tried, so a host can hold two keys.
HostKey::Found HostKey::Load() {
    Found found;
    // When the library cannot start, no key is returned, and the single reason given explains why.
    if (sodium_init() < 0) {
        found.absent.append(QStringLiteral("the cipher library could not start"));
        return found;
    }
    const QString credentialWhat = QStringLiteral("credential ") + QString::fromLatin1(CredentialName);
    const QString credential = CredentialPath();
    if (credential.isEmpty()) {
        found.absent.append(
            QStringLiteral("no ") + credentialWhat +
            QStringLiteral(" ($CREDENTIALS_DIRECTORY is not set: the service's unit loads it)"));
    } else {
        QString problem;
        // The service manager's own folder, readable by this account only.
        const QByteArray material = readMaterial(credential, credentialWhat, false, problem);
        if (material.isEmpty())
            found.absent.append(problem);
        else
            found.keys.append(FromMaterial(material, QStringLiteral("the ") + credentialWhat));
    }
    const QString keyFile = KeyFilePath();
    const QString fileWhat = QStringLiteral("key file ") + keyFile;
    QString problem;
    const QByteArray material = readMaterial(keyFile, fileWhat, true, problem);
    if (material.isEmpty())
        found.absent.append(problem);
    else
        found.keys.append(FromMaterial(material, QStringLiteral("the ") + fileWhat));
    return found;
}
