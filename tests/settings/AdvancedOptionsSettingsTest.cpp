/*
 * Checks how the advanced options settings turn typed text into stored configuration values. Each
 * test defines the start-up keys, loads the settings, edits string or switch fields, and calls
 * Apply with password prompts. Apply writes the cleaned value both to the configuration and back
 * into the field, and returns whether it applied plus the warning boxes it raised. Number fields
 * are held to fixed ranges, the poll wait has its own messages, and switches are stored in fixed
 * words. The password switch changes only through a confirmed prompt.
 */
#include "CommonFiles/settings/AdvancedOptionsSettings.h"

#include "CommonFiles/config/ConfigPasswordHash.h"
#include "CommonFiles/config/ConfigurationKeys.h"
#include "CommonFiles/config/QTXConfiguration.h"

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

namespace {

using S = AdvancedOptionsSettings;

// Defines every start-up key, so each key Load and Apply touch exists.
void defineStore(QTXConfiguration& config) {
    DefineStartupKeys(config);
}

const QString InvalidTitle = QStringLiteral("Validation failed");

// Prompts that must not be reached.
S::PasswordPrompts noPrompts() {
    // Each prompt records a test failure if reached, then answers as cancelled, so Apply still
    // runs to its end.
    S::PasswordPrompts p;
    p.newPassword = []() -> std::optional<QString> {
        ADD_FAILURE() << "the change dialog was shown";
        return std::nullopt;
    };
    p.currentPasswordGiven = [] {
        ADD_FAILURE() << "the ask dialog was shown";
        return false;
    };
    return p;
}

// One number field with its documented range, as the table of the dialog gives it.
struct NumberField {
    const char* name;
    // A member pointer, so one loop can read and write any of the string fields through s.*field.
    QString S::*field;
    QLatin1String key;
    int min;
    int max;
};
const NumberField NumberFields[] = {
    {"status refresh", &S::refreshStatusSeconds, Keys::RefreshStatusSeconds, 0, 99},
    {"log refresh", &S::refreshLogSeconds, Keys::RefreshLogSeconds, 0, 99},
    {"log size", &S::refreshLogSize, Keys::RefreshLogSize, 1024, 99999},
    {"keep logs", &S::keepLogsFor, Keys::KeepLogsFor, 7, 1000},
    {"source attempts", &S::sourceAttempts, Keys::SourceRecoveryAttempts, 0, 999},
    {"source wait", &S::sourceSeconds, Keys::SourceRecoverySeconds, 1, 59},
    {"target attempts", &S::targetAttempts, Keys::TargetRecoveryAttempts, 0, 999},
    {"target wait", &S::targetSeconds, Keys::TargetRecoverySeconds, 1, 59},
};

// Hostile texts for every number field: the stored text, or what the field holds to.
enum class Expect { Previous, Min, Max, Value };
struct HostileInput {
    const char* typed;
    Expect expect;
    int value = 0;
};
// Unreadable text, including a comma decimal and hex, keeps the previous value with a warning.
// Out-of-range numbers, even past 32 bits or at 1e300, are clamped without a message. Surrounding
// blanks are accepted.
const HostileInput HostileInputs[] = {
    {"abc", Expect::Previous},    {"", Expect::Previous},
    {"12,5", Expect::Previous},   {"0x10", Expect::Previous},
    {"-7", Expect::Min},          {"5000000000", Expect::Max},
    {"-5000000000", Expect::Min}, {"1e300", Expect::Max},
    {"8.5", Expect::Value, 8}, // halves to even (within every range that holds 8)
    {" 9.5 ", Expect::Value, 10},
};

// Storing 33 first makes a kept value visible. 33 lies outside the log size and keep-logs ranges,
// yet Previous still expects 33, so only the typed text is range-checked, not the value it
// replaces.
TEST(AdvancedOptionsSettingsTest, EveryNumberFieldHoldsHostileTextToItsRange) {
    for (const NumberField& f : NumberFields) {
        for (const HostileInput& in : HostileInputs) {
            SCOPED_TRACE(std::string(f.name) + " <- '" + in.typed + "'");
            QTXConfiguration config;
            defineStore(config);
            config.setItem(f.key, QStringLiteral("33"));
            S s;
            ASSERT_TRUE(s.Load(config));
            // Replaces, through the member pointer, the text Load read.
            s.*f.field = QString::fromLatin1(in.typed);
            const S::Result r = s.Apply(config, noPrompts());
            EXPECT_TRUE(r.applied);
            QString expected;
            switch (in.expect) {
            case Expect::Previous:
                expected = QStringLiteral("33");
                break;
            case Expect::Min:
                expected = QString::number(f.min);
                break;
            case Expect::Max:
                expected = QString::number(f.max);
                break;
            // The rounded number is clamped per field: 10 from " 9.5 " stays 10 everywhere except
            // log size, where it becomes 1024; 8 likewise becomes 1024 there.
            case Expect::Value:
                expected = QString::number(std::clamp(in.value, f.min, f.max));
                break;
            }
            EXPECT_EQ(config.item(f.key), expected);
            EXPECT_EQ(s.*f.field, expected) << "the field shows what is stored";
            // Only rejected text warns, naming the key; clamping and rounding stay silent.
            const QList<SettingsMessage> warning{{QStringLiteral("Invalid value provided for '") + f.key +
                                                      QStringLiteral("'. Will use previous value."),
                                                  48, InvalidTitle}};
            EXPECT_EQ(r.messages, in.expect == Expect::Previous ? warning : QList<SettingsMessage>());
        }
    }
}

// A typed value at or just past a range edge, and the exact text it must be stored as.
struct EdgeCase {
    const char* name;
    QString S::*field;
    QLatin1String key;
    const char* typed;
    const char* stored;
};
void PrintTo(const EdgeCase& c, std::ostream* os) {
    *os << c.name;
}

class NumberEdge : public ::testing::TestWithParam<EdgeCase> {};

// Edge values are clamped with no message at all. Fractions round half to even, so 2.5 gives 2,
// and exponent notation is read, so 1e1 gives 10.
TEST_P(NumberEdge, IsStoredWithinItsRange) {
    const EdgeCase& c = GetParam();
    QTXConfiguration config;
    defineStore(config);
    S s;
    ASSERT_TRUE(s.Load(config));
    s.*c.field = QString::fromLatin1(c.typed);
    const S::Result r = s.Apply(config, noPrompts());
    EXPECT_TRUE(r.applied);
    EXPECT_TRUE(r.messages.isEmpty());
    EXPECT_EQ(config.item(c.key), QString::fromLatin1(c.stored));
}

INSTANTIATE_TEST_SUITE_P(
    Edges, NumberEdge,
    ::testing::Values(
        EdgeCase{"keep_days_3_is_7", &S::keepLogsFor, Keys::KeepLogsFor, "3", "7"},
        EdgeCase{"keep_days_1001_is_1000", &S::keepLogsFor, Keys::KeepLogsFor, "1001", "1000"},
        EdgeCase{"log_size_100_is_1024", &S::refreshLogSize, Keys::RefreshLogSize, "100", "1024"},
        EdgeCase{"log_size_100000_is_99999", &S::refreshLogSize, Keys::RefreshLogSize, "100000", "99999"},
        EdgeCase{"source_wait_0_is_1", &S::sourceSeconds, Keys::SourceRecoverySeconds, "0", "1"},
        EdgeCase{"target_wait_0_is_1", &S::targetSeconds, Keys::TargetRecoverySeconds, "0", "1"},
        EdgeCase{"target_wait_60_is_59", &S::targetSeconds, Keys::TargetRecoverySeconds, "60", "59"},
        EdgeCase{"status_0_stays", &S::refreshStatusSeconds, Keys::RefreshStatusSeconds, "0", "0"},
        EdgeCase{"attempts_1000_is_999", &S::sourceAttempts, Keys::SourceRecoveryAttempts, "1000", "999"},
        EdgeCase{"log_refresh_2_5_is_2", &S::refreshLogSeconds, Keys::RefreshLogSeconds, "2.5", "2"},
        EdgeCase{"log_refresh_exponent", &S::refreshLogSeconds, Keys::RefreshLogSeconds, "1e1", "10"}));

// A typed poll wait, with the text it must be stored as and every message Apply returns, in order.
struct PollWaitCase {
    const char* name;
    const char* typed;
    const char* stored;
    std::vector<const char*> messages;
};
void PrintTo(const PollWaitCase& c, std::ostream* os) {
    *os << c.name;
}

// Unlike the other number fields, the poll wait warns when it clamps, and each message names its
// limit.
const char* const Previous =
    "Invalid value provided for Artificial Wait between Source Polling. Will use previous value.";
const char* const Minimum =
    "Invalid value provided for Artificial Wait between Source Polling. Will use minimum value of 1.";
const char* const Maximum =
    "Invalid value provided for Artificial Wait between Source Polling. Will use maximum value of 9999.";

class PollWait : public ::testing::TestWithParam<PollWaitCase> {};

// Starting from 750 shows a rejected text keeping it. A fraction warns and rounds half to even, so
// 12.6 gives 13 and 12.5 gives 12. The text 0.4 raises the fraction warning and then the minimum
// warning, in that order, and is stored as 1.
TEST_P(PollWait, IsAWholeNumberFrom1To9999) {
    const PollWaitCase& c = GetParam();
    QTXConfiguration config;
    defineStore(config);
    config.setItem(Keys::PollWait, QStringLiteral("750"));
    S s;
    ASSERT_TRUE(s.Load(config));
    s.pollWait = QString::fromUtf8(c.typed);
    const S::Result r = s.Apply(config, noPrompts());
    EXPECT_TRUE(r.applied);
    EXPECT_EQ(config.item(Keys::PollWait), QString::fromLatin1(c.stored));
    EXPECT_EQ(s.pollWait, QString::fromLatin1(c.stored));
    QList<SettingsMessage> expected;
    for (const char* m : c.messages)
        expected.append({QString::fromUtf8(m), 48, InvalidTitle});
    EXPECT_EQ(r.messages, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PollWait,
    ::testing::Values(
        PollWaitCase{
            "fraction_12_6_is_13",
            "12.6",
            "13",
            {"Artificial Wait between Source Polling field can only accept whole numbers. 12.6 will be "
             "rounded to nearest whole number"}},
        PollWaitCase{
            "half_12_5_is_12",
            "12.5",
            "12",
            {"Artificial Wait between Source Polling field can only accept whole numbers. 12.5 will be "
             "rounded to nearest whole number"}},
        PollWaitCase{"zero_is_1", "0", "1", {Minimum}}, PollWaitCase{"negative_is_1", "-7", "1", {Minimum}},
        PollWaitCase{
            "small_fraction_is_1",
            "0.4",
            "1",
            {"Artificial Wait between Source Polling field can only accept whole numbers. 0.4 will be "
             "rounded to nearest whole number",
             Minimum}},
        PollWaitCase{"20000_is_9999", "20000", "9999", {Maximum}},
        PollWaitCase{"past_32_bits_is_9999", "5000000000", "9999", {Maximum}},
        PollWaitCase{"text_keeps_previous", "fast", "750", {Previous}},
        PollWaitCase{"empty_keeps_previous", "", "750", {Previous}},
        PollWaitCase{"quote_keeps_previous", "5'; --", "750", {Previous}},
        PollWaitCase{"whole_number_plain", "250", "250", {}}));

// Unreadable numbers load as fallbacks: status 5, log refresh 30, log size 4096, attempts 99,
// waits 5, poll wait 500. The text 44.5 shows as 44 and verbosity 12 as 9. Encrypt accepts " yes "
// and password protect accepts "Yes". Super user with "Y", throttle with lower-case "true", and
// messages-after with a leading blank all read as off.
TEST(AdvancedOptionsSettingsTest, LoadShowsWholeNumbersOrTheFallbacks) {
    QTXConfiguration config;
    defineStore(config);
    for (QLatin1String k : {Keys::RefreshStatusSeconds, Keys::RefreshLogSeconds, Keys::RefreshLogSize,
                            Keys::SourceRecoveryAttempts, Keys::SourceRecoverySeconds,
                            Keys::TargetRecoveryAttempts, Keys::TargetRecoverySeconds, Keys::PollWait})
        config.setItem(k, QStringLiteral("n/a"));
    config.setItem(Keys::KeepLogsFor, QStringLiteral("44.5"));
    config.setItem(Keys::LogVerbosity, QStringLiteral("12"));
    config.setItem(Keys::EncryptProtectConfig, QStringLiteral(" yes "));
    config.setItem(Keys::PasswordProtectConfig, QStringLiteral("Yes"));
    config.setItem(Keys::PasswordProtectInteractiveImport, QStringLiteral("Y"));
    config.setItem(Keys::Throttle, QStringLiteral("true"));
    config.setItem(Keys::MsgBefore, QStringLiteral("TRUE"));
    config.setItem(Keys::MsgAfter, QStringLiteral(" TRUE"));
    S s;
    ASSERT_TRUE(s.Load(config));
    EXPECT_EQ(s.refreshStatusSeconds, QStringLiteral("5"));
    EXPECT_EQ(s.refreshLogSeconds, QStringLiteral("30"));
    EXPECT_EQ(s.refreshLogSize, QStringLiteral("4096"));
    EXPECT_EQ(s.sourceAttempts, QStringLiteral("99"));
    EXPECT_EQ(s.sourceSeconds, QStringLiteral("5"));
    EXPECT_EQ(s.targetAttempts, QStringLiteral("99"));
    EXPECT_EQ(s.targetSeconds, QStringLiteral("5"));
    EXPECT_EQ(s.pollWait, QStringLiteral("500"));
    EXPECT_EQ(s.keepLogsFor, QStringLiteral("44"));
    EXPECT_EQ(s.logVerbosity, QStringLiteral("9"));
    EXPECT_TRUE(s.encryptConfig);
    EXPECT_TRUE(s.passwordProtect);
    EXPECT_FALSE(s.requireSuperUser);
    EXPECT_FALSE(s.throttle);
    EXPECT_TRUE(s.messagesBeforeWait);
    EXPECT_FALSE(s.messagesAfterWait);
}

// The service name loses its blanks and tab. Encrypt and super user are written as YES or NO;
// throttle and the two message switches as TRUE or FALSE. The super-user switch is stored under
// PasswordProtectInteractiveImport.
TEST(AdvancedOptionsSettingsTest, SwitchesAreStoredInTheirOwnWords) {
    QTXConfiguration config;
    defineStore(config);
    S s;
    ASSERT_TRUE(s.Load(config));
    s.serviceName = QStringLiteral("  k48213@north \t");
    s.logVerbosity = QStringLiteral("7");
    s.encryptConfig = true;
    s.requireSuperUser = true;
    s.throttle = true;
    s.messagesBeforeWait = false;
    s.messagesAfterWait = true;
    ASSERT_TRUE(s.Apply(config, noPrompts()).applied);
    EXPECT_EQ(config.item(Keys::InstanceServiceName), QStringLiteral("k48213@north"));
    EXPECT_EQ(config.item(Keys::LogVerbosity), QStringLiteral("7"));
    EXPECT_EQ(config.item(Keys::EncryptProtectConfig), QStringLiteral("YES"));
    EXPECT_EQ(config.item(Keys::PasswordProtectInteractiveImport), QStringLiteral("YES"));
    EXPECT_EQ(config.item(Keys::Throttle), QStringLiteral("TRUE"));
    EXPECT_EQ(config.item(Keys::MsgBefore), QStringLiteral("FALSE"));
    EXPECT_EQ(config.item(Keys::MsgAfter), QStringLiteral("TRUE"));
    // Turning the switches off again shows the NO and FALSE words are written too.
    s.encryptConfig = false;
    s.requireSuperUser = false;
    s.throttle = false;
    ASSERT_TRUE(s.Apply(config, noPrompts()).applied);
    EXPECT_EQ(config.item(Keys::EncryptProtectConfig), QStringLiteral("NO"));
    EXPECT_EQ(config.item(Keys::PasswordProtectInteractiveImport), QStringLiteral("NO"));
    EXPECT_EQ(config.item(Keys::Throttle), QStringLiteral("FALSE"));
}

// One password-switch case: the stored switch text, the box the user ticks, how each prompt
// answers, and the switch, password and box expected afterwards.
struct SwitchCase {
    const char* name;
    const char* storedSwitch;
    bool box;
    // -1: the prompt must not show; 0: cancelled; 1: confirmed
    int changeDialog;
    // Coded like changeDialog, for the prompt that asks for the current password.
    int askDialog;
    const char* switchAfter;
    const char* passwordAfter;
    bool boxAfter;
};
void PrintTo(const SwitchCase& c, std::ostream* os) {
    *os << c.name;
}

class PasswordSwitch : public ::testing::TestWithParam<SwitchCase> {};

// Ticking the box against a stored off asks for a new password; unticking it against a stored YES
// asks for the current one. If either prompt is cancelled, the switch stays as stored and the box
// is set back to match it.
TEST_P(PasswordSwitch, ChangesOnlyThroughAConfirmedPrompt) {
    const SwitchCase& c = GetParam();
    QTXConfiguration config;
    defineStore(config);
    config.setItem(Keys::PasswordProtectConfig, QString::fromLatin1(c.storedSwitch));
    S s;
    ASSERT_TRUE(s.Load(config));
    s.passwordProtect = c.box;
    int changeShown = 0;
    int askShown = 0;
    S::PasswordPrompts prompts;
    prompts.newPassword = [&]() -> std::optional<QString> {
        ++changeShown;
        if (c.changeDialog == 1) return QStringLiteral("n3w pass");
        return std::nullopt;
    };
    prompts.currentPasswordGiven = [&] {
        ++askShown;
        return c.askDialog == 1;
    };
    ASSERT_TRUE(s.Apply(config, prompts).applied);
    EXPECT_EQ(changeShown, c.changeDialog < 0 ? 0 : 1);
    EXPECT_EQ(askShown, c.askDialog < 0 ? 0 : 1);
    EXPECT_EQ(config.item(Keys::PasswordProtectConfig), QString::fromLatin1(c.switchAfter));
    // A new password is kept as its hash; an untouched one as it was.
    const QString stored = config.item(Keys::PasswordProtectConfigPassword);
    // 70419 marks the cases where the stored password text must stay exactly as it was before
    // Apply.
    if (QLatin1String(c.passwordAfter) == QLatin1String("70419"))
        EXPECT_EQ(stored, QStringLiteral("70419"));
    else
        EXPECT_TRUE(ConfigPasswordHash::IsHash(stored) &&
                    ConfigPasswordHash::Matches(stored, QString::fromLatin1(c.passwordAfter)))
            << stored.toStdString();
    EXPECT_EQ(s.passwordProtect, c.boxAfter);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PasswordSwitch,
    ::testing::Values(
        SwitchCase{"on_confirmed", "NO", true, 1, -1, "YES", "n3w pass", true},
        SwitchCase{"on_cancelled", "NO", true, 0, -1, "NO", "70419", false},
        SwitchCase{"off_confirmed", "YES", false, -1, 1, "NO", "70419", false},
        SwitchCase{"off_cancelled", "YES", false, -1, 0, "YES", "70419", true},
        SwitchCase{"stays_on", "YES", true, -1, -1, "YES", "70419", true},
        SwitchCase{"stays_off", "NO", false, -1, -1, "NO", "70419", false},
        // Lower case counts as off for the save, so the box asks for a password.
        SwitchCase{"lower_case_on_asks_for_a_password", "yes", true, 1, -1, "YES", "n3w pass", true},
        SwitchCase{"lower_case_unchecked_asks_nothing", "yes", false, -1, -1, "yes", "70419", false}));

// With no key defined, Load fails and Apply reports applied as false, and neither prompt is
// reached.
TEST(AdvancedOptionsSettingsTest, AnUndefinedKeyStopsTheApply) {
    QTXConfiguration empty; // no key defined: every access fails
    S s;
    EXPECT_FALSE(s.Load(empty));
    const S::Result r = s.Apply(empty, noPrompts());
    EXPECT_FALSE(r.applied);
}

} // namespace
