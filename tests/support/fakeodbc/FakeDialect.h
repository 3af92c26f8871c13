#pragma once

// The server's side of SQL text: what each personality refuses that SQLite would run, how its
// own syntax is carried out on SQLite, and its error numbers and texts.

#include "tests/support/fakeodbc/FakeTypes.h"

#include <functional>
#include <string>
#include <vector>

namespace fakeodbc::dialect {

std::string upper(std::string s);
bool iequals(const std::string& a, const std::string& b);

// Splits a batch at ';' outside literals, quoted names and comments; blank pieces are dropped.
std::vector<std::string> splitBatch(const std::string& text);
// The '?' markers outside literals, quoted names and comments.
int countMarkers(const std::string& text);

// "{call NAME(?,...)}" (or "{CALL NAME}"): the procedure and its number of markers.
struct Call {
    std::string name;
    int markers = 0;
};
bool parseCall(const std::string& text, Call& call);

// "SET NOCOUNT ON|OFF"; on receives the setting.
bool isSetNocount(const std::string& text, bool& on);
// INSERT, UPDATE, DELETE, REPLACE: a statement whose row count a server reports.
bool isDataChange(const std::string& text);

// Checks one statement against the personality's rules and rewrites what it says in the server's
// own syntax into SQLite's. False with error filled when the server would refuse it.
// hasTrigger tells whether a table has a trigger.
bool translate(Personality personality, std::string& text,
               const std::function<bool(const std::string& table)>& hasTrigger, DiagRecord& error);

// An SQLite failure as the server would report it.
DiagRecord fromSqlite(Personality personality, int extendedCode, const std::string& message);
// The prefix the vendor's driver puts before a server message.
std::string serverPrefix(Personality personality);
std::string driverPrefix(Personality personality);

} // namespace fakeodbc::dialect
