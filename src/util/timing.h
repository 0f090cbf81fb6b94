// Pauses. They sleep until their deadline; nothing is served meanwhile.
#pragma once

#include <cstdint>

namespace rv {
class Clock;

void PauseTicks(Clock& clock, uint16_t n);
// n seconds of 18 ticks each (a second lasts about 0.989 s).
void PauseSeconds(Clock& clock, uint16_t n);
}  // namespace rv
