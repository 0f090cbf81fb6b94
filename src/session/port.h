// Port operations over the serial-port seam. Each may raise an ending of the run as documented.
#pragma once

#include <optional>

#include "door/ending.h"

namespace rv {
struct Door;

// The port opened for the run, or the ending of a port that does not answer (its message, the
// host's reason, AbortRun's report "NO FOSSIL", errorlevel 6).
[[nodiscard]] std::optional<Ending> OpenFossil(Door& door);
// That ending, with the host's reason `why` (may be empty).
Ending NoFossil(const Text& why);
void SetPortSpeed(Door& door);  // SpeedCode (and the caller's exact rate where it has none)
void DropDtr(Door& door);       // DTR low, 1 s, DTR high, 1 s
void PurgeInput(Door& door);
void WaitSendDone(Door& door);  // until the output has left the port
void CheckCarrier(Door& door);  // carrier gone: raises the lost carrier
void FossilClose(Door& door);
// Raises the ending the board or the system asked for (SIGTERM, SIGHUP): a line on the local
// screen, LogAbort's entries with "Terminated by signal " and the signal's name, the port closed
// as it stands (no DTR drop: whoever ended the door decides about the line), errorlevel 9.
// Returns while no such request has come, and once the run's outcome has been logged (it is
// ending anyway).
void CheckStopSignal(Door& door);
}  // namespace rv
