#include "util/one_time_code.h"

#include <algorithm>
#include <array>
#include <stdexcept>

namespace rv {

Text DrawCode(const RandomSource& random) {
  Text code;
  std::array<uint8_t, kCodeDigits> bytes{};
  // Each draw asks for the digits still missing. A fair source gives a byte below 250 with odds
  // of 250/256: a thousand draws without six of them is no source at all.
  for (int draws = 0; draws < 1000 && code.size() < kCodeDigits; ++draws) {
    const size_t need = kCodeDigits - code.size();
    random(bytes.data(), need);
    for (size_t i = 0; i < need; ++i) {
      if (bytes[i] < 250) code.push_back(static_cast<char>('0' + bytes[i] % 10));
    }
  }
  bytes.fill(0);
  if (code.size() < kCodeDigits)
    throw std::runtime_error("the random source gives no usable bytes");
  return code;
}

bool ConstantTimeEqual(std::string_view a, std::string_view b) {
  const size_t n = std::max(a.size(), b.size());
  unsigned diff = a.size() == b.size() ? 0 : 1;
  for (size_t i = 0; i < n; ++i) {
    const unsigned x = i < a.size() ? static_cast<uint8_t>(a[i]) : 0;
    const unsigned y = i < b.size() ? static_cast<uint8_t>(b[i]) : 0;
    diff |= x ^ y;
  }
  return diff == 0;
}

void MaskCode(Text& text, std::string_view code, bool cut) {
  if (code.empty()) return;
  const std::string_view mask = kMaskedCode;
  for (size_t at = text.find(code); at != Text::npos; at = text.find(code, at + mask.size())) {
    text.replace(at, code.size(), mask);
  }
  if (!cut) return;
  for (size_t n = std::min(code.size() - 1, text.size()); n > 0; --n) {
    if (std::string_view(text).substr(text.size() - n) != code.substr(0, n)) continue;
    // The mask is longer than what it covers: built anew, so that no buffer given back to the
    // heap still holds the digits.
    Text masked;
    masked.reserve(text.size() - n + mask.size());
    masked.append(text, 0, text.size() - n).append(mask);
    Wipe(text);
    text.swap(masked);
    return;
  }
}

void Wipe(Text& secret) {
  // The bytes past the end count too: a text that shrank, or was emptied, still holds them.
  secret.resize(secret.capacity());
  // Through a volatile pointer, so that stores to a buffer about to be emptied are not left out.
  volatile char* bytes = secret.data();
  for (size_t i = 0; i < secret.size(); ++i) bytes[i] = '\0';
  secret.clear();
}

}  // namespace rv
