/*
 * Reads the entries of a zip package through libzip, with a cap on how many bytes each read may
 * produce. open() checks the path and opens the archive read-only with consistency checks, and
 * locate() turns a name into an index for every read. readEntry() streams decompressed bytes in
 * pieces to a caller's sink; the QByteArray overload and extractEntry() are sinks over it. Every
 * failure goes through fail(), which stores a number and text and returns false, so a sink can
 * record its own failure and readEntry keeps that message.
 */
#include "platform/zip/ZipArchive.h"

#include "CommonFiles/foundation/PrivateFiles.h"

#include <QFile>
#include <QFileInfo>

#include <zip.h>

#include <algorithm>
#include <memory>

namespace {

// Size of one decompressor read and of its buffer, and so the largest piece ever handed to a sink.
constexpr std::int64_t kPiece = 64 * 1024;

// Builds libzip's own message for a code through a temporary zip_error_t, which must be finalised
// before returning.
QString libzipText(int code) {
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    const QString text = QString::fromUtf8(zip_error_strerror(&error));
    zip_error_fini(&error);
    return text;
}

// Deleter so the zip_file_t opened in readEntry is closed on every return path, early failures
// included.
struct FileCloser {
    void operator()(zip_file_t* f) const {
        if (f) zip_fclose(f);
    }
};

} // namespace

ZipArchive::ZipArchive() = default;

ZipArchive::~ZipArchive() {
    close();
}

// Returns false so that call sites can end with "return fail(...)".
bool ZipArchive::fail(int number, const QString& text) {
    errorNumber_ = number;
    errorText_ = text;
    return false;
}

bool ZipArchive::failFromLibzip(int code, const QString& context) {
    return fail(code, context + ": " + libzipText(code));
}

// Any previous archive is closed first, so a failed open leaves the object closed rather than
// holding the old archive.
bool ZipArchive::open(const QString& path) {
    close();
    path_ = path;
    const QFileInfo info(path);
    if (!info.isFile()) return failFromLibzip(ZIP_ER_NOENT, "'" + path + "'");
    // libzip takes an empty file for a new, empty archive; as a package it is simply not a zip.
    if (info.size() == 0) return failFromLibzip(ZIP_ER_NOZIP, "'" + path + "'");
    int code = 0;
    // ZIP_CHECKCONS makes libzip check the archive's directory records against each other, so a
    // damaged package fails here rather than during a later read.
    archive_ = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &code);
    if (!archive_) return failFromLibzip(code, "'" + path + "'");
    errorNumber_ = NoError;
    errorText_.clear();
    return true;
}

void ZipArchive::close() {
    if (archive_) zip_discard(archive_);
    archive_ = nullptr;
}

// Empty when no archive is open; an index whose name libzip cannot give is skipped, so the list
// can be shorter than the entry count.
QStringList ZipArchive::entryNames() const {
    QStringList names;
    if (!archive_) return names;
    const zip_int64_t count = zip_get_num_entries(archive_, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        const char* name = zip_get_name(archive_, zip_uint64_t(i), 0);
        if (name) names.append(QString::fromUtf8(name));
    }
    return names;
}

std::int64_t ZipArchive::locate(const QString& name) {
    // The comma operator records the failure, drops fail()'s false and returns -1, which is the
    // value every caller tests for.
    if (!archive_) return fail(ZIP_ER_INVAL, "No archive is open"), -1;
    // A NUL would end the name early on its way to libzip and match another entry.
    if (name.isEmpty() || name.contains(QChar(0)))
        return fail(BadEntryName, "The entry name '" + name + "' is not usable"), -1;
    const zip_int64_t index = zip_name_locate(archive_, name.toUtf8().constData(), 0);
    if (index < 0)
        return failFromLibzip(ZIP_ER_NOENT, "The package '" + path_ + "' has no entry '" + name + "'"), -1;
    return index;
}

// Same checks as locate() but records no error, so a probe for an optional entry leaves lastError
// untouched.
bool ZipArchive::contains(const QString& name) const {
    if (!archive_ || name.isEmpty() || name.contains(QChar(0))) return false;
    return zip_name_locate(archive_, name.toUtf8().constData(), 0) >= 0;
}

bool ZipArchive::readEntry(const QString& name, std::int64_t maxBytes, const Sink& sink) {
    const std::int64_t index = locate(name);
    if (index < 0) return false;
    // Cleared so that the sink check below can tell whether the sink recorded a failure of its
    // own.
    errorNumber_ = NoError;
    errorText_.clear();
    const QString tooLarge = QStringLiteral("The entry '%1' expands past %2 bytes").arg(name).arg(maxBytes);
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(archive_, zip_uint64_t(index), 0, &st) != 0)
        return failFromLibzip(zip_error_code_zip(zip_get_error(archive_)), "Entry '" + name + "'");
    // The header's size is only trusted to refuse, never to accept, and only when libzip marks it
    // valid.
    if ((st.valid & ZIP_STAT_SIZE) && st.size > zip_uint64_t(maxBytes)) return fail(EntryTooLarge, tooLarge);

    std::unique_ptr<zip_file_t, FileCloser> file(zip_fopen_index(archive_, zip_uint64_t(index), 0));
    if (!file) return failFromLibzip(zip_error_code_zip(zip_get_error(archive_)), "Entry '" + name + "'");
    // The header's size can lie: what counts is what comes out. One byte more than the limit is
    // asked for, so an entry of exactly maxBytes still reads whole.
    std::unique_ptr<char[]> buffer(new char[kPiece]);
    std::int64_t total = 0;
    for (;;) {
        // Example with maxBytes 100: the first request is for 101 bytes. An entry of 100 bytes
        // gives 100, the next request is for 1 byte and returns 0, and the read succeeds. An entry
        // of 101 bytes gives 101, the total passes the limit, and the read fails before the sink
        // sees them.
        const std::int64_t want = std::min<std::int64_t>(kPiece, maxBytes - total + 1);
        const zip_int64_t got = zip_fread(file.get(), buffer.get(), zip_uint64_t(want));
        if (got < 0) {
            const int code = zip_error_code_zip(zip_file_get_error(file.get()));
            return fail(code, "Entry '" + name + "': " + QString::fromUtf8(zip_file_strerror(file.get())));
        }
        if (got == 0) break;
        total += got;
        // Checked before the sink is called, so the sink never receives more than maxBytes in
        // total.
        if (total > maxBytes) return fail(EntryTooLarge, tooLarge);
        // A sink that called fail() has set errorNumber_, and its message is kept; a sink that
        // only returned false gets a generic ZIP_ER_WRITE.
        if (!sink(buffer.get(), got))
            return errorNumber_ != NoError ? false
                                           : fail(ZIP_ER_WRITE, "Entry '" + name + "' could not be stored");
    }
    errorNumber_ = NoError;
    errorText_.clear();
    return true;
}

// Collects into a local array, so bytes keeps its previous content when the read fails part-way.
bool ZipArchive::readEntry(const QString& name, std::int64_t maxBytes, QByteArray& bytes) {
    QByteArray out;
    const bool ok = readEntry(name, maxBytes, [&out](const char* data, std::int64_t size) {
        out.append(data, qsizetype(size));
        return true;
    });
    if (ok) bytes = std::move(out);
    return ok;
}

bool ZipArchive::extractEntry(const QString& name, const QString& filePath, std::int64_t maxBytes) {
    // Looked up first, so a missing entry neither removes what is at filePath nor creates a file
    // there.
    if (locate(name) < 0) return false;
    // Whatever is there (a link planted to send the bytes elsewhere included) goes first; the new
    // file is created exclusively.
    if (QFileInfo(filePath).isSymLink() || QFileInfo::exists(filePath)) QFile::remove(filePath);
    QFile out(filePath);
    // NewOnly refuses if anything reappeared at the path after the removal, so bytes never go
    // through an existing file or link.
    if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly, PrivateFiles::FileMode))
        return fail(ZIP_ER_OPEN, "Unable to create '" + filePath + "': " + out.errorString());
    errorNumber_ = NoError;
    const bool ok = readEntry(name, maxBytes, [&](const char* data, std::int64_t size) {
        if (out.write(data, size) == size) return true;
        fail(ZIP_ER_WRITE, "Unable to write '" + filePath + "': " + out.errorString());
        return false;
    });
    // Flushes only after a complete read; a failed flush counts as a failed extraction.
    bool flushed = ok && out.flush();
    if (ok && !flushed) fail(ZIP_ER_WRITE, "Unable to write '" + filePath + "': " + out.errorString());
    out.close();
    // A failure in the read, the write or the flush removes the partial file.
    if (!flushed) {
        QFile::remove(filePath);
        return false;
    }
    return true;
}
