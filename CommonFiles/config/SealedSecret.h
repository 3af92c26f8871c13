#pragma once

#include <QString>

#include <optional>

class HostKey;

// One configuration value sealed under the per-host key: "k48213-sealed:v1:<key id>:<base64>",
// the text the value's element holds in the file instead of the value. The base64 part is a
// random nonce and the value enciphered and authenticated (XChaCha20-Poly1305) together with the
// key path it belongs to, so an envelope moved to another key does not open. The file stays a
// configuration file of the usual layout, readable (secrets aside) by the store on any host.
class SealedSecret {
public:
    static bool IsEnvelope(const QString& text);
    // The id of the key an envelope was sealed with; empty for a text that is no envelope.
    static QString KeyId(const QString& envelope);
    static QString Seal(const QString& value, const QString& keyPath, const HostKey& key);
    // The value, or nothing when the envelope is damaged, of another key or of another key path.
    static std::optional<QString> Open(const QString& envelope, const QString& keyPath, const HostKey& key);
};
