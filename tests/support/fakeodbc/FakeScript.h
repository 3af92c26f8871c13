#pragma once

#include <string>
#include <vector>

namespace fakeodbc {

// What a test scripts beyond the tables: the file fakeodbc.script in the database folder, one
// directive per line ('#' starts a comment):
//
//   connect-delay SECONDS            the login takes that long
//   execute-delay SECONDS TEXT       a statement containing TEXT runs that long on the server
//   fetch-delay SECONDS TEXT         its rows take that long to arrive
//   lose-connection TEXT             the server goes away when a statement containing TEXT runs
//
// TEXT is matched without regard to case. No time passes: a delay only decides which timeout,
// if any, the call runs into.
class FakeScript {
public:
    enum class Kind { ExecuteDelay, FetchDelay, LoseConnection };
    struct Rule {
        Kind kind;
        int seconds = 0;
        std::string text;
    };

    // A missing file is an empty script; a line it cannot read makes load() return false.
    bool load(const std::string& path, std::string& error);
    int connectDelay() const { return connectDelay_; }
    const Rule* match(Kind kind, const std::string& sql) const;

private:
    int connectDelay_ = 0;
    std::vector<Rule> rules_;
};

} // namespace fakeodbc
