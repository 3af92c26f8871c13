// The SQL Server connection strings as FreeTDS's own parser reads them: the real driver, registered
// in a private odbcinst.ini under a name that does not say FreeTDS, logs in to a listener of ours
// that answers the pre-login, records the login packet and refuses the login as a server would.
#include "CommonFiles/target/ConnectionManager.h"
#include "custom/CustomSource.h"
#include "platform/ado/AdoTypes.h"
#include "platform/ado/Connection.h"
#include "platform/ado/ConnectionString.h"
#include "tests/support/TempDir.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// What a LOGIN7 packet carried.
struct Login {
    // Assembled from two little-endian 16-bit halves of the login body, so it compares whole
    // against the constants the tests expect.
    std::uint32_t tdsVersion = 0;
    // Decoded text fields of the login; the password is already unscrambled.
    QString user, password, app, server, database;
};

// A TCP listener that speaks just enough TDS to receive a login: it answers PRELOGIN with
// "encryption not supported", records LOGIN7 and answers it with error 18456 ("Login failed").
class TdsLoginRecorder {
public:
    // Binds loopback port 0, reads back the port the kernel chose and starts the serving thread at
    // once. Any failing step throws, so the fixture fails before a test body runs.
    TdsLoginRecorder() {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
            ::listen(fd_, 8) != 0 || ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
            throw std::runtime_error("TdsLoginRecorder: cannot listen");
        port_ = ntohs(addr.sin_port);
        // Started in the constructor's body, after every member is constructed, so serve finds fd_
        // and stop_ ready.
        thread_ = std::thread([this] { serve(); });
    }
    // Setting stop_ ends serve's loop within one 100 ms poll, or once a client read in progress
    // gives up; join comes before close so the thread never polls a closed descriptor.
    ~TdsLoginRecorder() {
        stop_ = true;
        thread_.join();
        ::close(fd_);
    }
    int port() const { return port_; }
    // Returns a copy under the lock, because the serving thread appends while tests read.
    std::vector<Login> logins() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return logins_;
    }

private:
    // Reads exactly n bytes, or returns false when nothing arrives within five seconds or the peer
    // closes or errors, so a stalled driver cannot hang the test.
    static bool readAll(int fd, char* buffer, size_t n) {
        while (n > 0) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 5000) <= 0) return false;
            const ssize_t got = ::recv(fd, buffer, n, 0);
            if (got <= 0) return false;
            buffer += got;
            n -= size_t(got);
        }
        return true;
    }

    // One TDS message (packets up to the end-of-message bit); the type in `type`.
    static bool readMessage(int fd, int& type, QByteArray& payload) {
        // Each packet header is 8 bytes: type in byte 0, status in byte 1 (bit 0 marks the end of
        // the message), and in bytes 2 and 3 the big-endian length including the header. For
        // example 0x00 0x40 gives 64, which leaves a 56-byte body; a length below 8 is refused.
        // Bodies are concatenated, and type keeps the last packet's value.
        payload.clear();
        for (;;) {
            char header[8];
            if (!readAll(fd, header, 8)) return false;
            type = static_cast<unsigned char>(header[0]);
            const int length =
                (static_cast<unsigned char>(header[2]) << 8) | static_cast<unsigned char>(header[3]);
            if (length < 8) return false;
            QByteArray body(length - 8, '\0');
            if (!readAll(fd, body.data(), size_t(body.size()))) return false;
            payload += body;
            if (header[1] & 0x01) return true;
        }
    }

    // The whole payload goes out as one packet marked end of message, its length counting the
    // header (a 30-byte payload gives 38); byte 6 is the packet id. MSG_NOSIGNAL turns a vanished
    // client into an ignored error instead of SIGPIPE.
    static void sendMessage(int fd, const QByteArray& payload) {
        QByteArray packet;
        const int length = int(payload.size()) + 8;
        packet.append(char(0x04)).append(char(0x01)).append(char(length >> 8)).append(char(length & 0xff));
        packet.append(4, '\0');
        packet[6] = 1;
        packet += payload;
        (void)::send(fd, packet.constData(), size_t(packet.size()), MSG_NOSIGNAL);
    }

    // LOGIN7's offsets and lengths are little-endian: bytes 0x5E 0x00 read as 94.
    static quint16 u16(const QByteArray& b, int at) {
        return quint16(static_cast<unsigned char>(b[at]) | (static_cast<unsigned char>(b[at + 1]) << 8));
    }

    // A LOGIN7 text field: offset and length in characters, UTF-16LE.
    static QString field(const QByteArray& login, int at) {
        // The offset counts bytes from the start of the login body, the length UTF-16 units, hence
        // 2 * chars; a pair reaching past the body yields a marker text instead of a read beyond
        // it.
        const int offset = u16(login, at), chars = u16(login, at + 2);
        if (offset + 2 * chars > login.size()) return QStringLiteral("<out of range>");
        return QString::fromUtf16(reinterpret_cast<const char16_t*>(login.constData() + offset), chars);
    }

    // The string's UTF-16 units as raw bytes in host order, two bytes per unit.
    static QByteArray utf16(const QString& s) {
        return QByteArray(reinterpret_cast<const char*>(s.utf16()), s.size() * 2);
    }

    // Each text field is an (offset, length) pair at a fixed position of LOGIN7: 40 user, 44
    // password, 48 application, 52 server, 68 database.
    static Login parse(const QByteArray& b) {
        Login l;
        l.tdsVersion = quint32(u16(b, 4)) | (quint32(u16(b, 6)) << 16);
        l.user = field(b, 40);
        // The password travels with each byte's halves swapped and XORed with 0xA5.
        QByteArray pw = QByteArray::fromRawData(b.constData() + u16(b, 44), 2 * u16(b, 46));
        QByteArray plain(pw.size(), '\0');
        for (int i = 0; i < pw.size(); ++i) {
            // Undoes the scramble in reverse order, XOR first and then the nibble swap: a byte
            // 0xE3 gives 0x46 and then 0x64.
            const unsigned char x = static_cast<unsigned char>(pw[i]) ^ 0xA5;
            plain[i] = char(((x << 4) & 0xf0) | ((x >> 4) & 0x0f));
        }
        l.password =
            QString::fromUtf16(reinterpret_cast<const char16_t*>(plain.constData()), plain.size() / 2);
        l.app = field(b, 48);
        l.server = field(b, 52);
        l.database = field(b, 68);
        return l;
    }

    // Serves one client connection: every PRELOGIN gets the same reply, the first LOGIN7 is
    // recorded and refused, and that ends the connection; any other message type ends it at once.
    void answer(int client) {
        for (;;) {
            int type = 0;
            QByteArray payload;
            if (!readMessage(client, type, payload)) return;
            if (type == 0x12) {
                // PRELOGIN: VERSION (6 bytes) and ENCRYPTION = not supported, then the terminator.
                QByteArray reply;
                // The option table is 11 bytes, two 5-byte entries and the terminator, so
                // VERSION's 6 bytes start at offset 11 and ENCRYPTION's single byte sits at 17;
                // each entry's offset and length are big-endian.
                reply.append(char(0x00)).append(char(0)).append(char(11)).append(char(0)).append(char(6));
                reply.append(char(0x01)).append(char(0)).append(char(17)).append(char(0)).append(char(1));
                reply.append(char(0xff));
                reply.append("\x0f\x00\x07\xd0\x00\x00", 6).append(char(0x02));
                sendMessage(client, reply);
            } else if (type == 0x10) {
                {
                    // Recorded before the refusal is sent, so once the driver reports the failure
                    // the login is already visible through logins().
                    std::lock_guard<std::mutex> lock(mutex_);
                    logins_.push_back(parse(payload));
                }
                sendMessage(client, loginFailed());
                return;
            } else {
                return;
            }
        }
    }

    // ERROR 18456, class 14, then DONE with the error bit.
    static QByteArray loginFailed() {
        // Builds an ERROR token (0xAA, a 16-bit body length, then the body) followed by a DONE
        // token (0xFD). The body holds the number as 4 bytes, state 1, class 14, the message
        // length in characters with its UTF-16 text, one zero length byte for each empty name, and
        // a 4-byte line number; numbers are copied in host order.
        const QString text = QStringLiteral("Login failed for user 'recorded'.");
        QByteArray error;
        const quint32 number = 18456;
        error.append(reinterpret_cast<const char*>(&number), 4).append(char(1)).append(char(14));
        const quint16 chars = quint16(text.size());
        error.append(reinterpret_cast<const char*>(&chars), 2).append(utf16(text));
        error.append(char(0)).append(char(0)); // server and procedure names: empty
        error.append(4, '\0');                 // line number
        QByteArray tokens;
        // Taken only after the body is complete, so it covers every byte appended above.
        const quint16 length = quint16(error.size());
        tokens.append(char(0xAA)).append(reinterpret_cast<const char*>(&length), 2).append(error);
        // DONE: status 0x0002 little-endian, a zero current command, and a zero 8-byte row count.
        tokens.append(char(0xFD)).append(char(0x02)).append(char(0)).append(2, '\0').append(8, '\0');
        return tokens;
    }

    // Handles one client at a time: each accepted connection is answered to its end and closed
    // before the next accept, and the 100 ms poll lets stop_ be noticed.
    void serve() {
        while (!stop_) {
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, 100) <= 0) continue;
            const int client = ::accept(fd_, nullptr, nullptr);
            if (client < 0) continue;
            answer(client);
            ::close(client);
        }
    }

    int fd_ = -1;
    int port_ = 0;
    // Atomic because the test thread writes it while serve reads it.
    std::atomic<bool> stop_{false};
    std::thread thread_;
    // Guards logins_ only; mutable so the const logins() can lock it.
    mutable std::mutex mutex_;
    std::vector<Login> logins_;
};

// The SQL Server Browser's part of a named-instance lookup: a UDP datagram on port 1434 asking for
// one instance, answered with the TCP port the instance listens on.
class InstanceBrowser {
public:
    // Binds UDP 1434 on loopback. On failure it closes the socket, leaves fd_ at -1 and starts no
    // thread, so listening() reports false and the test can skip.
    InstanceBrowser(const QString& instance, int tcpPort) : instance_(instance), tcpPort_(tcpPort) {
        fd_ = ::socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = htons(1434);
        if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
            if (fd_ >= 0) ::close(fd_);
            fd_ = -1;
            return;
        }
        thread_ = std::thread([this] { serve(); });
    }
    ~InstanceBrowser() {
        stop_ = true;
        // No thread exists when the bind failed, hence the joinable check.
        if (thread_.joinable()) thread_.join();
        if (fd_ >= 0) ::close(fd_);
    }
    bool listening() const { return fd_ >= 0; }
    QStringList asked() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return asked_;
    }

private:
    // Every asked name is recorded, but only the configured instance, matched regardless of case,
    // gets an answer.
    void serve() {
        while (!stop_) {
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, 100) <= 0) continue;
            char buffer[512];
            sockaddr_in from{};
            socklen_t len = sizeof from;
            const ssize_t n =
                ::recvfrom(fd_, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &len);
            if (n < 1 || buffer[0] != 0x04) continue; // CLNT_UCAST_INST only
            // The request is the byte 0x04 followed by the instance name, cut at the first NUL if
            // there is one.
            const QString name = QString::fromLatin1(buffer + 1, int(n) - 1).section(QChar(0), 0, 0);
            {
                std::lock_guard<std::mutex> lock(mutex_);
                asked_.append(name);
            }
            if (name.compare(instance_, Qt::CaseInsensitive) != 0) continue;
            // The answer names the instance and its TCP port in semicolon-separated pairs, ending
            // with ";tcp;<port>;;", which is where the driver learns the listener's port.
            const QByteArray text =
                ("ServerName;LOCAL;InstanceName;" + instance_ + ";IsClustered;No;Version;15.0.2000.5;tcp;" +
                 QString::number(tcpPort_) + ";;")
                    .toLatin1();
            QByteArray reply;
            // Reply layout: 0x05, then the text's length as two little-endian bytes, then the
            // text.
            reply.append(char(0x05))
                .append(char(text.size() & 0xff))
                .append(char(text.size() >> 8))
                .append(text);
            (void)::sendto(fd_, reply.constData(), size_t(reply.size()), 0,
                           reinterpret_cast<sockaddr*>(&from), len);
        }
    }

    QString instance_;
    int tcpPort_;
    int fd_ = -1;
    std::atomic<bool> stop_{false};
    std::thread thread_;
    mutable std::mutex mutex_;
    QStringList asked_;
};

// Looks in each directory directly under /usr/lib, in name order, for odbc/libtdsodbc.so and
// returns the first path found, or an empty string when there is none.
QString freeTdsLibrary() {
    for (const QString& dir : QDir(QStringLiteral("/usr/lib")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QString path = QStringLiteral("/usr/lib/") + dir + QStringLiteral("/odbc/libtdsodbc.so");
        if (QFile::exists(path)) return path;
    }
    return {};
}

class FreeTdsLoginTest : public ::testing::Test {
protected:
    // Writes a private odbcinst.ini mapping "Plant SQL Driver" to the library and a freetds.conf
    // holding only an empty [global] section, and points unixODBC and FreeTDS at them through
    // ODBCSYSINI and FREETDSCONF. TDSVER is cleared so the protocol version comes only from the
    // connection's keywords, and K48213_ODBC_DRIVER_SQLSERVER is set to the registered name.
    void SetUp() override {
        const QString library = freeTdsLibrary();
        ASSERT_FALSE(library.isEmpty()) << "FreeTDS's ODBC driver (tdsodbc) is not installed";
        // Registered under a name that does not say FreeTDS: the layer must know it by its library.
        QFile ini(dir.file(QStringLiteral("odbcinst.ini")));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write(("[Plant SQL Driver]\nDriver=" + library + "\n").toUtf8());
        ini.close();
        QFile conf(dir.file(QStringLiteral("freetds.conf")));
        ASSERT_TRUE(conf.open(QIODevice::WriteOnly));
        conf.write("[global]\n");
        conf.close();
        qputenv("ODBCSYSINI", dir.path().toUtf8());
        qputenv("FREETDSCONF", dir.file(QStringLiteral("freetds.conf")).toUtf8());
        qunsetenv("TDSVER");
        qputenv("K48213_ODBC_DRIVER_SQLSERVER", "Plant SQL Driver");
    }
    // Clears the keyword variable some tests set, so the next test starts without it.
    void TearDown() override {
        qunsetenv("K48213_TARGET_ODBC_KEYWORDS");
        qunsetenv("K48213_ODBC_DRIVER_SQLSERVER");
    }

    // Opens through the layer; the listener refuses every login, so this always throws.
    QString openAndFail(const QString& connectionString) {
        // Ten seconds bounds each attempt; the description of the refusal is returned for the test
        // to check.
        ado::Connection cn;
        cn.setConnectionTimeout(10);
        cn.setConnectionString(connectionString);
        try {
            cn.Open();
        } catch (const ado::AdoError& e) {
            return e.description();
        }
        ADD_FAILURE() << "the listener accepted no login, yet Open succeeded";
        return {};
    }

    // Declared before listener, so the listener is destroyed first and its thread stops while the
    // directory still exists.
    TempDir dir;
    TdsLoginRecorder listener;
};

TEST_F(FreeTdsLoginTest, TargetFacilityLoginCarriesEveryValueWhole) {
    // TDS_Version=7.2 reaches the target connection only through this variable, so the recorded
    // version proves the host's keywords were applied.
    qputenv("K48213_TARGET_ODBC_KEYWORDS", "TDS_Version=7.2");
    ConnectionManager manager;
    // The server is given as "host,port"; the login must still carry the bare host as its server
    // name.
    ASSERT_TRUE(manager.Init(DbTypeSqlServer, QStringLiteral("SQLNCLI"),
                             QStringLiteral("127.0.0.1,%1").arg(listener.port()), QString(), false, 10, 10));
    ado::Connection cn;
    manager.ConfigCnn4FACILITY(cn, QStringLiteral("Mühle Werk.2"));
    const QString error = openAndFail(cn.ConnectionString());
    // The server's refusal reaches the caller in its own words.
    EXPECT_TRUE(error.contains(QStringLiteral("Login failed"))) << error.toStdString();

    const std::vector<Login> logins = listener.logins();
    ASSERT_EQ(logins.size(), 1u) << error.toStdString();
    const Login& l = logins.front();
    EXPECT_EQ(l.server, QStringLiteral("127.0.0.1")); // not "127.0.0.1,port"
    // The facility name arrives upper-cased, the umlaut included.
    EXPECT_EQ(l.database, QStringLiteral("MÜHLE WERK.2"));
    EXPECT_EQ(l.user, QStringLiteral("QTXDBA"));
    EXPECT_EQ(l.password, manager.password());
    EXPECT_EQ(l.app, QStringLiteral("48213"));
    EXPECT_EQ(l.tdsVersion, 0x72090002u); // TDS 7.2, from the host's keywords
}

// Each case builds a source connection string with a user and password that need quoting, adds
// TDS_Version=7.4 with withKeywords, and compares the newest recorded login against what was
// given.
TEST_F(FreeTdsLoginTest, SourceLoginKeepsPasswordsThatNeedQuoting) {
    struct Case {
        const char* name;
        const char* user;
        const char* password;
    };
    const Case cases[] = {
        {"semicolon and quote", "senvista reader", "p;w'x=1"},
        {"closing brace", "reader", "a}b"},
        {"blanks at both ends", "reader", " pw "},
        {"letters of any script", "Jürgen", "Grüße"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The listener lives across cases, so the count before each Open tells which login belongs
        // to this case.
        const int before = int(listener.logins().size());
        const QString text = CustomSource::BuildSourceConnectionString(
            QStringLiteral("SQLOLEDB.1"), QStringLiteral("127.0.0.1,%1").arg(listener.port()),
            QStringLiteral("VIRev"), QString::fromUtf8(c.user), QString::fromUtf8(c.password));
        const QString error =
            openAndFail(ado::ConnectionString::withKeywords(text, QStringLiteral("TDS_Version=7.4")));
        const std::vector<Login> logins = listener.logins();
        ASSERT_EQ(int(logins.size()), before + 1) << error.toStdString();
        EXPECT_EQ(logins.back().database, QStringLiteral("VIRev"));
        EXPECT_EQ(logins.back().user, QString::fromUtf8(c.user));
        EXPECT_EQ(logins.back().password, QString::fromUtf8(c.password));
        EXPECT_EQ(logins.back().tdsVersion, 0x74000004u);
        // The error text never shows the password.
        EXPECT_FALSE(error.contains(QString::fromUtf8(c.password).trimmed())) << error.toStdString();
    }
}

// host\\instance: FreeTDS asks the browser service for the instance's port and logs in there.
TEST_F(FreeTdsLoginTest, NamedInstanceIsFoundThroughTheBrowserService) {
    // The browser answers for PLANTS with the listener's TCP port; the lookup only works if this
    // test can bind UDP 1434.
    InstanceBrowser browser(QStringLiteral("PLANTS"), listener.port());
    if (!browser.listening()) GTEST_SKIP() << "UDP port 1434 cannot be bound here (it needs root)";
    qputenv("K48213_TARGET_ODBC_KEYWORDS", "TDS_Version=7.4");
    ConnectionManager manager;
    // The C++ literal holds a single backslash: host\instance form, with no port given.
    ASSERT_TRUE(manager.Init(DbTypeSqlServer, QStringLiteral("SQLNCLI"), QStringLiteral("127.0.0.1\\PLANTS"),
                             QString(), false, 10, 10));
    ado::Connection cn;
    manager.ConfigCnn4QTXROOT(cn);
    const QString error = openAndFail(cn.ConnectionString());
    // Exactly one lookup, for PLANTS, was made before the login.
    EXPECT_EQ(browser.asked(), QStringList{QStringLiteral("PLANTS")});
    const std::vector<Login> logins = listener.logins();
    ASSERT_EQ(logins.size(), 1u) << error.toStdString();
    EXPECT_EQ(logins.front().database, QStringLiteral("QTXROOT"));
    EXPECT_EQ(logins.front().user, QStringLiteral("QTXDBA"));
}

// A value FreeTDS cannot be given is refused before anything is sent, with the key named.
TEST_F(FreeTdsLoginTest, AValueFreeTdsCannotReadIsRefusedBeforeConnecting) {
    // The password holds both a closing brace and a semicolon. The error must name the key PWD
    // without echoing the value, and no login may reach the listener.
    const QString text = CustomSource::BuildSourceConnectionString(
        QStringLiteral("SQLOLEDB.1"), QStringLiteral("127.0.0.1,%1").arg(listener.port()),
        QStringLiteral("VIRev"), QStringLiteral("reader"), QStringLiteral("a}b;c"));
    const QString error = openAndFail(text);
    EXPECT_TRUE(error.contains(QStringLiteral("PWD"))) << error.toStdString();
    EXPECT_FALSE(error.contains(QStringLiteral("a}b"))) << error.toStdString();
    EXPECT_TRUE(listener.logins().empty());
}

} // namespace
