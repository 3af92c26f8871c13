#pragma once

#include "CommonFiles/config/HostKey.h"
#include "CommonFiles/foundation/HashTable.h"
#include "platform/xml/XmlElement.h"

#include <QHash>
#include <QMap>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

class QTXLoggerTXT;

// Every setting of the program: a flat map from a backslash key path (OPTIONS\LOG_VERBOSITY) to a
// text, kept in one XML file. Keys exist only once the program has defined them with a default;
// reading the file overlays the stored values of defined keys, matching element names in any
// letter case, and logs every other element as ignored; a save writes the whole map back in its
// own layout (so unknown elements disappear and names are written in upper case). Keys are trimmed and
// upper-cased before every use; values are kept exactly.
//
// File layout: root "qtxconfigurationxml" with "spec" (version="1" encrypted="True|False", the
// address of the format's documentation as text) and "data", which nests one element per key
// segment in the enumeration order of TreeHash. With encrypted="True" the content of "data" is
// enciphered with the key built into the program: that hides the file from a casual look, not
// from anyone holding a copy of the program.
//
// What protects the passwords of a copied file is the seal: in a sealed file every value that is
// or carries a password (CarriesSecret) is held as an envelope under the per-host key (HostKey,
// SealedSecret), inside the usual layout. Reading opens the envelopes with the keys this process
// holds; one it cannot open leaves its key empty (with a level-0 line naming the key that is
// missing) and is written back unchanged by a save, so nothing is lost on a host without the key.
// The configuration password is kept as its Argon2id hash (ConfigPasswordHash); a clear one from
// an older file is replaced by its hash at the next save.
class QTXConfiguration {
public:
    // Error raised by item for a key that was never defined.
    static constexpr int KeyDoesNotExist = 10781;
    static const QString DocumentationAddress;
    // Shown in the dump instead of the value of a key whose last segment names a password.
    static const QString MaskedValue;

    QTXConfiguration();

    void setPath(const QString& path) { path_ = path.trimmed(); }
    QString path() const { return path_; }
    void setLogHandler(QTXLoggerTXT* log) { log_ = log; }
    QTXLoggerTXT* LogHandler() const { return log_; }
    void setEncryptData(bool value) { encryptData_ = value; }
    bool EncryptData() const { return encryptData_; }

    bool ItemExists(const QString& key) const;
    // Both raise AppError 10781 for an undefined key; setting never adds a key.
    QString item(const QString& key) const;
    void setItem(const QString& key, const QString& value);

    bool ChangeWasMade() const { return changeWasMade_; }
    void setChangeWasMade(bool value) { changeWasMade_ = value; }

    // Loads the file at path (creating it with the defaults when missing) into the defined keys.
    bool ReadConfig();
    // Off: a missing file leaves the defaults in place and is not created (a query must not change
    // the application folder).
    void setCreateWhenMissing(bool value) { createWhenMissing_ = value; }
    // Writes every key to path, replacing the file atomically. ChangeWasMade is cleared only when
    // the file was written: a failed save must not pass for a saved configuration.
    bool SaveConfig();
    // The first definition of a key wins; the default is stored exactly as given.
    void DefineTree(const QString& key, const QString& defaultText);
    // A group whose keys are defined only once a file holds it: reading a file with an element of
    // the group (any letter case) runs `define` first, so what an operator saved there is read back
    // and saved again, while a file written from the defaults keeps none of it. `define` defines
    // the group's keys; it may also be run by whoever edits the group before a file holds it.
    void DefineTreeWhenStored(const QString& groupKey, std::function<void(QTXConfiguration&)> define);
    // Runs the `define` of the stored-only group that holds key, for a command that is about to
    // set it; false when no such group holds it.
    bool DefineGroupOf(const QString& key);
    // At verbosity 2 and above: every key and value at level 2, passwords masked.
    void dumpConfiguration();

    // Whether saves seal the passwords: true once a file with envelopes was read, or when set
    // (k48213ctl config seal); false after reading a file without any, or when cleared (unseal).
    bool Sealed() const { return sealed_; }
    void setSealed(bool value) { sealed_ = value; }
    // The id of the per-host key the file's envelopes were opened with (a save seals with it
    // again while it is held); empty when none was.
    const QString& SealKeyId() const { return sealKeyId_; }
    // The key the next sealed save seals with, when this process holds it.
    void setSealKeyId(const QString& id) { sealKeyId_ = id; }
    // The keys whose sealed value could not be opened (the key is missing, another host's, or the
    // envelope is damaged). Their value reads as empty; setting one to another value replaces its
    // envelope.
    QStringList UnopenedSecrets() const { return unopened_.keys(); }
    bool SecretUnopened(const QString& key) const { return unopened_.contains(normalizedKey(key)); }
    // Says which of `keys` (all unopened ones when empty) are sealed with which key, and where the
    // keys were looked for; empty when none of them is unopened.
    QString UnopenedSecretsMessage(const QStringList& keys = {}) const;
    // Reads the passwords again when the file changed since it was read or saved (a password
    // rotated by the administrator while the program runs), or while some could not be opened
    // (the key may have been installed since). A key whose value was changed here since is kept:
    // the operator's unsaved edit wins. True when a value changed. Nothing else is re-read.
    bool RefreshSecrets();
    // True for a value a sealed save seals: that of a password key, or one that carries a password
    // (a Password= keyword, a user:password@ address).
    static bool CarriesSecret(const QString& key, const QString& value);

    bool ValidateXMLformat(XmlElement& root);
    bool XMLtoTreeHash(XmlElement& data);

    const KeyedHash<QString>& TreeHash() const { return treeHash_; }
    const XmlElement& DocumentRoot() const { return documentRoot_; }

    // True for a key whose last segment names a password (OPTIONS\..._PASSWORD, K48213\SQL_PASSWORD).
    static bool isSecretKey(const QString& key);
    // The text with every password it may carry replaced by MaskedValue: the value of a Password or
    // PWD keyword of a connection string (a customisation may hold one) and the password of a
    // "scheme://user:password@host" address. For texts that are logged. With an address (a data
    // source), the password it carries is masked wherever the text repeats it, as a driver's
    // error message may.
    static QString maskSecrets(const QString& text, const QString& address = QString());
    static QString normalizedKey(const QString& key) { return key.trimmed().toUpper(); }

private:
    bool LoadXML(const QString& path);
    bool SaveXML(XmlElement& root, const QString& path);
    bool TreeHashToXML(XmlElement& data);
    bool EncyptTree(XmlElement& data);
    // Root, spec and data with the map written into data; none when the map cannot be written.
    std::optional<XmlElement> buildDocument(bool encipher);
    // A level-0 line for each element of the file that names no defined key, and for each that
    // repeats an earlier one in another letter case; neither is read.
    void reportStrayElements(const XmlElement& data) const;
    void writeLog(const QString& message, int level) const;
    // Opens the envelopes among the values read from the file.
    void openSealedValues(std::vector<std::pair<QString, QString>>& found);
    // The key a sealed save seals with, when one is needed; false (with a level-0 line) when it is
    // missing.
    bool chooseSealingKey();
    // A clear configuration password becomes its hash (the default excepted: it is no secret).
    void hashClearConfigPassword();
    void rememberFileState();
    void writeFramedFailure(const QString& headline, const QString& details) const;

    QString path_;
    QTXLoggerTXT* log_ = nullptr;
    bool encryptData_ = false;
    bool changeWasMade_ = false;
    bool createWhenMissing_ = true;
    KeyedHash<QString> treeHash_;
    XmlElement documentRoot_;
    XmlElement dataElement_;
    QString cipherKey_;
    std::vector<std::pair<QString, std::function<void(QTXConfiguration&)>>> storedOnlyGroups_;
    bool sealed_ = false;
    QString sealKeyId_;
    QMap<QString, QString> unopened_;   // key -> its envelope as read
    QStringList heldKeyIds_;            // the keys held when the file was read
    QString keysLookedFor_;             // where they were looked for, for the message
    std::optional<HostKey> sealingKey_; // during a save
    QHash<QString, QString> lastRead_;  // every value as the file held it at the last read or save
    QString fileSignature_;
};
