#pragma once

#include "CommonFiles/foundation/AppGlobals.h"

// Sets interactive or service mode for one test and restores interactive mode afterwards.
class RunMode {
public:
    explicit RunMode(bool service) { SetRunAsNTService(service); }
    ~RunMode() { SetRunAsNTService(false); }
    RunMode(const RunMode&) = delete;
    RunMode& operator=(const RunMode&) = delete;
};
