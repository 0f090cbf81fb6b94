#include "validate/upgrade.h"

namespace rv {

std::optional<uint8_t> ComputeFlagByte(const Text& flags, uint8_t current) {
  if (flags.empty()) return std::nullopt;
  const Text upper = Upper(flags);
  // Every character must be readable, also those in front of the last eight that are not used:
  // an access right is never guessed from a mistyped string.
  for (char ch : upper) {
    if (ch != 'X' && ch != '1' && ch != '-' && ch != '0' && ch != 'N') return std::nullopt;
  }
  // A longer string is read by its last eight characters; a shorter one clears the flags it
  // does not reach.
  const size_t first = upper.size() > 8 ? upper.size() - 8 : 0;
  uint8_t result = 0;
  for (int k = 0; k < 8; ++k) {
    const size_t at = first + static_cast<size_t>(k);
    if (at >= upper.size()) break;
    const uint8_t bit = static_cast<uint8_t>(1u << k);
    const char ch = upper[at];
    if (ch == 'X' || ch == '1' || (ch == 'N' && (current & bit))) result |= bit;
  }
  return result;
}

}  // namespace rv
