#pragma once

// The service mode start: the scheduler with ImportAll(false) as its import, kept for the life
// of the process. True when it left the scheduler running.
bool StartService();
