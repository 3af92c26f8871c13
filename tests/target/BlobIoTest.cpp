#include "CommonFiles/target/BLOB_IO.h"

#include "CommonFiles/config/AppConfig.h"
#include "CommonFiles/config/QTXConfiguration.h"
#include "CommonFiles/foundation/ActivityLog.h"
#include "platform/ado/Command.h"
#include "tests/support/FakeOdbcDriver.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TargetSite.h"
#include "tests/support/RecordingPresenter.h"
#include "tests/support/RunMode.h"

#include <QFile>

namespace {

const bool fakeOdbcRegistered = FakeOdbcDriver::registerDrivers();

void writeBytes(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

QByteArray everyByte() {
    QByteArray b;
    for (int i = 0; i < 256; ++i)
        b.append(char(i));
    return b + QByteArray("\r\n\0end", 6);
}

struct StoredFile {
    int id = 0;
    QString dir;
    QString file;
    QByteArray bytes;
    bool dataIsNull = true;
    QString auditUser;
};

class BlobIoTest : public ::testing::TestWithParam<fixtures::Engine> {
protected:
    void SetUp() override { site = std::make_unique<TargetSite>(GetParam()); }

    // Every row of FILES, read through the database layer (binary-safe), in id order.
    QList<StoredFile> files() {
        ado::Connection cn = site->openRoot();
        ado::Recordset rs = cn.Execute(
            QStringLiteral("SELECT ID, DIRNAME, FILENAME, FILEDATA, AUDITUSER FROM FILES ORDER BY ID"));
        QList<StoredFile> out;
        while (!rs.Eof()) {
            const Variant data = rs.Fields(QStringLiteral("FILEDATA"));
            out.append({rs.Fields(QStringLiteral("ID")).toInt32(),
                        rs.Fields(QStringLiteral("DIRNAME")).toText(),
                        rs.Fields(QStringLiteral("FILENAME")).toText(), data.toText().toLatin1(),
                        data.isNull(), rs.Fields(QStringLiteral("AUDITUSER")).toText()});
            rs.MoveNext();
        }
        cn.Close();
        return out;
    }

    TempDir local;
    std::unique_ptr<TargetSite> site;
};

TEST_P(BlobIoTest, StoresUpperCasedPairsAndReplacesInPlace) {
    RunMode mode(true);
    RecordingPresenter boxes;
    const QString path = local.file(QStringLiteral("help.chm"));
    writeBytes(path, everyByte());

    QString firstId;
    ASSERT_TRUE(BLOBUploadFile(path, QStringLiteral("defs/k48213"), QStringLiteral("help.chm"), firstId));
    QList<StoredFile> rows = files();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(firstId, QString::number(rows[0].id));
    EXPECT_EQ(rows[0].dir, QStringLiteral("DEFS/K48213"));
    EXPECT_EQ(rows[0].file, QStringLiteral("HELP.CHM"));
    EXPECT_EQ(rows[0].bytes, everyByte());
    EXPECT_EQ(rows[0].auditUser, QStringLiteral("VIA_K48213"));

    // A second pair gets a row and an id of its own, as the database assigned it.
    writeBytes(path, QByteArray("browser"));
    std::int32_t otherId = -5;
    ASSERT_TRUE(
        BLOBPutFile(path, QStringLiteral("DEFS/K48213"), QStringLiteral("browser.dll"), false, otherId));
    rows = files();
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(otherId, rows[1].id);
    EXPECT_NE(otherId, firstId.toInt());

    // The same pair again, in another letter case: one row, its id, the new bytes.
    writeBytes(path, QByteArray("second version"));
    QString againId;
    ASSERT_TRUE(BLOBUploadFile(path, QStringLiteral("Defs/K48213"), QStringLiteral("HELP.chm"), againId));
    EXPECT_EQ(againId, firstId);
    rows = files();
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].bytes, QByteArray("second version"));
    EXPECT_EQ(rows[1].bytes, QByteArray("browser"));
    EXPECT_TRUE(boxes.boxes.isEmpty());
}

TEST_P(BlobIoTest, EmptyFileStoresZeroLengthData) {
    RunMode mode(true);
    const QString path = local.file(QStringLiteral("empty.bin"));
    writeBytes(path, QByteArray());
    std::int32_t id = -5;
    ASSERT_TRUE(BLOBPutFile(path, QStringLiteral("d"), QStringLiteral("empty.bin"), true, id));
    const QList<StoredFile> rows = files();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].id, id);
    EXPECT_FALSE(rows[0].dataIsNull);
    EXPECT_TRUE(rows[0].bytes.isEmpty());
    // Asked to, the local file is gone afterwards.
    EXPECT_FALSE(QFile::exists(path));
}

TEST_P(BlobIoTest, MissingFileGivesFalseWithoutAMessage) {
    RunMode mode(false);
    RecordingPresenter boxes;
    std::int32_t id = 77;
    EXPECT_FALSE(BLOBPutFile(local.file(QStringLiteral("nope.chm")), QStringLiteral("D"), QStringLiteral("F"),
                             true, id));
    EXPECT_EQ(id, 77);
    QString idText = QStringLiteral("9");
    EXPECT_FALSE(BLOBUploadFile(local.file(QStringLiteral("nope.chm")), QStringLiteral("D"),
                                QStringLiteral("F"), idText));
    EXPECT_EQ(idText, QStringLiteral("-1"));
    EXPECT_TRUE(boxes.boxes.isEmpty());
    EXPECT_TRUE(files().isEmpty());
}

TEST_P(BlobIoTest, HostileNamesAreStoredAsTheyAre) {
    RunMode mode(true);
    const QString path = local.file(QStringLiteral("x.bin"));
    writeBytes(path, QByteArray("one"));
    std::int32_t keep = 0;
    ASSERT_TRUE(BLOBPutFile(path, QStringLiteral("KEEP"), QStringLiteral("ME"), false, keep));

    const QStringList names{QStringLiteral("a' OR '1'='1"), QStringLiteral("x'; DELETE FROM FILES; --"),
                            QStringLiteral("KEEP' AND FILENAME='ME")};
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        writeBytes(path, name.toUtf8());
        std::int32_t id = 0;
        ASSERT_TRUE(BLOBPutFile(path, name, name, false, id));
        EXPECT_NE(id, keep);
    }
    const QList<StoredFile> rows = files();
    ASSERT_EQ(rows.size(), 1 + names.size());
    EXPECT_EQ(rows[0].id, keep);
    EXPECT_EQ(rows[0].bytes, QByteArray("one"));
    for (int i = 0; i < names.size(); ++i) {
        EXPECT_EQ(rows[i + 1].dir, names[i].toUpper());
        EXPECT_EQ(rows[i + 1].file, names[i].toUpper());
        EXPECT_EQ(rows[i + 1].bytes, names[i].toUtf8());
    }
}

// Stored files come back byte for byte whatever case the names are asked in; a store inside a
// transaction that is rolled back leaves nothing, and a row it replaced keeps its old bytes.
TEST_P(BlobIoTest, StoredFilesReadBackAndRollBackWithTheirTransaction) {
    RunMode mode(true);
    const QString path = local.file(QStringLiteral("help.chm"));
    writeBytes(path, everyByte());
    std::int32_t id = 0;
    ASSERT_TRUE(BLOBPutFile(path, QStringLiteral("42-EN-1.0"), QStringLiteral("help.chm"), false, id));

    QByteArray bytes;
    ASSERT_TRUE(BLOBGetFile(QStringLiteral("42-en-1.0"), QStringLiteral("Help.Chm"), bytes));
    EXPECT_EQ(bytes, everyByte());
    bytes = "untouched";
    EXPECT_FALSE(BLOBGetFile(QStringLiteral("42-en-1.0"), QStringLiteral("browser.exe"), bytes));
    EXPECT_EQ(bytes, QByteArray("untouched"));

    ado::Connection cn = site->openRoot();
    cn.BeginTrans();
    writeBytes(path, QByteArray("replaced"));
    std::int32_t sameId = 0;
    ASSERT_TRUE(BLOBPutFile(cn, path, QStringLiteral("42-EN-1.0"), QStringLiteral("HELP.CHM"), sameId));
    EXPECT_EQ(sameId, id);
    std::int32_t newId = 0;
    ASSERT_TRUE(BLOBPutFile(cn, path, QStringLiteral("42-EN-1.0"), QStringLiteral("browser.exe"), newId));
    ASSERT_TRUE(BLOBGetFile(cn, QStringLiteral("42-EN-1.0"), QStringLiteral("browser.exe"), bytes));
    EXPECT_EQ(bytes, QByteArray("replaced"));
    EXPECT_FALSE(BLOBPutFile(cn, local.file(QStringLiteral("missing")), QStringLiteral("D"),
                             QStringLiteral("F"), newId));
    cn.RollbackTrans();
    cn.Close();

    const QList<StoredFile> rows = files();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].id, id);
    EXPECT_EQ(rows[0].bytes, everyByte());
}

INSTANTIATE_TEST_SUITE_P(Engines, BlobIoTest, kEngines, engineName);

// The same stores on the ODBC path of the servers a site runs, played by the scripted driver over
// the reference target: Oracle hands back nothing from an INSERT, so the new row's id is read by
// its pair; SQL Server refuses an INSERT ... OUTPUT on FILES once a site has put a trigger on it.
class BlobIoServerTest : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override {
        site = std::make_unique<TargetSite>(fixtures::Engine::SQLite);
        const bool oracle = GetParam() == 1;
        driverVariable = oracle ? "K48213_ODBC_DRIVER_ORACLE" : "K48213_ODBC_DRIVER_SQLSERVER";
        qputenv(driverVariable,
                (oracle ? FakeOdbcDriver::oracleName() : FakeOdbcDriver::sqlServerName()).toUtf8());
        site->configure(GetParam());
        // A server's name, not "sqlite:": the provider picks the ODBC path.
        AppConfig().setItem(QStringLiteral("VESKDRAQ\\VESKDRAQ_CONNECTION_DATASOURCE"),
                            site->host().folder());
        site->target().exec(
            QStringLiteral("QTXROOT"),
            QStringLiteral("CREATE TABLE FILES_AUDIT (AUDITID INTEGER PRIMARY KEY, FILENAME TEXT);"
                           "INSERT INTO FILES_AUDIT VALUES (5000, 'seed');"
                           "CREATE TRIGGER FILES_AUDITED AFTER INSERT ON FILES BEGIN"
                           " INSERT INTO FILES_AUDIT (FILENAME) VALUES (NEW.FILENAME); END;"
                           "INSERT INTO FILES (DIRNAME, FILENAME) VALUES ('OTHER', 'ROW')"));
    }
    void TearDown() override {
        qunsetenv(driverVariable);
        site->configure(2);
    }

    int storedId(const QString& dir, const QString& file) {
        const auto rows = site->target().query(
            QStringLiteral("QTXROOT"), QStringLiteral("SELECT ID FROM FILES WHERE DIRNAME=? AND FILENAME=?"),
            {Variant(dir), Variant(file)});
        return rows.size() == 1 ? rows[0][0].toInt32() : -1;
    }

    TempDir local;
    std::unique_ptr<TargetSite> site;
    const char* driverVariable = nullptr;
};

TEST_P(BlobIoServerTest, NewRowsGetTheirIdAndStoredPairsKeepIt) {
    RunMode mode(true);
    RecordingPresenter boxes;
    const QString path = local.file(QStringLiteral("help.chm"));
    writeBytes(path, everyByte());

    QString idText;
    ASSERT_TRUE(BLOBUploadFile(path, QStringLiteral("defs"), QStringLiteral("help.chm"), idText));
    const int first = storedId(QStringLiteral("DEFS"), QStringLiteral("HELP.CHM"));
    EXPECT_EQ(idText, QString::number(first));
    EXPECT_EQ(first, 2);

    writeBytes(path, QByteArray("browser"));
    std::int32_t other = 0;
    ASSERT_TRUE(BLOBPutFile(path, QStringLiteral("defs"), QStringLiteral("browser.dll"), false, other));
    EXPECT_EQ(other, storedId(QStringLiteral("DEFS"), QStringLiteral("BROWSER.DLL")));
    EXPECT_EQ(other, 3);

    writeBytes(path, QByteArray("second version"));
    ASSERT_TRUE(BLOBUploadFile(path, QStringLiteral("Defs"), QStringLiteral("HELP.chm"), idText));
    EXPECT_EQ(idText, QString::number(first));
    const auto data = site->target().query(
        QStringLiteral("QTXROOT"), QStringLiteral("SELECT FILEDATA FROM FILES WHERE ID=?"), {Variant(first)});
    ASSERT_EQ(data.size(), 1);
    EXPECT_EQ(data[0][0].toText().toLatin1(), QByteArray("second version"));
    EXPECT_TRUE(boxes.boxes.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Servers, BlobIoServerTest, ::testing::Values(1, 2),
                         [](const ::testing::TestParamInfo<int>& row) {
                             return std::string(row.param == 1 ? "Oracle" : "SqlServer");
                         });

TEST(BlobIo, UnusableSettingsAndUnreachableTargetAreReported) {
    TargetSite site(fixtures::Engine::SQLite);
    RunMode mode(false);
    RecordingPresenter boxes;
    AppLogCapture log;
    TempDir local;
    const QString path = local.file(QStringLiteral("f.bin"));
    writeBytes(path, QByteArray("x"));

    AppConfig().setItem(QStringLiteral("VESKDRAQ\\VESKDRAQ_CONNECTION_DBTYPE"), QStringLiteral("3"));
    std::int32_t id = 5;
    EXPECT_FALSE(BLOBPutFile(path, QStringLiteral("D"), QStringLiteral("F"), false, id));
    ASSERT_EQ(boxes.boxes.size(), 1);
    EXPECT_EQ(boxes.boxes[0].prompt, QStringLiteral("Unable to init Vesk DRAQ Connection Manager"));
    EXPECT_EQ(boxes.boxes[0].buttons, 48);

    site.configure(2);
    AppConfig().setItem(QStringLiteral("VESKDRAQ\\VESKDRAQ_CONNECTION_DATASOURCE"),
                        "sqlite:" + local.file(QStringLiteral("no-such-folder")));
    QString idText;
    EXPECT_FALSE(BLOBUploadFile(path, QStringLiteral("D"), QStringLiteral("F"), idText));
    EXPECT_EQ(idText, QStringLiteral("-1"));
    ASSERT_EQ(boxes.boxes.size(), 2);
    EXPECT_TRUE(boxes.boxes[1].prompt.startsWith(QStringLiteral("Error :\n3709 - ")))
        << boxes.boxes[1].prompt.toStdString();
    EXPECT_EQ(boxes.boxes[1].title, QStringLiteral("Failed to connect to Vesk DRAQ"));
    EXPECT_EQ(boxes.boxes[1].buttons, 48);
    EXPECT_FALSE(boxes.boxes[1].prompt.contains(QStringLiteral("kvesk")));
    EXPECT_TRUE(log.messages().contains(QStringLiteral("Failed to Connect to Vesk DRAQ.")));
    EXPECT_EQ(id, 5);
    site.configure(2);
}

TEST(BlobIo, DeleteLocalFileIgnoresEveryError) {
    TempDir dir;
    const QString path = dir.file(QStringLiteral("gone.txt"));
    writeBytes(path, QByteArray("x"));
    DeleteLocalFile(path);
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_NO_THROW(DeleteLocalFile(path));
    EXPECT_NO_THROW(DeleteLocalFile(QString()));
}

} // namespace
