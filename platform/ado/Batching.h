#pragma once

#include "platform/ado/Connection.h"

namespace ado {

// Does Command::ExecuteBatch send a batch to this connection's engine in one round trip? Where it
// does not (SQLite in-process, ODBC drivers other than psqlODBC one call at a time) a caller gains nothing by
// gathering calls and may as well make them one by one.
bool BatchesInOneRoundTrip(const Connection& cn);

} // namespace ado
