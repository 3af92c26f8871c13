#pragma once

#include <optional>

// What the running service says about itself beside the journal: whether an import is under way
// and when the next one is due.
struct ServiceState {
    bool running = false;   // a service answers: the scheduler is up
    bool importing = false; // an import is under way
    bool scheduling = true; // false once "Stop" turned the ticks off
    std::optional<double> nextImport;
    std::optional<double> importStarted;
};
