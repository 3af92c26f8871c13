/*
 * UploadCurrentDefinition drives one upload. It opens the target and asks for the package, then
 * unpacks the four definition entries to temp and reads the three ids. It checks the registry for
 * them, makes the id folders and unpacks the help file and plug-in there. Finally it stores both
 * files and inserts the rows in one transaction and commits. extract and makePackageFolder record
 * what they create in writtenFiles_ and madeFolders_, which removeWhatWasWritten deletes.
 * tempFolder_ is set by ExtractDefinitionFiles and read by each later step.
 */
#include "CommonFiles/upload/CommonDefUpload.h"

#include "CommonFiles/foundation/ActivityLog.h"
#include "CommonFiles/foundation/AppError.h"
#include "CommonFiles/foundation/AppGlobals.h"
#include "CommonFiles/foundation/PrivateFiles.h"
#include "CommonFiles/foundation/QTXmsgBoxHandler.h"
#include "CommonFiles/foundation/Variant.h"
#include "CommonFiles/target/BLOB_IO.h"
#include "CommonFiles/target/TargetConnection.h"
#include "CommonFiles/upload/DefinitionFileChooser.h"
#include "platform/ado/Command.h"
#include "platform/ado/Connection.h"
#include "platform/ado/Recordset.h"
#include "platform/xml/XmlElement.h"
#include "platform/zip/ZipArchive.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace {

// The number a folder that cannot be made or used is reported with, as file access errors are.
constexpr int kPathFileAccessError = 75;

// Names of the package's zip entries; the three id entries are also the file names read under
// temp.
const QString kCollectorEntry = QStringLiteral("collector");
const QString kLocaleEntry = QStringLiteral("locale");
const QString kVersionEntry = QStringLiteral("version");
const QString kDefinitionEntry = QStringLiteral("definition.xml");
const QString kHelpEntry = QStringLiteral("help.chm");
// Looked up by this name in the archive but written as browser.exe, the name the blob upload
// reads.
const QString kPluginEntry = QStringLiteral("Browser.exe");

const QString kIdsUnreadable =
    QStringLiteral("There was an error Reading the collector, locale, or version definition files. ");
const QString kXmlIncorrect =
    QStringLiteral("Could not read XML File. G2_Server_LU file is in an incorrect state.");
const QString kInsertFailed = QStringLiteral(" Could not insert recordes into g2_lu or g2_lu_f_lu.");

// g2_server_lu's children in their order: the registry fields they carry.
constexpr int kServerLuChildren = 28;
// Positions among g2_server_lu's children: UdReq1 = 5, UdCaption1 = 10, BrowserChmArticleId = 15,
// BrowserReq1 = 16, BrowserCaption1 = 21, DateAdjustImplemented = 26, DateAdjustCaption = 27; each
// numbered run takes five places.
enum ServerLuChild {
    QuickDesc = 0,
    CollectorContext,
    CollectorType,
    CollectorCom,
    BrowserImplemented,
    UdReq1,
    UdCaption1 = UdReq1 + 5,
    BrowserChmArticleId = UdCaption1 + 5,
    BrowserReq1,
    BrowserCaption1 = BrowserReq1 + 5,
    DateAdjustImplemented = BrowserCaption1 + 5,
    DateAdjustCaption,
};
// A change to the enum that alters the child count stops the build instead of shifting the bound
// values.
static_assert(DateAdjustCaption + 1 == kServerLuChildren);

// 33 positional placeholders; InsertDefinitionRows binds its parameters in exactly this column
// order.
const QString kInsertServerLu = QStringLiteral(
    "insert into g2_Server_LU(LU_ID, LU_VERSION, LU_LOCALE_ID, QUICK_DESC, COLLECTOR_CONTEXT, "
    "COLLECTOR_TYPE, "
    "COLLECTOR_COM, BROWSER_IMPLEMENTED, CHM_FILE_ID, UD_REQ1, UD_REQ2, UD_REQ3, UD_REQ4, UD_REQ5, "
    "UD_CAPTION1, "
    "UD_CAPTION2, UD_CAPTION3, UD_CAPTION4, UD_CAPTION5, BROWSER_PLUGIN_FILE_ID, BROWSER_CHM_ARTICLE_ID, "
    "BROWSER_REQ1, BROWSER_REQ2, BROWSER_REQ3, BROWSER_REQ4, BROWSER_REQ5, BROWSER_CAPTION1, "
    "BROWSER_CAPTION2, "
    "BROWSER_CAPTION3, BROWSER_CAPTION4, BROWSER_CAPTION5, COLLECTOR_DATEADJUST_IMP, "
    "COLLECTOR_DATEADJUST_CAPTION) values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
    "?, "
    "?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
const QString kInsertFeature = QStringLiteral("insert into g2_LU_F_LU(LU_ID, LU_VERSION, LU_LOCALE_ID, "
                                              "KEYVALUE, CURVALUE, KEY_DESC) values (?, ?, ?, ?, ?, ?)");

void showMessage(const QString& text) {
    AppMsgBox().QtxMsgBox(text, MsgBox::Exclamation);
}

// A switch of the package is on only when its text is exactly "true", and is stored as the text
// the registry has always held for it.
QString requirementFlag(const QString& text) {
    // The match is case-sensitive: "True" or "TRUE" give "0", unlike the date-adjust switch.
    return text == QLatin1String("true") ? QStringLiteral("-1") : QStringLiteral("0");
}

// A caption left empty is no caption.
Variant captionValue(const QString& text) {
    return text.isEmpty() ? Variant::null() : Variant(text);
}

// An Integer variant becomes an integer parameter and anything else text; parameters fill the "?"
// marks in the order they are appended.
void bind(ado::Command& cmd, const Variant& value) {
    const int type = value.type() == Variant::Type::Integer ? ado::adInteger : ado::adVarChar;
    cmd.appendParameter(cmd.CreateParameter(QString(), type, ado::adParamInput, 0, value));
}

// Closes the connection and takes back whatever the transaction holds, however the upload ends.
class UploadConnection {
public:
    ado::Connection cn;
    // Set only after BeginTrans returns and cleared only after CommitTrans returns, so a commit
    // that throws is still rolled back.
    bool inTransaction = false;

    void begin() {
        cn.BeginTrans();
        inTransaction = true;
    }
    void commit() {
        cn.CommitTrans();
        inTransaction = false;
    }
    void rollback() noexcept {
        if (!inTransaction) return;
        // Cleared before the attempt, so an explicit rollback followed by the destructor's reaches
        // the server once.
        inTransaction = false;
        // A server that went away has dropped the transaction with the session.
        try {
            cn.RollbackTrans();
        } catch (...) {
        }
    }
    ~UploadConnection() {
        // Rollback comes before Close, so a transaction still open is ended on its own session.
        rollback();
        cn.Close();
    }
};

// The busy pointer from the file dialog's close to the end of the upload.
class BusyPointer {
public:
    // The pointer is busy exactly for the object's lifetime, on every return and on exceptions.
    explicit BusyPointer(DefinitionFileChooser& chooser) : chooser_(chooser) { chooser_.setBusy(true); }
    ~BusyPointer() { chooser_.setBusy(false); }

private:
    DefinitionFileChooser& chooser_;
};

} // namespace

CommonDefUpload::CommonDefUpload(DefinitionFileChooser& chooser) : chooser_(chooser) {}

CommonDefUpload::~CommonDefUpload() {
    removeWhatWasWritten();
}

bool CommonDefUpload::UploadCurrentDefinition() {
    // temp is left as it was found, however the upload ends.
    struct Cleanup {
        CommonDefUpload& upload;
        ~Cleanup() { upload.removeWhatWasWritten(); }
    } cleanup{*this};

    UploadConnection target;
    if (!OpenRootConnection(target.cn)) return false;

    const QString packagePath =
        chooser_.chooseFile(QStringLiteral("Please Locate your new Definition File."),
                            QStringLiteral("G2_Server_LU Files |*.g2_Server_lu"), AppDirectory());
    // A cancelled dialog returns before anything is written or the pointer turns busy.
    if (packagePath.isEmpty()) return false;
    BusyPointer busy(chooser_);

    // Each failure inside returns false after its own message; the outcome then decides below
    // between rollback and logging.
    const bool stored = [&] {
        if (!ExtractDefinitionFiles(packagePath)) return false;

        DefinitionIds ids;
        const QString exists = DefinitionExists(target.cn, ids);
        if (exists == QLatin1String("True")) {
            showMessage(QStringLiteral("Definition already exists. Operation Aborted."));
            return false;
        }
        // "Error" has already been shown by DefinitionExists, so it ends here without another
        // message.
        if (exists != QLatin1String("False")) return false;

        QString folder;
        // Short-circuit: the plug-in and help file are unpacked only once all three id folders
        // exist.
        if (!makePackageFolder(ids, folder) || !ExtractPackageFiles(packagePath, folder)) return false;

        const QString directory = ids.storedDirectory();
        std::int32_t helpId = 0;
        std::int32_t pluginId = 0;
        try {
            // Inside the try, so an error starting the transaction is reported with the CHM
            // message.
            target.begin();
            // helpId and pluginId receive the stored files' ids, which go into the g2_server_lu
            // row as text.
            if (!BLOBPutFile(target.cn, folder + "/help.chm", directory, QStringLiteral("help.chm"),
                             helpId)) {
                showMessage(QStringLiteral("CHM File was not uploaded to the database properly."));
                return false;
            }
        } catch (const AppError& e) {
            showMessage(QStringLiteral("CHM File was not uploaded to the database properly.\n") + e.text());
            return false;
        }
        try {
            if (!BLOBPutFile(target.cn, folder + "/browser.exe", directory, QStringLiteral("browser.exe"),
                             pluginId)) {
                showMessage(
                    QStringLiteral("Browser File was not uploaded to the database properly. Action Aborted"));
                return false;
            }
        } catch (const AppError& e) {
            showMessage(
                QStringLiteral("Browser File was not uploaded to the database properly. Action Aborted\n") +
                e.text());
            return false;
        }

        if (!InsertDefinitionRows(target.cn, ids, QString::number(helpId), QString::number(pluginId)))
            return false;
        try {
            // If CommitTrans throws, the transaction stays marked open and is rolled back below.
            target.commit();
        } catch (const AppError& e) {
            showMessage(e.text() + kInsertFailed);
            return false;
        }
        return true;
    }();

    // Nothing of a failed upload stays in the target.
    if (!stored) {
        // Rolls back while the connection is still open; the destructor's rollback then has
        // nothing left to do.
        target.rollback();
        return false;
    }
    LogActivity(QStringLiteral("Upload Successful"), 0);
    return true;
}

bool CommonDefUpload::ExtractDefinitionFiles(const QString& packagePath) {
    // DefinitionExists, makePackageFolder and InsertDefinitionRows all read tempFolder_, so this
    // step runs first.
    tempFolder_ = AppDirectory() + "/temp";
    const QString shown = QDir::toNativeSeparators(tempFolder_);
    if (!PrivateFiles::MakeFolder(tempFolder_)) {
        showMessage(QStringLiteral("%1 - Unable to create the folder Could not extract files to %2")
                        .arg(kPathFileAccessError)
                        .arg(shown));
        return false;
    }
    // Only the four small entries; the large ones wait until the ids are known and checked.
    return extract(packagePath, {kCollectorEntry, kDefinitionEntry, kLocaleEntry, kVersionEntry},
                   tempFolder_);
}

bool CommonDefUpload::extract(const QString& packagePath, const QStringList& entries, const QString& folder) {
    ZipArchive zip;
    bool ok = zip.open(packagePath);
    // Stops at the first entry that fails; a failed open skips the loop and goes straight to the
    // message.
    for (qsizetype i = 0; ok && i < entries.size(); ++i) {
        const QString& entry = entries[i];
        // Help file and plug-in get the 256 MiB ceiling, every other entry 16 MiB.
        const bool large = entry == kHelpEntry || entry == kPluginEntry;
        // The plug-in is kept under the lower-case name it is stored by.
        const QString target = folder + "/" + (entry == kPluginEntry ? QStringLiteral("browser.exe") : entry);
        // Recorded before extracting, so a partly written file from a failed entry is removed too.
        writtenFiles_.append(target);
        ok = zip.extractEntry(entry, target, large ? MaxPackageEntryBytes : MaxDefinitionEntryBytes);
    }
    if (!ok)
        showMessage(QString::number(zip.lastErrorNumber()) + " - " + zip.lastErrorText() +
                    " Could not extract files to " + QDir::toNativeSeparators(folder));
    return ok;
}

QString CommonDefUpload::DefinitionExists(ado::Connection& cn, DefinitionIds& ids) {
    // References into ids, so reading each file fills the caller's collector, locale and version.
    const struct {
        const QString& entry;
        QString& id;
    } files[] = {{kCollectorEntry, ids.collector}, {kLocaleEntry, ids.locale}, {kVersionEntry, ids.version}};
    for (const auto& f : files) {
        QFile file(tempFolder_ + "/" + f.entry);
        QString problem;
        if (!file.open(QIODevice::ReadOnly)) {
            problem = QStringLiteral("The %1 file cannot be read: %2").arg(f.entry, file.errorString());
        } else {
            // At most MaxDefinitionEntryBytes are decoded; anything past that is not read.
            const QByteArray bytes = file.read(MaxDefinitionEntryBytes);
            file.close();
            // A field that reads still has to pass DefinitionIdProblem; an empty problem means the
            // id is usable.
            if (!ReadFirstField(bytes, f.id, problem))
                problem = QStringLiteral("The %1 file: %2.").arg(f.entry, problem);
            else
                problem = DefinitionIdProblem(f.entry, f.id);
        }
        if (!problem.isEmpty()) {
            showMessage(kIdsUnreadable + problem);
            return QStringLiteral("Error");
        }
    }

    try {
        ado::Command select;
        select.setActiveConnection(cn);
        select.setCommandText(QStringLiteral(
            "Select lu_ID from G2_SERVER_LU where LU_ID = ? and LU_LOCALE_ID = ? and LU_Version = ?"));
        // Bound as collector, locale, version to match this query's column order, which differs
        // from the insert's.
        bind(select, ids.collector);
        bind(select, ids.locale);
        bind(select, ids.version);
        ado::Recordset rs = select.ExecuteQuery();
        // Any matching row means the definition exists.
        return rs.Eof() ? QStringLiteral("False") : QStringLiteral("True");
    } catch (const AppError& e) {
        showMessage(kIdsUnreadable + e.text());
        return QStringLiteral("Error");
    }
}

bool CommonDefUpload::makePackageFolder(const DefinitionIds& ids, QString& folder) {
    // The ids were checked to be plain names, so each level lands directly below the last; a
    // level that is already there must be a real folder, never a link leading out of temp.
    folder = tempFolder_;
    // For ids C, L and V the levels are temp/C, temp/C/L and temp/C/L/V, and folder ends as the
    // last of them.
    for (const QString& level : {ids.collector, ids.locale, ids.version}) {
        folder += "/" + level;
        const QFileInfo info(folder);
        if (info.isSymLink() || (info.exists() && !info.isDir())) {
            showMessage(QStringLiteral("%1 - '%2' is not a folder Could not extract files to %3")
                            .arg(kPathFileAccessError)
                            .arg(QDir::toNativeSeparators(folder), QDir::toNativeSeparators(folder)));
            return false;
        }
        // An existing folder is reused but not recorded, so cleanup never removes a folder it did
        // not make.
        if (info.isDir()) continue;
        if (!QDir().mkdir(folder, PrivateFiles::FolderMode)) {
            showMessage(QStringLiteral("%1 - Unable to create the folder Could not extract files to %2")
                            .arg(kPathFileAccessError)
                            .arg(QDir::toNativeSeparators(folder)));
            return false;
        }
        // Recorded in creation order; removal walks them backwards, deepest first.
        madeFolders_.append(folder);
    }
    return true;
}

bool CommonDefUpload::ExtractPackageFiles(const QString& packagePath, const QString& folder) {
    return extract(packagePath, {kPluginEntry, kHelpEntry}, folder);
}

bool CommonDefUpload::InsertDefinitionRows(ado::Connection& cn, const DefinitionIds& ids,
                                           const QString& helpFileId, const QString& pluginId) {
    XmlElement root;
    if (!root.LoadXmlFile(tempFolder_ + "/" + kDefinitionEntry)) {
        showMessage(kXmlIncorrect + "\n" + root.lastError());
        return false;
    }
    const XmlElement serverLu = root.firstChild(QStringLiteral("g2_server_lu"));
    const QList<XmlElement> fields = serverLu.children();
    // Children are matched by position, not by name, so exactly 28 are required; one extra or
    // missing would put later values in the wrong columns.
    if (serverLu.isNull() || fields.size() != kServerLuChildren) {
        showMessage(kXmlIncorrect + "\n" +
                    (serverLu.isNull() ? QStringLiteral("The definition has no g2_server_lu element.")
                                       : QStringLiteral("g2_server_lu has %1 children, not %2.")
                                             .arg(fields.size())
                                             .arg(kServerLuChildren)));
        return false;
    }
    const XmlElement featureList = root.firstChild(QStringLiteral("g2_lu_f_lu"));
    if (featureList.isNull()) {
        showMessage(kXmlIncorrect + "\n" + QStringLiteral("The definition has no g2_lu_f_lu element."));
        return false;
    }
    // Every feature is checked before anything is written: a malformed one refuses the package.
    const QList<XmlElement> features = featureList.children();
    // Three children each, bound in order as KEYVALUE, CURVALUE and KEY_DESC.
    for (qsizetype i = 0; i < features.size(); ++i) {
        if (features[i].countChildren() != 3) {
            showMessage(kXmlIncorrect + "\n" +
                        QStringLiteral("Feature %1 has %2 children, not 3.")
                            .arg(i + 1)
                            .arg(features[i].countChildren()));
            return false;
        }
    }

    const auto text = [&fields](int child) { return fields[child].text(); };
    try {
        ado::Command insert;
        insert.setActiveConnection(cn);
        insert.setCommandText(kInsertServerLu);
        // LU_ID, LU_VERSION, LU_LOCALE_ID: here the version comes before the locale.
        bind(insert, ids.collector);
        bind(insert, ids.version);
        bind(insert, ids.locale);
        for (int child : {QuickDesc, CollectorContext, CollectorType, CollectorCom})
            bind(insert, text(child));
        bind(insert, requirementFlag(text(BrowserImplemented)));
        bind(insert, helpFileId);
        // Each five-member run is read as base + i, e.g. UdReq1 + 4 = child 9 for UD_REQ5.
        for (int i = 0; i < 5; ++i)
            bind(insert, requirementFlag(text(UdReq1 + i)));
        for (int i = 0; i < 5; ++i)
            bind(insert, captionValue(text(UdCaption1 + i)));
        bind(insert, pluginId);
        bind(insert, text(BrowserChmArticleId));
        for (int i = 0; i < 5; ++i)
            bind(insert, requirementFlag(text(BrowserReq1 + i)));
        for (int i = 0; i < 5; ++i)
            bind(insert, captionValue(text(BrowserCaption1 + i)));
        // Unlike the other switches, this one ignores case ("True" gives -1) and is given as the
        // number -1 or 0, not as text.
        bind(insert, Variant(text(DateAdjustImplemented).toLower() == QLatin1String("true") ? -1 : 0));
        bind(insert, text(DateAdjustCaption));
        insert.Execute();

        // One command per feature; a failure on any row leaves earlier rows inside the
        // transaction, which the caller rolls back.
        for (const XmlElement& feature : features) {
            const QList<XmlElement> values = feature.children();
            ado::Command row;
            row.setActiveConnection(cn);
            row.setCommandText(kInsertFeature);
            bind(row, ids.collector);
            bind(row, ids.version);
            bind(row, ids.locale);
            for (const XmlElement& value : values)
                bind(row, value.text());
            row.Execute();
        }
    } catch (const AppError& e) {
        showMessage(e.text() + kInsertFailed);
        return false;
    }
    return true;
}

void CommonDefUpload::removeWhatWasWritten() {
    // A recorded path that was never written simply fails to be removed, and the loop goes on.
    for (const QString& file : std::as_const(writtenFiles_))
        QFile::remove(file);
    writtenFiles_.clear();
    // rmdir removes only empty folders, so the files go first and each deeper level before its
    // parent.
    for (auto it = madeFolders_.crbegin(); it != madeFolders_.crend(); ++it)
        QDir().rmdir(*it);
    // Cleared lists make a second call, as from the destructor, do nothing.
    madeFolders_.clear();
}
