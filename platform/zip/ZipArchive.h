#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>

struct zip;

// A zip archive opened for reading, over libzip: the entries of a package, read or extracted by
// their exact names (letter case counts).
//
// Every read is bounded: an entry whose header already claims more than the caller's limit is
// refused before anything is read, and one whose header lies is stopped as soon as more than the
// limit has come out of the decompressor, so a small package can never fill the memory or the disk.
// Failures never throw; they return false and leave a number and a description in lastError...().
class ZipArchive {
public:
    // Failure numbers: libzip's own codes (ZIP_ER_*) where libzip reports the failure, and these
    // for what this layer refuses itself.
    enum : int {
        NoError = 0,
        EntryTooLarge = 1001, // the entry expands past the caller's limit
        BadEntryName = 1002,  // an empty name, or one holding a NUL character
    };

    ZipArchive();
    ~ZipArchive();
    ZipArchive(const ZipArchive&) = delete;
    ZipArchive& operator=(const ZipArchive&) = delete;

    // Opens the file read-only. A missing file, a file that is not a zip archive (an empty one
    // included) and a damaged archive give false.
    bool open(const QString& path);
    void close();
    bool isOpen() const { return archive_ != nullptr; }

    // Every entry's name, in the archive's order.
    QStringList entryNames() const;
    bool contains(const QString& name) const;

    // Hands the entry's bytes to sink in pieces of at most 64 KiB; sink returns false to stop (a
    // failed write), which fails the read. False when more than maxBytes would come out: sink has
    // then been given at most maxBytes bytes.
    using Sink = std::function<bool(const char* data, std::int64_t size)>;
    bool readEntry(const QString& name, std::int64_t maxBytes, const Sink& sink);
    bool readEntry(const QString& name, std::int64_t maxBytes, QByteArray& bytes);

    // Writes the entry to a new file at filePath (an existing file or link there is replaced, never
    // written through). A failed extraction leaves no file behind.
    bool extractEntry(const QString& name, const QString& filePath, std::int64_t maxBytes);

    int lastErrorNumber() const { return errorNumber_; }
    QString lastErrorText() const { return errorText_; }

private:
    bool fail(int number, const QString& text);
    bool failFromLibzip(int code, const QString& context);
    std::int64_t locate(const QString& name);

    zip* archive_ = nullptr;
    QString path_;
    int errorNumber_ = NoError;
    QString errorText_;
};
