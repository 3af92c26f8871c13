/*
 * Builds zip packages for tests. DefinitionXml turns field values and feature rows into
 * definition.xml, and PackageBuilder keeps an ordered list of named entries that write() hands to
 * libzip. An entry either holds its bytes or is a count of zero bytes that a libzip callback
 * produces while the archive is written. When an entry carries a claimed size, write() reopens the
 * finished archive and patches that entry's size fields, so its headers disagree with its data.
 */
#include "tests/support/PackageBuilder.h"

#include <QFile>

#include <gtest/gtest.h>
#include <zip.h>

#include <cstring>
#include <list>
#include <random>

namespace {

QStringList makeFieldNames() {
    // Their order is the order of the XML children: 5 single names, 5 UD_REQ, 5 UD_CAPTION, the
    // article id, 5 BROWSER_REQ, 5 BROWSER_CAPTION and the two date-adjust names, 28 in all.
    QStringList names{"QUICK_DESC", "COLLECTOR_CONTEXT", "COLLECTOR_TYPE", "COLLECTOR_COM",
                      "BROWSER_IMPLEMENTED"};
    for (int i = 1; i <= 5; ++i)
        names << QStringLiteral("UD_REQ%1").arg(i);
    for (int i = 1; i <= 5; ++i)
        names << QStringLiteral("UD_CAPTION%1").arg(i);
    names << "BROWSER_CHM_ARTICLE_ID";
    for (int i = 1; i <= 5; ++i)
        names << QStringLiteral("BROWSER_REQ%1").arg(i);
    for (int i = 1; i <= 5; ++i)
        names << QStringLiteral("BROWSER_CAPTION%1").arg(i);
    names << "COLLECTOR_DATEADJUST_IMPLEMENTED"
          << "COLLECTOR_DATEADJUST_CAPTION";
    return names;
}

// A libzip source of zero bytes, produced as libzip asks for them.
struct Zeros {
    zip_uint64_t size = 0;
    zip_uint64_t pos = 0;
    zip_error_t error;
};

// The Zeros object passed as userdata belongs to the source: ZIP_SOURCE_FREE deletes it.
zip_int64_t zerosCallback(void* userdata, void* data, zip_uint64_t len, zip_source_cmd_t cmd) {
    auto* z = static_cast<Zeros*>(userdata);
    switch (cmd) {
    case ZIP_SOURCE_OPEN:
        z->pos = 0;
        return 0;
    case ZIP_SOURCE_READ: {
        // Returns at most what is left: with size 10 and requests of 8, the reads return 8, then
        // 2, then 0, which tells libzip the data has ended.
        const zip_uint64_t n = std::min(len, z->size - z->pos);
        std::memset(data, 0, n);
        z->pos += n;
        return zip_int64_t(n);
    }
    case ZIP_SOURCE_CLOSE:
        return 0;
    case ZIP_SOURCE_STAT: {
        auto* st = static_cast<zip_stat_t*>(data);
        zip_stat_init(st);
        st->size = z->size;
        st->valid |= ZIP_STAT_SIZE;
        return sizeof(zip_stat_t);
    }
    case ZIP_SOURCE_ERROR:
        return zip_error_to_data(&z->error, data, len);
    case ZIP_SOURCE_FREE:
        zip_error_fini(&z->error);
        delete z;
        return 0;
    case ZIP_SOURCE_SUPPORTS:
        // Announces exactly the commands handled above; any other command sets ZIP_ER_OPNOTSUPP
        // and returns -1.
        return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE,
                                              ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
    default:
        zip_error_set(&z->error, ZIP_ER_OPNOTSUPP, 0);
        return -1;
    }
}

// Writes little-endian, as zip stores its fields; the four bytes from at onward must already
// exist.
void put32(QByteArray& bytes, qsizetype at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = char((value >> (8 * i)) & 0xff);
}

std::uint16_t get16(const QByteArray& bytes, qsizetype at) {
    return std::uint16_t(std::uint8_t(bytes[at]) | (std::uint8_t(bytes[at + 1]) << 8));
}

// Makes the local and central headers of an entry claim another uncompressed size.
void claimSize(QByteArray& archive, const QByteArray& name, std::uint32_t size) {
    int patched = 0;
    for (qsizetype at = archive.indexOf("PK\x03\x04"); at >= 0; at = archive.indexOf("PK\x03\x04", at + 4)) {
        // In a local header the name length is at offset 26, the name at 30 and the uncompressed
        // size at 22; headers of other names, and a signature too near the end, are skipped.
        if (at + 30 > archive.size() || archive.mid(at + 30, get16(archive, at + 26)) != name) continue;
        put32(archive, at + 22, size);
        ++patched;
    }
    for (qsizetype at = archive.indexOf("PK\x01\x02"); at >= 0; at = archive.indexOf("PK\x01\x02", at + 4)) {
        // In a central directory header the name length is at 28, the name at 46 and the
        // uncompressed size at 24.
        if (at + 46 > archive.size() || archive.mid(at + 46, get16(archive, at + 28)) != name) continue;
        put32(archive, at + 24, size);
        ++patched;
    }
    // One local and one central header per entry are expected, so any other count fails the test.
    ASSERT_EQ(patched, 2) << "headers of " << name.constData();
}

QString escaped(const QString& text) {
    return text.toHtmlEscaped();
}

} // namespace

const QStringList& DefinitionXml::fieldNames() {
    static const QStringList names = makeFieldNames();
    return names;
}

int DefinitionXml::field(const QString& name) {
    // An unknown name records a test failure and returns -1.
    const int at = int(fieldNames().indexOf(name));
    EXPECT_GE(at, 0) << name.toStdString();
    return at;
}

DefinitionXml DefinitionXml::sample() {
    DefinitionXml d;
    // Every field first gets "<lowercase name> text", such as "quick_desc text"; a few are then
    // set to booleans.
    for (const QString& name : fieldNames())
        d.values << QStringLiteral("%1 text").arg(name.toLower());
    d.values[field("BROWSER_IMPLEMENTED")] = "true";
    d.values[field("UD_REQ1")] = "true";
    d.values[field("UD_REQ2")] = "false";
    d.values[field("BROWSER_REQ3")] = "true";
    d.values[field("COLLECTOR_DATEADJUST_IMPLEMENTED")] = "false";
    d.features = {{"POLL_SECONDS", "60", "Seconds between polls"}, {"SITE_KEY", "", "Key of the site"}};
    return d;
}

QByteArray DefinitionXml::toXml() const {
    QString xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<definition>\n  <g2_server_lu>\n";
    for (qsizetype i = 0; i < values.size(); ++i) {
        // Surplus values become EXTRA<index> elements, and missing values leave their fields out;
        // this is how a malformed definition is written.
        const QString name = i < fieldNames().size() ? fieldNames()[i] : QStringLiteral("EXTRA%1").arg(i);
        xml += "    <" + name + ">" + escaped(values[i]) + "</" + name + ">\n";
    }
    xml += "  </g2_server_lu>\n  <g2_lu_f_lu>\n";
    const QStringList featureNames{"KEYVALUE", "CURVALUE", "KEY_DESC"};
    for (const QStringList& feature : features) {
        xml += "    <feature>";
        for (qsizetype i = 0; i < feature.size(); ++i) {
            const QString name = i < featureNames.size() ? featureNames[i] : QStringLiteral("EXTRA");
            xml += "<" + name + ">" + escaped(feature[i]) + "</" + name + ">";
        }
        xml += "</feature>\n";
    }
    xml += "  </g2_lu_f_lu>\n</definition>\n";
    return xml.toUtf8();
}

QByteArray PackageBuilder::everyByte() {
    QByteArray b;
    // Three rounds of 0 to 255 give 768 bytes. The explicit length 8 keeps the embedded NUL from
    // ending the literal, so the result is 776 bytes.
    for (int round = 0; round < 3; ++round)
        for (int i = 0; i < 256; ++i)
            b.append(char(i));
    return b + QByteArray("\r\n\0\x1a end", 8);
}

PackageBuilder PackageBuilder::sample() {
    // The fixed seed makes the 204800-byte plug-in the same on every run.
    std::mt19937 random(48213);
    QByteArray plugin(200 * 1024, '\0');
    for (char& c : plugin)
        c = char(random() & 0xff);
    PackageBuilder p;
    p.set("collector", "42\r\n")
        .set("locale", "en-us\r\n")
        .set("version", "\"1.2.0\",\"ignored\"\r\n")
        .setDefinition(DefinitionXml::sample())
        .set("help.chm", everyByte())
        .set("Browser.exe", plugin);
    return p;
}

PackageBuilder& PackageBuilder::set(const QString& name, const QByteArray& bytes) {
    // Removing first keeps names unique, so bytes() and has() find at most one entry; a replaced
    // entry moves to the end.
    remove(name);
    entries_.append({name, bytes, -1, {}});
    return *this;
}

PackageBuilder& PackageBuilder::setZeros(const QString& name, std::int64_t size,
                                         std::optional<std::int64_t> claimed) {
    remove(name);
    entries_.append({name, {}, size, claimed});
    return *this;
}

PackageBuilder& PackageBuilder::remove(const QString& name) {
    entries_.removeIf([&](const Entry& e) { return e.name == name; });
    return *this;
}

PackageBuilder& PackageBuilder::setDefinition(const DefinitionXml& definition) {
    return set("definition.xml", definition.toXml());
}

QByteArray PackageBuilder::bytes(const QString& name) const {
    for (const Entry& e : entries_)
        if (e.name == name) return e.bytes;
    // A missing entry fails the test and gives empty bytes; a zero entry also gives empty bytes,
    // because its bytes are never held.
    ADD_FAILURE() << "no entry " << name.toStdString();
    return {};
}

bool PackageBuilder::has(const QString& name) const {
    for (const Entry& e : entries_)
        if (e.name == name) return true;
    return false;
}

void PackageBuilder::write(const QString& path) const {
    QFile::remove(path);
    int code = 0;
    zip_t* za = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    ASSERT_NE(za, nullptr) << "zip_open " << code;
    for (const Entry& e : entries_) {
        zip_source_t* source = nullptr;
        if (e.zeros >= 0) {
            auto* z = new Zeros;
            z->size = zip_uint64_t(e.zeros);
            zip_error_init(&z->error);
            source = zip_source_function(za, zerosCallback, z);
        } else {
            // The bytes stay alive until zip_close: entries_ is not touched meanwhile.
            source = zip_source_buffer(za, e.bytes.constData(), zip_uint64_t(e.bytes.size()), 0);
        }
        ASSERT_NE(source, nullptr) << zip_strerror(za);
        const zip_int64_t index = zip_file_add(za, e.name.toUtf8().constData(), source, ZIP_FL_ENC_UTF_8);
        ASSERT_GE(index, 0) << zip_strerror(za);
        // Fast deflate: the zero entries are hundreds of megabytes.
        zip_set_file_compression(za, zip_uint64_t(index), ZIP_CM_DEFLATE, 1);
    }
    // libzip reads the sources and writes the file only here, which is why the entry bytes must
    // last until now.
    ASSERT_EQ(zip_close(za), 0) << zip_strerror(za);

    QByteArray archive;
    bool lies = false;
    for (const Entry& e : entries_)
        lies = lies || e.claimedSize.has_value();
    // Without claimed sizes, the archive stays exactly as libzip wrote it.
    if (!lies) return;
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        archive = f.readAll();
    }
    for (const Entry& e : entries_)
        if (e.claimedSize) claimSize(archive, e.name.toUtf8(), std::uint32_t(*e.claimedSize));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(archive), archive.size());
}
