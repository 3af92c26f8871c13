// Hostile texts in every place where a setting, the target or the source hands the collector a
// name: site ids, facility names and directories, user names, tags, passwords, comments. Each one
// is kept verbatim or refused with a message that says why; none changes a statement (a canary
// table in every database stays as it was), and none can forge a line of the text log.
#include "CommonFiles/collector/CommonLastRun.h"
#include "CommonFiles/collector/CommonLastRunReadWrite.h"
#include "CommonFiles/collector/CommonVarGatherer.h"
#include "CommonFiles/config/AppConfig.h"
#include "CommonFiles/config/ConfigPasswordHash.h"
#include "CommonFiles/config/ConfigurationKeys.h"
#include "CommonFiles/config/QTXConfiguration.h"
#include "CommonFiles/foundation/ActivityLog.h"
#include "CommonFiles/foundation/AppGlobals.h"
#include "CommonFiles/foundation/OleDate.h"
#include "CommonFiles/foundation/QTXLoggerTXT.h"
#include "CommonFiles/foundation/QTXmsgBoxHandler.h"
#include "CommonFiles/import/CommonFacilityWriter.h"
#include "CommonFiles/target/ConnectionManager.h"
#include "CommonFiles/target/TargetConnection.h"
#include "custom/CustomConfiguration.h"
#include "custom/CustomSource.h"
#include "fixtures/DatabaseHost.h"
#include "fixtures/SourceDatabase.h"
#include "fixtures/TargetDatabase.h"
#include "platform/ado/AdoTypes.h"
#include "platform/ado/ConnectionString.h"
#include "platform/ado/FaultHook.h"
#include "tests/support/LogCapture.h"
#include "tests/reliability/ReliabilityReport.h"
#include "tests/support/TempDir.h"
#include "tests/support/PgCluster.h"
#include "tests/support/ProgramConfiguration.h"
#include "tests/support/QtPrinters.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace {

using fixtures::Engine;

// Calls PgEnvironment::ensure while the file's statics are initialized, before any test in it
// runs.
const bool pgRegistered = PgEnvironment::ensure();

// One hostile text and the name that labels its failures.
struct HostileValue {
    std::string name;
    QString text;
};

// Repeats a 14-character piece of letters, quotes, punctuation and a blank. 286 pieces give 4004
// characters, and left keeps exactly 4000.
QString longText() {
    QString out;
    const QString piece = QStringLiteral("Ab9'\";-_%[]{} ");
    while (out.size() < 4000)
        out += piece;
    return out.left(4000);
}

// Sixteen values; the configuration-store test counts its cases from this list's size.
std::vector<HostileValue> hostileValues() {
    return {
        {"apostrophe", QStringLiteral("O'Brien")},
        {"double quotes", QStringLiteral("say \"hi\"")},
        {"semicolon", QStringLiteral("a;b")},
        {"statement end and comment", QStringLiteral("x'; DELETE FROM CANARY; --")},
        {"comment dashes", QStringLiteral("-- note")},
        {"brackets", QStringLiteral("[PLANT1]")},
        {"percent and underscore", QStringLiteral("100%_x")},
        {"CR LF", QStringLiteral("line1\r\nline2")},
        {"lone CR", QStringLiteral("a\rb")},
        {"NUL", QString(QStringLiteral("a")) + QChar(0) + QStringLiteral("b")},
        {"4000 characters", longText()},
        {"non-BMP characters", QString::fromUtf8("\xF0\x9F\x92\xA7 Wasser \xF0\x9D\x84\x9E")},
        {"semicolon and both quotes", QStringLiteral("a;b'c\"d")},
        {"braces", QStringLiteral("{x}")},
        {"blanks around", QStringLiteral("  padded  ")},
        {"forged log line", QStringLiteral("x\r\n12:34:56 : Import was successful.")},
    };
}

// What one hostile value did in one place.
enum class Verdict { Verbatim, Refused, Broken };

// Defaults to Broken, so a path that never sets an outcome counts against the component.
struct Outcome {
    Verdict verdict = Verdict::Broken;
    QString detail;
    static Outcome verbatim() { return {Verdict::Verbatim, {}}; }
    // A refusal must say why: a blank reason turns it into a Broken outcome.
    static Outcome refused(const QString& why) {
        return why.trimmed().isEmpty() ? Outcome{Verdict::Broken, "refused without a message"}
                                       : Outcome{Verdict::Refused, why};
    }
    static Outcome broken(const QString& why) { return {Verdict::Broken, why}; }
};

// Counts the cases of one test and reports every broken one.
class Tally {
public:
    // place prefixes every failure message, for instance "site id on SQLite".
    explicit Tally(std::string place) : place_(std::move(place)) {}
    // Reports once, when the tally goes out of scope at the end of its test, with the cases
    // handled out of all recorded.
    ~Tally() { reliability::reportFigure(QStringLiteral("hostile_handled"), handled_, total_); }

    // An extra promise every case must keep ("" when kept), such as: no statement text holds the
    // value.
    std::function<QString(const HostileValue&)> alsoCheck;

    // alsoCheck runs only for outcomes not already Broken, and can still turn a Verbatim or
    // Refused outcome into Broken. ADD_FAILURE does not stop the test, so every remaining case is
    // still recorded.
    void record(const std::string& component, const HostileValue& value, Outcome outcome) {
        ++total_;
        if (alsoCheck && outcome.verdict != Verdict::Broken) {
            const QString broken = alsoCheck(value);
            if (!broken.isEmpty()) outcome = Outcome::broken(broken);
        }
        if (outcome.verdict != Verdict::Broken) {
            ++handled_;
            return;
        }
        ADD_FAILURE() << place_ << " / " << component << " / " << value.name << ": "
                      << outcome.detail.toStdString();
    }
    int total() const { return total_; }

private:
    std::string place_;
    int handled_ = 0;
    int total_ = 0;
};

// A NUL cannot be part of a file-system name, so the folder test refuses such values before
// touching the disk.
bool hasNul(const QString& s) {
    return s.contains(QChar(0));
}

// ---------------------------------------------------------------------------------------------
// The configuration store: every hostile value in every kind of setting, saved plain and
// enciphered and read back by a second store.

TEST(HostileInput, ConfigurationStoreKeepsOrRefusesEveryValue) {
    // Every value goes into every key below, once saved plain and once enciphered.
    Tally tally("configuration store");
    const QStringList keys = {
        QStringLiteral("K48213\\SITE_ID"),
        QStringLiteral("K48213\\SQL_USERNAME"),
        QStringLiteral("K48213\\SQL_PASSWORD"),
        QStringLiteral("K48213\\SQL_URL"),
        QStringLiteral("K48213\\DATA_TABLE"),
        QStringLiteral("OPTIONS\\PASSWORD_PROTECT_CONFIG_PASSWORD"),
        QStringLiteral("OPTIONS\\NOIU\\LIMITFACILITY"),
    };
    // 16 values × 7 keys × 2 forms; each round starts with a fresh folder, log and store.
    for (const HostileValue& v : hostileValues()) {
        for (const QString& key : keys) {
            for (const bool encrypted : {false, true}) {
                TempDir dir;
                ScratchLog capture(9);
                QTXConfiguration config;
                config.setLogHandler(&capture.log());
                ProgramConfiguration::define(config, ProgramConfiguration::fileOf(dir.path()));
                config.setItem(key, v.text);
                config.setEncryptData(encrypted);
                const bool saved = config.SaveConfig();
                Outcome outcome;
                // A refused save is accepted only if its logged reason is not blank, no file
                // exists at the path, and the store still counts its change as unsaved.
                if (!saved) {
                    const QStringList lines = capture.messages();
                    outcome = Outcome::refused(lines.isEmpty() ? QString() : lines.join(" / "));
                    if (QFile::exists(config.path())) outcome = Outcome::broken("a refused save left a file");
                    if (!config.ChangeWasMade()) outcome = Outcome::broken("a refused save passed for saved");
                } else {
                    // A second, fresh store reads the file back, so nothing held in the first
                    // store's memory enters the comparison.
                    QTXConfiguration again;
                    ProgramConfiguration::define(again, config.path());
                    // A value read back as a password hash is accepted only for the configuration
                    // password key, and only when the hash matches the original text. Any other
                    // key must return the text exactly.
                    if (!again.ReadConfig())
                        outcome = Outcome::broken("the saved file does not load");
                    else if (ConfigPasswordHash::IsHash(again.item(key))
                                 ? key != Keys::PasswordProtectConfigPassword ||
                                       !ConfigPasswordHash::Matches(again.item(key), v.text)
                                 : again.item(key) != v.text)
                        // The configuration password is kept as its hash, which must take the value.
                        outcome = Outcome::broken("read back as [" + again.item(key) + "]");
                    else
                        outcome = Outcome::verbatim();
                }
                tally.record(key.toStdString() + (encrypted ? " enciphered" : " plain"), v, outcome);
            }
        }
    }
    // Seven keys in two forms for each value.
    EXPECT_EQ(tally.total(), int(hostileValues().size()) * 7 * 2);
}

// The dump shows every setting but no password, and no value can start a line of its own.
TEST(HostileInput, ConfigurationDumpMasksPasswordsAndCannotBeForged) {
    // Both the password and the site id get the hostile text, so the dump must mask the one and
    // keep the other on one line.
    Tally tally("configuration dump");
    for (const HostileValue& v : hostileValues()) {
        ScratchLog capture(9);
        QTXConfiguration config;
        config.setLogHandler(&capture.log());
        DefineStartupKeys(config);
        CustomConfiguration::DefineTree(config);
        config.setItem("K48213\\SQL_PASSWORD", v.text);
        config.setItem("K48213\\SITE_ID", v.text);
        config.dumpConfiguration();
        const QByteArray bytes = capture.fileBytes();
        // Counts entries by their leading time stamp, so a value carrying its own line break and
        // stamp would add one.
        const int entries = capture.stampedLineCount();
        // The frame lines, the heading and one line per key.
        const int expected = 3 + int(config.TreeHash().Keys().size());
        Outcome outcome = Outcome::verbatim();
        // A wrong count means a value began an entry of its own or a line was lost.
        if (entries != expected)
            outcome = Outcome::broken(QString("%1 log entries for %2 writes").arg(entries).arg(expected));
        else if (v.text.size() > 3 && bytes.contains(v.text.toUtf8()) &&
                 !capture.messages().contains("K48213\\SITE_ID : " + v.text))
            outcome = Outcome::broken("the site id was not dumped as one entry");
        // The password may only appear as part of the site id's line.
        const QString masked = "K48213\\SQL_PASSWORD : " + QTXConfiguration::MaskedValue;
        // This checks that the masked line is present; the next record counts the case as handled
        // if it is.
        if (!capture.messages().contains(masked))
            outcome = Outcome::broken("the password line is not masked");
        tally.record("dump", v, outcome);
    }
}

// Log lines: a value with line breaks of its own stays one entry, and reads back whole.
TEST(HostileInput, LogValuesCannotForgeLines) {
    // Two writes per value, read back both from the capture and from the file on disk.
    Tally tally("text log");
    for (const HostileValue& v : hostileValues()) {
        ScratchLog capture(9);
        capture.log().WriteLog(QStringLiteral("Processing facility '") + v.text + QStringLiteral("' (X)"), 0);
        capture.log().WriteLog(QStringLiteral("after"), 0);
        // Exactly two stamped entries: the hostile value's line breaks must not start a third.
        const int entries = capture.stampedLineCount();
        Outcome outcome = Outcome::verbatim();
        if (entries != 2) outcome = Outcome::broken(QString("%1 entries for 2 writes").arg(entries));
        // The entries as read from the file: the first must still begin with the write's prefix,
        // and the last must be "after".
        const QStringList lines = capture.fileMessages();
        if (lines.isEmpty() || !lines.first().startsWith(QStringLiteral("Processing facility '")))
            outcome = Outcome::broken("the entry does not start the file");
        if (lines.isEmpty() || lines.last() != QStringLiteral("after"))
            outcome = Outcome::broken("the next entry moved");
        tally.record("WriteLog", v, outcome);
    }
}

// ---------------------------------------------------------------------------------------------
// Database components, on every engine: a target with one facility and a source with one site,
// each database holding a canary table that no statement may touch.

const QString Facility = QStringLiteral("PLANT1");
// The collector's interface id and the variable id that the fixture rows and the readers below
// use.
const int InterfaceId = 101;
const int VarId = 1001;

QString engineName(Engine e) {
    return e == Engine::SQLite ? QStringLiteral("SQLite") : QStringLiteral("PostgreSQL");
}

// Runs each test on SQLite and PostgreSQL. Each test gets a new target and source, a canary table
// in each database, and a fresh AppConfig setup.
class HostileDatabaseTest : public ::testing::TestWithParam<Engine> {
protected:
    // The home folder and the key definitions are static, so they are made once per process,
    // although both instantiations and the subclass call this.
    static void SetUpTestSuite() {
        static TempDir home;
        qputenv("K48213_HOME", home.path().toUtf8());
        static const bool keys = [] {
            DefineStartupKeys(AppConfig());
            CustomConfiguration::DefineTree(AppConfig());
            // Routes the message box to AppLog and silences it, so refusals end up in the captured
            // log instead of a dialog.
            AppMsgBox().setLogHandler(&AppLog());
            AppMsgBox().setSilentOperation(true);
            return true;
        }();
        (void)keys;
    }

    // The hook records the text of every call except Open into statements_, so pastedInto can
    // search every statement sent during the test.
    void SetUp() override {
        // Every statement the layer sends: a value must travel as a parameter, never as text.
        ado::setFaultHook([this](const ado::CallInfo& call) {
            if (call.kind != ado::CallInfo::Open) statements_.append(call.text);
        });
        if (GetParam() == Engine::SQLite) {
            folder_ = std::make_unique<TempDir>(TempDir::Place::MemoryWhenRoom);
            host_ = fixtures::DatabaseHost::sqliteFolder(folder_->path());
        } else {
            // The PostgreSQL cluster is shared across tests and started on first use.
            PgCluster& pg = PgCluster::shared();
            if (!pg.running()) pg.start();
            host_ = fixtures::DatabaseHost::postgres(QStringLiteral("127.0.0.1"), pg.port(), pg.superuser());
        }
        // One facility, one collector and one variable with the tag KQ:12:305. The source readings
        // below are filed under 12 and 305, the numbers in that tag.
        target_.emplace(fixtures::TargetDatabase::create(host_));
        target_->addFacility({Facility, QStringLiteral("Plant One"), Variant::null(),
                              Variant::fromDate(OleDate::fromParts(2000, 1, 1))});
        target_->addCollector({.interfaceId = InterfaceId, .name = QStringLiteral("North")});
        target_->addVariable(Facility, {.varid = VarId,
                                        .varnum = 1,
                                        .name = QStringLiteral("Flow"),
                                        .scadatag = QStringLiteral("KQ:12:305"),
                                        .interfaceId = InterfaceId});
        source_.emplace(fixtures::SourceDatabase::create(host_));
        source_->addSite(QStringLiteral("NW01"), QStringLiteral("NW01_DATA"));
        std::vector<fixtures::Reading> readings;
        // Six readings at 10:00 to 10:50, valued 0 to 50, inside the slot SlotStart to SlotEnd.
        for (int m = 0; m < 60; m += 10)
            readings.push_back({OleDate::fromParts(2024, 3, 1, 10, m), double(m), false});
        source_->addReadings(QStringLiteral("NW01_DATA"), 12, 305, readings);

        // A canary in the root, the facility and the source database; damage checks all three
        // after each case.
        for (const QString& catalog : {QStringLiteral("QTXROOT"), Facility})
            target_->exec(catalog, canaryScript());
        source_->exec(canaryScript());

        // AppConfig is shared across tests, so every setting the tests change is reset here to a
        // known value before each one.
        setConfig("VESKDRAQ\\VESKDRAQ_CONNECTION_DBTYPE", "2");
        setConfig("VESKDRAQ\\VESKDRAQ_CONNECTION_PROVIDER", "SQLNCLI");
        setConfig("VESKDRAQ\\VESKDRAQ_CONNECTION_DATASOURCE", host_.dataSource());
        setConfig("VESKDRAQ\\VESKDRAQ_CONNECTION_CUSTOMIZATIONS", "");
        setConfig("OPTIONS\\NOIU\\LIMITFACILITY", "");
        setConfig("OPTIONS\\AUTOMATED_IMPORT\\SUBMIT_CALC_REQUEST", "NO");
        setConfig("K48213\\SQL_URL", host_.dataSource());
        setConfig("K48213\\SQL_USERNAME", "username");
        setConfig("K48213\\SQL_PASSWORD", "tilvorna");
        setConfig("K48213\\SITE_ID", "NW01");
        setConfig("K48213\\DATA_TABLE", "");
        SetRunAsNTService(true);
    }

    // The hook captures this; clearing it keeps later calls from appending to the list of a
    // destroyed fixture.
    void TearDown() override {
        ado::setFaultHook({});
        SetRunAsNTService(false);
        AppLog().closeLog();
        AppLog().setEnabled(false);
    }

    // The first statement whose text holds the value, as a failure; "" when none does.
    QString pastedInto(const HostileValue& v) const {
        // Texts with fewer than three non-blank characters are skipped, since such short text can
        // appear in any statement.
        if (v.text.trimmed().size() < 3) return {};
        for (const QString& statement : statements_)
            if (statement.contains(v.text))
                return QStringLiteral("the value is part of a statement: ") + statement.left(200);
        return {};
    }
    std::string place(const char* what) const {
        return what + (" on " + engineName(GetParam()).toStdString());
    }
    // Every case of the tally also checks that no statement holds the value.
    void watch(Tally& t) {
        // Installs pastedInto as the tally's extra check, so every recorded case also fails if any
        // statement so far holds its value.
        t.alsoCheck = [this](const HostileValue& v) { return pastedInto(v); };
    }

    static QString canaryScript() {
        return QStringLiteral("CREATE TABLE CANARY (ID INTEGER, NOTE VARCHAR(40));"
                              "INSERT INTO CANARY (ID, NOTE) VALUES (1, 'intact');");
    }
    static void setConfig(const char* key, const QString& value) {
        AppConfig().setItem(QString::fromLatin1(key), value);
    }

    // Every database still holds its canary row, and the tables the program reads are unchanged.
    QString damage() {
        // Returns "" when everything is intact, otherwise each finding joined with "; ".
        QStringList out;
        // The canary must be exactly one row of two columns holding 1 and 'intact'.
        auto check = [&](const QString& where, const QList<QList<Variant>>& rows) {
            if (rows.size() != 1 || rows[0].size() != 2 || rows[0][0].toInt32() != 1 ||
                rows[0][1].toText() != QLatin1String("intact"))
                out << where + " canary changed";
        };
        check("root", target_->query("QTXROOT", "SELECT ID, NOTE FROM CANARY"));
        check("facility", target_->query(Facility, "SELECT ID, NOTE FROM CANARY"));
        check("source", source_->query("SELECT ID, NOTE FROM CANARY"));
        // The program's own tables: SYSTEMS and Facility must not be emptied, and VarDesc must
        // still hold exactly the one variable.
        if (source_->query("SELECT COUNT(*) FROM SYSTEMS")[0][0].toInt32() < 1) out << "SYSTEMS emptied";
        if (target_->query("QTXROOT", "SELECT COUNT(*) FROM Facility")[0][0].toInt32() < 1)
            out << "Facility emptied";
        if (target_->query(Facility, "SELECT COUNT(*) FROM VarDesc")[0][0].toInt32() != 1)
            out << "VarDesc changed";
        return out.join("; ");
    }

    // AppLog() in a fresh folder; its messages since.
    void startLog() {
        // The previous capture is dropped before a new one is attached, and the log gets a fresh
        // folder. Buffer length 1 and verbosity 9 are set so each message can be found in the
        // capture and on disk.
        AppLog().closeLog();
        capture_.reset();
        logDir_ = std::make_unique<TempDir>();
        capture_ = std::make_unique<LogCapture>(AppLog());
        AppLog().setLogPath(logDir_->path());
        AppLog().setLogHandleFile(logDir_->file("handle"));
        AppLog().setBufferLength(1);
        AppLog().setVerbosity(9);
        AppLog().setEnabled(true);
    }
    // Empty until startLog has run once.
    QStringList logMessages() { return capture_ ? capture_->messages() : QStringList(); }
    // Entries that begin with a time stamp, however a reader splits lines.
    int logEntries() {
        // Closes the log first so buffered text is on disk, then counts stamped lines across every
        // file in the folder. Each call closes the log again.
        AppLog().closeLog();
        return LogCapture::stampedLineCount(LogCapture::folderBytes(logDir_->path()));
    }
    // The failure lines among the messages (the refusal's reason).
    QString failureText(const QStringList& lines) {
        // "rror" matches both "Error" and "error". Any line containing one of these words is taken
        // as part of the refusal's reason.
        QStringList out;
        for (const QString& l : lines)
            if (l.contains("rror") || l.contains("Unable") || l.contains("Refused") ||
                l.contains("Invalid") || l.contains("failed") || l.contains("too long"))
                out << l;
        return out.join(" / ");
    }

    // Log entries of a last-run update and of a limited gathering, for a name without surprises.
    int persistEntries(const QString& facility, double when) {
        startLog();
        CommonLastRun lastRun;
        EXPECT_TRUE(lastRun.PersistLastRunDate(InterfaceId, facility, when));
        return logEntries();
    }
    // Gathers with the given limit, then clears the limit again, so the caller's setting does not
    // carry over.
    int gatherEntries(const QString& limit) {
        setConfig("OPTIONS\\NOIU\\LIMITFACILITY", limit);
        startLog();
        ado::Connection rootCn = openRoot();
        CommonVarGatherer gatherer;
        EXPECT_TRUE(gatherer.ReadVeskDRAQ(InterfaceId, rootCn));
        rootCn.Close();
        setConfig("OPTIONS\\NOIU\\LIMITFACILITY", "");
        return logEntries();
    }

    // Opens a root connection through the same manager setup as the collector; a failed setup only
    // records an expectation failure.
    ado::Connection openRoot() {
        ConnectionManager manager;
        EXPECT_TRUE(InitTargetConnectionManager(manager));
        ado::Connection cn;
        manager.ConfigCnn4QTXROOT(cn);
        cn.Open();
        return cn;
    }

    // folder_ exists only on SQLite. target_ and source_ are optional because they are created in
    // SetUp.
    std::unique_ptr<TempDir> folder_;
    std::unique_ptr<TempDir> logDir_;
    std::unique_ptr<LogCapture> capture_;
    fixtures::DatabaseHost host_;
    std::optional<fixtures::TargetDatabase> target_;
    std::optional<fixtures::SourceDatabase> source_;
    QStringList statements_;
};

// The one-hour slot that holds all six readings.
const double SlotStart = OleDate::fromParts(2024, 3, 1, 10, 0);
const double SlotEnd = OleDate::fromParts(2024, 3, 1, 11, 0);
constexpr double ExpectedAverage = 25.0; // readings 0, 10, ..., 50

// The site id names the site's SYSTEMS row: a site whose id is the hostile text is found by it
// and read; where the engine cannot hold the text, the read fails with its reason in the log.
TEST_P(HostileDatabaseTest, SiteIdsAreLookedUpVerbatim) {
    // Each value is tried as the id of a SYSTEMS row and then as the SITE_ID setting the reader
    // looks up.
    Tally tally(place("site id"));
    watch(tally);
    for (const HostileValue& v : hostileValues()) {
        startLog();
        // Where the engine cannot keep the id (its length, a NUL), the reader must refuse it.
        bool stored = false;
        // Adding the row may throw, or the engine may keep an altered text; stored is true only
        // when a row reads back equal. Rows from earlier values stay in SYSTEMS.
        try {
            source_->addSystemRow(v.text, QStringLiteral("NW01_DATA"));
            for (const QList<Variant>& row : source_->query("SELECT SystemID FROM SYSTEMS"))
                if (row[0].toText() == v.text) stored = true;
        } catch (const std::exception&) {
        }
        // DATA_TABLE is cleared, so the reader must find the table through SYSTEMS and, to pass,
        // remember NW01_DATA in the setting.
        setConfig("K48213\\SITE_ID", v.text);
        setConfig("K48213\\DATA_TABLE", "");
        Outcome outcome;
        {
            CustomSource reader;
            reader.setSourceTag(QStringLiteral("KQ:12:305"));
            reader.setSourceStatistic(QStringLiteral("AVERAGE"));
            reader.setStartdate(SlotStart);
            reader.setEnddate(SlotEnd);
            bool error = false;
            const Variant value = reader.GetDoubleResult(error);
            const QStringList lines = logMessages();
            // A connection error is Broken. The average of 25 for a stored id is Verbatim only if
            // the table was remembered. A null for an id the engine refused is Refused with its
            // failure lines, and any other combination is Broken.
            if (error)
                outcome = Outcome::broken("connection error");
            else if (!value.isNull() && value.toDouble() == ExpectedAverage && stored)
                outcome = AppConfig().item("K48213\\DATA_TABLE") == "NW01_DATA"
                              ? Outcome::verbatim()
                              : Outcome::broken("table not remembered");
            else if (value.isNull() && !stored)
                outcome = Outcome::refused(failureText(lines));
            else
                outcome = Outcome::broken("value " + value.toText() +
                                          (stored ? " for a stored id" : " for an id the engine refused"));
        }
        // A damaged canary or emptied table overrides whatever the read looked like.
        const QString dmg = damage();
        if (!dmg.isEmpty()) outcome = Outcome::broken(dmg);
        tally.record("SYSTEMS lookup", v, outcome);
    }
}

// Tags are checked before any statement is built; an invalid one is refused with its line.
// Checked before any engine is involved: once, on the embedded database.
class HostileSettingsTest : public HostileDatabaseTest {};

// Four places for the value, each expecting a line that starts with its prefix. Then the
// readings-table setting is tried through a full read.
TEST_P(HostileSettingsTest, TagsAndTableNamesAreRefusedBeforeAnyStatement) {
    Tally tally(place("tags"));
    watch(tally);
    for (const HostileValue& v : hostileValues()) {
        struct Place {
            std::string name;
            std::function<void(CustomSource&)> set;
            QString expected;
        };
        const Place places[] = {
            {"source tag", [&](CustomSource& r) { r.setSourceTag(v.text); },
             "Validation Error : Invalid Senvista Source Tag"},
            {"source tag suffix", [&](CustomSource& r) { r.setSourceTag("KQ:12:305" + v.text); },
             "Validation Error : Invalid Senvista Source Tag"},
            {"filter tag",
             [&](CustomSource& r) {
                 r.setSourceTag(QStringLiteral("KQ:12:305"));
                 r.setFilterTag(Variant(v.text));
             },
             "Validation Error : Invalid Senvista Filter Tag"},
            {"statistic",
             [&](CustomSource& r) {
                 r.setSourceTag(QStringLiteral("KQ:12:305"));
                 r.setSourceStatistic(v.text);
             },
             "Validation Error : Unsupported Statistic '"},
        };
        for (const Place& place : places) {
            startLog();
            CustomSource reader;
            // Set before place.set, so only the place's own setting is hostile. The statistic
            // place then overwrites it.
            reader.setSourceStatistic(QStringLiteral("AVERAGE"));
            place.set(reader);
            const bool valid = reader.Validate();
            const QStringList lines = logMessages();
            Outcome outcome;
            bool lineFound = false;
            for (const QString& l : lines)
                if (l.startsWith(place.expected)) lineFound = true;
            // Acceptance is Broken. A refusal without its line is Broken too, and otherwise the
            // expected prefix is the reason.
            if (valid)
                outcome = Outcome::broken("accepted");
            else if (!lineFound)
                outcome = Outcome::broken("refused without its line: " + lines.join(" / "));
            else
                outcome = Outcome::refused(place.expected);
            const QString dmg = damage();
            if (!dmg.isEmpty()) outcome = Outcome::broken(dmg);
            tally.record(place.name, v, outcome);
        }

        // A configured readings table that is not a plain name never reaches a statement.
        startLog();
        // The site is plain, so only the hostile DATA_TABLE can make the read fail.
        setConfig("K48213\\SITE_ID", "NW01");
        setConfig("K48213\\DATA_TABLE", v.text);
        Outcome outcome;
        {
            CustomSource reader;
            reader.setSourceTag(QStringLiteral("KQ:12:305"));
            reader.setSourceStatistic(QStringLiteral("AVERAGE"));
            reader.setStartdate(SlotStart);
            reader.setEnddate(SlotEnd);
            bool error = false;
            const Variant value = reader.GetDoubleResult(error);
            const QStringList lines = logMessages();
            const QString why = failureText(lines);
            // The setting is trimmed first; blanks around a plain name leave a table that does
            // not exist, which the read reports like any failed query.
            const bool plain = CustomSource::IsPlainTableName(v.text.trimmed());
            // A plain name must fail as a query; any other name must be refused as not plain,
            // before any statement holds it.
            const QString expected = plain ? QStringLiteral("Execution Error occured reading source data")
                                           : QStringLiteral("not a plain table name");
            if (!value.isNull())
                outcome = Outcome::broken("read from table [" + v.text + "]");
            else if (!why.contains(expected))
                outcome = Outcome::broken("no refusal line: " + lines.join(" / "));
            else
                outcome = Outcome::refused(why);
            // Each captured message must be one stamped entry on disk; more entries mean the value
            // split the line.
            if (logEntries() != lines.size()) outcome = Outcome::broken("the refusal line was split");
        }
        setConfig("K48213\\DATA_TABLE", "");
        const QString dmg = damage();
        if (!dmg.isEmpty()) outcome = Outcome::broken(dmg);
        tally.record("DATA_TABLE", v, outcome);
    }
}

// The source account: user name and password reach the connection string as given, or the
// string is refused as a whole.
TEST_P(HostileSettingsTest, SourceCredentialsReachTheConnectionStringVerbatim) {
    Tally tally(place("source credentials"));
    watch(tally);
    for (const HostileValue& v : hostileValues()) {
        // The value goes into each of the three account settings in turn.
        for (const char* key : {"K48213\\SQL_USERNAME", "K48213\\SQL_PASSWORD", "K48213\\SQL_URL"}) {
            // All three are reset each round, so only one setting holds the hostile text at a
            // time.
            setConfig("K48213\\SQL_USERNAME", "username");
            setConfig("K48213\\SQL_PASSWORD", "tilvorna");
            setConfig("K48213\\SQL_URL", host_.dataSource());
            setConfig(key, v.text);
            CustomSource reader;
            // The unmasked string is parsed back. A parse error counts as refusing the string as a
            // whole, with the parser's description as the reason.
            const QString text = reader.GenerateSourceConnString(false);
            Outcome outcome;
            try {
                const ado::ConnectionString cs = ado::ConnectionString::parse(text);
                const QString got = QString(key).endsWith("USERNAME")   ? cs.userId()
                                    : QString(key).endsWith("PASSWORD") ? cs.password()
                                                                        : cs.dataSource();
                if (got != v.text)
                    outcome = Outcome::broken("parsed as [" + got + "]");
                else if (cs.catalog() != "VIRev" || cs.provider() != "SQLOLEDB.1")
                    outcome = Outcome::broken("another key was changed");
                else
                    outcome = Outcome::verbatim();
            } catch (const ado::AdoError& e) {
                outcome = Outcome::refused(e.description());
            }
            // The masked form never shows the password.
            if (QString(key).endsWith("PASSWORD") && v.text.size() > 2 &&
                reader.GenerateSourceConnString(true).contains(v.text))
                outcome = Outcome::broken("password in the masked string");
            tally.record(key, v, outcome);
        }
    }
    // Restores the account settings after the last round, for later tests that share AppConfig.
    setConfig("K48213\\SQL_USERNAME", "username");
    setConfig("K48213\\SQL_PASSWORD", "tilvorna");
    setConfig("K48213\\SQL_URL", host_.dataSource());
}

// Facility names come from the target's Facility table. One that cannot be a database name never
// reaches a connection string; its rows in the root tables are still kept and found verbatim.
TEST_P(HostileDatabaseTest, FacilityNamesAreKeptVerbatimOrRefused) {
    // Each value is tried in four places: the facility connection string, the g2_server_run row,
    // the service's last-run record, and the facility limit.
    Tally tally(place("facility names"));
    watch(tally);
    for (const HostileValue& v : hostileValues()) {
        ConnectionManager manager;
        ASSERT_TRUE(InitTargetConnectionManager(manager));
        // An empty string means the name was refused. Otherwise the parsed catalog must equal the
        // name in upper case, so "[PLANT1]" must come back as "[PLANT1]".
        const QString text = manager.BuildConnectionString(v.text);
        Outcome outcome;
        if (text.isEmpty())
            outcome = Outcome::refused("not a database name");
        else
            outcome = ado::ConnectionString::parse(text).catalog() == v.text.toUpper()
                          ? Outcome::verbatim()
                          : Outcome::broken("catalog of [" + text + "]");
        tally.record("facility connection string", v, outcome);

        // The last-run row of such a facility (the last-run viewer writes and reads one).
        startLog();
        ado::Connection root = openRoot();
        CommonLastRunReadWrite rw;
        const double when = OleDate::fromParts(2024, 3, 1, 6, 0);
        // The viewer's pair of calls; the read runs only when the write succeeded.
        const bool written = rw.SetLastRunDate(v.text, when, root, InterfaceId);
        // The viewer shows the connection's error when the write returns False.
        const QString why = root.Errors().isEmpty() ? QString() : root.Errors().first().description;
        double back = 0;
        const bool read = written && rw.ReadLastRunInfo(v.text, root, back, InterfaceId);
        root.Close();
        // Verbatim needs the write, the read, the same date and the same facility id. A failed
        // write is refused with the connection's first error, and refused() turns a missing error
        // into Broken.
        if (written && read && back == when && rw.FacilityID() == v.text)
            outcome = Outcome::verbatim();
        else if (!written)
            outcome = Outcome::refused(why);
        else
            outcome = Outcome::broken("read back [" + rw.FacilityID() + "]");
        const QString dmg = damage();
        if (!dmg.isEmpty()) outcome = Outcome::broken(dmg);
        tally.record("g2_server_run row", v, outcome);

        // The service's record of a facility's run, and its log line: as many log entries as for
        // a plain name.
        const int plainEntries = persistEntries(QStringLiteral("PLAIN1"), when);
        startLog();
        CommonLastRun lastRun;
        const bool persisted = lastRun.PersistLastRunDate(InterfaceId, v.text, when);
        const int entries = logEntries();
        // When persisted, the row must be found by a parameterised query on its filename, and the
        // log must have as many entries as for a plain name.
        if (persisted) {
            const auto rows = target_->query(
                "QTXROOT", "SELECT LASTRUN FROM g2_server_run WHERE filename = ?", {Variant(v.text)});
            outcome = rows.size() == 1 ? Outcome::verbatim() : Outcome::broken("row not found by its name");
            if (entries != plainEntries)
                outcome = Outcome::broken(
                    QString("%1 log entries, %2 for a plain name").arg(entries).arg(plainEntries));
        } else {
            // Documented to fail without a line of its own; the import then logs its warning.
            outcome =
                Outcome::refused(GetParam() == Engine::PostgreSQL
                                     ? QStringLiteral("False, and the import's 'WARNING : Unable to persist "
                                                      "Last Run Date'")
                                     : QString());
        }
        const QString dmg2 = damage();
        if (!dmg2.isEmpty()) outcome = Outcome::broken(dmg2);
        tally.record("PersistLastRunDate", v, outcome);

        // A facility limit names one facility: the gathering query compares it as a value.
        const int plainGatherEntries = gatherEntries(QStringLiteral("NOSUCHPLANT"));
        setConfig("OPTIONS\\NOIU\\LIMITFACILITY", v.text);
        startLog();
        {
            ado::Connection rootCn = openRoot();
            CommonVarGatherer gatherer;
            const bool ok = gatherer.ReadVeskDRAQ(InterfaceId, rootCn);
            const QString why = rootCn.Errors().isEmpty() ? QString() : rootCn.Errors().first().description;
            rootCn.Close();
            // -1 when no hash was built. No facility has the hostile name, so the only passing
            // count is 0.
            const int facilities =
                gatherer.FacilID2FacilNameHash() ? gatherer.FacilID2FacilNameHash()->Count() : -1;
            if (!ok)
                outcome = Outcome::refused(why);
            else if (facilities != 0)
                outcome = Outcome::broken(QString("%1 facilities gathered").arg(facilities));
            else
                outcome = Outcome::verbatim();
            // Compared whatever the outcome above; logEntries closes the log on each call.
            if (logEntries() != plainGatherEntries)
                outcome = Outcome::broken(
                    QString("%1 log entries, %2 for a plain name").arg(logEntries()).arg(plainGatherEntries));
        }
        // Clears the limit before damage runs its queries and the next value begins.
        setConfig("OPTIONS\\NOIU\\LIMITFACILITY", "");
        const QString dmg3 = damage();
        if (!dmg3.isEmpty()) outcome = Outcome::broken(dmg3);
        tally.record("LIMITFACILITY", v, outcome);
    }
}

// A facility's directory replaces the data source of its connection: as given, or not at all.
TEST_P(HostileDatabaseTest, FacilityDirectoriesReachTheConnectionStringVerbatim) {
    Tally tally(place("facility directories"));
    watch(tally);
    for (const HostileValue& v : hostileValues()) {
        Outcome outcome;
        bool stored = false;
        try {
            // The update may throw, or the engine may store an altered text. Only a directory that
            // reads back equal is passed on.
            target_->run("QTXROOT", "UPDATE Facility SET directory = ? WHERE filename = ?",
                         {Variant(v.text), Variant(Facility)});
            stored = target_->query("QTXROOT", "SELECT directory FROM Facility")[0][0].toText() == v.text;
        } catch (const std::exception&) {
        }
        // Such a case is refused without involving the collector at all.
        if (!stored) {
            // The engine cannot keep such a directory (its length, a NUL): nothing of it reaches
            // the collector.
            tally.record("replacement data source", v, Outcome::refused(QStringLiteral("not storable")));
            continue;
        }
        ado::Connection root = openRoot();
        ConnectionManager manager;
        ASSERT_TRUE(InitTargetConnectionManager(manager));
        // The replacement must be switched on before the map is read, or BuildConnectionString
        // would keep the configured data source.
        manager.setDataSourceReplace(true);
        const bool refreshed = manager.RefreshDsHASH(root);
        root.Close();
        const QString text = manager.BuildConnectionString(Facility);
        try {
            const ado::ConnectionString cs = ado::ConnectionString::parse(text);
            if (!refreshed)
                outcome = Outcome::broken("map not read");
            else if (cs.dataSource() == v.text.trimmed())
                outcome = Outcome::verbatim();
            else if (cs.dataSource().isEmpty())
                outcome = Outcome::refused("the directory cannot be written into a connection string");
            else
                outcome = Outcome::broken("data source [" + cs.dataSource() + "]");
            // Whatever happened to the data source, the catalog and user id must keep their
            // values, or the case is Broken.
            if (cs.catalog() != Facility || cs.userId() != "QTXDBA")
                outcome = Outcome::broken("keys changed: " + text);
        } catch (const ado::AdoError& e) {
            outcome = Outcome::refused(e.description());
        }
        const QString dmg = damage();
        if (!dmg.isEmpty()) outcome = Outcome::broken(dmg);
        tally.record("replacement data source", v, outcome);
    }
}

// User names written into the target's audit columns, and comments: stored as given, or the
// write fails with the engine's reason in the log.
TEST_P(HostileDatabaseTest, WriteAsUsersAndCommentsAreStoredVerbatim) {
    Tally tally(place("audit users and comments"));
    watch(tally);
    // Advanced for each value, so every write lands on its own date. Earlier rows stay in DATATBL.
    double day = OleDate::fromParts(2024, 3, 1);
    for (const HostileValue& v : hostileValues()) {
        day = OleDate::addDays(day, 1);
        startLog();
        Outcome outcome;
        {
            CommonFacilityWriter writer;
            writer.setfacilID(Facility);
            writer.setLockDate(OleDate::fromParts(2000, 1, 1));
            writer.setWriteAsUser(v.text);
            // Writes 2.5 for the variable on that day as the hostile user.
            const bool ok =
                writer.WriteToVeskDRAQ(fixtures::VarTypeCode::Daily, VarId, day, 2.5, QString(), 1);
            const QStringList lines = logMessages();
            const auto rows =
                target_->query(Facility, "SELECT audituser FROM DATATBL WHERE varid = ? AND datestamp = ?",
                               {Variant(VarId), Variant::fromDate(day)});
            // Verbatim when exactly one row holds the user as given. A failed write with no row is
            // Refused, with the failure lines or else all lines as the reason. Anything else, such
            // as a row after a failed write, is Broken.
            if (ok && rows.size() == 1 && rows[0][0].toText() == v.text)
                outcome = Outcome::verbatim();
            else if (!ok && rows.isEmpty())
                outcome =
                    Outcome::refused(failureText(lines).isEmpty() ? lines.join(" / ") : failureText(lines));
            else
                outcome = Outcome::broken(QString("write %1, %2 rows, user [%3]")
                                              .arg(ok)
                                              .arg(rows.size())
                                              .arg(rows.isEmpty() ? QString() : rows[0][0].toText()));
            writer.DestroyConnection();
        }
        QString dmg = damage();
        if (!dmg.isEmpty()) outcome = Outcome::broken(dmg);
        tally.record("write-as user", v, outcome);

        // A second writer stores the value as a comment for the same variable and day.
        startLog();
        {
            CommonFacilityWriter writer;
            writer.setfacilID(Facility);
            writer.setLockDate(OleDate::fromParts(2000, 1, 1));
            const bool ok = writer.WriteCOMtoVeskDRAQ(fixtures::VarTypeCode::Daily, VarId, day, v.text);
            const auto rows =
                target_->query(Facility, "SELECT comment FROM DATATBL_C WHERE varid = ? AND datestamp = ?",
                               {Variant(VarId), Variant::fromDate(day)});
            // The expected comment is CutComment's result, so a long value compares against its
            // cut form, not the full text.
            const QString expected = CommonFacilityWriter::CutComment(v.text);
            if (ok && rows.size() == 1 && rows[0][0].toText() == expected)
                outcome = Outcome::verbatim();
            else if (!ok && rows.isEmpty())
                outcome = Outcome::refused("the comment write failed");
            else
                outcome = Outcome::broken(QString("write %1, %2 rows, comment [%3]")
                                              .arg(ok)
                                              .arg(rows.size())
                                              .arg(rows.isEmpty() ? QString() : rows[0][0].toText()));
            writer.DestroyConnection();
        }
        dmg = damage();
        if (!dmg.isEmpty()) outcome = Outcome::broken(dmg);
        tally.record("comment", v, outcome);
    }
}

// Names each instantiation's tests after its engine.
std::string engineLabel(const ::testing::TestParamInfo<Engine>& info) {
    return engineName(info.param).toStdString();
}

INSTANTIATE_TEST_SUITE_P(Engines, HostileDatabaseTest, ::testing::Values(Engine::SQLite, Engine::PostgreSQL),
                         engineLabel);
// The settings tests run on the embedded engine alone.
INSTANTIATE_TEST_SUITE_P(Embedded, HostileSettingsTest, ::testing::Values(Engine::SQLite), engineLabel);

// A folder whose name is hostile holds the application's files like any other: the
// configuration file, the log and an embedded target database (named in a connection string).
TEST(HostileInput, FolderNamesHoldTheProgramsFiles) {
    // Each usable value names a folder that must hold a configuration, a log with its handle file,
    // and an embedded target database.
    Tally tally("folder names");
    TempDir parent{TempDir::Place::MemoryWhenRoom};
    for (const HostileValue& v : hostileValues()) {
        const QString folder = parent.path() + "/" + v.text;
        // Names with a NUL, with more than 255 UTF-8 bytes (the 4000-character value among them)
        // or with a '/' are refused before any call. So is any name that mkpath cannot create.
        if (hasNul(v.text) || v.text.toUtf8().size() > 255 || v.text.contains('/') ||
            !QDir().mkpath(folder)) {
            // The file system refuses the name itself; nothing of ours is involved.
            tally.record("folder", v, Outcome::refused("the file system cannot name a folder so"));
            continue;
        }
        Outcome outcome = Outcome::verbatim();
        {
            ScratchLog capture(9);
            QTXConfiguration config;
            config.setLogHandler(&capture.log());
            DefineStartupKeys(config);
            config.setPath(folder + "/k48213.xml");
            // The file does not exist yet, so to pass, the read must create it; a save with a
            // changed setting follows.
            if (!config.ReadConfig() || !QFile::exists(folder + "/k48213.xml"))
                outcome = Outcome::broken("configuration not created in the folder");
            config.setItem("OPTIONS\\LOG_VERBOSITY", "5");
            if (!config.SaveConfig()) outcome = Outcome::broken("configuration not saved in the folder");
        }
        {
            QTXLoggerTXT log;
            log.setLogPath(folder + "/log");
            log.setLogHandleFile(folder + "/k48213.log_handle");
            log.setLogHandleAssertion(true);
            log.setBufferLength(1);
            log.setEnabled(true);
            log.WriteLog("written", 0);
            const QString file = log.currentFileName();
            log.closeLog();
            // The current log file must exist and lie inside the folder's log directory.
            if (file.isEmpty() || !file.startsWith(folder + "/log/") || !QFile::exists(file))
                outcome = Outcome::broken("log not written in the folder");
            // The handle file must hold the log's native path followed by CR LF, nothing more.
            QFile handle(folder + "/k48213.log_handle");
            if (!handle.open(QIODevice::ReadOnly) ||
                QString::fromUtf8(handle.readAll()) != QDir::toNativeSeparators(file) + "\r\n")
                outcome = Outcome::broken("log handle does not name the file");
        }
        {
            // The target database is created inside the hostile folder and opened through a
            // connection string built from it.
            const auto host = fixtures::DatabaseHost::sqliteFolder(folder);
            auto target = fixtures::TargetDatabase::create(host);
            ConnectionManager manager;
            manager.Init(DbTypeSqlServer, "SQLNCLI", host.dataSource(), QString(), false, 5, 5);
            ado::Connection cn;
            manager.ConfigCnn4QTXROOT(cn);
            try {
                cn.Open();
                cn.Execute("SELECT COUNT(*) FROM Facility");
                cn.Close();
            } catch (const ado::AdoError& e) {
                // The data source setting is trimmed, so a folder named with blanks around is not
                // found: refused, saying which folder it looked for.
                outcome = v.text != v.text.trimmed() && e.description().contains("does not exist")
                              ? Outcome::refused(e.description())
                              : Outcome::broken("embedded target not opened: " + e.description());
            }
        }
        // Only the last Broken or Refused set in the three blocks above is recorded.
        tally.record("folder", v, outcome);
    }
}

} // namespace
