// The access a validated caller gains.
#pragma once

#include <cstdint>
#include <optional>

#include "util/text.h"

namespace rv {
struct Door;

// The new flag byte for a flag string; nullopt for a string the door cannot read (empty, or
// a character other than X N - 0 1), which leaves the set unchanged.
std::optional<uint8_t> ComputeFlagByte(const Text& flags, uint8_t current);
void UpgradeAccess(Door& door);
void SetUpdateMarks(Door& door);
}  // namespace rv
