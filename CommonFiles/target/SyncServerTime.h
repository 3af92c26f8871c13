#pragma once

class ServerClock;

namespace ado {
class Connection;
}

// Reads the target server's clock (procedure GETSERVERTIME, output date_out) into clock: its
// offset becomes the whole seconds from the local clock to the server's. False, with clock
// unchanged, when the procedure fails or returns no date.
bool SyncServerTime(ado::Connection& cn, ServerClock& clock);
// The same on a root connection of its own, configured from the settings, opened without any
// feedback and closed afterwards.
bool SyncServerTime(ServerClock& clock);
