/*
 * Stores local files as rows of the FILES table and reads them back, keyed by upper-cased
 * directory and file name. Each operation comes in a form taking an open connection and a form
 * that opens a root connection itself, closed by ConnectionCloser on every return or exception.
 * Storing overwrites an existing row or adds one. It stamps the audit user and time, writes the
 * bytes as one Latin-1 character per byte and reports the row's ID, querying it again when the
 * update hands none back. Reading undoes the Latin-1 mapping.
 */
#include "CommonFiles/target/BLOB_IO.h"

#include "CommonFiles/foundation/ActivityLog.h"
#include "CommonFiles/foundation/AppError.h"
#include "CommonFiles/foundation/AppGlobals.h"
#include "CommonFiles/foundation/OleDate.h"
#include "CommonFiles/foundation/QTXmsgBoxHandler.h"
#include "CommonFiles/foundation/Variant.h"
#include "CommonFiles/target/ConnectionManager.h"
#include "CommonFiles/target/TargetConnection.h"
#include "platform/ado/Command.h"
#include "platform/ado/Connection.h"
#include "platform/ado/Recordset.h"

#include <QFile>
#include <QFileInfo>

namespace {

// Closes the connection however the store ends.
struct ConnectionCloser {
    // Holds a reference, so the connection must outlive the closer; the destructor closes it even
    // while an exception unwinds.
    ado::Connection& cn;
    ~ConnectionCloser() { cn.Close(); }
};

// Failure either to open the file or to read it raises AppError 75 with Qt's error text.
QByteArray readWholeFile(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw AppError(75, "Path/File access error: '" + path + "': " + f.errorString());
    QByteArray bytes = f.readAll();
    if (f.error() != QFileDevice::NoError)
        throw AppError(75, "Path/File access error: '" + path + "': " + f.errorString());
    return bytes;
}

// Null when no row matches the pair, otherwise the first column of the first row.
Variant storedFileId(ado::Connection& cn, const QString& dir, const QString& file) {
    ado::Command select;
    select.setActiveConnection(cn);
    select.setCommandText(QStringLiteral("SELECT ID FROM FILES WHERE DIRNAME=? AND FILENAME=?"));
    select.appendParameter(
        select.CreateParameter(QStringLiteral("DIRNAME"), ado::adVarChar, ado::adParamInput, 0, dir));
    select.appendParameter(
        select.CreateParameter(QStringLiteral("FILENAME"), ado::adVarChar, ado::adParamInput, 0, file));
    ado::Recordset rs = select.ExecuteQuery();
    return rs.Eof() ? Variant::null() : rs.Fields(0);
}

} // namespace

bool BLOBPutFile(ado::Connection& cn, const QString& localPath, const QString& dirName,
                 const QString& fileName, std::int32_t& id) {
    // A missing path or a directory returns false without touching the database; read errors after
    // this point throw instead.
    if (!QFileInfo(localPath).isFile()) return false;

    // Upper-cased here and in BLOBGetFile, so names that differ only in case share one row.
    const QString dir = dirName.toUpper();
    const QString file = fileName.toUpper();
    ado::Command select;
    select.setActiveConnection(cn);
    select.setCommandText(QStringLiteral("SELECT * FROM FILES WHERE DIRNAME=? AND FILENAME=?"));
    select.setCommandType(ado::adCmdText);
    select.appendParameter(
        select.CreateParameter(QStringLiteral("DIRNAME"), ado::adVarChar, ado::adParamInput, 0, dir));
    select.appendParameter(
        select.CreateParameter(QStringLiteral("FILENAME"), ado::adVarChar, ado::adParamInput, 0, file));
    ado::Recordset rs;
    // A keyset, optimistically locked recordset, so the matched row can be changed or a new one
    // added and written back by Update.
    rs.Open(select, ado::adOpenKeyset, ado::adLockOptimistic);
    if (rs.Eof()) {
        rs.AddNew();
        rs.setField(QStringLiteral("DIRNAME"), dir);
        rs.setField(QStringLiteral("FILENAME"), file);
    }
    // Files are stored by an operator's upload, never by an import: no collector's write-as user
    // applies to them.
    rs.setField(QStringLiteral("AUDITUSER"), GetWriteAsUser(QString()));
    rs.setField(QStringLiteral("AUDITTIMESTAMP"), Variant::fromDate(OleDate::now()));
    // Binary data crosses the database layer as a text of its bytes, one character per byte.
    rs.setField(QStringLiteral("FILEDATA"), QString::fromLatin1(readWholeFile(localPath)));
    rs.Update();
    // On Oracle the row is read back after Update so that columns the database filled in are
    // present.
    if (TargetDbType() == DbTypeOracle) rs.Resync();
    Variant rowId = rs.Fields(QStringLiteral("ID"));
    rs.Close();
    // An engine that hands back nothing from an INSERT (Oracle) leaves a new row's id unknown; the
    // pair names the row.
    if (rowId.isNull()) rowId = storedFileId(cn, dir, file);
    // A null ID at this point means the lookup found no row, and the conversion of that null
    // decides the ID reported.
    id = rowId.toInt32();

    return true;
}

bool BLOBPutFile(const QString& localPath, const QString& dirName, const QString& fileName,
                 bool deleteAfterwards, std::int32_t& id) {
    ado::Connection cn;
    if (!OpenRootConnection(cn)) return false;
    ConnectionCloser closer{cn};

    if (!BLOBPutFile(cn, localPath, dirName, fileName, id)) return false;
    // The local copy is removed only after a successful store; a failure keeps it.
    if (deleteAfterwards) DeleteLocalFile(localPath);
    return true;
}

bool BLOBUploadFile(const QString& localPath, const QString& dirName, const QString& fileName,
                    QString& idText) {
    // "-1" stays as the answer whenever the store fails.
    idText = QStringLiteral("-1");
    std::int32_t id = 0;
    if (!BLOBPutFile(localPath, dirName, fileName, false, id)) return false;
    idText = QString::number(id);
    return true;
}

bool BLOBGetFile(ado::Connection& cn, const QString& dirName, const QString& fileName, QByteArray& bytes) {
    ado::Command select;
    select.setActiveConnection(cn);
    select.setCommandText(QStringLiteral("SELECT FILEDATA FROM FILES WHERE DIRNAME=? AND FILENAME=?"));
    select.appendParameter(select.CreateParameter(QStringLiteral("DIRNAME"), ado::adVarChar,
                                                  ado::adParamInput, 0, dirName.toUpper()));
    select.appendParameter(select.CreateParameter(QStringLiteral("FILENAME"), ado::adVarChar,
                                                  ado::adParamInput, 0, fileName.toUpper()));
    ado::Recordset rs = select.ExecuteQuery();
    if (rs.Eof()) return false;
    // Reverses the Latin-1 mapping used when storing, one byte per character.
    bytes = rs.Fields(0).toText().toLatin1();
    return true;
}

bool BLOBGetFile(const QString& dirName, const QString& fileName, QByteArray& bytes) {
    ado::Connection cn;
    if (!OpenRootConnection(cn)) return false;
    ConnectionCloser closer{cn};
    return BLOBGetFile(cn, dirName, fileName, bytes);
}

void DeleteLocalFile(const QString& path) {
    try {
        // QFile::remove reports failure through its ignored return value, so a file that cannot be
        // removed is left without notice.
        QFile::remove(path);
    } catch (...) {
    }
}
