// One step of a run: it goes on (nothing) or returns the ending it found. What a step meets
// deep down is raised instead (door/ending.h); both are carried out in one place.
#pragma once

#include <optional>

#include "door/ending.h"

namespace rv {
struct Door;

using Step = std::optional<Ending> (*)(Door&);

// A step that never ends the run by itself.
template <void (*Routine)(Door&)>
std::optional<Ending> Always(Door& door) {
  Routine(door);
  return std::nullopt;
}

// A step that always ends the run: a verdict.
template <Ending (*Routine)(Door&)>
std::optional<Ending> Ends(Door& door) {
  return Routine(door);
}
}  // namespace rv
