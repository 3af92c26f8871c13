/*
 * Wraps one SQLite prepared statement. The constructor prepares it, chained binds record the first
 * failure in ok_, and run() and step() execute only while ok_ holds. The destructor finalises the
 * statement whether or not any step succeeded.
 */
#include "CommonFiles/import/JournalStatement.h"

#include "CommonFiles/foundation/OleDate.h"

#include <QByteArray>

#include <sqlite3.h>

JournalStatement::JournalStatement(sqlite3* db, const char* sql) {
    ok_ = sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr) == SQLITE_OK;
}

JournalStatement::~JournalStatement() {
    sqlite3_finalize(stmt_);
}

QString JournalStatement::DateText(double date) {
    // Keeps the first 19 characters of the ISO text, dropping the milliseconds.
    return OleDate::toIsoMs(date).left(19);
}

std::optional<double> JournalStatement::DateOf(const QString& text) {
    double d = 0;
    if (text.isEmpty() || !OleDate::parse(text, d)) return std::nullopt;
    return d;
}

JournalStatement& JournalStatement::bind(int i, const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    if (ok_)
        ok_ = sqlite3_bind_text(stmt_, i, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT) == SQLITE_OK;
    return *this;
}

JournalStatement& JournalStatement::bind(int i, std::int64_t n) {
    if (ok_) ok_ = sqlite3_bind_int64(stmt_, i, n) == SQLITE_OK;
    return *this;
}

JournalStatement& JournalStatement::bindReal(int i, std::optional<double> d) {
    if (ok_) ok_ = (d ? sqlite3_bind_double(stmt_, i, *d) : sqlite3_bind_null(stmt_, i)) == SQLITE_OK;
    return *this;
}

JournalStatement& JournalStatement::bindDate(int i, std::optional<double> d) {
    if (!d) {
        if (ok_) ok_ = sqlite3_bind_null(stmt_, i) == SQLITE_OK;
        return *this;
    }
    return bind(i, DateText(*d));
}

bool JournalStatement::run() {
    if (!ok_) return false;
    int rc = SQLITE_ROW;
    // Steps past any result rows until the statement finishes; only SQLITE_DONE counts as success.
    while (rc == SQLITE_ROW)
        rc = sqlite3_step(stmt_);
    ok_ = rc == SQLITE_DONE;
    return ok_;
}

bool JournalStatement::step() {
    if (!ok_) return false;
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return true;
    ok_ = rc == SQLITE_DONE;
    return false;
}

QString JournalStatement::text(int column) const {
    // A NULL column gives an empty string, which date() turns into none.
    const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
    return t ? QString::fromUtf8(t, sqlite3_column_bytes(stmt_, column)) : QString();
}

std::int64_t JournalStatement::number(int column) const {
    return sqlite3_column_int64(stmt_, column);
}

std::optional<double> JournalStatement::real(int column) const {
    if (sqlite3_column_type(stmt_, column) == SQLITE_NULL) return std::nullopt;
    return sqlite3_column_double(stmt_, column);
}
