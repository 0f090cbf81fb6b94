// The modem dialer: reset and initialisation, the result wait, the dial command.
#pragma once

#include <cstddef>

namespace rv {
struct Door;

// Bytes of one burst of modem text that are kept and examined; the rest is read and dropped.
inline constexpr size_t kMaxModemBurst = 256;
// NO DIAL TONE results in a row that give their attempt back; later ones count as attempts.
inline constexpr int kNoDialToneGiveBacks = 5;

void ResetModem(Door& door);
void WaitModemResult(Door& door);  // sets Connected; VOICE lockout ends the run (10)
void DialCaller(Door& door);
}  // namespace rv
