// The program's entry: the start-up order up to the hand-off to the validation dialogue.
#pragma once

#include <utility>

#include "util/text.h"

namespace rv {
struct Door;

// Words and first word of a command line (upper-cased, blanks and tabs separate words).
std::pair<int, Text> SplitCommandLine(const Text& command_line);
// The FOSSIL speed code for a caller's speed in bit/s (0 = local log-on); 0 when not listed.
uint8_t SpeedCodeFor(unsigned baud);
// Runs the door from start-up to its end and returns the errorlevel.
int RunDoor(Door& door, const Text& command_line);
}  // namespace rv
