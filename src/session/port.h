// Port operations over the serial-port seam. Each may end the run as documented.
#pragma once

namespace rv {
struct Door;

void OpenFossil(Door& door);    // no port: message, AbortRun "NO FOSSIL", errorlevel 6
void SetPortSpeed(Door& door);  // SpeedCode (and the caller's exact rate where it has none)
void DropDtr(Door& door);       // DTR low, 1 s, DTR high, 1 s
void PurgeInput(Door& door);
void WaitSendDone(Door& door);  // until the output has left the port
void CheckCarrier(Door& door);  // carrier gone: log entry, DropDtr, errorlevel 9
void FossilClose(Door& door);
}  // namespace rv
