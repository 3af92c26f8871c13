/*
 * Tests the custom reader's tag syntax, its Validate checks and log messages, the connection
 * string it builds and masks, and the one-line description of its query. Tag rules and Validate
 * outcomes are table-driven, with SCOPED_TRACE naming the failing row. The fixture tests read log
 * output through takeLogMessages and feed settings through setSetting and environment variables,
 * then compare exact strings or parse them back with ado::ConnectionString. Each test builds its
 * own CustomSource after the settings are in place.
 */
#include "custom/CustomSource.h"

#include "CommonFiles/foundation/OleDate.h"
#include "platform/ado/ConnectionString.h"
#include "tests/custom/SourceTestSupport.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// One row of the tag table; train and sensor are only compared when valid is true, since invalid
// tags are never split.
struct TagCase {
    const char* tag;
    bool valid;
    const char* train; // what SplitSourceTag gives, for the valid ones
    const char* sensor;
};

// Per these rows, a tag needs upper-case KQ, then ':', '_' or a blank, then two non-empty numeric
// fields joined by ':'. For example, "KQ_12:305" splits to train "12" and sensor "305", while
// wrong case, a missing or non-numeric field, or a third field is rejected.
const std::vector<TagCase> kTagCases = {
    {"KQ:12:305", true, "12", "305"},
    {"KQ_12:305", true, "12", "305"},
    {"KQ 12:305", true, "12", "305"},
    {"KQ:1:1", true, "1", "1"},
    {"kq:12:305", false, "", ""},
    {"Kq:12:305", false, "", ""},
    {"KQ:12", false, "", ""},
    {"KQ::305", false, "", ""},
    {"KQ:a:305", false, "", ""},
    {"KQ:12:x", false, "", ""},
    {"KQ:12:", false, "", ""},
    {"KQ:12:305:7", false, "", ""},
    {"KQ", false, "", ""},
    {"", false, "", ""},
};

TEST(SourceTag, SyntaxTable) {
    for (const TagCase& c : kTagCases) {
        SCOPED_TRACE(std::string("tag '") + c.tag + "'");
        const QString tag = QString::fromLatin1(c.tag);
        EXPECT_EQ(CustomSource::IsValidSourceTag(tag), c.valid);
        // SplitSourceTag has no expected output for invalid tags, so it is only called on tags
        // that passed validation.
        if (!c.valid) continue;
        QString train;
        QString sensor;
        CustomSource::SplitSourceTag(tag, train, sensor);
        EXPECT_EQ(train.toStdString(), c.train);
        EXPECT_EQ(sensor.toStdString(), c.sensor);
    }
}

// One row per Validate outcome: the settings and the one message the first failing check writes.
struct ValidateCase {
    const char* name;
    QString statistic;
    // A Variant lets a row tell a tag that was never set from an empty one; both must produce the
    // empty-tag message.
    Variant sourceTag;
    // A null or empty filter tag skips the filter check; only a non-empty one must parse as a tag.
    Variant filterTag;
    bool valid;
    QString message; // empty when valid
};

// %1 receives the statistic as Validate reports it: upper-cased but not trimmed, so "average " is
// reported as "AVERAGE ".
const QString kUnsupported = QStringLiteral("Validation Error : Unsupported Statistic '%1'");
const QString kEmptyTag = QStringLiteral("Validation Error : Must provide a non-empty Source Tag");
const QString kBadTag = QStringLiteral("Validation Error : Invalid Senvista Source Tag");
const QString kBadFilter = QStringLiteral("Validation Error : Invalid Senvista Filter Tag");

// The hand-written rows cover argument rules and check order. For example, TIME statistics accept
// an argument but DIFF(1000) is rejected even though bare DIFF passes. A statistic failure is
// reported even when the tag is also bad.
std::vector<ValidateCase> validateCases() {
    const Variant tag(QStringLiteral("KQ:12:305"));
    std::vector<ValidateCase> cases = {
        {"TIMEGT with an argument", "TIMEGT(5)", tag, Variant(), true, {}},
        {"TIMEEQ without argument", "TIMEEQ", tag, Variant(), true, {}},
        {"TIMELT lower case", "timelt(2.5)", tag, Variant(), true, {}},
        {"average is upper-cased when set", "average", tag, Variant(), true, {}},
        {"DIFF takes no argument", "DIFF(1000)", tag, Variant(), false, kUnsupported.arg("DIFF(1000)")},
        {"a trailing blank is kept", "average ", tag, Variant(), false, kUnsupported.arg("AVERAGE ")},
        {"empty statistic", "", tag, Variant(), false, kUnsupported.arg("")},
        {"MEDIAN is unknown", "MEDIAN", tag, Variant(), false, kUnsupported.arg("MEDIAN")},
        {"the statistic is checked before the tag", "MEDIAN", Variant(QString()), Variant(), false,
         kUnsupported.arg("MEDIAN")},
        {"empty source tag", "TOTAL", Variant(QString()), Variant(), false, kEmptyTag},
        {"never-set source tag", "TOTAL", Variant(), Variant(), false, kEmptyTag},
        {"invalid source tag", "TOTAL", Variant(QStringLiteral("kq:12:305")), Variant(), false, kBadTag},
        {"the source tag is checked before the filter tag", "TOTAL", Variant(QStringLiteral("KQ:a:305")),
         Variant(QStringLiteral("KQ:x")), false, kBadTag},
        {"null filter tag is not checked", "COUNT", tag, Variant::null(), true, {}},
        {"empty filter tag is not checked", "COUNT", tag, Variant(QString()), true, {}},
        {"valid filter tag", "COUNT", tag, Variant(QStringLiteral("KQ:12:900")), true, {}},
        {"invalid filter tag with a valid source tag", "COUNT", tag, Variant(QStringLiteral("KQ:12")), false,
         kBadFilter},
    };
    // Each bare statistic name gets a valid tag and no filter and must pass without any message.
    for (const char* name :
         {"AVERAGE", "TOTAL", "MINIMUM", "MAXIMUM", "RANGE", "DIFF", "FIRST", "LAST", "COUNT", "INVENTORY"})
        cases.push_back({name, QString::fromLatin1(name), tag, Variant(), true, {}});
    return cases;
}

// Empty fixture; the log capture and settings come from SourceTestBase.
class SourceValidate : public SourceTestBase {};

TEST_F(SourceValidate, ChecksTheStatisticThenTheTagsAndReportsTheFirstFailure) {
    for (const ValidateCase& c : validateCases()) {
        SCOPED_TRACE(c.name);
        // Verbosity is set again on each row so the level-one validation messages are always
        // captured.
        AppLog().setVerbosity(1);
        CustomSource source;
        source.setSourceStatistic(c.statistic);
        // The tag is set only when non-empty, so the other rows keep the reader's initial tag.
        if (!c.sourceTag.isEmpty()) source.setSourceTag(c.sourceTag.toText());
        source.setFilterTag(c.filterTag);
        EXPECT_EQ(source.Validate(), c.valid);
        // At most one message is expected because Validate stops at the first failing check.
        const QStringList expected = c.message.isEmpty() ? QStringList() : QStringList{c.message};
        EXPECT_EQ(takeLogMessages(), expected);
    }
}

// At verbosity zero the failure still returns false, but no message reaches the log.
TEST_F(SourceValidate, MessagesAreLevelOne) {
    AppLog().setVerbosity(0);
    CustomSource source;
    source.setSourceStatistic(QStringLiteral("MEDIAN"));
    EXPECT_FALSE(source.Validate());
    EXPECT_EQ(takeLogMessages(), QStringList());
}

class SourceConnectionString : public SourceTestBase {};

TEST_F(SourceConnectionString, BuiltFromTheSourceKeysAndMaskedOnRequest) {
    setSetting("K48213\\SQL_URL", "postgresql://127.0.0.1:5999");
    setSetting("K48213\\SQL_USERNAME", "reader");
    setSetting("K48213\\SQL_PASSWORD", "s3cret");
    CustomSource source;
    EXPECT_EQ(source.GenerateSourceConnString(false),
              QStringLiteral(
                  "Provider=SQLOLEDB.1;Persist Security Info=True;Data Source=postgresql://127.0.0.1:5999;"
                  "Initial Catalog=VIRev;User ID=reader;Password=s3cret;Application Name=48213;"));
    // Masking replaces only the password value with ###; every other key stays as in the unmasked
    // string.
    EXPECT_EQ(source.GenerateSourceConnString(true),
              QStringLiteral(
                  "Provider=SQLOLEDB.1;Persist Security Info=True;Data Source=postgresql://127.0.0.1:5999;"
                  "Initial Catalog=VIRev;User ID=reader;Password=###;Application Name=48213;"));
}

// The host's driver keywords for the source follow the string the reader builds, separately from
// the target's; shown, any secret among them is masked as the password is.
TEST_F(SourceConnectionString, HostKeywordsFollowAndAreMaskedWhenShown) {
    setSetting("K48213\\SQL_URL", "srv,1433");
    setSetting("K48213\\SQL_USERNAME", "reader");
    setSetting("K48213\\SQL_PASSWORD", "s3cret");
    // The blanks around the source keyword list are trimmed before it is appended after
    // Application Name, with no trailing semicolon. The target list must not appear at all.
    qputenv("K48213_SOURCE_ODBC_KEYWORDS", " TrustServerCertificate=yes;Encrypt=yes;PWD=other1 ");
    qputenv("K48213_TARGET_ODBC_KEYWORDS", "TDS_Version=7.4");
    CustomSource source;
    const QString open = source.GenerateSourceConnString(false);
    const QString shown = source.GenerateSourceConnString(true);
    // Unset right after use so the variables do not reach later tests in the same process.
    qunsetenv("K48213_SOURCE_ODBC_KEYWORDS");
    qunsetenv("K48213_TARGET_ODBC_KEYWORDS");
    EXPECT_EQ(open,
              QStringLiteral("Provider=SQLOLEDB.1;Persist Security Info=True;Data Source=srv,1433;"
                             "Initial Catalog=VIRev;User ID=reader;Password=s3cret;Application Name=48213;"
                             "TrustServerCertificate=yes;Encrypt=yes;PWD=other1"));
    EXPECT_FALSE(shown.contains(QStringLiteral("s3cret")));
    // A PWD keyword from the host list is masked like the built-in password.
    EXPECT_FALSE(shown.contains(QStringLiteral("other1")));
    EXPECT_TRUE(shown.endsWith(QStringLiteral("TrustServerCertificate=yes;Encrypt=yes;PWD=###")))
        << shown.toStdString();
    // Parsing back shows that the appended keywords become real keys, and that nothing from the
    // target list was mixed in.
    const auto parsed = ado::ConnectionString::parse(open);
    EXPECT_EQ(parsed.value(QStringLiteral("TrustServerCertificate")), QStringLiteral("yes"));
    EXPECT_FALSE(parsed.has(QStringLiteral("TDS_Version")));
}

// With no settings made, each source key falls back to its fixed default.
TEST_F(SourceConnectionString, DefaultsOfTheSourceKeys) {
    CustomSource source;
    EXPECT_EQ(
        source.GenerateSourceConnString(false),
        QStringLiteral("Provider=SQLOLEDB.1;Persist Security Info=True;Data Source=sql.senvista.example;"
                       "Initial Catalog=VIRev;User ID=username;Password=tilvorna;Application Name=48213;"));
}

// Values that would end the key early or run into the next one are quoted, so the layer reads
// back exactly what the settings hold.
TEST_F(SourceConnectionString, ValuesWithSeparatorsSurviveTheRoundTrip) {
    struct Case {
        const char* name;
        QString password;
    };
    // Each password holds a separator, quote or brace, or has blanks around it. The third row also
    // tries to inject its own Data Source key.
    const std::vector<Case> cases = {
        {"plain", "tilvorna"},
        {"semicolon", "a;b"},
        {"semicolon and double quote", "x\";Data Source=elsewhere"},
        {"leading quote", "'quoted"},
        {"leading brace", "{braced}x"},
        {"blanks around", " padded "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setSetting("K48213\\SQL_PASSWORD", c.password);
        CustomSource source;
        const auto parsed = ado::ConnectionString::parse(source.GenerateSourceConnString(false));
        EXPECT_EQ(parsed.password(), c.password);
        // No URL setting is made here, so the default data source must survive even the row that
        // embeds a Data Source.
        EXPECT_EQ(parsed.dataSource(), QStringLiteral("sql.senvista.example"));
        EXPECT_EQ(parsed.value(QStringLiteral("Application Name")), QStringLiteral("48213"));
        // The masked form must not contain the password anywhere, quoted or not.
        EXPECT_FALSE(source.GenerateSourceConnString(true).contains(c.password));
    }
}

// Fields come in a fixed order, each as a bracketed label and its value, separated by tabs. The
// statistic is upper-cased, a null range prints as empty text, and 1.0 prints as "1".
TEST(SourceQueryLine, DescribesTheParametersTabSeparated) {
    CustomSource source;
    source.setSourceTag(QStringLiteral("KQ:12:305"));
    source.setSourceStatistic(QStringLiteral("timegt(4)"));
    source.setStartdate(OleDate::fromParts(2026, 3, 1, 5, 0, 0));
    source.setEnddate(OleDate::fromParts(2026, 3, 1, 6, 0, 0));
    source.setLowRangeFilter(Variant(0.5));
    source.setHighRangeFilter(Variant::null());
    source.setDeadBand(Variant(2));
    source.setFilterTag(Variant(QStringLiteral("KQ:12:900")));
    source.setFilterOp(Variant(QStringLiteral("CYCLESTO")));
    source.setFilterValue(Variant(1.0));
    EXPECT_EQ(source.LogCustomSourceQuery(),
              QStringLiteral("[SourceTag:] KQ:12:305\t[SourceStat:] TIMEGT(4)\t"
                             "[Date >= :] 03/01/2026 05:00:00 [ AND Date < :] 03/01/2026 06:00:00\t"
                             "[LowRange:] 0.5\t[HighRange:] \t[DeadBand:] 2\t[FilterTag:] KQ:12:900\t"
                             "[FilterOp:] CYCLESTO\t[FilterValue:] 1"));
}

// A fresh reader prints both dates as the zero OLE date and every other field as empty text. It
// also does not hold its last run date.
TEST(SourceQueryLine, FreshReaderPrintsNullsAsEmptyText) {
    CustomSource source;
    EXPECT_EQ(source.LogCustomSourceQuery(),
              QStringLiteral("[SourceTag:] \t[SourceStat:] \t"
                             "[Date >= :] 12/30/1899 00:00:00 [ AND Date < :] 12/30/1899 00:00:00\t"
                             "[LowRange:] \t[HighRange:] \t[DeadBand:] \t[FilterTag:] \t[FilterOp:] \t"
                             "[FilterValue:] "));
    EXPECT_FALSE(source.HoldLastRunDate());
}

} // namespace
