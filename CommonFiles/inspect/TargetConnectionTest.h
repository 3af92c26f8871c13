#pragma once

// Test > Test Connection to Vesk DRAQ: opens the target's root database with the stored settings
// as an import opens it (the "Connecting ..." line and its outcome in the activity list, with the
// notice window in the interactive program) and closes it again.
class TargetConnectionTest {
public:
    // True when the root opened; else false after the box that says why.
    static bool Run();
};
