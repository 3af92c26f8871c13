#pragma once

#include "fixtures/DatabaseHost.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

// The engines the reference databases are built on (fixtures::Engine), as every parameterised
// database test names and prints them: the same enumeration for the fixtures and the tests.
inline std::string EngineText(fixtures::Engine engine) {
    return engine == fixtures::Engine::SQLite ? "SQLite" : "PostgreSQL";
}

// A test's name suffix for INSTANTIATE_TEST_SUITE_P.
inline std::string EngineParamName(const ::testing::TestParamInfo<fixtures::Engine>& info) {
    return EngineText(info.param);
}

inline const auto kFixtureEngines = ::testing::Values(fixtures::Engine::SQLite, fixtures::Engine::PostgreSQL);

namespace fixtures {
inline void PrintTo(Engine engine, std::ostream* os) {
    *os << EngineText(engine);
}
} // namespace fixtures
