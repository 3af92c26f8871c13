/*
 * A store of settings keyed by backslash paths, mirrored to an XML file whose root holds exactly
 * one spec element and one data element. Keys have to be defined (DefineTree, or the callback of a
 * group kept only when stored) before ReadConfig; reading walks each defined key into the data
 * part, opens sealed password envelopes with the host key, and logs elements that name no key.
 * SaveConfig goes the other way: it hashes a clear configuration password, chooses a sealing key
 * when the file was sealed, builds the document, optionally enciphers the data part, and writes
 * it. lastRead_ and fileSignature_ record what was last read or saved, so that RefreshSecrets can
 * take in password changes that another process made to the file.
 */
#include "CommonFiles/config/QTXConfiguration.h"

#include "CommonFiles/config/ConfigPasswordHash.h"
#include "CommonFiles/config/ConfigurationKeys.h"
#include "CommonFiles/config/SealedSecret.h"
#include "CommonFiles/foundation/AppError.h"
#include "CommonFiles/foundation/QTXLoggerTXT.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

#include <sys/stat.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

const QString QTXConfiguration::DocumentationAddress =
    QStringLiteral("http://support.vesk.example/instantkb/article.aspx?id=10770");
const QString QTXConfiguration::MaskedValue = QStringLiteral("********");

namespace {

// The separator line: ">>>" followed by 62 dashes.
const QString FrameLine = QStringLiteral(">>>") + QString(62, QLatin1Char('-'));

// The element of a key below data, created where missing. found tells whether the whole path was
// already there; a key that cannot name elements gives a null element. Keys are case-insensitive,
// so an element typed by hand in another case still names its key (the first one in the file, when
// several differ only in case).
std::optional<XmlElement> walkKey(const XmlElement& data, const QString& key, bool& found) {
    // `found` stays true until the first segment that is missing. Missing segments are appended,
    // so after a read the data element holds every defined key.
    found = true;
    XmlElement cur = data;
    for (const QString& segment : key.split(QLatin1Char('\\'))) {
        XmlElement next = cur.firstChild(segment, Qt::CaseInsensitive);
        if (next.isNull()) {
            found = false;
            next = cur.appendChild(segment);
            // appendChild gives a null element only when the segment cannot serve as an element
            // name; the caller then abandons the whole read or save.
            if (next.isNull()) return std::nullopt;
        }
        cur = next;
    }
    return cur;
}

// Whether the data part holds the element a key path names, matched as the reader matches keys;
// unlike walkKey it adds nothing to the document.
bool holdsElement(const XmlElement& data, const QString& key) {
    XmlElement cur = data;
    for (const QString& segment : key.split(QLatin1Char('\\'))) {
        cur = cur.firstChild(segment, Qt::CaseInsensitive);
        if (cur.isNull()) return false;
    }
    return true;
}

// What tells a rewritten file from the one last read: a save replaces the file (a new inode),
// an edit in place changes its time or size.
QString fileSignature(const QString& path) {
    struct stat st {};
    // An empty signature means the file cannot be checked; RefreshSecrets does nothing in that
    // case.
    if (path.isEmpty() || ::stat(QFile::encodeName(path).constData(), &st) != 0) return {};
    // The form is inode:size:seconds.nanoseconds, so a replaced file (new inode) and an edit in
    // place (new size or time) both change it.
    return QStringLiteral("%1:%2:%3.%4")
        .arg(static_cast<qulonglong>(st.st_ino))
        .arg(static_cast<qlonglong>(st.st_size))
        .arg(static_cast<qlonglong>(st.st_mtim.tv_sec))
        .arg(static_cast<qlonglong>(st.st_mtim.tv_nsec));
}

// {"A", "B", "C"} gives "A, B and C", a single key is returned as it is, and an empty list gives
// "".
QString joinedKeys(const QStringList& keys) {
    if (keys.size() <= 1) return keys.join(QString());
    return keys.mid(0, keys.size() - 1).join(QStringLiteral(", ")) + QStringLiteral(" and ") + keys.last();
}

} // namespace

QTXConfiguration::QTXConfiguration() {
    // The bucket count fixes the order of the elements in the file and of the dump.
    treeHash_.SetSize(4096, 0, 0);
    // Assembled piece by piece so the key does not sit in the binary as one string.
    const char pieces[10] = {'7', 'q', 'R', 'v', '2', 'K', 'x', '9', 'm', 'T'};
    for (char c : pieces)
        cipherKey_.append(QLatin1Char(c));
}

// The version of item that does not throw: an undefined or empty key simply gives false.
bool QTXConfiguration::ItemExists(const QString& key) const {
    const QString k = normalizedKey(key);
    return !k.isEmpty() && treeHash_.Exists(k);
}

// An undefined key throws instead of returning a default, so a typing error in a key path shows up
// immediately.
QString QTXConfiguration::item(const QString& key) const {
    const QString k = normalizedKey(key);
    if (k.isEmpty() || !treeHash_.Exists(k))
        throw AppError(KeyDoesNotExist, QStringLiteral("Key does not exist in TreeHash (KB10781): ") + k);
    return treeHash_.item(k);
}

// setItem never creates a key; only DefineTree does.
void QTXConfiguration::setItem(const QString& key, const QString& value) {
    const QString k = normalizedKey(key);
    if (k.isEmpty() || !treeHash_.Exists(k))
        throw AppError(KeyDoesNotExist, QStringLiteral("Key does not exist in TreeHash (KB10781): ") + k);
    treeHash_.setItem(k, value);
    // A dialog that applies the empty field of a password it could not open leaves the sealed
    // password as it was; any other value replaces it.
    if (!value.isEmpty()) unopened_.remove(k);
    // The store is marked changed even when the new value equals the old one.
    changeWasMade_ = true;
}

// The group's keys are defined only when a read finds the group in the file, or when DefineGroupOf
// is called for a key inside it.
void QTXConfiguration::DefineTreeWhenStored(const QString& groupKey,
                                            std::function<void(QTXConfiguration&)> define) {
    storedOnlyGroups_.emplace_back(normalizedKey(groupKey), std::move(define));
}

// The test on the "\\" separator keeps OPTIONS\MONITORINGX from matching the group
// OPTIONS\MONITORING. The first registered group that matches wins, and running its callback again
// does no harm, because DefineTree keeps existing values.
bool QTXConfiguration::DefineGroupOf(const QString& key) {
    const QString k = normalizedKey(key);
    for (const auto& [group, define] : storedOnlyGroups_) {
        if (k != group && !k.startsWith(group + QLatin1Char('\\'))) continue;
        define(*this);
        return true;
    }
    return false;
}

// An existing key keeps its value, so a repeated definition never resets what was read or set.
void QTXConfiguration::DefineTree(const QString& key, const QString& defaultText) {
    const QString k = normalizedKey(key);
    if (!treeHash_.Exists(k)) treeHash_.Add(k, defaultText);
}

// A value counts as secret either because of its key's name or because masking would change it,
// for example "Server=db;Pwd=x".
bool QTXConfiguration::CarriesSecret(const QString& key, const QString& value) {
    return isSecretKey(key) || maskSecrets(value) != value;
}

// Only the last segment of the normalised key is tested: OPTIONS\PASSWORD_PROTECT_CONFIG_PASSWORD
// counts, while OPTIONS\PASSWORD_PROTECT_CONFIG does not.
bool QTXConfiguration::isSecretKey(const QString& key) {
    const QString k = normalizedKey(key);
    return k.mid(k.lastIndexOf(QLatin1Char('\\')) + 1).endsWith(QLatin1String("PASSWORD"));
}

QString QTXConfiguration::maskSecrets(const QString& text, const QString& address) {
    // A keyword value runs to the next ';' unless it is quoted (a doubled quote stays inside) or
    // in ODBC braces.
    static const QRegularExpression keyword(
        QStringLiteral(R"((\b(?:password|pwd)\s*=\s*)("(?:[^"]|"")*"?|'(?:[^']|'')*'?|\{[^}]*\}?|[^;]*))"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression userInfo(QStringLiteral(R"((://[^/@\s:]*):([^@/\s]*)@)"));
    QString out = text;
    const QRegularExpressionMatch known = userInfo.match(address);
    // Without the emptiness check, an address with an empty password would have every empty match
    // replaced.
    if (known.hasMatch() && !known.captured(2).isEmpty()) out.replace(known.captured(2), MaskedValue);
    out.replace(keyword, QStringLiteral("\\1") + MaskedValue);
    out.replace(userInfo, QStringLiteral("\\1:") + MaskedValue + QLatin1Char('@'));
    return out;
}

void QTXConfiguration::writeLog(const QString& message, int level) const {
    // Without a logger, all messages are dropped.
    if (log_) log_->WriteLog(message, level);
}

void QTXConfiguration::writeFramedFailure(const QString& headline, const QString& details) const {
    writeLog(FrameLine, 2);
    writeLog(headline, 2);
    writeLog(QStringLiteral("    Details:"), 2);
    writeLog(details, 2);
    writeLog(FrameLine, 2);
}

bool QTXConfiguration::ReadConfig() {
    // A missing file, when files are not to be created, leaves every key at its default and still
    // counts as success. Otherwise the defaults are written without encipherment and then read
    // back like any other file.
    if (path_.isEmpty() || !QFileInfo::exists(path_)) {
        writeLog(QStringLiteral("Configuration file does not exist at ") + path_, 0);
        if (!createWhenMissing_) {
            writeLog(QStringLiteral("The default configuration is used; no file is created."), 0);
            return true;
        }
        writeLog(QStringLiteral("Attempting to create a default configuration file..."), 0);
        std::optional<XmlElement> doc = buildDocument(false);
        if (!doc || !SaveXML(*doc, path_)) {
            writeLog(QStringLiteral(
                         "Unable to create default configuration file in QTXConfiguration.ReadConfig()."),
                     0);
            return false;
        }
        writeLog(QStringLiteral("Default configuration file successfully created."), 0);
    }

    // The document is cleared before loading, so a failed load leaves no stale document behind.
    documentRoot_ = XmlElement();
    if (!LoadXML(path_)) {
        writeLog(QStringLiteral("LoadXML() failed in QTXConfiguration.ReadConfig()."), 0);
        return false;
    }
    if (!ValidateXMLformat(documentRoot_)) {
        writeLog(QStringLiteral("ValidateXMLFormat failed in QTXConfiguration.ReadConfig()."), 0);
        return false;
    }
    // The validation has ensured that exactly one data element exists.
    dataElement_ = documentRoot_.firstChild(QStringLiteral("data"));
    if (XMLtoTreeHash(dataElement_)) {
        // After a successful read, the store counts as unchanged, and the snapshot becomes the
        // basis for RefreshSecrets.
        changeWasMade_ = false;
        rememberFileState();
        if (!unopened_.isEmpty()) writeLog(UnopenedSecretsMessage(), 0);
        return true;
    }
    writeLog(QStringLiteral("XMLtoTreeHash() failed in QTXConfiguration.ReadConfig()."), 0);
    return false;
}

bool QTXConfiguration::LoadXML(const QString& path) {
    if (documentRoot_.LoadXmlFile(path)) return true;
    writeFramedFailure(QStringLiteral("DocumentRoot.LoadXmlFile returned 0 in QTXConfiguration.LoadXML()"),
                       documentRoot_.lastError());
    return false;
}

bool QTXConfiguration::ValidateXMLformat(XmlElement& root) {
    // The root name, exactly one spec and one data element, and a version attribute of exactly "1"
    // are all required.
    if (root.isNull() || root.name() != QLatin1String("qtxconfigurationxml")) return false;
    if (root.countChildren(QStringLiteral("spec")) != 1 || root.countChildren(QStringLiteral("data")) != 1)
        return false;
    XmlElement spec = root.firstChild(QStringLiteral("spec"));
    if (spec.countAttributes(QStringLiteral("version"), QStringLiteral("1")) != 1) return false;
    if (spec.countAttributes(QStringLiteral("encrypted"), QStringLiteral("True")) > 0) {
        XmlElement data = root.firstChild(QStringLiteral("data"));
        // The file stays acceptable, but nothing in its data part counts: every key keeps its
        // default, also when the part is readable as plain elements despite the marker.
        if (!data.Decipher(cipherKey_)) {
            writeLog(QStringLiteral("Failed to decrypt XML data in QTXConfiguration.ValidateXMLformat()"), 0);
            data.removeChildren();
        }
    }
    return true;
}

bool QTXConfiguration::XMLtoTreeHash(XmlElement& data) {
    if (data.isNull()) return false;
    // Groups kept only when stored are defined first, so their keys are walked together with the
    // others.
    for (const auto& [group, define] : storedOnlyGroups_)
        if (holdsElement(data, group)) define(*this);
    // Collected first, so a key that cannot be walked leaves the map as it was.
    std::vector<std::pair<QString, QString>> found;
    for (const QString& key : treeHash_.Keys()) {
        bool complete = false;
        const std::optional<XmlElement> element = walkKey(data, key, complete);
        // A key that cannot be walked stops the read before any setItem, so the store keeps its
        // previous values.
        if (!element) return false;
        // Only paths that were complete override a value; a key with no element in the file keeps
        // its default.
        if (complete) found.emplace_back(key, element->text());
    }
    // Envelopes are opened before anything is stored, so the store receives plain text, and an
    // empty text for an envelope that could not be opened.
    openSealedValues(found);
    for (const auto& [key, value] : found)
        treeHash_.setItem(key, value);
    reportStrayElements(data);
    return true;
}

void QTXConfiguration::openSealedValues(std::vector<std::pair<QString, QString>>& found) {
    unopened_.clear();
    // The host keys are loaded at most once per read, and only when a value is found to be an
    // envelope.
    std::optional<HostKey::Found> keys;
    QString openedWith;
    for (auto& [key, value] : found) {
        if (!SealedSecret::IsEnvelope(value)) continue;
        if (!keys) keys = HostKey::Load();
        const HostKey* k = keys->withId(SealedSecret::KeyId(value));
        // An envelope fails to open when no key with its id is held, or when Open refuses it under
        // this key path or this key.
        const std::optional<QString> plain = k ? SealedSecret::Open(value, key, *k) : std::nullopt;
        if (plain) {
            openedWith = k->id();
            value = *plain;
        } else {
            unopened_.insert(key, value);
            // The envelope is kept in unopened_ so that a save writes it back unchanged, while the
            // setting reads as empty.
            value.clear();
        }
    }
    // sealed_ records that the file held envelopes; sealKeyId_ is the id of a key that opened one
    // of them, or empty when none opened.
    sealed_ = keys.has_value();
    sealKeyId_ = openedWith;
    heldKeyIds_.clear();
    keysLookedFor_.clear();
    if (!keys) return;
    for (const HostKey& k : keys->keys)
        heldKeyIds_.append(k.id());
    keysLookedFor_ = keys->describe();
}

QString QTXConfiguration::UnopenedSecretsMessage(const QStringList& keys) const {
    // One sentence per key the envelopes name, in the order of the settings.
    QMap<QString, QStringList> byKeyId;
    for (auto it = unopened_.cbegin(); it != unopened_.cend(); ++it)
        if (keys.isEmpty() || std::any_of(keys.begin(), keys.end(), [&](const QString& wanted) {
                return normalizedKey(wanted) == it.key();
            }))
            byKeyId[SealedSecret::KeyId(it.value())].append(it.key());
    if (byKeyId.isEmpty()) return {};
    QStringList sentences;
    for (auto it = byKeyId.cbegin(); it != byKeyId.cend(); ++it) {
        const QString what =
            it.value().size() == 1
                ? QStringLiteral("The password of ") + it.value().first() + QStringLiteral(" is sealed")
                : QStringLiteral("The passwords of ") + joinedKeys(it.value()) +
                      QStringLiteral(" are sealed");
        // The two cases get different advice: a key that is held but fails to open points to
        // damaged data, while a key that is missing points to where keys were looked for.
        if (heldKeyIds_.contains(it.key()))
            sentences.append(
                what + QStringLiteral(" with the per-host key ") + it.key() +
                QStringLiteral(", which does not open it: the sealed value is damaged or was moved "
                               "from another setting."));
        else
            sentences.append(what + QStringLiteral(" with the per-host key ") + it.key() +
                             QStringLiteral(", which this host does not hold (") + keysLookedFor_ +
                             QStringLiteral(")."));
    }
    return sentences.join(QLatin1Char(' ')) +
           QStringLiteral(" Until the key is there, such a password reads as empty, nothing that needs it is "
                          "attempted, and a save keeps it sealed as it is.");
}

void QTXConfiguration::rememberFileState() {
    lastRead_.clear();
    const QStringList keys = treeHash_.Keys();
    const QList<QString> values = treeHash_.Values();
    for (qsizetype i = 0; i < keys.size(); ++i)
        lastRead_.insert(keys[i], values[i]);
    // The values and the signature are recorded together, so RefreshSecrets compares both against
    // the same read or save.
    fileSignature_ = fileSignature(path_);
}

bool QTXConfiguration::RefreshSecrets() {
    const QString signature = fileSignature(path_);
    // There is nothing to do when the file cannot be checked, or when it is unchanged and every
    // envelope opened. Unopened envelopes trigger another attempt even without a file change,
    // since a key may have arrived in the meantime.
    if (signature.isEmpty() || (signature == fileSignature_ && unopened_.isEmpty())) return false;
    // The current values become the fresh store's defaults, so a key missing from the file reads
    // as its current value, and no file is created.
    QTXConfiguration fresh;
    const QStringList keys = treeHash_.Keys();
    for (const QString& key : keys)
        fresh.DefineTree(key, treeHash_.item(key));
    fresh.setPath(path_);
    fresh.setCreateWhenMissing(false);
    // A file that does not read now (half-written by a hand edit) changes nothing; the next
    // attempt looks again.
    if (!fresh.ReadConfig() || fresh.fileSignature_.isEmpty()) return false;
    QStringList changed;
    for (const QString& key : keys) {
        const QString now = treeHash_.item(key);
        // The value as last read or saved, which is the basis for deciding whether this process
        // has changed the key since.
        const QString before = lastRead_.value(key, now);
        const QString inFile = fresh.treeHash_.item(key);
        // Only against what this process read or saved: a value set before any read is its own.
        if (!lastRead_.contains(key)) continue;
        // Only settings that carry a password, either in the file or as last read, are taken over.
        if (!CarriesSecret(key, inFile) && !CarriesSecret(key, before)) continue;
        // A value still sealed in the file, or one changed in this process since the last read,
        // stays as it is: a local change wins over the file.
        if (fresh.unopened_.contains(key) || now != before) continue;
        // For example, the file changed from "a" to "b" while the value here is still "a": "b" is
        // taken. A value that was unopened here but opened in the file is taken too.
        if (inFile != now || unopened_.contains(key)) {
            treeHash_.setItem(key, inFile);
            unopened_.remove(key);
            lastRead_.insert(key, inFile);
            changed.append(key);
        }
    }
    // The new signature is stored even when nothing changed, so the next call returns early until
    // the file changes again.
    fileSignature_ = signature;
    // sealed_ can be set here but is never cleared, so one sealed read keeps later saves sealing.
    if (fresh.sealed_) {
        sealed_ = true;
        if (!fresh.sealKeyId_.isEmpty()) sealKeyId_ = fresh.sealKeyId_;
    }
    if (changed.isEmpty()) return false;
    writeLog(QStringLiteral("Read the changed password setting(s) ") + joinedKeys(changed) +
                 QStringLiteral(" again from ") + path_,
             0);
    return true;
}

void QTXConfiguration::reportStrayElements(const XmlElement& data) const {
    // Every key and every group above one: the paths an element may stand for.
    QSet<QString> known;
    // Every ancestor group of every key is allowed too: TARGET\RECOVERY\ATTEMPTS adds TARGET and
    // TARGET\RECOVERY.
    for (const QString& key : treeHash_.Keys())
        for (qsizetype at = key.indexOf(QLatin1Char('\\')); at >= 0;
             at = key.indexOf(QLatin1Char('\\'), at + 1))
            known.insert(key.left(at));
    for (const QString& key : treeHash_.Keys())
        known.insert(key);
    // A typing error in a hand-edited file would otherwise leave the default in force without a
    // word, and show up much later as some unrelated failure. Each path is named once however
    // often it is repeated, and a file full of stray names cannot flood the log at every load.
    constexpr int MaxNamedPaths = 20;
    int named = 0;
    int further = 0;
    const auto report = [&](const QString& written, const QString& why) {
        // Once 20 paths have been named, further stray paths are only counted, and the total is
        // logged at the end.
        if (named == MaxNamedPaths) {
            ++further;
            return;
        }
        ++named;
        writeLog(QStringLiteral("Configuration element ") + written + why, 0);
    };
    // The path is built in the file's own spelling for the message, and normalised only for the
    // lookup. An unknown element is not descended into, and of several elements with the same name
    // only the first is walked.
    const std::function<void(const XmlElement&, const QString&)> walk = [&](const XmlElement& parent,
                                                                            const QString& writtenPrefix) {
        const auto path = [&](const XmlElement& child) {
            return writtenPrefix.isEmpty() ? child.name() : writtenPrefix + QLatin1Char('\\') + child.name();
        };
        for (const XmlChildGroup& group : parent.childGroups()) {
            const QString written = path(group.first);
            if (!known.contains(normalizedKey(written))) {
                report(written, QStringLiteral(" names no setting; ignored."));
                continue;
            }
            if (group.count > 1)
                report(path(group.second),
                       QStringLiteral(" repeats an earlier element of the same name; ignored."));
            walk(group.first, written);
        }
    };
    walk(data, QString());
    if (further > 0)
        writeLog(QStringLiteral("Further stray configuration elements ignored: %1.").arg(further), 0);
}

bool QTXConfiguration::TreeHashToXML(XmlElement& data) {
    // The checks run in a fixed order: a NUL refuses the whole save, an unopened envelope is
    // written back as it was, a secret is sealed when a sealing key was chosen, and otherwise the
    // plain text is written.
    for (const QString& key : treeHash_.Keys()) {
        bool complete = false;
        std::optional<XmlElement> element = walkKey(data, key, complete);
        if (!element) return false;
        const QString value = treeHash_.item(key);
        // XML has no way to hold a NUL, and the serialiser would silently cut the value at it:
        // the save is refused instead of storing a shorter value than the one set.
        if (value.contains(QChar(0))) {
            writeLog(QStringLiteral("The value of ") + key +
                         QStringLiteral(" holds a NUL character, which the configuration file cannot keep."),
                     0);
            return false;
        }
        // A key is still in unopened_ only when nothing non-empty was set since the read, because
        // setItem removes it otherwise.
        if (const auto sealed = unopened_.constFind(key); sealed != unopened_.cend()) {
            element->setText(*sealed);
            continue;
        }
        // sealingKey_ is set only by chooseSealingKey, which picks a key only for a file that was
        // already sealed.
        if (sealingKey_ && !value.isEmpty() && CarriesSecret(key, value)) {
            const QString envelope = SealedSecret::Seal(value, key, *sealingKey_);
            if (envelope.isEmpty()) {
                writeLog(QStringLiteral("The value of ") + key + QStringLiteral(" could not be sealed."), 0);
                return false;
            }
            element->setText(envelope);
            continue;
        }
        // An empty value leaves its element in the file, but without any text.
        if (!value.isEmpty()) element->setText(value);
    }
    return true;
}

bool QTXConfiguration::chooseSealingKey() {
    // Files that were never sealed stay unsealed, so no key is loaded for them.
    sealingKey_.reset();
    if (!sealed_) return true;
    bool needed = false;
    for (const QString& key : treeHash_.Keys()) {
        const QString value = treeHash_.item(key);
        if (!unopened_.contains(key) && !value.isEmpty() && CarriesSecret(key, value)) needed = true;
    }
    if (!needed) return true;
    const HostKey::Found keys = HostKey::Load();
    const HostKey* key = keys.withId(sealKeyId_);
    // Preference goes to the key that opened the file; otherwise the first key found is used,
    // which is the credential's when both are present.
    if (!key && !keys.keys.isEmpty()) key = &keys.keys.first();
    if (!key) {
        writeLog(QStringLiteral(
                     "The configuration's passwords are sealed, and no per-host key is there to seal them "
                     "with (") +
                     keys.describe() + QStringLiteral("). Nothing was saved to ") + path_ + QLatin1Char('.'),
                 0);
        // The save fails rather than writing sealed passwords in plain text.
        return false;
    }
    sealingKey_ = *key;
    return true;
}

void QTXConfiguration::hashClearConfigPassword() {
    const QString k = normalizedKey(Keys::PasswordProtectConfigPassword);
    // An undefined key, or one that is still sealed, is left alone.
    if (!treeHash_.Exists(k) || unopened_.contains(k)) return;
    const QString value = treeHash_.item(k);
    // An empty value, the default password and an existing hash are all kept as they are, so a
    // hash is never hashed a second time.
    if (value.isEmpty() || value == QLatin1String(Keys::DefaultConfigPassword) ||
        ConfigPasswordHash::IsHash(value))
        return;
    const QString hash = ConfigPasswordHash::Hash(value);
    if (hash.isEmpty()) {
        writeLog(QStringLiteral("The configuration password could not be hashed; it is saved as it was."), 0);
        return;
    }
    // The hash replaces the value in the store itself, so it stays there even if the save then
    // fails.
    treeHash_.setItem(k, hash);
}

bool QTXConfiguration::EncyptTree(XmlElement& data) {
    return data.Encipher(cipherKey_);
}

// The spec starts as "False" and becomes "True" only after encipherment has succeeded; when
// encipherment fails, the document is saved in plain form and the failure is logged.
std::optional<XmlElement> QTXConfiguration::buildDocument(bool encipher) {
    XmlElement root(QStringLiteral("qtxconfigurationxml"));
    XmlElement spec(QStringLiteral("spec"));
    spec.addAttribute(QStringLiteral("version"), QStringLiteral("1"));
    spec.addAttribute(QStringLiteral("encrypted"), QStringLiteral("False"));
    spec.setText(DocumentationAddress);
    XmlElement data(QStringLiteral("data"));
    if (!TreeHashToXML(data)) return std::nullopt;
    if (encipher) {
        if (EncyptTree(data))
            spec.setAttributeValue(QStringLiteral("encrypted"), QStringLiteral("True"));
        else
            writeLog(QStringLiteral("EncyptTree() failed in QTXConfiguration.SaveConfig(). Will have to save "
                                    "without requested encyption."),
                     2);
    }
    root.appendChild(spec);
    root.appendChild(data);
    return root;
}

bool QTXConfiguration::SaveXML(XmlElement& root, const QString& path) {
    if (root.SaveXML(path)) return true;
    writeFramedFailure(QStringLiteral("XMLTree.SaveXML returned 0 in QTXConfiguration.SaveXML()"),
                       root.lastError());
    return false;
}

bool QTXConfiguration::SaveConfig() {
    // The password is hashed before the sealing key is chosen, so the hashed value is what gets
    // tested and sealed.
    hashClearConfigPassword();
    if (!chooseSealingKey()) return false;
    std::optional<XmlElement> root = buildDocument(encryptData_);
    // Moving out of an optional leaves it engaged, so the key is reset explicitly and never
    // carried into a later save.
    const std::optional<HostKey> usedKey = std::move(sealingKey_);
    sealingKey_.reset();
    if (!root) return false;
    const bool saved = SaveXML(*root, path_);
    if (!saved) return false;
    changeWasMade_ = false;
    // Recording the key used makes the next save choose the same key.
    if (usedKey) sealKeyId_ = usedKey->id();
    rememberFileState();
    return true;
}

void QTXConfiguration::dumpConfiguration() {
    // Settings are dumped only above verbosity 1. Secret keys are masked completely, and the other
    // values pass through maskSecrets.
    if (!log_ || log_->Verbosity() <= 1) return;
    writeLog(FrameLine, 2);
    writeLog(QStringLiteral("Configuration Settings :"), 2);
    const QStringList keys = treeHash_.Keys();
    const QList<QString> values = treeHash_.Values();
    for (qsizetype i = 0; i < keys.size(); ++i)
        writeLog(keys[i] + QStringLiteral(" : ") +
                     (isSecretKey(keys[i]) ? MaskedValue : maskSecrets(values[i])),
                 2);
    writeLog(FrameLine, 2);
}
