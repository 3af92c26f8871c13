#pragma once

class ImportLauncher;

// The service mode start: the scheduler with the launcher's ImportAll (a real run) as its import,
// kept for the life of the process. True when it left the scheduler running.
bool StartService(ImportLauncher& imports);
