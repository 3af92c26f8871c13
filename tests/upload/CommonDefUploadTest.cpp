/*
 * Tests for uploading a definition package: a file holding collector, locale, version,
 * definition.xml, help.chm and Browser.exe entries whose registry rows go into g2_server_lu and
 * g2_lu_f_lu and whose two files go into FILES. The main fixture runs each case against every
 * engine in kEngines. FixedChooser stands in for the file dialog and RecordingPresenter for the
 * message boxes. upload() writes the package where the chooser points, runs CommonDefUpload and
 * checks that the application folder is unchanged and its temp folder empty. A second fixture
 * repeats the all-or-nothing check over a scripted ODBC driver for the two server kinds.
 */
#include "CommonFiles/upload/CommonDefUpload.h"

#include "CommonFiles/config/AppConfig.h"
#include "CommonFiles/config/QTXConfiguration.h"
#include "CommonFiles/foundation/ActivityLog.h"
#include "CommonFiles/foundation/AppGlobals.h"
#include "CommonFiles/target/BLOB_IO.h"
#include "CommonFiles/upload/DefinitionFileChooser.h"
#include "CommonFiles/upload/UploadDefinitionFile.h"
#include "platform/ado/AdoTypes.h"
#include "platform/ado/FaultHook.h"
#include "tests/support/FakeOdbcDriver.h"
#include "tests/support/PgCluster.h"
#include "tests/support/TempDir.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TargetSite.h"
#include "tests/support/RecordingPresenter.h"
#include "tests/support/RunMode.h"
#include "tests/support/PackageBuilder.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <functional>
#include <optional>

namespace {

// Used for the size limits below: 256 * MiB + 1 is 268435457 bytes, one past the 268435456 named
// in the refusal.
constexpr std::int64_t MiB = 1024 * 1024;

// The directory the stored files go under, matching the sample package's collector 42, locale
// en-us and version 1.2.0 seen in its registry row.
const QString kDirectory = QStringLiteral("42-EN-US-1.2.0");
// These texts are compared by startsWith, contains or endsWith, so their spelling and their
// leading and trailing spaces must stay exactly as the uploader writes them.
const QString kIdsUnreadable =
    QStringLiteral("There was an error Reading the collector, locale, or version definition files. ");
const QString kXmlIncorrect =
    QStringLiteral("Could not read XML File. G2_Server_LU file is in an incorrect state.");
const QString kNotExtracted = QStringLiteral(" Could not extract files to ");
const QString kInsertFailed = QStringLiteral(" Could not insert recordes into g2_lu or g2_lu_f_lu.");

// The file dialog as the user answers it: the package's path, or "" for Cancel.
class FixedChooser : public DefinitionFileChooser {
public:
    // Each question is kept as [title, filter, start folder], which
    // StoresTheRegistryRowsAndBothFiles compares in full.
    QString chooseFile(const QString& title, const QString& filter, const QString& startFolder) override {
        asked.append({title, filter, startFolder});
        return answer;
    }
    // A successful upload records true then false; a cancelled dialog records nothing, so busy is
    // only set once a file has been chosen.
    void setBusy(bool busy) override { busyChanges.append(busy); }

    // An empty answer is read as Cancel.
    QString answer;
    QList<QStringList> asked;
    QList<bool> busyChanges;
};

// Every file below a folder, relative to it, with its size.
QStringList filesBelow(const QString& folder) {
    QStringList out;
    // Hidden and system files count too, so no file the uploader leaves behind escapes the
    // comparison.
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        // mid(folder.size() + 1) drops the folder and its slash. The size is appended, so a file
        // rewritten with a new length also counts as a change.
        out << it.filePath().mid(folder.size() + 1) + " " + QString::number(it.fileInfo().size());
    }
    // Sorted, so the order the iterator walks the tree in cannot make two equal trees compare
    // unequal.
    out.sort();
    return out;
}

class CommonDefUploadTest : public ::testing::TestWithParam<fixtures::Engine> {
protected:
    void SetUp() override {
        // The uploader's application folder, and the temp folder below it, is this test's own
        // temporary directory, the one uploadChosenFile snapshots.
        qputenv("K48213_HOME", QFile::encodeName(home.path()));
        site = std::make_unique<TargetSite>(GetParam());
        // The package lives in a separate temporary directory, so writing it never alters the
        // application folder listing.
        chooser.answer = packages.file("definition.g2_Server_lu");
    }
    void TearDown() override {
        // Cleared here as well, so a hook that a failing test left set does not reach the next
        // test.
        ado::setFaultHook({});
        qunsetenv("K48213_HOME");
    }

    // Uploads the package and checks what every upload leaves behind in the application folder:
    // nothing in temp, nothing new anywhere else.
    bool upload(const PackageBuilder& package) {
        package.write(chooser.answer);
        return uploadChosenFile();
    }
    bool uploadChosenFile() {
        // Taken before the uploader is built, so anything the uploader creates or leaves in the
        // folder shows up in the comparison.
        const QStringList before = filesBelow(home.path());
        CommonDefUpload uploader(chooser);
        const bool ok = uploader.UploadCurrentDefinition();
        EXPECT_EQ(filesBelow(home.path()), before) << "the application folder changed";
        // filesBelow of a folder that does not exist is empty too, so this holds whether the
        // uploader removed temp or only emptied it.
        EXPECT_TRUE(filesBelow(home.path() + "/temp").isEmpty());
        return ok;
    }

    QList<QList<Variant>> rows(const QString& sql, const QList<Variant>& params = {}) {
        // Every check reads the QTXROOT database of the site's target.
        return site->target().query(QStringLiteral("QTXROOT"), sql, params);
    }
    int count(const QString& table) { return rows("SELECT COUNT(*) FROM " + table)[0][0].toInt32(); }
    // The three tables an upload writes to; all at zero means neither registry rows nor stored
    // files remain.
    void expectNothingStored() {
        EXPECT_EQ(count("g2_server_lu"), 0);
        EXPECT_EQ(count("g2_lu_f_lu"), 0);
        EXPECT_EQ(count("FILES"), 0);
    }
    QStringList prompts() const {
        QStringList out;
        for (const RecordingPresenter::Box& box : boxes.boxes)
            out << box.prompt;
        return out;
    }

    // Members are built in declaration order and destroyed in reverse, so this RunMode outlives
    // the site, the presenter and the chooser.
    RunMode mode{false};
    TempDir home;
    TempDir packages;
    std::unique_ptr<TargetSite> site;
    // Each message box the code under test shows is recorded here; the tests read its prompt,
    // title and buttons.
    RecordingPresenter boxes;
    FixedChooser chooser;
};

TEST_P(CommonDefUploadTest, StoresTheRegistryRowsAndBothFiles) {
    AppLogCapture log;
    const PackageBuilder package = PackageBuilder::sample();
    ASSERT_TRUE(upload(package)) << prompts().join('\n').toStdString();
    EXPECT_TRUE(boxes.boxes.isEmpty()) << prompts().join('\n').toStdString();
    EXPECT_TRUE(log.messages().contains("Upload Successful"));
    ASSERT_EQ(chooser.asked.size(), 1);
    // The dialog opens on the application folder, which SetUp made the temporary home.
    EXPECT_EQ(chooser.asked[0], QStringList({"Please Locate your new Definition File.",
                                             "G2_Server_LU Files |*.g2_Server_lu", AppDirectory()}));
    EXPECT_EQ(chooser.busyChanges, QList<bool>({true, false}));

    // Both files, byte for byte, under the definition's directory.
    QByteArray help;
    QByteArray plugin;
    // Found with the directory in lower case and the file names in a different case from the
    // stored HELP.CHM and BROWSER.EXE, so the lookup does not depend on case.
    ASSERT_TRUE(BLOBGetFile(kDirectory.toLower(), "help.chm", help));
    ASSERT_TRUE(BLOBGetFile(kDirectory, "browser.exe", plugin));
    EXPECT_EQ(help, package.bytes("help.chm"));
    EXPECT_EQ(plugin, package.bytes("Browser.exe"));
    // Ordered by ID, the help file comes first and the browser plugin second.
    const auto files = rows("SELECT ID, DIRNAME, FILENAME FROM FILES ORDER BY ID");
    ASSERT_EQ(files.size(), 2);
    EXPECT_EQ(files[0][1].toText(), kDirectory);
    EXPECT_EQ(files[0][2].toText(), "HELP.CHM");
    EXPECT_EQ(files[1][2].toText(), "BROWSER.EXE");

    const auto lu =
        rows("SELECT LU_ID, LU_VERSION, LU_LOCALE_ID, QUICK_DESC, COLLECTOR_CONTEXT, COLLECTOR_TYPE, "
             "COLLECTOR_COM, "
             "BROWSER_IMPLEMENTED, CHM_FILE_ID, UD_REQ1, UD_REQ2, UD_CAPTION1, BROWSER_PLUGIN_FILE_ID, "
             "BROWSER_CHM_ARTICLE_ID, BROWSER_REQ3, BROWSER_CAPTION5, COLLECTOR_DATEADJUST_IMP, "
             "COLLECTOR_DATEADJUST_CAPTION FROM g2_server_lu");
    ASSERT_EQ(lu.size(), 1);
    QStringList got;
    for (const Variant& v : lu[0])
        got << v.toText();
    // Flags are stored as -1 for true and 0 for false. CHM_FILE_ID and BROWSER_PLUGIN_FILE_ID hold
    // the IDs of the two FILES rows just read.
    EXPECT_EQ(got, QStringList({"42", "1.2.0", "en-us", "quick_desc text", "collector_context text",
                                "collector_type text", "collector_com text", "-1", files[0][0].toText(), "-1",
                                "0", "ud_caption1 text", files[1][0].toText(), "browser_chm_article_id text",
                                "-1", "browser_caption5 text", "0", "collector_dateadjust_caption text"}));

    const auto features = rows("SELECT LU_ID, LU_VERSION, LU_LOCALE_ID, KEYVALUE, CURVALUE, KEY_DESC FROM "
                               "g2_lu_f_lu ORDER BY KEYVALUE");
    ASSERT_EQ(features.size(), 2);
    QStringList featureTexts;
    for (const auto& row : features) {
        QStringList cells;
        for (const Variant& v : row)
            cells << (v.isNull() ? "NULL" : v.toText());
        featureTexts << cells.join('|');
    }
    EXPECT_EQ(featureTexts, QStringList({"42|1.2.0|en-us|POLL_SECONDS|60|Seconds between polls",
                                         "42|1.2.0|en-us|SITE_KEY||Key of the site"}));
}

TEST_P(CommonDefUploadTest, WritesEachValueByItsRule) {
    // The flags become -1 only for the exact text "true", except COLLECTOR_DATEADJUST_IMPLEMENTED,
    // which also takes "True" and "TRUE" but not "yes". Empty UD_CAPTION3 and BROWSER_CAPTION2 are
    // stored as NULL, while the other two empty fields stay empty text. Quotes and SQL-like text
    // are stored verbatim.
    const struct {
        const char* field;
        QString text;
        const char* column;
        std::optional<QString> stored; // nullopt: NULL
    } cases[] = {
        {"BROWSER_IMPLEMENTED", "true", "BROWSER_IMPLEMENTED", "-1"},
        {"BROWSER_IMPLEMENTED", "True", "BROWSER_IMPLEMENTED", "0"},
        {"BROWSER_IMPLEMENTED", "", "BROWSER_IMPLEMENTED", "0"},
        {"UD_REQ4", " true", "UD_REQ4", "0"},
        {"BROWSER_REQ5", "TRUE", "BROWSER_REQ5", "0"},
        {"BROWSER_REQ1", "true", "BROWSER_REQ1", "-1"},
        {"COLLECTOR_DATEADJUST_IMPLEMENTED", "True", "COLLECTOR_DATEADJUST_IMP", "-1"},
        {"COLLECTOR_DATEADJUST_IMPLEMENTED", "TRUE", "COLLECTOR_DATEADJUST_IMP", "-1"},
        {"COLLECTOR_DATEADJUST_IMPLEMENTED", "yes", "COLLECTOR_DATEADJUST_IMP", "0"},
        {"UD_CAPTION3", "", "UD_CAPTION3", std::nullopt},
        {"BROWSER_CAPTION2", "", "BROWSER_CAPTION2", std::nullopt},
        {"UD_CAPTION3", "Pump ' \"3\"", "UD_CAPTION3", "Pump ' \"3\""},
        {"COLLECTOR_DATEADJUST_CAPTION", "", "COLLECTOR_DATEADJUST_CAPTION", ""},
        {"QUICK_DESC", "it's'); delete from FILES; --", "QUICK_DESC", "it's'); delete from FILES; --"},
        {"BROWSER_CHM_ARTICLE_ID", "", "BROWSER_CHM_ARTICLE_ID", ""},
    };
    int n = 0;
    for (const auto& c : cases) {
        // Each case gets its own version, v1 to v15, so every upload is a new definition and is
        // not refused as already registered. The WHERE clause then finds exactly that row.
        const QString version = QStringLiteral("v%1").arg(++n);
        SCOPED_TRACE(std::string(c.field) + " = '" + c.text.toStdString() + "'");
        DefinitionXml definition = DefinitionXml::sample();
        definition.values[DefinitionXml::field(c.field)] = c.text;
        ASSERT_TRUE(
            upload(PackageBuilder::sample().set("version", version.toUtf8()).setDefinition(definition)))
            << prompts().join('\n').toStdString();
        const auto stored =
            rows(QStringLiteral("SELECT %1 FROM g2_server_lu WHERE LU_VERSION = ?").arg(c.column), {version});
        ASSERT_EQ(stored.size(), 1);
        if (c.stored)
            EXPECT_EQ(stored[0][0].toText(), *c.stored);
        else
            EXPECT_TRUE(stored[0][0].isNull()) << stored[0][0].toText().toStdString();
    }
    EXPECT_TRUE(boxes.boxes.isEmpty());
    // Each upload stores its two files, so 15 cases leave 30 FILES rows.
    EXPECT_EQ(count("FILES"), 2 * n);
}

// The same collector, locale and version are refused a second time, even though the features and
// help.chm differ.
TEST_P(CommonDefUploadTest, ARegisteredDefinitionIsNotStoredAgain) {
    const PackageBuilder first = PackageBuilder::sample();
    ASSERT_TRUE(upload(first));
    const auto before = rows("SELECT ID, DIRNAME, FILENAME FROM FILES ORDER BY ID");

    DefinitionXml changed = DefinitionXml::sample();
    changed.features.append({"THIRD", "3", "Third"});
    ASSERT_FALSE(upload(PackageBuilder::sample().setDefinition(changed).set("help.chm", "other help")));
    EXPECT_EQ(prompts(), QStringList({"Definition already exists. Operation Aborted."}));
    // The first upload's files, their IDs and names, stay exactly as they were.
    EXPECT_EQ(rows("SELECT ID, DIRNAME, FILENAME FROM FILES ORDER BY ID"), before);
    // Still the sample's two features, not the three of the changed definition.
    EXPECT_EQ(count("g2_lu_f_lu"), 2);
    QByteArray help;
    ASSERT_TRUE(BLOBGetFile(kDirectory, "help.chm", help));
    EXPECT_EQ(help, first.bytes("help.chm"));
}

TEST_P(CommonDefUploadTest, CancelledDialogEndsWithoutAMessage) {
    // An empty answer makes the chooser report Cancel.
    chooser.answer.clear();
    CommonDefUpload uploader(chooser);
    // Cancelling ends quietly: no box, and busy is never set.
    EXPECT_FALSE(uploader.UploadCurrentDefinition());
    EXPECT_TRUE(boxes.boxes.isEmpty());
    EXPECT_TRUE(chooser.busyChanges.isEmpty());
    expectNothingStored();

    // The menu command reports the failure itself.
    AppLogCapture log;
    // UploadDefinitionFile shows one "Failed to upload" box with buttons value 0 and logs the
    // failure itself.
    EXPECT_FALSE(UploadDefinitionFile(chooser));
    ASSERT_EQ(boxes.boxes.size(), 1);
    EXPECT_EQ(boxes.boxes[0].prompt, "Failed to upload");
    EXPECT_EQ(boxes.boxes[0].buttons, 0);
    EXPECT_TRUE(log.messages().contains("Upload Failed."));
}

TEST_P(CommonDefUploadTest, UnreachableTargetIsReportedBeforeTheDialog) {
    // SQLite points at a file that was never created; PostgreSQL points at port 1 on the local
    // host, where no server is expected.
    AppConfig().setItem(QStringLiteral("VESKDRAQ\\VESKDRAQ_CONNECTION_DATASOURCE"),
                        site->isSqlite() ? "sqlite:" + home.file("nowhere") : "postgresql://127.0.0.1:1");
    EXPECT_FALSE(upload(PackageBuilder::sample()));
    ASSERT_EQ(boxes.boxes.size(), 1);
    EXPECT_TRUE(boxes.boxes[0].prompt.startsWith("Error :\n")) << boxes.boxes[0].prompt.toStdString();
    EXPECT_EQ(boxes.boxes[0].title, "Failed to connect to Vesk DRAQ");
    // The connection is tried before the file dialog, so the user is never asked for a package.
    EXPECT_TRUE(chooser.asked.isEmpty());

    // With database type 7 the connection manager cannot even be set up, which gives a message
    // different from the failed connection above.
    AppConfig().setItem(QStringLiteral("VESKDRAQ\\VESKDRAQ_CONNECTION_DBTYPE"), QStringLiteral("7"));
    boxes.boxes.clear();
    EXPECT_FALSE(upload(PackageBuilder::sample()));
    EXPECT_EQ(prompts(), QStringList({"Unable to init Vesk DRAQ Connection Manager"}));
    // The site's own settings are written back before the tables are counted.
    site->configure();
    expectNothingStored();
}

// Gives n sevens, as for the 10000-character ids below.
QString repeated(int n) {
    return QString(n, QLatin1Char('7'));
}

// Packages that must be refused whole: a clear message, nothing stored, temp left clean.
TEST_P(CommonDefUploadTest, HostilePackagesStoreNothing) {
    using Change = std::function<void(PackageBuilder&)>;
    // Replaces one package entry's bytes.
    const auto entry = [](const char* name, QByteArray bytes) -> Change {
        return [=](PackageBuilder& p) { p.set(name, bytes); };
    };
    const auto without = [](const char* name) -> Change {
        return [=](PackageBuilder& p) { p.remove(name); };
    };
    const auto definition = [](std::function<void(DefinitionXml&)> edit) -> Change {
        return [=](PackageBuilder& p) {
            DefinitionXml d = DefinitionXml::sample();
            edit(d);
            p.setDefinition(d);
        };
    };
    // Not a package at all: the chosen file holds these bytes.
    const auto rawFile = [](QByteArray bytes) -> Change {
        // Starts an empty builder and keeps only a "raw file" entry; the loop writes those bytes
        // as the chosen file itself rather than as a package.
        return [=](PackageBuilder& p) {
            p = PackageBuilder();
            p.set(QStringLiteral("raw file"), bytes);
        };
    };
    // Numbered prefixes separate the refusals: "19 - " when the file cannot be extracted, "9 - "
    // for a missing entry, "1001 - " for an entry past the size limit. An empty message start
    // matches any prompt, so only the detail is checked for those cases. definition.xml must hold
    // a g2_server_lu with 28 children, since 27 and 29 are refused, and 3 children per feature.
    const struct {
        const char* name;
        Change change;
        QString message; // the start of the one message shown
        QString detail;  // a text the message holds
    } cases[] = {
        {"not a zip", rawFile("just some text\r\n"), "19 - ", kNotExtracted},
        {"empty file", rawFile(""), "19 - ", kNotExtracted},
        {"no collector", without("collector"), "9 - ", "has no entry 'collector'"},
        {"no locale", without("locale"), "9 - ", "has no entry 'locale'"},
        {"no version", without("version"), "9 - ", "has no entry 'version'"},
        {"no definition.xml", without("definition.xml"), "9 - ", "has no entry 'definition.xml'"},
        {"no help.chm", without("help.chm"), "9 - ", "has no entry 'help.chm'"},
        {"no Browser.exe", without("Browser.exe"), "9 - ", "has no entry 'Browser.exe'"},
        {"entries under a path that leads out",
         [](PackageBuilder& p) {
             // Entries named with "../.." or an absolute path do not count as the plain entries,
             // so the package reads as missing 'collector'.
             p.set("../../collector", "42").set("/tmp/locale", "en").remove("collector").remove("locale");
         },
         "9 - ", "has no entry 'collector'"},
        {"browser.exe in lower case",
         [](PackageBuilder& p) { p.set("browser.exe", p.bytes("Browser.exe")).remove("Browser.exe"); },
         "9 - ", "has no entry 'Browser.exe'"},
        {"collector ..", entry("collector", ".."), kIdsUnreadable, "holds '..'"},
        {"collector ../..", entry("collector", "../../escape"), kIdsUnreadable, "holds '..'"},
        {"locale ..", entry("locale", "\"..\""), kIdsUnreadable, "The locale id"},
        {"version 1..2", entry("version", "1..2"), kIdsUnreadable, "The version id"},
        {"collector with a slash", entry("collector", "/tmp/x"), kIdsUnreadable, "holds a slash"},
        {"locale with a slash", entry("locale", "en/us"), kIdsUnreadable, "holds a slash"},
        {"version with a backslash", entry("version", "1\\2"), kIdsUnreadable, "holds a slash"},
        {"collector with a NUL", entry("collector", QByteArray("4\0002", 3)), kIdsUnreadable,
         "control character"},
        {"locale with a NUL", entry("locale", QByteArray("en\0", 3)), kIdsUnreadable, "control character"},
        {"version with a NUL", entry("version", QByteArray("\0", 1)), kIdsUnreadable, "control character"},
        {"collector of 10000 characters", entry("collector", repeated(10000).toUtf8()), kIdsUnreadable,
         "longer than 64"},
        {"locale of 10000 characters", entry("locale", repeated(10000).toUtf8()), kIdsUnreadable,
         "longer than 64"},
        {"version of 10000 characters", entry("version", repeated(10000).toUtf8()), kIdsUnreadable,
         "longer than 64"},
        {"empty version", entry("version", "\r\n"), kIdsUnreadable, "The version id is empty."},
        {"collector not UTF-8", entry("collector", "4\xff"), kIdsUnreadable, "not UTF-8"},
        {"help.chm past 256 MiB", [](PackageBuilder& p) { p.setZeros("help.chm", 256 * MiB + 1); }, "1001 - ",
         "expands past 268435456 bytes"},
        {"collector expanding to 300 MiB claiming 3 bytes",
         [](PackageBuilder& p) { p.setZeros("collector", 300 * MiB, 3); }, "", kNotExtracted},
        {"definition not XML", entry("definition.xml", "<definition><g2_server_lu>"), kXmlIncorrect,
         "well-formed"},
        {"definition not UTF-8",
         entry("definition.xml", DefinitionXml::sample().toXml().replace("quick_desc", "qu\xe9")),
         kXmlIncorrect, "UTF-8"},
        {"27 children", definition([](DefinitionXml& d) { d.values.removeLast(); }), kXmlIncorrect,
         "27 children"},
        {"29 children", definition([](DefinitionXml& d) { d.values.append("extra"); }), kXmlIncorrect,
         "29 children"},
        {"no g2_server_lu", entry("definition.xml", "<definition><g2_lu_f_lu/></definition>"), kXmlIncorrect,
         "no g2_server_lu"},
        {"feature with 2 children", definition([](DefinitionXml& d) {
             // Feature 2 gets only a key and a value, one child short of the 3 a feature needs.
             d.features[1] = {"K", "V"};
         }),
         kXmlIncorrect, "Feature 2 has 2 children"},
        {"feature with 4 children", definition([](DefinitionXml& d) { d.features[0] << "extra"; }),
         kXmlIncorrect, "Feature 1 has 4 children"},
        // The database refuses the second row of one key after the first rows went in.
        {"the same feature twice", definition([](DefinitionXml& d) { d.features[1][0] = d.features[0][0]; }),
         "", kInsertFailed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The fixture is not rebuilt between cases, so each case clears the boxes. Any row a case
        // stored would also fail every later case's expectNothingStored.
        boxes.boxes.clear();
        PackageBuilder package = PackageBuilder::sample();
        c.change(package);
        bool ok = true;
        // The raw bytes go straight to the chosen path, and uploadChosenFile still runs the same
        // folder checks.
        if (package.has(QStringLiteral("raw file"))) {
            QFile f(chooser.answer);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(package.bytes(QStringLiteral("raw file")));
            f.close();
            ok = uploadChosenFile();
        } else {
            ok = upload(package);
        }
        EXPECT_FALSE(ok);
        // Exactly one box per refusal, never a chain of messages.
        ASSERT_EQ(boxes.boxes.size(), 1) << prompts().join('\n').toStdString();
        const QString prompt = boxes.boxes[0].prompt;
        EXPECT_TRUE(prompt.startsWith(c.message)) << prompt.left(300).toStdString();
        EXPECT_TRUE(prompt.contains(c.detail)) << prompt.left(300).toStdString();
        // The prompt stays under 1000 characters even when the package held 10000-character ids.
        EXPECT_LT(prompt.size(), 1000);
        expectNothingStored();
    }
}

// The server goes away between the rows of the definition: the transaction goes with it, and
// nothing of the upload is left, neither the rows already sent nor the stored files.
TEST_P(CommonDefUploadTest, ATargetThatGoesAwayHalfwayKeepsNothing) {
    int featureRows = 0;
    ado::setFaultHook([&](const ado::CallInfo& call) {
        // The hook sees the text of each call. Only the second insert into the feature table acts,
        // and startsWith is case-sensitive, so the text must match the uploader's statement
        // exactly.
        if (!call.text.startsWith(QLatin1String("insert into g2_LU_F_LU")) || ++featureRows != 2) return;
        // SQLite gets a thrown connection failure. PostgreSQL has every other backend on the
        // QTXROOT database terminated, the uploader's among them, while the backend running this
        // statement is spared.
        if (site->isSqlite())
            throw ado::AdoError(ado::LayerError::ConnectionFailed, "The database went away");
        PgCluster::shared().exec(QStringLiteral("postgres"),
                                 "SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE datname = '" +
                                     site->host().databaseName("QTXROOT") + "' AND pid <> pg_backend_pid()");
    });
    EXPECT_FALSE(upload(PackageBuilder::sample()));
    // Cleared before the retry below, so the second upload runs without interference.
    ado::setFaultHook({});
    // The hook reached exactly the second feature insert once.
    EXPECT_EQ(featureRows, 2);
    ASSERT_EQ(boxes.boxes.size(), 1);
    EXPECT_TRUE(boxes.boxes[0].prompt.endsWith(kInsertFailed)) << boxes.boxes[0].prompt.toStdString();
    // The first feature row, the registry row and both stored files were all rolled back.
    expectNothingStored();

    // The same package goes in whole once the target is back.
    boxes.boxes.clear();
    // The retry succeeds, so nothing left over from the broken attempt makes the definition count
    // as already registered.
    EXPECT_TRUE(upload(PackageBuilder::sample())) << prompts().join('\n').toStdString();
    EXPECT_EQ(count("g2_lu_f_lu"), 2);
}

INSTANTIATE_TEST_SUITE_P(Engines, CommonDefUploadTest, kEngines, engineName);

// Initialised at namespace scope, so the scripted drivers are registered during static
// initialisation, before any test in this file runs.
const bool fakeOdbcRegistered = FakeOdbcDriver::registerDrivers();

// The same upload on the ODBC path of the servers a site runs (Oracle 1, SQL Server 2), played
// by the scripted driver over the reference target: the rows and files go in, and a package the
// database refuses halfway leaves nothing.
class CommonDefUploadServerTest : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override {
        (void)fakeOdbcRegistered;
        qputenv("K48213_HOME", QFile::encodeName(home.path()));
        // The scripted driver plays the server over this SQLite reference target.
        site = std::make_unique<TargetSite>(fixtures::Engine::SQLite);
        const bool oracle = GetParam() == 1;
        driverVariable = oracle ? "K48213_ODBC_DRIVER_ORACLE" : "K48213_ODBC_DRIVER_SQLSERVER";
        // The environment variable for the server kind names the scripted driver, so that driver
        // handles the connection.
        qputenv(driverVariable,
                (oracle ? FakeOdbcDriver::oracleName() : FakeOdbcDriver::sqlServerName()).toUtf8());
        site->configure(GetParam());
        // The data source is the reference target's folder, which the scripted driver reads.
        AppConfig().setItem(QStringLiteral("VESKDRAQ\\VESKDRAQ_CONNECTION_DATASOURCE"),
                            site->host().folder());
        chooser.answer = packages.file("definition.g2_Server_lu");
    }
    void TearDown() override {
        qunsetenv(driverVariable);
        qunsetenv("K48213_HOME");
        site->configure(2);
    }
    int count(const QString& table) {
        return site->target()
            .query(QStringLiteral("QTXROOT"), "SELECT COUNT(*) FROM " + table)[0][0]
            .toInt32();
    }

    RunMode mode{false};
    TempDir home;
    TempDir packages;
    std::unique_ptr<TargetSite> site;
    const char* driverVariable = nullptr;
    RecordingPresenter boxes;
    FixedChooser chooser;
};

TEST_P(CommonDefUploadServerTest, StoresAllOrNothing) {
    DefinitionXml twice = DefinitionXml::sample();
    // Two features with one key: the database refuses the second feature row after the first rows
    // went in.
    twice.features[1][0] = twice.features[0][0];
    PackageBuilder::sample().setDefinition(twice).write(chooser.answer);
    {
        // The uploader lives only in this block, so it is gone before the tables are counted.
        CommonDefUpload uploader(chooser);
        EXPECT_FALSE(uploader.UploadCurrentDefinition());
    }
    ASSERT_EQ(boxes.boxes.size(), 1);
    EXPECT_TRUE(boxes.boxes[0].prompt.endsWith(kInsertFailed)) << boxes.boxes[0].prompt.toStdString();
    // The registry row, the features and the files are all gone together.
    EXPECT_EQ(count("g2_server_lu") + count("g2_lu_f_lu") + count("FILES"), 0);

    boxes.boxes.clear();
    const PackageBuilder package = PackageBuilder::sample();
    package.write(chooser.answer);
    {
        CommonDefUpload uploader(chooser);
        // value(0) gives a default box with an empty prompt when none was shown.
        ASSERT_TRUE(uploader.UploadCurrentDefinition()) << boxes.boxes.value(0).prompt.toStdString();
    }
    EXPECT_EQ(count("g2_server_lu"), 1);
    EXPECT_EQ(count("g2_lu_f_lu"), 2);
    QByteArray help;
    ASSERT_TRUE(BLOBGetFile(kDirectory, "help.chm", help));
    EXPECT_EQ(help, package.bytes("help.chm"));
    // The join pairs the registry row with the HELP.CHM row of FILES; exactly one result means one
    // of each, and CHM_FILE_ID must equal that file's ID.
    const auto ids = site->target().query(
        QStringLiteral("QTXROOT"),
        "SELECT l.CHM_FILE_ID, f.ID, l.BROWSER_IMPLEMENTED, l.UD_CAPTION3 FROM g2_server_lu l, FILES f "
        "WHERE f.FILENAME = 'HELP.CHM'");
    ASSERT_EQ(ids.size(), 1);
    EXPECT_EQ(ids[0][0].toInt32(), ids[0][1].toInt32());
    // The sample's "true" flag is stored as -1 over the ODBC path too.
    EXPECT_EQ(ids[0][2].toInt32(), -1);
    EXPECT_EQ(ids[0][3].toText(), "ud_caption3 text");
}

INSTANTIATE_TEST_SUITE_P(Servers, CommonDefUploadServerTest, ::testing::Values(1, 2),
                         [](const ::testing::TestParamInfo<int>& row) {
                             return std::string(row.param == 1 ? "Oracle" : "SqlServer");
                         });

} // namespace
