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
// At the verdict: the new access in ExitInfo (in memory only).
void UpgradeAccess(Door& door);
// Writes the raised access to EXITINFO.BBS when an upgrade is configured.
void SaveUpgrade(Door& door);
}  // namespace rv
