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

// The date dialog's clock: the dialog measures the server's clock when it opens (SyncServerTime())
// and counts its presets from TimeUtils::ServerNow() until it measures again; the local clock
// until a measurement succeeded. Only that dialog reads it: an import carries the clock it was
// started with (ImportRequest::serverClock).
bool SyncServerTime();
namespace TimeUtils {
double ServerNow();
}
