#pragma once

#include <QString>

#include <cstdint>

class QByteArray;

namespace ado {
class Connection;
}

// Whole files kept in the target's root table FILES, addressed by directory and file name (both
// stored upper-cased); storing a pair that exists replaces its bytes and keeps its row id.
//
// The target connection comes from the configuration. A manager that cannot be initialised or a
// connection that cannot be opened is reported in a message box and gives False. A missing local
// file gives False without a message. Database and file errors after that reach the caller.

// Stores the file and sets id to the row's id; deletes the local file afterwards when asked.
bool BLOBPutFile(const QString& localPath, const QString& dirName, const QString& fileName,
                 bool deleteAfterwards, std::int32_t& id);
// The same store over an open root connection, inside whatever transaction its caller holds, so a
// definition upload can take its files back with everything else. False for a missing local file;
// database and file errors reach the caller.
bool BLOBPutFile(ado::Connection& cn, const QString& localPath, const QString& dirName,
                 const QString& fileName, std::int32_t& id);
// A stored file's bytes (names matched upper-cased, as they are stored); false when no such pair
// is stored. The connection is opened as BLOBPutFile opens it; database errors reach the caller.
bool BLOBGetFile(const QString& dirName, const QString& fileName, QByteArray& bytes);
bool BLOBGetFile(ado::Connection& cn, const QString& dirName, const QString& fileName, QByteArray& bytes);
// BLOBPutFile without deleting; idText is the id in decimal on success, "-1" otherwise.
bool BLOBUploadFile(const QString& localPath, const QString& dirName, const QString& fileName,
                    QString& idText);
// Deletes a local file, ignoring every error.
void DeleteLocalFile(const QString& path);
