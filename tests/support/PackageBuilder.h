#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

// The registry values of a definition.xml: g2_server_lu's children in their order, and the
// features of g2_lu_f_lu.
struct DefinitionXml {
    static const QStringList& fieldNames(); // the 28 children of g2_server_lu
    static int field(const QString& name);  // its position; asserts that it is one

    QStringList values; // one per field name; more or fewer make a malformed definition
    QList<QStringList> features;

    // A complete definition with a value in every field and two features.
    static DefinitionXml sample();
    QByteArray toXml() const;
};

// Builds a definition package as an interface maker would ship it: a zip archive with the
// entries "collector", "locale", "version", "definition.xml", "help.chm" and "Browser.exe".
class PackageBuilder {
public:
    // The sample package: collector 42, locale en-us, version 1.2.0, DefinitionXml::sample(),
    // a help file holding every byte value and a plug-in of pseudo-random bytes.
    static PackageBuilder sample();
    static QByteArray everyByte();

    PackageBuilder& set(const QString& name, const QByteArray& bytes);
    // An entry of size zero bytes, generated while the archive is written (nothing of that size is
    // ever held in memory or written uncompressed). With claimedSize, the archive's headers say
    // the entry is that big.
    PackageBuilder& setZeros(const QString& name, std::int64_t size,
                             std::optional<std::int64_t> claimedSize = {});
    PackageBuilder& remove(const QString& name);
    PackageBuilder& setDefinition(const DefinitionXml& definition);

    QByteArray bytes(const QString& name) const;
    bool has(const QString& name) const;
    // Writes the archive; fails the current test when libzip cannot.
    void write(const QString& path) const;

private:
    struct Entry {
        QString name;
        QByteArray bytes;
        std::int64_t zeros = -1;
        std::optional<std::int64_t> claimedSize;
    };
    QList<Entry> entries_;
};
