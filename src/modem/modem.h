// The modem dialer: reset and initialisation, the result wait, the dial command.
#pragma once

namespace rv {
struct Door;

void ResetModem(Door& door);
void WaitModemResult(Door& door);  // sets Connected; VOICE lockout ends the run (10)
void DialCaller(Door& door);
}  // namespace rv
