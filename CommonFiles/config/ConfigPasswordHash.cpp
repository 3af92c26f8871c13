#include "CommonFiles/config/ConfigPasswordHash.h"

#include <QByteArray>

#include <sodium.h>

namespace {

const QLatin1String HashPrefix("$argon2id$");

} // namespace

bool ConfigPasswordHash::IsHash(const QString& stored) {
    return stored.startsWith(HashPrefix);
}

QString ConfigPasswordHash::Hash(const QString& password) {
    if (sodium_init() < 0) return {};
    const QByteArray bytes = password.toUtf8();
    char out[crypto_pwhash_STRBYTES];
    // The interactive limits: a fraction of a second and 64 MiB per hash, which a dialog's OK
    // button can afford and a guesser pays for every guess.
    if (crypto_pwhash_str_alg(out, bytes.constData(), static_cast<unsigned long long>(bytes.size()),
                              crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE,
                              crypto_pwhash_ALG_ARGON2ID13) != 0)
        return {};
    return QString::fromLatin1(out);
}

bool ConfigPasswordHash::Matches(const QString& stored, const QString& given) {
    // Nothing opens an empty password: it is what a sealed password reads as on a host without
    // the key, and an empty text typed into the prompt must not pass for it.
    if (stored.isEmpty()) return false;
    if (!IsHash(stored)) return given == stored;
    if (sodium_init() < 0) return false;
    const QByteArray hash = stored.toLatin1();
    const QByteArray bytes = given.toUtf8();
    return crypto_pwhash_str_verify(hash.constData(), bytes.constData(),
                                    static_cast<unsigned long long>(bytes.size())) == 0;
}
