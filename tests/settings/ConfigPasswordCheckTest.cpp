/*
 * Tests the rules for checking and changing the configuration password. CheckChange checks the
 * current password first, then that the two new entries match, then a minimum of five characters
 * counted as code points. It returns the first refusal text, or nullopt when all rules pass.
 * CheckCurrent compares exactly, accepts either a clear stored password or a ConfigPasswordHash
 * hash, and rejects an empty stored one. The last test sets a password through
 * AdvancedOptionsSettings, saves with a prompt callback, and rereads the file to confirm the
 * stored hash still matches.
 */
#include "CommonFiles/settings/ConfigPasswordCheck.h"

#include "CommonFiles/config/AppConfig.h"
#include "CommonFiles/config/ConfigPasswordHash.h"
#include "CommonFiles/config/ConfigurationKeys.h"
#include "CommonFiles/config/QTXConfiguration.h"
#include "CommonFiles/settings/AdvancedOptionsSettings.h"
#include "tests/support/TempDir.h"

#include <QFile>

#include <gtest/gtest.h>

#include <ostream>

namespace {

// Refusal texts exactly as CheckChange returns them; the tests compare whole strings.
const char* const Wrong = "Provided Current Password is invalid";
const char* const Mismatch = "New passwords do not match.";
const char* const Short = "Password must be at least 5 characters long.";

struct ChangeCase {
    const char* name;
    const char* current;
    const char* password;
    const char* confirmation;
    const char* refusal; // nullptr: accepted
};
void PrintTo(const ChangeCase& c, std::ostream* os) {
    *os << c.name;
}

class ChangePassword : public ::testing::TestWithParam<ChangeCase> {};

TEST_P(ChangePassword, RefusesWithTheFirstBrokenRule) {
    const ChangeCase& c = GetParam();
    // The stored password is 70419 in every case, so the current field alone decides the Wrong
    // refusal.
    const std::optional<QString> refusal =
        ConfigPasswordCheck::CheckChange(QStringLiteral("70419"), QString::fromUtf8(c.current),
                                         QString::fromUtf8(c.password), QString::fromUtf8(c.confirmation));
    const std::optional<QString> expected =
        c.refusal ? std::optional<QString>(QString::fromLatin1(c.refusal)) : std::nullopt;
    EXPECT_EQ(refusal, expected);
}

// Blanks are neither trimmed nor rejected: five blanks pass, and one extra blank makes a mismatch
// or a wrong current password. The last two rows fix the order: a wrong current password is
// reported before a mismatch, and a mismatch before a short password.
INSTANTIATE_TEST_SUITE_P(
    Cases, ChangePassword,
    ::testing::Values(ChangeCase{"five_characters", "70419", "abcde", "abcde", nullptr},
                      ChangeCase{"four_characters", "70419", "abcd", "abcd", Short},
                      ChangeCase{"empty", "70419", "", "", Short},
                      ChangeCase{"five_blanks", "70419", "     ", "     ", nullptr},
                      ChangeCase{"five_accented_letters", "70419", "\xc3\xa9t\xc3\xa9s\xc3\xbc",
                                 "\xc3\xa9t\xc3\xa9s\xc3\xbc", nullptr},
                      // Four letters outside the basic plane are eight UTF-16 units, still four.
                      ChangeCase{"four_letters_beyond_16_bits", "70419",
                                 "\xf0\x9d\x90\x80\xf0\x9d\x90\x81\xf0\x9d\x90\x82\xf0\x9d\x90\x83",
                                 "\xf0\x9d\x90\x80\xf0\x9d\x90\x81\xf0\x9d\x90\x82\xf0\x9d\x90\x83", Short},
                      ChangeCase{"mismatch", "70419", "abcde", "abcdf", Mismatch},
                      ChangeCase{"mismatch_by_a_blank", "70419", "abcde", "abcde ", Mismatch},
                      ChangeCase{"wrong_current", "70418", "abcde", "abcde", Wrong},
                      ChangeCase{"current_with_a_blank", " 70419", "abcde", "abcde", Wrong},
                      ChangeCase{"wrong_current_before_mismatch", "x", "abcd", "abce", Wrong},
                      ChangeCase{"mismatch_before_length", "70419", "abc", "abd", Mismatch}));

TEST(ConfigPasswordCheckTest, TheCurrentPasswordMustMatchExactly) {
    const QString stored = QStringLiteral("S3cret \"pass\"");
    EXPECT_TRUE(ConfigPasswordCheck::CheckCurrent(stored, QStringLiteral("S3cret \"pass\"")));
    // A change of case, a trailing blank, a different quote style, empty text and a prefix each
    // fail.
    for (const char* given : {"s3cret \"pass\"", "S3cret \"pass\" ", "S3cret 'pass'", "", "S3cret"})
        EXPECT_FALSE(ConfigPasswordCheck::CheckCurrent(stored, QString::fromLatin1(given))) << given;
    // An empty stored password is what a sealed one reads as without its key: nothing opens it.
    EXPECT_FALSE(ConfigPasswordCheck::CheckCurrent(QString(), QString()));
}

// New passwords are kept as their Argon2id hash, which only the password itself matches; a clear
// one from an older file is still checked as it stands.
TEST(ConfigPasswordCheckTest, AHashedPasswordMatchesOnlyItself) {
    const QString hash = ConfigPasswordHash::Hash(QStringLiteral("S3cret pass"));
    ASSERT_TRUE(ConfigPasswordHash::IsHash(hash)) << hash.toStdString();
    EXPECT_NE(ConfigPasswordHash::Hash(QStringLiteral("S3cret pass")), hash) << "a new salt every time";
    EXPECT_TRUE(ConfigPasswordCheck::CheckCurrent(hash, QStringLiteral("S3cret pass")));
    for (const char* given : {"s3cret pass", "S3cret pass ", "", "S3cret"})
        EXPECT_FALSE(ConfigPasswordCheck::CheckCurrent(hash, QString::fromLatin1(given))) << given;
    // The hash itself is no password.
    EXPECT_FALSE(ConfigPasswordCheck::CheckCurrent(hash, hash));
    // With a hashed stored value, a change is allowed only when the clear password is given as the
    // current one.
    EXPECT_EQ(ConfigPasswordCheck::CheckChange(hash, QStringLiteral("S3cret pass"), QStringLiteral("abcde"),
                                               QStringLiteral("abcde")),
              std::nullopt);
    // The clear text of some other password is refused with the Wrong text.
    EXPECT_EQ(ConfigPasswordCheck::CheckChange(hash, QStringLiteral("70419"), QStringLiteral("abcde"),
                                               QStringLiteral("abcde")),
              QString::fromLatin1(Wrong));
}

// A password set through the protection switch survives a save and a read of the real file,
// plain and enciphered, whatever characters it holds.
TEST(ConfigPasswordCheckTest, PasswordsRoundTripThroughTheConfigurationFile) {
    // Quotes, markup and entity text, leading and trailing blanks, a tab, non-Latin text, and a
    // 1000-character string with a quote, an apostrophe and a backslash at index 500 each must
    // come back from the file unchanged.
    const QString passwords[] = {
        QStringLiteral("it's \"quoted\" <&>"),
        QStringLiteral("  blanks  around  "),
        QStringLiteral("     "),
        QStringLiteral("\tx y "),
        QString::fromUtf8("Gr\xc3\xbc\xc3\x9f"
                          "e \xd0\x9f\xd0\xb0\xd1\x80\xd0\xbe\xd0\xbb\xd1\x8c "
                          "\xe5\xaf\x86\xe7\xa0\x81 \xf0\x9f\x94\x91"),
        QString(1000, QLatin1Char('x')).replace(500, 3, QStringLiteral("\"'\\")),
        QStringLiteral("]]> </data> &amp;"),
    };
    // Each password runs once with the file plain and once enciphered.
    for (const char* encrypt : {"NO", "YES"}) {
        for (const QString& password : passwords) {
            SCOPED_TRACE(std::string(encrypt) + " " + password.left(40).toStdString());
            // Asserted first, so a refusal by the change rules is not mistaken for a storage
            // failure.
            ASSERT_EQ(ConfigPasswordCheck::CheckChange(QStringLiteral("70419"), QStringLiteral("70419"),
                                                       password, password),
                      std::nullopt);
            // A fresh temporary directory per iteration, so no file from an earlier case is
            // reread.
            TempDir dir;
            QTXConfiguration config;
            config.setPath(dir.file(QStringLiteral("k48213.xml")));
            DefineStartupKeys(config);
            config.setItem(Keys::EncryptProtectConfig, QString::fromLatin1(encrypt));
            AdvancedOptionsSettings s;
            ASSERT_TRUE(s.Load(config));
            s.encryptConfig = QLatin1String(encrypt) == QLatin1String("YES");
            s.passwordProtect = true;
            AdvancedOptionsSettings::PasswordPrompts prompts;
            // Apply asks for the new password through this prompt, which returns the case's
            // password unchanged.
            prompts.newPassword = [&]() -> std::optional<QString> { return password; };
            ASSERT_TRUE(s.Apply(config, prompts).applied);

            // The save asks for the password just set; only that one opens the file.
            int asked = 0;
            // Counts the calls; its return value depends on whether the stored password matches
            // the one just set.
            SetConfigPasswordPrompt([&] {
                ++asked;
                return !ConfigPasswordCheck::CheckCurrent(ConfigPasswordCheck::StoredPassword(config),
                                                          password);
            });
            const bool saved = SaveConfigurationIfChanged(config);
            // Cleared before any later assertion can leave the loop, because the callback refers
            // to locals of this iteration.
            SetConfigPasswordPrompt({});
            ASSERT_TRUE(saved);
            EXPECT_EQ(asked, 1);
            QFile file(config.path());
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            const QByteArray text = file.readAll();
            // The file is marked encrypted only when enciphering was chosen, and then the password
            // key's name is absent from the text.
            EXPECT_EQ(text.contains("encrypted=\"True\""), s.encryptConfig);
            if (s.encryptConfig) {
                EXPECT_FALSE(text.contains("PASSWORD_PROTECT_CONFIG_PASSWORD"));
            }

            // A second store reads the saved file from disk, so the checks below see only what was
            // written.
            QTXConfiguration reread;
            reread.setPath(config.path());
            DefineStartupKeys(reread);
            ASSERT_TRUE(reread.ReadConfig());
            // The stored value is a hash even though a clear password was given, and CheckCurrent
            // still matches the original text.
            EXPECT_TRUE(ConfigPasswordHash::IsHash(reread.item(Keys::PasswordProtectConfigPassword)));
            EXPECT_EQ(reread.item(Keys::PasswordProtectConfig), QStringLiteral("YES"));
            EXPECT_TRUE(
                ConfigPasswordCheck::CheckCurrent(ConfigPasswordCheck::StoredPassword(reread), password));
        }
    }
}

} // namespace
