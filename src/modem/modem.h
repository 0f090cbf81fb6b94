// The modem dialer: reset and initialisation, the result wait, the dial command.
#pragma once

#include <cstddef>

namespace rv {
struct Door;

// Bytes of one burst of modem text that are kept and examined; the rest is read and dropped.
inline constexpr size_t kMaxModemBurst = 256;
// NO DIAL TONE results in a row that give their attempt back; later ones count as attempts.
inline constexpr int kNoDialToneGiveBacks = 5;

// What ended the wait for the modem's answer to a dial: the carrier, a result that ends the
// attempt at once, or the time limit (MODEMTIMEOUT), told by the last result text heard before
// it (NO DIAL TONE, NO CARRIER, VOICE when it does not end the wait), else kTimeout.
enum class ModemResult { kConnect, kBusy, kVoice, kNoDialTone, kNoCarrier, kTimeout };

void ResetModem(Door& door);
// Waits for the answer to a dial and sets Connected. BUSY ends the wait, and so does VOICE when
// `voice_ends_wait`; NO DIAL TONE gives the attempt back (up to kNoDialToneGiveBacks in a row)
// and the wait goes on.
ModemResult WaitModemResult(Door& door, bool voice_ends_wait);
void DialCaller(Door& door);
}  // namespace rv
