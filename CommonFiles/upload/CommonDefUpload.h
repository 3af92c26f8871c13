#pragma once

#include "CommonFiles/upload/DefinitionIds.h"

#include <QString>
#include <QStringList>

#include <cstdint>

class DefinitionFileChooser;

namespace ado {
class Connection;
}

// Loads a collector definition package (a zip archive) into the target's registry of interface
// definitions: the help file and browser plug-in into FILES, one g2_server_lu row and one
// g2_lu_f_lu row per feature.
//
// All or nothing: the stored files and the rows go in one transaction, so a failure at any step,
// a lost server included, leaves no row and no stored file behind. Every value is bound as a
// parameter. The package is unpacked into the application folder's temp folder (the definition
// entries) and temp/<collector>/<locale>/<version>/ (help file and plug-in); whatever the upload
// wrote there is removed again when it ends, however it ends.
class CommonDefUpload {
public:
    // Entries are read with a ceiling, so a small package cannot fill the disk: the help file
    // and plug-in up to 256 MiB, the definition entries up to what the XML layer reads at all.
    static constexpr std::int64_t MaxPackageEntryBytes = std::int64_t(256) * 1024 * 1024;
    static constexpr std::int64_t MaxDefinitionEntryBytes = std::int64_t(16) * 1024 * 1024;

    explicit CommonDefUpload(DefinitionFileChooser& chooser);
    ~CommonDefUpload();
    CommonDefUpload(const CommonDefUpload&) = delete;
    CommonDefUpload& operator=(const CommonDefUpload&) = delete;

    // True only when everything was stored. Every failure has been shown in a message box;
    // a cancelled file dialog gives False without one.
    bool UploadCurrentDefinition();

private:
    bool ExtractDefinitionFiles(const QString& packagePath);
    // "True", "False" or "Error" (already shown); ids receives the package's ids.
    QString DefinitionExists(ado::Connection& cn, DefinitionIds& ids);
    bool ExtractPackageFiles(const QString& packagePath, const QString& folder);
    bool InsertDefinitionRows(ado::Connection& cn, const DefinitionIds& ids, const QString& helpFileId,
                              const QString& pluginId);

    bool extract(const QString& packagePath, const QStringList& entries, const QString& folder);
    bool makePackageFolder(const DefinitionIds& ids, QString& folder);
    void removeWhatWasWritten();

    DefinitionFileChooser& chooser_;
    QString tempFolder_;
    QStringList writtenFiles_;
    QStringList madeFolders_; // in the order they were made
};
