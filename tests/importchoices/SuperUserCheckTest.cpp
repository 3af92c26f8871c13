/*
 * Tests SuperUserCheck. One test decodes stored passwords, both hand-built and made by
 * fixtures::encodeUserPassword, and checks that malformed forms are refused. The login fixture
 * seeds users on a target database for each engine, some stored through the encoder and some
 * stored raw. Check then runs on a root connection and returns an outcome with a message, which
 * the tests compare case by case in one pass.
 */
#include "CommonFiles/importchoices/SuperUserCheck.h"
#include "fixtures/UserPassword.h"
#include "platform/ado/Connection.h"
#include "tests/support/TargetSite.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

TEST(SuperUserCheckTest, DecodesTheStoredFormAndRefusesWhatCannotBeDecoded) {
    // Two fillers, "CBA" lowered by 28, 29, 30 and read backwards, three fillers.
    QString stored = QStringLiteral("xx");
    stored += QChar('A' - 30);
    stored += QChar('B' - 29);
    stored += QChar('C' - 28);
    stored += QStringLiteral("yyy");
    EXPECT_EQ(SuperUserCheck::DecodeStoredPassword(stored), QStringLiteral("CBA"));
    // Each password made by the fixture encoder must decode back to itself.
    for (const char* password : {"secret", "Pass9", "a"})
        EXPECT_EQ(SuperUserCheck::DecodeStoredPassword(fixtures::encodeUserPassword(password)),
                  QString::fromLatin1(password));
    // Five characters hold only the fillers, so they decode to an empty text. That empty text is a
    // valid result, unlike the refusal of the four-character form below, which tests false.
    EXPECT_EQ(SuperUserCheck::DecodeStoredPassword(QStringLiteral("12345")), QString());
    EXPECT_FALSE(SuperUserCheck::DecodeStoredPassword(QStringLiteral("1234")));
    EXPECT_FALSE(SuperUserCheck::DecodeStoredPassword(QString()));
    // 0xF0 raised by 28 is above 255.
    EXPECT_FALSE(
        SuperUserCheck::DecodeStoredPassword(QStringLiteral("xx") + QChar(0xF0) + QStringLiteral("yyy")));
}

class SuperUserLoginTest : public ::testing::TestWithParam<fixtures::Engine> {
protected:
    // addUserRaw stores its text without encoding, so "abcd" is too short to decode and NOPASS has
    // a null password. LOWER's type differs from "Super" only in letter case.
    void SetUp() override {
        site = std::make_unique<TargetSite>(GetParam());
        site->configure();
        site->target().addUser(QStringLiteral("BOSS"), QStringLiteral("Secret"), QStringLiteral("Super"));
        site->target().addUser(QStringLiteral("CLERK"), QStringLiteral("clerkpw"), QStringLiteral("Normal"));
        site->target().addUser(QStringLiteral("LOWER"), QStringLiteral("lowerpw"), QStringLiteral("super"));
        site->target().addUser(QStringLiteral("O'NEIL"), QStringLiteral("quoted"), QStringLiteral("Super"));
        site->target().addUserRaw(QStringLiteral("SHORT"), QStringLiteral("abcd"), QStringLiteral("Super"));
        site->target().addUserRaw(QStringLiteral("NOPASS"), Variant::null(), QStringLiteral("Super"));
    }
    std::unique_ptr<TargetSite> site;
};

TEST_P(SuperUserLoginTest, ChecksInOrderWithTheirMessages) {
    using O = SuperUserCheck::Outcome;
    const QString invalid = SuperUserCheck::InvalidCredentialsText();
    const QString notSuper = SuperUserCheck::NotSuperText();
    struct Case {
        const char* user;
        const char* password;
        O outcome;
        QString message;
    };
    // An empty field fails before any lookup. An unknown user, a wrong password, or a type other
    // than exactly "Super" is refused. A stored password that cannot be decoded fails with no
    // message. The name and the password are both compared without regard to letter case or
    // surrounding spaces, as "o'neil" and "  boss " show.
    const Case cases[] = {
        {"", "Secret", O::EmptyField, invalid},
        {"boss", "", O::EmptyField, invalid},
        {"NOBODY", "Secret", O::Refused, invalid},
        {"BOSS", "wrong", O::Refused, invalid},
        {"CLERK", "clerkpw", O::Refused, notSuper},
        {"LOWER", "lowerpw", O::Refused, notSuper},
        // The password is checked before the user type: a wrong one says nothing of privileges.
        {"CLERK", "nope", O::Refused, invalid},
        {"SHORT", "x", O::Failed, QString()},
        {"NOPASS", "x", O::Failed, QString()},
        // A quote is part of the name, never of the statement.
        {"x' OR '1'='1", "Secret", O::Refused, invalid},
        {"o'neil", "QUOTED", O::Passed, QString()},
        {"BOSS", "Secret", O::Passed, QString()},
        {"  boss ", " SECRET  ", O::Passed, QString()},
    };
    // One connection serves every case and is closed afterward.
    ado::Connection con = site->openRoot();
    for (const Case& c : cases) {
        const SuperUserCheck::Result r =
            SuperUserCheck::Check(con, QString::fromLatin1(c.user), QString::fromLatin1(c.password));
        EXPECT_EQ(r.outcome, c.outcome) << c.user << " / " << c.password;
        EXPECT_EQ(r.message, c.message) << c.user << " / " << c.password;
    }
    con.Close();
}

TEST_P(SuperUserLoginTest, AClosedConnectionFailsWithoutAMessage) {
    ado::Connection con = site->openRoot();
    con.Close();
    // A connection that is already closed makes Check fail without a message, rather than refuse.
    const SuperUserCheck::Result r =
        SuperUserCheck::Check(con, QStringLiteral("BOSS"), QStringLiteral("Secret"));
    EXPECT_EQ(r.outcome, SuperUserCheck::Outcome::Failed);
    EXPECT_TRUE(r.message.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Engines, SuperUserLoginTest, kEngines, engineName);

} // namespace
