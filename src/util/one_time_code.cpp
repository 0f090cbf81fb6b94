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

}  // namespace rv
