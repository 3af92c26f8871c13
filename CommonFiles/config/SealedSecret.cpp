#include "CommonFiles/config/SealedSecret.h"

#include "CommonFiles/config/HostKey.h"

#include <QByteArray>
#include <QRegularExpression>

#include <sodium.h>

namespace {

const QLatin1String Prefix("k48213-sealed:v1:");

const QRegularExpression& envelopePattern() {
    static const QRegularExpression re(
        QStringLiteral("^k48213-sealed:v1:([0-9a-f]{16}):([A-Za-z0-9+/]+={0,2})$"));
    return re;
}

QByteArray additionalData(const QString& keyPath) {
    return keyPath.trimmed().toUpper().toUtf8();
}

} // namespace

bool SealedSecret::IsEnvelope(const QString& text) {
    return text.startsWith(Prefix) && envelopePattern().match(text).hasMatch();
}

QString SealedSecret::KeyId(const QString& envelope) {
    const QRegularExpressionMatch m = envelopePattern().match(envelope);
    return m.hasMatch() ? m.captured(1) : QString();
}

QString SealedSecret::Seal(const QString& value, const QString& keyPath, const HostKey& key) {
    if (sodium_init() < 0 || key.key().size() != crypto_aead_xchacha20poly1305_ietf_KEYBYTES) return {};
    const QByteArray plain = value.toUtf8();
    const QByteArray ad = additionalData(keyPath);
    QByteArray sealed(crypto_aead_xchacha20poly1305_ietf_NPUBBYTES + plain.size() +
                          crypto_aead_xchacha20poly1305_ietf_ABYTES,
                      '\0');
    auto* out = reinterpret_cast<unsigned char*>(sealed.data());
    randombytes_buf(out, crypto_aead_xchacha20poly1305_ietf_NPUBBYTES);
    unsigned long long length = 0;
    crypto_aead_xchacha20poly1305_ietf_encrypt(out + crypto_aead_xchacha20poly1305_ietf_NPUBBYTES, &length,
                                               reinterpret_cast<const unsigned char*>(plain.constData()),
                                               static_cast<unsigned long long>(plain.size()),
                                               reinterpret_cast<const unsigned char*>(ad.constData()),
                                               static_cast<unsigned long long>(ad.size()), nullptr, out,
                                               reinterpret_cast<const unsigned char*>(key.key().constData()));
    return Prefix + key.id() + QLatin1Char(':') + QString::fromLatin1(sealed.toBase64());
}

std::optional<QString> SealedSecret::Open(const QString& envelope, const QString& keyPath,
                                          const HostKey& key) {
    const QRegularExpressionMatch m = envelopePattern().match(envelope);
    if (!m.hasMatch() || m.captured(1) != key.id() || sodium_init() < 0 ||
        key.key().size() != crypto_aead_xchacha20poly1305_ietf_KEYBYTES)
        return std::nullopt;
    const auto decoded =
        QByteArray::fromBase64Encoding(m.captured(2).toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) return std::nullopt;
    const QByteArray& sealed = *decoded;
    constexpr qsizetype overhead =
        crypto_aead_xchacha20poly1305_ietf_NPUBBYTES + crypto_aead_xchacha20poly1305_ietf_ABYTES;
    if (sealed.size() < overhead) return std::nullopt;
    const QByteArray ad = additionalData(keyPath);
    QByteArray plain(sealed.size() - overhead, '\0');
    const auto* in = reinterpret_cast<const unsigned char*>(sealed.constData());
    unsigned long long length = 0;
    if (crypto_aead_xchacha20poly1305_ietf_decrypt(
            reinterpret_cast<unsigned char*>(plain.data()), &length, nullptr,
            in + crypto_aead_xchacha20poly1305_ietf_NPUBBYTES,
            static_cast<unsigned long long>(sealed.size() - crypto_aead_xchacha20poly1305_ietf_NPUBBYTES),
            reinterpret_cast<const unsigned char*>(ad.constData()),
            static_cast<unsigned long long>(ad.size()), in,
            reinterpret_cast<const unsigned char*>(key.key().constData())) != 0)
        return std::nullopt;
    plain.resize(static_cast<qsizetype>(length));
    const QString value = QString::fromUtf8(plain);
    sodium_memzero(plain.data(), static_cast<size_t>(plain.size()));
    return value;
}
