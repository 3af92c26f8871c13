/*
 * Builds provider connection strings for the root account and for facilities, and applies them to
 * unopened connections. Init checks and stores the database type, provider, data source and
 * timeouts. RefreshDsHASH can then load a data source per facility from the root's facility table.
 * BuildConnectionString combines these with the shared password, and each call that gets past its
 * checks also leaves a masked copy in template_. ConfigCnn4QTXROOT and ConfigCnn4FACILITY apply
 * that string and swallow any exception, so errors show only when the connection is opened.
 */
#include "CommonFiles/target/ConnectionManager.h"

#include "CommonFiles/foundation/ActivityLog.h"
#include "CommonFiles/foundation/AppInfo.h"
#include "platform/ado/Connection.h"
#include "platform/ado/ConnectionString.h"
#include "platform/ado/Recordset.h"

#include <QStringList>

namespace {

// Root account name. BuildConnectionString compares the upper-cased user with it, so the root
// stays on the configured data source even when replacement is on.
const QString kRoot = QStringLiteral("QTXROOT");

// One cap serves both the name check and the cut in printableName.
constexpr qsizetype kMaxNameLength = 128;

QString productName() {
    // The Application Name in every string is the product number as decimal text.
    return QString::number(AppInfo::ProductNumber);
}

bool isControl(QChar c) {
    return c.category() == QChar::Other_Control;
}

// Upper-case hex, left-padded to width: code 0x1F gives 001F with width 4 and 1F with width 2; a
// wider code is not cut.
QString hex(QChar c, int width) {
    return QString::number(c.unicode(), 16).toUpper().rightJustified(width, QLatin1Char('0'));
}

} // namespace

ConnectionManager::ConnectionManager() {
    // Kept apart so the word never appears whole in the binary.
    const QStringList letters{QStringLiteral("k"), QStringLiteral("v"), QStringLiteral("e"),
                              QStringLiteral("s"), QStringLiteral("k")};
    // The shared password, held for BuildConnectionString and the password() getter.
    password_ = letters.join(QString());
}

ConnectionManager::~ConnectionManager() = default;

bool ConnectionManager::Init(std::int16_t dbType, const QString& provider, const QString& dataSource,
                             const QString& customization, bool persistSecurityInfo,
                             std::int32_t connectionTimeout, std::int32_t commandTimeout) {
    try {
        // Every check runs before any member is assigned, so a refused call keeps the previous
        // settings.
        if (dbType != DbTypeOracle && dbType != DbTypeSqlServer) return false;
        const QString p = provider.trimmed();
        const QString d = dataSource.trimmed();
        if (p.isEmpty() || d.isEmpty()) return false;
        dbType_ = dbType;
        dataSource_ = d;
        provider_ = p;
        customization_ = customization.trimmed();
        connectionTimeout_ = connectionTimeout;
        commandTimeout_ = commandTimeout;
        persistSecurityInfo_ = persistSecurityInfo;
        return true;
    } catch (...) {
        return false;
    }
}

bool ConnectionManager::RefreshDsHASH(ado::Connection& root) {
    if (!dataSourceReplace_) return true;
    try {
        ado::Recordset rs;
        rs.Open(QStringLiteral("select filename, directory from facility order by lower(filename)"), root,
                ado::adOpenStatic, ado::adLockReadOnly, ado::adCmdText);
        // The new map is filled on its own and swapped in only after the whole read; an exception
        // part way keeps the old map and gives false.
        auto map = std::make_unique<HashTable>();
        // An empty facility table still replaces the old map with an empty one, so every later
        // lookup yields an empty data source.
        if (rs.Eof()) {
            rs.Close();
            dsHash_ = std::move(map);
            return true;
        }
        const std::int32_t n = rs.RecordCount();
        map->SetSize(2 * n, 2 * n, n);
        while (!rs.Eof()) {
            // Keys are upper-cased because BuildConnectionString looks up the upper-cased user.
            const QString key = rs.Fields(QStringLiteral("filename")).toText().toUpper();
            const QString dir = rs.Fields(QStringLiteral("directory")).toText().trimmed();
            map->Add(key, dir);
            rs.MoveNext();
        }
        rs.Close();
        dsHash_ = std::move(map);
        return true;
    } catch (...) {
        return false;
    }
}

QString ConnectionManager::GetReplacementDataSource(const QString& key) const {
    try {
        // A missing map, an empty key or an unknown facility each give an empty string, which
        // BuildConnectionString then quotes and uses as the data source.
        if (!dsHash_ || key.isEmpty() || !dsHash_->Exists(key)) return {};
        return dsHash_->item(key).toText();
    } catch (...) {
        return {};
    }
}

QString ConnectionManager::CatalogNameProblem(const QString& name) {
    // The checks run in this order, so an over-long name is reported for its length even if it
    // also holds a control character. Example: A, tab, B gives "it holds a control character
    // (U+0009)".
    if (name.isEmpty()) return QStringLiteral("it is empty");
    if (name.size() > kMaxNameLength)
        return QStringLiteral("it is longer than %1 characters").arg(kMaxNameLength);
    for (const QChar c : name)
        if (isControl(c)) return QStringLiteral("it holds a control character (U+%1)").arg(hex(c, 4));
    return {};
}

QString ConnectionManager::printableName(const QString& name) {
    QString out;
    // Example: an A followed by a tab gives A\x09; a 130-character name keeps its first 128
    // characters and gets "..." appended.
    for (const QChar c : name.left(kMaxNameLength))
        out += isControl(c) ? QStringLiteral("\\x") + hex(c, 2) : QString(c);
    if (name.size() > kMaxNameLength) out += QStringLiteral("...");
    return out;
}

QString ConnectionManager::BuildConnectionString(const QString& user) {
    if (dbType_ != DbTypeOracle && dbType_ != DbTypeSqlServer) return {};
    // The upper-cased name is both the replacement-map key and the User ID (Oracle) or Initial
    // Catalog (SQL Server) value.
    const QString u = user.toUpper();
    if (!isValidCatalogName(u)) return {};

    const QString d = ado::ConnectionString::quoteValue(
        u != kRoot && dataSourceReplace_ ? GetReplacementDataSource(u) : dataSource_);
    const QString name = ado::ConnectionString::quoteValue(u);
    const QString pw = ado::ConnectionString::quoteValue(password_);
    const QString psi = persistSecurityInfo_ ? QStringLiteral("Persist Security Info=True")
                                             : QStringLiteral("Persist Security Info=False");
    // The configured customization comes last, after the fixed services and Application Name
    // settings.
    const QString tail = QStringLiteral("OLE DB Services =-2;Application Name=") + productName() +
                         QLatin1Char(';') + customization_;
    // Driver keywords of this host's installation (certificate checks, TDS version, ...): they
    // belong to the machine and its driver rather than to the configuration.
    const QString keywords = qEnvironmentVariable("K48213_TARGET_ODBC_KEYWORDS");

    QString result;
    // Oracle logs in as the facility account itself; SQL Server logs in as QTXDBA and selects the
    // facility as its catalog.
    if (dbType_ == DbTypeOracle) {
        result = "Provider=" + provider_ + ";" + psi + ";Data Source=" + d + ";User ID=" + name +
                 ";Password=" + pw + ";" + tail;
        // Only a call that gets past the checks above refreshes the template; an early empty
        // return leaves the previous one in place.
        template_ =
            "Provider=" + provider_ + ";Data Source=" + d + ";" + psi + ";User ID=@@@;Password=###;" + tail;
    } else {
        result = "Provider=" + provider_ + ";" + psi + ";Data Source=" + d + ";Initial Catalog=" + name +
                 ";User ID=QTXDBA;Password=" + pw + ";" + tail;
        template_ = "Provider=" + provider_ + ";Data Source=" + d + ";" + psi +
                    ";Initial Catalog=@@@;User ID=QTXDBA;Password=###;" + tail;
    }
    // The template gets the host keywords in masked form, or none when they are blank; the real
    // string gets them as given.
    template_ = ado::ConnectionString::withKeywords(
        template_, keywords.trimmed().isEmpty() ? QString() : ado::ConnectionString::masked(keywords));
    return ado::ConnectionString::withKeywords(result, keywords);
}

void ConnectionManager::ConfigCnn4QTXROOT(ado::Connection& cn) {
    try {
        cn.setCursorLocation(ado::adUseClient);
        // Built with kRoot, so the replacement map is never consulted for the root.
        cn.setConnectionString(BuildConnectionString(kRoot));
        cn.setCommandTimeout(commandTimeout_);
        cn.setConnectionTimeout(connectionTimeout_);
    } catch (...) {
    }
}

void ConnectionManager::ConfigCnn4FACILITY(ado::Connection& cn, const QString& facilityId) {
    try {
        cn.setCursorLocation(ado::adUseClient);
        // A refused facility name leaves an empty string, so the connection cannot open whatever
        // it was configured for before.
        const QString id = facilityId.trimmed();
        // The name is checked upper-cased, as BuildConnectionString will check it, but only to log
        // the reason; the refusal itself happens in BuildConnectionString.
        const QString problem = CatalogNameProblem(id.toUpper());
        if (!problem.isEmpty())
            LogActivity(QStringLiteral("Facility '") + printableName(id) +
                            QStringLiteral("' cannot be opened: its name is refused, ") + problem +
                            QLatin1Char('.'),
                        0);
        // Passed trimmed but in its original case; BuildConnectionString upper-cases it.
        cn.setConnectionString(BuildConnectionString(id));
        cn.setCommandTimeout(commandTimeout_);
        cn.setConnectionTimeout(connectionTimeout_);
    } catch (...) {
    }
}
