/*
 * Runs a private PostgreSQL server for the tests, one per process through shared(). The first
 * start() creates a temporary root folder with an owner.pid file, initialises a data folder in it
 * and picks a free loopback port. Later starts reuse all three, so restart() keeps the databases.
 * The tools run directly, or through runuser as the postgres account when the process is root.
 * exec() opens a new libpq connection as the superuser for each statement.
 */
#include "tests/support/PgCluster.h"

#include "tests/support/ChildProcess.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>

#include <libpq-fe.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>

namespace {

const char* const kBinDir = "/usr/lib/postgresql/15/bin";
const char* const kFolderPrefix = "k48213-pg-";

// Binding port 0 on loopback lets the kernel choose a port, which getsockname reads back; because
// the socket is then closed, the port is only known to be free at that moment.
int freePort() {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) throw std::runtime_error("PgCluster: no socket for a port probe");
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    socklen_t len = sizeof(addr);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        ::close(fd);
        throw std::runtime_error("PgCluster: cannot find a free port");
    }
    int port = ntohs(addr.sin_port);
    ::close(fd);
    return port;
}

bool validName(const QString& name) {
    // The name must be a letter or underscore followed by up to 62 letters, digits or underscores:
    // "site_db" passes, while "1db" and "a-b" fail. Names go into the SQL unquoted.
    static const QRegularExpression re(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]{0,62}$"));
    return re.match(name).hasMatch();
}

// A crashed test run cannot stop its server; the next run does, so clusters never pile up.
void removeStaleClusters(const QString& pgCtl, bool asPostgres) {
    QDirIterator it(QDir::tempPath(), {QString(kFolderPrefix) + "*"}, QDir::Dirs | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
        const QString dir = it.next();
        QFile ownerFile(dir + "/owner.pid");
        if (!ownerFile.open(QIODevice::ReadOnly)) continue;
        const pid_t owner = ownerFile.readAll().trimmed().toInt();
        // A folder is only cleaned when its recorded pid is positive and kill(pid, 0) fails;
        // folders without a readable owner.pid are left alone.
        if (owner <= 0 || ::kill(owner, 0) == 0) continue;
        QStringList args{pgCtl, "stop", "-D", dir + "/data", "-m", "immediate", "-w"};
        if (asPostgres) args = QStringList{"-u", "postgres", "--"} + args;
        // Without runuser the program is pg_ctl itself, so it is dropped from the argument list.
        ChildProcess::run(asPostgres ? "runuser" : pgCtl, asPostgres ? args : args.mid(1));
        QDir(dir).removeRecursively();
    }
}

} // namespace

// As root, the tools run as the postgres account, since PostgreSQL refuses to run its server as
// root.
PgCluster::PgCluster() : asPostgresUser_(::geteuid() == 0), superuser_(QStringLiteral("postgres")) {}

PgCluster::~PgCluster() {
    if (running_) {
        // Exceptions are swallowed because a destructor must not throw; for shared(), this
        // destructor runs at process exit.
        try {
            stop();
        } catch (...) {
        }
    }
    if (!root_.isEmpty()) QDir(root_).removeRecursively();
}

QString PgCluster::pgBin(const QString& tool) const {
    return QString(kBinDir) + "/" + tool;
}

QString PgCluster::dataDir() const {
    return root_ + "/data";
}

QString PgCluster::connectionDataSource() const {
    return QStringLiteral("postgresql://127.0.0.1:%1").arg(port_);
}

void PgCluster::runAsOwner(const QStringList& args, const QString& what) const {
    const ChildProcess::Result r =
        asPostgresUser_
            ? ChildProcess::run("runuser", QStringList{"-u", "postgres", "--"} + args,
                                ChildProcess::Options().withTimeout(120000))
            : ChildProcess::run(args.first(), args.mid(1), ChildProcess::Options().withTimeout(120000));
    // Each tool gets 120 seconds; a non-zero exit throws with the tool's output.
    if (r.code != 0)
        throw std::runtime_error(QString("PgCluster: %1 failed: %2").arg(what, r.out).toStdString());
}

void PgCluster::start() {
    if (running_) return;
    // Only the first start creates the folder, the data and the port; initialised_ makes later
    // starts reuse them.
    if (!initialised_) {
        if (asPostgresUser_ && !::getpwnam("postgres"))
            throw std::runtime_error("PgCluster: running as root needs the postgres OS user");
        removeStaleClusters(pgBin("pg_ctl"), asPostgresUser_);
        QByteArray templ = QFile::encodeName(QDir::tempPath() + "/" + kFolderPrefix + "XXXXXX");
        if (!::mkdtemp(templ.data())) throw std::runtime_error("PgCluster: cannot create a temporary folder");
        root_ = QFile::decodeName(templ);
        QFile ownerFile(root_ + "/owner.pid");
        // The pid lets a later run tell whether this process is still alive before it removes the
        // folder.
        if (ownerFile.open(QIODevice::WriteOnly)) ownerFile.write(QByteArray::number(::getpid()));
        ownerFile.close();
        if (asPostgresUser_) {
            const passwd* pw = ::getpwnam("postgres");
            // mkdtemp creates the folder for the current user, so the postgres account needs
            // ownership before initdb can write into it.
            if (::chown(templ.constData(), pw->pw_uid, pw->pw_gid) != 0)
                throw std::runtime_error("PgCluster: cannot hand the folder to the postgres user");
        }
        // Trust authentication applies everywhere until requirePasswords changes it.
        runAsOwner({pgBin("initdb"), "-D", dataDir(), "-U", superuser_, "-E", "UTF8", "--locale=C",
                    "--auth-local=trust", "--auth-host=trust", "--no-sync"},
                   "initdb");
        initialised_ = true;
        port_ = freePort();
    }
    // The Unix socket goes into the root folder, and durability settings are off for speed.
    const QString opts = QStringLiteral("-p %1 -c listen_addresses=127.0.0.1 -c unix_socket_directories=%2 "
                                        "-c fsync=off -c synchronous_commit=off -c full_page_writes=off "
                                        "-c max_connections=50")
                             .arg(port_)
                             .arg(root_);
    // At most three attempts are made: a failure on attempt 0 or 1 picks a new port, and the third
    // failure propagates.
    for (int attempt = 0;; ++attempt) {
        try {
            runAsOwner({pgBin("pg_ctl"), "start", "-D", dataDir(), "-w", "-t", "60", "-l",
                        root_ + "/server.log", "-o", opts},
                       "pg_ctl start");
            break;
        } catch (const std::exception&) {
            // The probed port may have been taken meanwhile: try another one.
            if (attempt >= 2) throw;
            port_ = freePort();
        }
    }
    // Set only after pg_ctl succeeds, so a failed start leaves running_ false and stop() does
    // nothing.
    running_ = true;
}

void PgCluster::stop() {
    if (!running_) return;
    // Cleared before the command, so the destructor does not retry a failing stop.
    running_ = false;
    runAsOwner({pgBin("pg_ctl"), "stop", "-D", dataDir(), "-m", "fast", "-w", "-t", "60"}, "pg_ctl stop");
}

void PgCluster::restart() {
    stop();
    start();
}

void PgCluster::createDatabase(const QString& name) {
    if (!validName(name)) throw std::runtime_error("PgCluster: bad database name " + name.toStdString());
    // Unquoted identifiers fold to lower case in PostgreSQL; lowering the name here matches the
    // name exec() connects with.
    exec("postgres", "CREATE DATABASE " + name.toLower());
}

void PgCluster::createRole(const QString& name, const QString& password, bool superuser) {
    if (!validName(name)) throw std::runtime_error("PgCluster: bad role name " + name.toStdString());
    QString pw = password;
    // Quotes are doubled for the SQL literal, so it's becomes 'it''s'.
    pw.replace("'", "''");
    exec("postgres", QStringLiteral("CREATE ROLE %1 LOGIN %2 PASSWORD '%3'")
                         .arg(name.toLower(), superuser ? "SUPERUSER" : "", pw));
}

void PgCluster::exec(const QString& db, const QString& sql) {
    const QByteArray conninfo = QStringLiteral("host=127.0.0.1 port=%1 user=%2 dbname=%3 connect_timeout=10")
                                    .arg(port_)
                                    .arg(superuser_, db.toLower())
                                    .toUtf8();
    PGconn* conn = PQconnectdb(conninfo.constData());
    if (PQstatus(conn) != CONNECTION_OK) {
        const std::string msg = PQerrorMessage(conn);
        PQfinish(conn);
        throw std::runtime_error("PgCluster: connect failed: " + msg);
    }
    // Notices are discarded instead of being printed to stderr.
    PQsetNoticeProcessor(
        conn, [](void*, const char*) {}, nullptr);
    PGresult* res = PQexec(conn, sql.toUtf8().constData());
    const ExecStatusType st = PQresultStatus(res);
    const std::string msg = PQresultErrorMessage(res);
    PQclear(res);
    PQfinish(conn);
    // Command and query results both count as success; any other status throws with the server's
    // message.
    if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK)
        throw std::runtime_error("PgCluster: script failed: " + msg);
}

void PgCluster::requirePasswords() {
    if (passwordsRequired_) return;
    QFile hba(dataDir() + "/pg_hba.conf");
    // Rewritten in place, so the file keeps its owner (the server's account).
    if (!hba.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw std::runtime_error("PgCluster: cannot write pg_hba.conf");
    // The superuser keeps trust over TCP so exec() still works without a password; every other
    // role must give a scram-sha-256 password.
    hba.write(QStringLiteral("local all all trust\n"
                             "host all %1 127.0.0.1/32 trust\n"
                             "host all all 127.0.0.1/32 scram-sha-256\n"
                             "host all %1 ::1/128 trust\n"
                             "host all all ::1/128 scram-sha-256\n")
                  .arg(superuser_)
                  .toUtf8());
    hba.close();
    // The change message for log_connections in server.log shows that the reload has been applied;
    // the wait lasts at most 200 × 50 ms = 10 s and then goes on without an error.
    exec("postgres", "ALTER SYSTEM SET log_connections = on");
    exec("postgres", "SELECT pg_reload_conf()");
    // The reload is asynchronous; the server says when it has taken the new settings.
    for (int i = 0; i < 200 && !serverLog().contains("parameter \"log_connections\" changed to \"on\""); ++i)
        ::usleep(50000);
    passwordsRequired_ = true;
}

QString PgCluster::serverLog() const {
    QFile log(root_ + "/server.log");
    return log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()) : QString();
}

PgCluster& PgCluster::shared() {
    // Destroyed at process exit, which stops the server and removes its folder.
    static PgCluster cluster;
    return cluster;
}

void PgEnvironment::SetUp() {
    PgCluster::shared().start();
}

void PgEnvironment::TearDown() {
    PgCluster::shared().stop();
}

bool PgEnvironment::ensure() {
    // gtest takes ownership of the environment, and the static makes the registration happen only
    // once.
    static const bool registered = [] {
        ::testing::AddGlobalTestEnvironment(new PgEnvironment);
        return true;
    }();
    return registered;
}
