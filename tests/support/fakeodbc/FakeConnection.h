#pragma once

#include "tests/support/fakeodbc/FakeScript.h"
#include "tests/support/fakeodbc/FakeTypes.h"

#include <set>
#include <string>

struct sqlite3;

namespace fakeodbc {

class FakeStatement;

// A session of the scripted driver: an SQLite file stands in for the server's database.
//
// SQL Server: Server=FOLDER;Database=NAME opens FOLDER/NAME.sqlite. Oracle: DBQ=FOLDER;UID=NAME
// opens FOLDER/NAME.sqlite, the schema of the user, and every other FOLDER/*.sqlite is another
// schema of the same server. The driver name in the connection string picks the personality
// ("...SQL Server..." or "...Oracle..."; a Personality= key overrides it).
class FakeConnection : public Handle {
public:
    explicit FakeConnection(Environment* env);
    ~FakeConnection() override;

    SQLRETURN connect(const std::string& connectionString, std::string& completed);
    SQLRETURN disconnect();
    SQLRETURN setAttribute(SQLINTEGER attribute, SQLPOINTER value);
    SQLRETURN getAttribute(SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER capacity, SQLINTEGER* length);
    SQLRETURN getInfo(SQLUSMALLINT type, SQLPOINTER value, SQLSMALLINT capacity, SQLSMALLINT* length);
    SQLRETURN endTransaction(SQLSMALLINT completion);

    Personality personality() const { return personality_; }
    bool isConnected() const { return db_ != nullptr; }
    sqlite3* db() const { return db_; }
    const FakeScript& script() const { return script_; }
    const std::string& folder() const { return folder_; }
    const std::string& user() const { return user_; }
    SQLULEN connectionTimeout() const { return connectionTimeout_; }

    // The checks every request passes first: a session the server dropped, and on SQL Server a
    // statement of this session whose results are still pending (one active result per
    // connection). False with the error in diag.
    bool admit(FakeStatement* statement, Diagnostics& diag);
    // The server drops the session: this call reports it, every later call finds it gone.
    SQLRETURN lose(Diagnostics& diag);
    void setBusy(FakeStatement* statement, bool pending);
    // Manual commit: a transaction begins with the first statement after the last one ended.
    bool beginIfManual(Diagnostics& diag);
    bool hasTrigger(const std::string& table) const;
    bool nocount = false; // SQL Server's SET NOCOUNT of this session

    void attach(FakeStatement* statement) { statements_.insert(statement); }
    void detach(FakeStatement* statement);
    Environment* environment() const { return env_; }

private:
    DiagRecord lostError() const;

    Environment* env_;
    Personality personality_ = Personality::Generic;
    sqlite3* db_ = nullptr;
    std::string folder_, catalog_, user_;
    FakeScript script_;
    SQLULEN loginTimeout_ = 0;
    SQLULEN connectionTimeout_ = 0;
    bool autocommit_ = true;
    bool dead_ = false;
    FakeStatement* busy_ = nullptr;
    std::set<FakeStatement*> statements_;
};

} // namespace fakeodbc
