#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// The per-host key that seals the configuration's passwords (see SealedSecret). It is held
// outside the configuration file, so that a copy of the file taken to another host, or read by
// someone without the key, gives no password away:
// - a systemd credential: $CREDENTIALS_DIRECTORY/k48213-key, which the unit loads with
//   LoadCredentialEncrypted= from a file `systemd-creds encrypt` enciphered with the host's key
//   or its TPM; the service manager hands it over decrypted, to the service's account only;
// - a key file, /etc/k48213/key (K48213_KEY_FILE names another), root:k48213 0640, for hosts
//   without credentials and for k48213ctl, which the service manager does not start.
// Either holds 32 to 4096 bytes of random data (head -c 32 /dev/urandom); the key is derived from
// all of them. A key is named by its id, 16 hexadecimal digits derived from it (never the key).
class HostKey {
public:
    static constexpr const char* CredentialName = "k48213-key";
    static constexpr const char* DefaultKeyFile = "/etc/k48213/key";
    static constexpr const char* KeyFileVariable = "K48213_KEY_FILE";
    static constexpr int MinimumBytes = 32;
    static constexpr int MaximumBytes = 4096;
    static constexpr int KeyBytes = 32;

    // The keys this process holds, the credential's first, with one line per place where none was
    // found and why ("no key file /etc/k48213/key: it does not exist").
    struct Found {
        QList<HostKey> keys;
        QStringList absent;
        // The key with this id, or null.
        const HostKey* withId(const QString& id) const;
        // Where the keys were looked for and what was there, for a message.
        QString describe() const;
    };
    static Found Load();

    // $CREDENTIALS_DIRECTORY/k48213-key, or empty when the variable is not set.
    static QString CredentialPath();
    // $K48213_KEY_FILE, else /etc/k48213/key.
    static QString KeyFilePath();

    // A key from the bytes of a credential or key file (at least MinimumBytes of them).
    static HostKey FromMaterial(const QByteArray& material, const QString& source);

    const QString& id() const { return id_; }
    // "the credential k48213-key" or "the key file /etc/k48213/key".
    const QString& source() const { return source_; }
    const QByteArray& key() const { return key_; }

private:
    QByteArray key_;
    QString id_;
    QString source_;
};
