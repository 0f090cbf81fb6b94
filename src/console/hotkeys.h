// F1 and F2: noticed between two steps of whatever waits, never inside a fixed pause.
#pragma once

#include <cstdint>

#include "util/clock.h"

namespace rv {
struct Door;
class Terminal;

// From here on F1 and F2 run their handlers; a press before this call is dropped.
void ArmHotkeys(Door& door);
// Runs the handler of a hotkey pressed since the last call, once armed. Called at the top of
// every pass of every waiting loop. A press while a handler runs is dropped.
void ServiceHotkeys(Door& door);
// One pass of a waiting loop: hotkeys, then block until the port or the keyboard has news, a
// stop signal comes, or `deadline_us`, the next moment the loop's own checks can change by
// time alone. Every pass reads the hotkeys, so the keyboard is always among the sources; a
// loop that reads the caller's or the modem's input passes kWakeForInput.
void WaitPass(Door& door, int64_t deadline_us = kNoDeadline, unsigned sources = kWakeOnAll);
// Removes every key waiting at the local keyboard; never waits.
void FlushKeyboard(Terminal& terminal);
}  // namespace rv
