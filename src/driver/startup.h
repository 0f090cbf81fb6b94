// The program's run: start-up, the number, the chosen way of verifying, as one list of steps.
#pragma once

#include <optional>
#include <span>
#include <utility>

#include "door/ending.h"
#include "door/step.h"
#include "util/text.h"

namespace rv {
struct Door;

// Words and first word of a command line (upper-cased, blanks and tabs separate words).
std::pair<int, Text> SplitCommandLine(const Text& command_line);
// The FOSSIL speed code for a caller's speed in bit/s (0 = local log-on); 0 when not listed.
uint8_t SpeedCodeFor(unsigned baud);

// The steps of a run, in order; the last one always ends it.
std::span<const Step> RunSteps();
// Runs the door from start-up to its end (the command line as the board passed it), carries
// its ending out and returns the errorlevel.
int RunDoor(Door& door, const Text& command_line);
}  // namespace rv
