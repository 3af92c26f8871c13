/*
 * Reads the test script into a connect delay and an ordered list of rules, and answers which rule,
 * if any, applies to a statement. load() fills the rules in file order, so match() returns the
 * earliest line of the asked kind whose text occurs in the statement.
 */
#include "tests/support/fakeodbc/FakeScript.h"

#include "tests/support/fakeodbc/FakeDialect.h"

#include <fstream>
#include <sstream>

namespace fakeodbc {

bool FakeScript::load(const std::string& path, std::string& error) {
    std::ifstream in(path);
    if (!in) return true;
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        // Everything from the first '#' on is dropped, so a blank or comment-only line yields no
        // directive and is skipped.
        if (const size_t hash = line.find('#'); hash != std::string::npos) line.erase(hash);
        std::istringstream words(line);
        std::string directive;
        if (!(words >> directive)) continue;
        Rule rule{Kind::ExecuteDelay, 0, {}};
        bool timed = true;
        if (directive == "connect-delay") {
            if (!(words >> connectDelay_)) break;
            continue;
        } else if (directive == "execute-delay") {
            rule.kind = Kind::ExecuteDelay;
        } else if (directive == "fetch-delay") {
            rule.kind = Kind::FetchDelay;
        } else if (directive == "lose-connection") {
            rule.kind = Kind::LoseConnection;
            timed = false;
        } else {
            error = path + ":" + std::to_string(number) + ": unknown directive '" + directive + "'";
            return false;
        }
        if (timed && !(words >> rule.seconds)) {
            error = path + ":" + std::to_string(number) + ": seconds expected";
            return false;
        }
        // The rest of the line, with leading blanks skipped and trailing blanks or a carriage
        // return trimmed, is the text: 'fetch-delay 3 select * from t' gives seconds 3 and text
        // 'SELECT * FROM T'.
        std::getline(words >> std::ws, rule.text);
        while (!rule.text.empty() && (rule.text.back() == ' ' || rule.text.back() == '\r'))
            rule.text.pop_back();
        if (rule.text.empty()) {
            error = path + ":" + std::to_string(number) + ": text to match expected";
            return false;
        }
        rule.text = dialect::upper(rule.text);
        rules_.push_back(rule);
    }
    return true;
}

const FakeScript::Rule* FakeScript::match(Kind kind, const std::string& sql) const {
    // Both sides are upper-cased, so the substring test ignores case.
    const std::string text = dialect::upper(sql);
    for (const Rule& r : rules_)
        if (r.kind == kind && text.find(r.text) != std::string::npos) return &r;
    return nullptr;
}

} // namespace fakeodbc
