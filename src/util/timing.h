// Pauses and the keyboard flush. Pauses sleep until their deadline; nothing is served meanwhile.
#pragma once

#include <cstdint>

namespace rv {
class Clock;
class Terminal;

void PauseTicks(Clock& clock, uint16_t n);
// n seconds of 18 ticks each (a second lasts about 0.989 s).
void PauseSeconds(Clock& clock, uint16_t n);
// Removes every key waiting at the local keyboard; never waits.
void FlushKeyboard(Terminal& terminal);
}  // namespace rv
