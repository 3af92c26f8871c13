#pragma once

#include <QString>

#include <cstdint>
#include <optional>

struct sqlite3;
struct sqlite3_stmt;

// One prepared statement of the run journal, finalised on every way out. Binding stops at the
// first failure, which run() and step() then report.
class JournalStatement {
public:
    JournalStatement(sqlite3* db, const char* sql);
    ~JournalStatement();
    JournalStatement(const JournalStatement&) = delete;
    JournalStatement& operator=(const JournalStatement&) = delete;

    // Dates as the journal keeps them: local time, "yyyy-MM-dd HH:mm:ss", so text order is time
    // order.
    static QString DateText(double date);
    // The date of such a text; none for an empty or unreadable one.
    static std::optional<double> DateOf(const QString& text);

    JournalStatement& bind(int i, const QString& text);
    JournalStatement& bind(int i, std::int64_t n);
    JournalStatement& bindReal(int i, std::optional<double> d);
    JournalStatement& bindDate(int i, std::optional<double> d);
    // Runs it to the end; false on any error.
    bool run();
    // One row: true while there is one. A failure ends it like the last row; ok() tells them apart.
    bool step();
    bool ok() const { return ok_; }
    QString text(int column) const;
    std::int64_t number(int column) const;
    std::optional<double> real(int column) const;
    std::optional<double> date(int column) const { return DateOf(text(column)); }

private:
    sqlite3_stmt* stmt_ = nullptr;
    bool ok_ = false;
};
