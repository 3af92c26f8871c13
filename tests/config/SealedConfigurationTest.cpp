// The configuration's passwords sealed under the per-host key: the file keeps its layout, opens
// with the key from either place it may be, opens without it only with the passwords empty (and
// loses nothing when saved there), and is read again when a password is rotated.
#include "CommonFiles/config/ConfigPasswordHash.h"
#include "CommonFiles/config/ConfigurationKeys.h"
#include "CommonFiles/config/HostKey.h"
#include "CommonFiles/config/QTXConfiguration.h"
#include "custom/CustomConfiguration.h"
#include "tests/config/ConfigTestSupport.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <optional>

#include <sys/stat.h>

namespace {

const QString SourcePassword = QStringLiteral("Src-secret-1");
const QString TargetPassword = QStringLiteral("Tgt-secret-1");
const QString UrlPassword = QStringLiteral("Url-secret-1");

// Where this process looks for the key, for as long as it lives.
class KeyPlaces {
public:
    KeyPlaces(const QString& credentialFolder, const QString& keyFile) {
        for (const char* name : {"CREDENTIALS_DIRECTORY", "K48213_KEY_FILE"})
            saved_.append(qEnvironmentVariableIsSet(name) ? std::optional<QByteArray>(qgetenv(name))
                                                          : std::nullopt);
        set("CREDENTIALS_DIRECTORY", credentialFolder);
        set("K48213_KEY_FILE", keyFile);
    }
    ~KeyPlaces() {
        restore("CREDENTIALS_DIRECTORY", saved_[0]);
        restore("K48213_KEY_FILE", saved_[1]);
    }
    KeyPlaces(const KeyPlaces&) = delete;
    KeyPlaces& operator=(const KeyPlaces&) = delete;

private:
    static void set(const char* name, const QString& value) {
        if (value.isEmpty())
            qunsetenv(name);
        else
            qputenv(name, QFile::encodeName(value));
    }
    static void restore(const char* name, const std::optional<QByteArray>& value) {
        if (value)
            qputenv(name, *value);
        else
            qunsetenv(name);
    }
    QList<std::optional<QByteArray>> saved_;
};

void writeKey(const QString& path, char fill, int bytes = 32,
              QFileDevice::Permissions mode = QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                              QFileDevice::ReadGroup) {
    QByteArray key(bytes, fill);
    for (int i = 0; i < bytes; ++i)
        key[i] = static_cast<char>(fill + i);
    writeFile(path, key);
    QFile::setPermissions(path, mode);
}

// Keys, paths and folders of one test: a key file "a" and a credential folder holding key "b".
struct Host {
    Host() {
        writeKey(keyA(), 'a');
        QDir().mkpath(credentials());
        writeKey(credentials() + QStringLiteral("/k48213-key"), 'b');
    }
    QString keyA() const { return dir.file(QStringLiteral("key-a")); }
    QString credentials() const { return dir.file(QStringLiteral("credentials")); }
    QString none() const { return dir.file(QStringLiteral("no-such-key")); }
    QString file(const QString& name) const { return dir.file(name); }
    TempDir dir;
};

void defineProgramKeys(QTXConfiguration& c) {
    DefineStartupKeys(c);
    CustomConfiguration::DefineTree(c);
}

// A configuration with every kind of secret a deployment writes: the source's password, the
// target's in its customizations, one inside an address, and the default configuration password.
void fillSecrets(QTXConfiguration& c) {
    c.setItem(QStringLiteral("K48213\\SQL_PASSWORD"), SourcePassword);
    c.setItem(Keys::TargetCustomizations, QStringLiteral("Encrypt=no;Password=") + TargetPassword);
    c.setItem(QStringLiteral("K48213\\SQL_URL"),
              QStringLiteral("postgresql://reader:") + UrlPassword + QStringLiteral("@src.example:5432"));
    c.setItem(Keys::TargetDataSource, QStringLiteral("postgresql://db.example:5432"));
    c.setItem(QStringLiteral("K48213\\SITE_ID"), QStringLiteral("NORTH"));
}

const QStringList& SealedKeys() {
    static const QStringList keys{QStringLiteral("K48213\\SQL_PASSWORD"), QStringLiteral("K48213\\SQL_URL"),
                                  QString(Keys::PasswordProtectConfigPassword),
                                  QString(Keys::TargetCustomizations)};
    return keys;
}

// A sealed file written at path with the key places as they are.
void saveSealed(const QString& path, bool encrypt = false) {
    QTXConfiguration c;
    defineProgramKeys(c);
    c.setPath(path);
    fillSecrets(c);
    c.setEncryptData(encrypt);
    c.setSealed(true);
    ASSERT_TRUE(c.SaveConfig());
}

// The store as the program reads a file, with its log.
struct Reader {
    explicit Reader(const QString& path) {
        config.setLogHandler(&log.log());
        defineProgramKeys(config);
        config.setPath(path);
    }
    TestLog log;
    QTXConfiguration config;
};

TEST(SealedConfigurationTest, ASealedFileKeepsItsLayoutAndHoldsNoPassword) {
    Host host;
    KeyPlaces places(QString(), host.keyA());
    const QString plainPath = host.file(QStringLiteral("plain.xml"));
    QTXConfiguration written;
    defineProgramKeys(written);
    fillSecrets(written);
    written.setPath(plainPath);
    ASSERT_TRUE(written.SaveConfig());
    for (const bool encrypt : {false, true}) {
        SCOPED_TRACE(encrypt ? "enciphered with the built-in key as well" : "data part plain");
        const QString path = host.file(encrypt ? QStringLiteral("both.xml") : QStringLiteral("sealed.xml"));
        written.setPath(path);
        written.setEncryptData(encrypt);
        written.setSealed(true);
        ASSERT_TRUE(written.SaveConfig());
        const QByteArray bytes = readFile(path);
        for (const QString& secret : {SourcePassword, TargetPassword, UrlPassword, QStringLiteral("70419")})
            EXPECT_FALSE(bytes.contains(secret.toUtf8())) << secret.toStdString();

        Reader reader(path);
        ASSERT_TRUE(reader.config.ReadConfig());
        EXPECT_TRUE(reader.config.Sealed());
        EXPECT_EQ(reader.config.UnopenedSecrets(), QStringList());
        QTXConfiguration plain;
        defineProgramKeys(plain);
        plain.setPath(plainPath);
        ASSERT_TRUE(plain.ReadConfig());
        for (const QString& key : plain.TreeHash().Keys())
            EXPECT_EQ(reader.config.item(key), plain.item(key)) << key.toStdString();
        if (encrypt) continue;

        // The same elements in the same order; only the secrets' texts differ, each an envelope of
        // the key file's key, the rest as in the plain file.
        EXPECT_EQ(elementPathsOfFile(path), elementPathsOfFile(plainPath));
        XmlElement sealedRoot;
        XmlElement plainRoot;
        ASSERT_TRUE(sealedRoot.LoadXmlFile(path));
        ASSERT_TRUE(plainRoot.LoadXmlFile(plainPath));
        const XmlElement sealedData = sealedRoot.firstChild(QStringLiteral("data"));
        const XmlElement plainData = plainRoot.firstChild(QStringLiteral("data"));
        const QString envelope =
            QStringLiteral("k48213-sealed:v1:") + reader.config.SealKeyId() + QLatin1Char(':');
        for (const QString& key : plain.TreeHash().Keys()) {
            const QString text = valueInFile(sealedData, key);
            if (SealedKeys().contains(key))
                EXPECT_TRUE(text.startsWith(envelope)) << key.toStdString() << ": " << text.toStdString();
            else
                EXPECT_EQ(text, valueInFile(plainData, key)) << key.toStdString();
        }
    }
}

// Sealed with key "a" (a key file); read where the key is in one place, both, or neither.
TEST(SealedConfigurationTest, TheKeyIsTakenFromTheCredentialOrTheKeyFile) {
    Host host;
    const QString keyB = host.file(QStringLiteral("key-b"));
    writeKey(keyB, 'b');
    const QString credentialA = host.file(QStringLiteral("credentials-a"));
    QDir().mkpath(credentialA);
    writeKey(credentialA + QStringLiteral("/k48213-key"), 'a');
    const QString path = host.file(QStringLiteral("k48213.xml"));
    QString sealedWith;
    {
        KeyPlaces places(QString(), host.keyA());
        saveSealed(path);
        Reader r(path);
        ASSERT_TRUE(r.config.ReadConfig());
        sealedWith = r.config.SealKeyId();
    }
    const struct {
        const char* name;
        QString credentials;
        QString keyFile;
        bool opens;
    } cases[] = {
        {"the key file", QString(), host.keyA(), true},
        {"the credential, as the service gets it", credentialA, host.none(), true},
        {"both hold it", credentialA, host.keyA(), true},
        {"the credential holds another key, the key file this one", host.credentials(), host.keyA(), true},
        {"only another key", host.credentials(), keyB, false},
        {"no key anywhere", QString(), host.none(), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        KeyPlaces places(c.credentials, c.keyFile);
        Reader r(path);
        ASSERT_TRUE(r.config.ReadConfig());
        EXPECT_EQ(r.config.item(QStringLiteral("K48213\\SQL_PASSWORD")),
                  c.opens ? SourcePassword : QString());
        EXPECT_EQ(r.config.UnopenedSecrets().isEmpty(), c.opens)
            << r.config.UnopenedSecrets().join(',').toStdString();
        if (!c.opens) continue;
        // A save seals with the key that opened the file, whichever place holds it.
        r.config.setItem(QStringLiteral("OPTIONS\\LOG_VERBOSITY"), QStringLiteral("3"));
        ASSERT_TRUE(r.config.SaveConfig());
        EXPECT_EQ(r.config.SealKeyId(), sealedWith);
        EXPECT_TRUE(readFile(path).contains(("k48213-sealed:v1:" + sealedWith + ":").toLatin1()));
    }
}

// A copy read on a host without the key: the passwords are empty and the log names the key; a save
// there keeps their envelopes as they are, and refuses a new password it could not seal.
TEST(SealedConfigurationTest, WithoutItsKeyThePasswordsAreEmptyAndSurviveASave) {
    Host host;
    const QString original = host.file(QStringLiteral("original.xml"));
    QString keyId;
    {
        KeyPlaces places(QString(), host.keyA());
        saveSealed(original);
        Reader r(original);
        ASSERT_TRUE(r.config.ReadConfig());
        keyId = r.config.SealKeyId();
    }
    const QString copy = host.file(QStringLiteral("copy.xml"));
    ASSERT_TRUE(QFile::copy(original, copy));
    const auto envelopes = [](const QString& path) {
        XmlElement root;
        root.LoadXmlFile(path);
        QStringList texts;
        for (const QString& key : SealedKeys())
            texts.append(valueInFile(root.firstChild(QStringLiteral("data")), key));
        return texts;
    };
    const QStringList sealed = envelopes(original);
    {
        KeyPlaces places(QString(), host.none());
        Reader r(copy);
        ASSERT_TRUE(r.config.ReadConfig());
        QStringList unopened = r.config.UnopenedSecrets();
        unopened.sort();
        QStringList wanted = SealedKeys();
        wanted.sort();
        EXPECT_EQ(unopened, wanted);
        for (const QString& key : SealedKeys())
            EXPECT_EQ(r.config.item(key), QString()) << key.toStdString();
        const QString line = r.log.messages().filter(QStringLiteral("sealed with the per-host key")).value(0);
        EXPECT_TRUE(line.contains(QStringLiteral("The passwords of K48213\\SQL_PASSWORD, K48213\\SQL_URL, ")))
            << line.toStdString();
        EXPECT_TRUE(
            line.contains(QStringLiteral("sealed with the per-host key ") + keyId +
                          QStringLiteral(", which this host does not hold (no credential k48213-key")))
            << line.toStdString();
        EXPECT_TRUE(line.contains(QStringLiteral("no key file ") + host.none() +
                                  QStringLiteral(" (it does not exist)")))
            << line.toStdString();

        // An operator changes something else, and a dialog applies the empty password field.
        r.config.setItem(QStringLiteral("OPTIONS\\LOG_VERBOSITY"), QStringLiteral("5"));
        r.config.setItem(QStringLiteral("K48213\\SQL_PASSWORD"), QString());
        ASSERT_TRUE(r.config.SaveConfig());
        EXPECT_EQ(envelopes(copy), sealed);

        // A new password cannot be sealed here: nothing is written.
        const QByteArray before = readFile(copy);
        r.config.setItem(QStringLiteral("K48213\\SQL_PASSWORD"), QStringLiteral("New-secret-2"));
        EXPECT_FALSE(r.config.SaveConfig());
        EXPECT_EQ(readFile(copy), before);
        EXPECT_TRUE(
            r.log.messages().filter(QStringLiteral("no per-host key is there to seal them with")).size() == 1)
            << r.log.messages().join('\n').toStdString();
    }
    // Back where the key is, the copy opens with everything it had, and the operator's change.
    KeyPlaces places(QString(), host.keyA());
    Reader r(copy);
    ASSERT_TRUE(r.config.ReadConfig());
    EXPECT_EQ(r.config.item(QStringLiteral("K48213\\SQL_PASSWORD")), SourcePassword);
    EXPECT_EQ(r.config.item(Keys::TargetCustomizations),
              QStringLiteral("Encrypt=no;Password=") + TargetPassword);
    EXPECT_EQ(r.config.item(QStringLiteral("OPTIONS\\LOG_VERBOSITY")), QStringLiteral("5"));
}

// An envelope belongs to its key path; a damaged one, or one moved to another setting, stays
// unopened with the key at hand, and the log says it is damaged rather than that the key is missing.
TEST(SealedConfigurationTest, AnEnvelopeOpensOnlyWhereItWasSealed) {
    Host host;
    KeyPlaces places(QString(), host.keyA());
    const QString path = host.file(QStringLiteral("k48213.xml"));
    saveSealed(path);
    QString text = QString::fromUtf8(readFile(path));
    XmlElement root;
    ASSERT_TRUE(root.LoadXmlFile(path));
    const QString source =
        valueInFile(root.firstChild(QStringLiteral("data")), QStringLiteral("K48213\\SQL_PASSWORD"));
    const QString target = valueInFile(root.firstChild(QStringLiteral("data")), Keys::TargetCustomizations);
    // The source's envelope in the target's place, and one letter of the source's own changed.
    text.replace(target, source);
    QString damaged = source;
    damaged[damaged.size() - 6] =
        damaged[damaged.size() - 6] == QLatin1Char('A') ? QLatin1Char('B') : QLatin1Char('A');
    text.replace(QStringLiteral("<SQL_PASSWORD>") + source, QStringLiteral("<SQL_PASSWORD>") + damaged);
    writeFile(path, text.toUtf8());

    Reader r(path);
    ASSERT_TRUE(r.config.ReadConfig());
    QStringList unopened = r.config.UnopenedSecrets();
    EXPECT_EQ(unopened,
              QStringList({QStringLiteral("K48213\\SQL_PASSWORD"), QString(Keys::TargetCustomizations)}));
    EXPECT_EQ(r.config.item(Keys::TargetCustomizations), QString());
    EXPECT_EQ(r.config.item(QStringLiteral("K48213\\SQL_URL")).contains(UrlPassword), true);
    EXPECT_TRUE(r.log.messages().join('\n').contains(QStringLiteral(
        "which does not open it: the sealed value is damaged or was moved from another setting")))
        << r.log.messages().join('\n').toStdString();
}

struct MaterialCase {
    const char* name;
    int bytes; // -1: no file; -2: a folder
    int mode;
    const char* said;
};

TEST(SealedConfigurationTest, KeyMaterialThatCannotServeIsNamedAndNotUsed) {
    const MaterialCase cases[] = {
        {"a good key file", 32, 0640, "the key file %1 holds the key "},
        {"no file", -1, 0640, "no key file %1 (it does not exist)"},
        {"a folder", -2, 0750, "no key file %1 (it is not a file)"},
        {"readable by every account", 32, 0644,
         "the key file %1 is not used: every account may read or change it (mode 0644)"},
        {"too short", 10, 0640, "the key file %1 is not used: it holds 10 bytes, a key needs at least 32"},
        {"too long", 5000, 0640, "the key file %1 is not used: it holds more than 4096 bytes"},
    };
    for (const MaterialCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const QString path = dir.file(QStringLiteral("key"));
        if (c.bytes == -2)
            QDir().mkpath(path);
        else if (c.bytes >= 0)
            writeKey(path, 'k', c.bytes, QFileDevice::Permissions());
        if (c.bytes >= 0) {
            ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode_t(c.mode)), 0);
        }
        KeyPlaces places(QString(), path);
        const HostKey::Found found = HostKey::Load();
        EXPECT_EQ(found.keys.size(), c.bytes == 32 && c.mode == 0640 ? 1 : 0);
        EXPECT_TRUE(found.describe().contains(QString::fromLatin1(c.said).arg(path)))
            << found.describe().toStdString();
    }
    // The key is derived from every byte: a key file that differs in one byte is another key.
    TempDir dir;
    writeKey(dir.file(QStringLiteral("one")), 'x');
    writeKey(dir.file(QStringLiteral("two")), 'x');
    QFile two(dir.file(QStringLiteral("two")));
    ASSERT_TRUE(two.open(QIODevice::Append));
    two.write("!");
    two.close();
    QString ids[2];
    for (int i = 0; i < 2; ++i) {
        KeyPlaces places(QString(), dir.file(i == 0 ? QStringLiteral("one") : QStringLiteral("two")));
        ids[i] = HostKey::Load().keys.value(0).id();
    }
    EXPECT_EQ(ids[0].size(), 16);
    EXPECT_NE(ids[0], ids[1]);
}

// A file of an older program holds the configuration password itself: it still opens and
// checks, and the next save keeps its hash instead. The built-in default stays as it is (the
// dialog tells it to everyone).
TEST(SealedConfigurationTest, AClearConfigurationPasswordIsHashedAtTheNextSave) {
    TempDir dir;
    const QString path = dir.file(QStringLiteral("k48213.xml"));
    writeFile(
        path,
        "<?xml version=\"1.0\"?>\n<qtxconfigurationxml><spec version=\"1\" encrypted=\"False\">doc</spec>"
        "<data><OPTIONS><PASSWORD_PROTECT_CONFIG>YES</PASSWORD_PROTECT_CONFIG>"
        "<PASSWORD_PROTECT_CONFIG_PASSWORD>Old-Clear-5</PASSWORD_PROTECT_CONFIG_PASSWORD>"
        "</OPTIONS></data></qtxconfigurationxml>\n");
    QTXConfiguration c;
    defineProgramKeys(c);
    c.setPath(path);
    ASSERT_TRUE(c.ReadConfig());
    EXPECT_TRUE(ConfigPasswordHash::Matches(c.item(Keys::PasswordProtectConfigPassword),
                                            QStringLiteral("Old-Clear-5")));
    ASSERT_TRUE(c.SaveConfig());
    EXPECT_FALSE(readFile(path).contains("Old-Clear-5"));
    QTXConfiguration again;
    defineProgramKeys(again);
    again.setPath(path);
    ASSERT_TRUE(again.ReadConfig());
    const QString stored = again.item(Keys::PasswordProtectConfigPassword);
    EXPECT_TRUE(ConfigPasswordHash::IsHash(stored)) << stored.toStdString();
    EXPECT_TRUE(ConfigPasswordHash::Matches(stored, QStringLiteral("Old-Clear-5")));
    EXPECT_FALSE(ConfigPasswordHash::Matches(stored, QStringLiteral("old-clear-5")));
    // Saved again, the hash is kept as it is.
    again.setItem(QStringLiteral("OPTIONS\\LOG_VERBOSITY"), QStringLiteral("2"));
    ASSERT_TRUE(again.SaveConfig());
    EXPECT_EQ(again.item(Keys::PasswordProtectConfigPassword), stored);

    QTXConfiguration fresh;
    defineProgramKeys(fresh);
    fresh.setPath(dir.file(QStringLiteral("fresh.xml")));
    ASSERT_TRUE(fresh.SaveConfig());
    EXPECT_TRUE(readFile(fresh.path()).contains("<PASSWORD_PROTECT_CONFIG_PASSWORD>70419<"));
}

// A password rotated in the file while the program runs is read again; a password changed in this
// process since it read the file, and every other setting, stay as they are.
TEST(SealedConfigurationTest, RefreshTakesARotatedPasswordButKeepsAnEdit) {
    Host host;
    KeyPlaces places(QString(), host.keyA());
    const QString path = host.file(QStringLiteral("k48213.xml"));
    saveSealed(path);
    Reader running(path);
    ASSERT_TRUE(running.config.ReadConfig());
    EXPECT_FALSE(running.config.RefreshSecrets()) << "the file did not change";

    const auto administrator = [&](const QList<std::pair<QString, QString>>& changes) {
        QTXConfiguration other;
        defineProgramKeys(other);
        other.setPath(path);
        ASSERT_TRUE(other.ReadConfig());
        for (const auto& [key, value] : changes)
            other.setItem(key, value);
        ASSERT_TRUE(other.SaveConfig());
    };
    administrator({{QStringLiteral("K48213\\SQL_PASSWORD"), QStringLiteral("Rotated-2")},
                   {QString(Keys::TargetCustomizations), QStringLiteral("Encrypt=no;Password=Rotated-T2")},
                   {QStringLiteral("OPTIONS\\LOG_VERBOSITY"), QStringLiteral("7")}});
    EXPECT_TRUE(running.config.RefreshSecrets());
    EXPECT_EQ(running.config.item(QStringLiteral("K48213\\SQL_PASSWORD")), QStringLiteral("Rotated-2"));
    EXPECT_EQ(running.config.item(Keys::TargetCustomizations),
              QStringLiteral("Encrypt=no;Password=Rotated-T2"));
    EXPECT_EQ(running.config.item(QStringLiteral("OPTIONS\\LOG_VERBOSITY")), QStringLiteral("0"));
    EXPECT_FALSE(running.config.ChangeWasMade());
    EXPECT_TRUE(
        running.log.contains(QStringLiteral("Read the changed password setting(s) K48213\\SQL_PASSWORD and "
                                            "VESKDRAQ\\VESKDRAQ_CONNECTION_CUSTOMIZATIONS again from ") +
                             path))
        << running.log.messages().join('\n').toStdString();

    running.config.setItem(QStringLiteral("K48213\\SQL_PASSWORD"), QStringLiteral("Typed-here"));
    administrator({{QStringLiteral("K48213\\SQL_PASSWORD"), QStringLiteral("Rotated-3")},
                   {QString(Keys::TargetCustomizations), QStringLiteral("Password=Rotated-T3")}});
    EXPECT_TRUE(running.config.RefreshSecrets());
    EXPECT_EQ(running.config.item(QStringLiteral("K48213\\SQL_PASSWORD")), QStringLiteral("Typed-here"));
    EXPECT_EQ(running.config.item(Keys::TargetCustomizations), QStringLiteral("Password=Rotated-T3"));

    // Read without the key, the passwords open once the key is installed, the file unchanged.
    std::optional<KeyPlaces> noKey;
    noKey.emplace(QString(), host.none());
    Reader early(path);
    ASSERT_TRUE(early.config.ReadConfig());
    ASSERT_FALSE(early.config.UnopenedSecrets().isEmpty());
    EXPECT_FALSE(early.config.RefreshSecrets());
    noKey.reset();
    EXPECT_TRUE(early.config.RefreshSecrets());
    EXPECT_EQ(early.config.UnopenedSecrets(), QStringList());
    EXPECT_EQ(early.config.item(QStringLiteral("K48213\\SQL_PASSWORD")), QStringLiteral("Rotated-3"));
}

} // namespace
