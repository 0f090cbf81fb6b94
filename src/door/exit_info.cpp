/*
 * Converts between the record's length-prefixed fields and Text, clamping the length both ways so
 * a field stays clear of its neighbour.
 */
#include "door/exit_info.h"

#include <algorithm>

namespace rv {

Text ExitInfo::String(size_t offset, size_t width) const {
  const size_t n = std::min<size_t>(Bytes[offset], width);
  return Text(reinterpret_cast<const char*>(&Bytes[offset + 1]), n);
}

void ExitInfo::SetString(size_t offset, size_t width, const Text& value) {
  const size_t n = std::min(value.size(), width);
  Bytes[offset] = static_cast<uint8_t>(n);
  // Blanks also overwrite what remains of a longer old value.
  for (size_t i = 0; i < width; ++i) {
    Bytes[offset + 1 + i] = i < n ? static_cast<uint8_t>(value[i]) : ' ';
  }
}

}  // namespace rv
