#pragma once

// UTF-8 inside the driver, UTF-16 at the ODBC boundary (unixODBC's SQLWCHAR).

#include <sql.h>

#include <string>

namespace fakeodbc::wide {

std::u16string fromUtf8(const std::string& utf8);
std::string toUtf8(const char16_t* text, size_t length);
// An argument of a W function: length in characters, or SQL_NTS.
std::string argument(const SQLWCHAR* text, SQLINTEGER length);
// Writes text into a buffer of capacity characters (terminator included); true when cut.
bool copyOut(const std::string& utf8, SQLWCHAR* buffer, SQLINTEGER capacity, SQLINTEGER* lengthChars);

} // namespace fakeodbc::wide
