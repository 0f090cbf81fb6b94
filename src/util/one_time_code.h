// The one-time code of a verification by text message: drawn from the system's random source,
// compared in constant time, masked in what others may read, and wiped from memory when done.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>

#include "util/text.h"

namespace rv {

// Fills `size` bytes at `bytes` from the system's random source (getrandom on the host).
using RandomSource = std::function<void(uint8_t* bytes, size_t size)>;

inline constexpr size_t kCodeDigits = 6;

// kCodeDigits decimal digits, nothing between them, each as likely as any other: a byte of 250
// or more (past the last whole run of ten) is thrown away and another drawn. Throws
// std::runtime_error when the source gives nothing usable for many draws (a broken source).
Text DrawCode(const RandomSource& random);
// Whether `a` and `b` are equal, in a time that depends on their lengths only, so that the time
// of a wrong answer tells nothing of how much of it was right.
bool ConstantTimeEqual(std::string_view a, std::string_view b);

// What stands for the code in a text someone else may read (the log, the local screen).
inline constexpr char kMaskedCode[] = "******";
// Replaces every occurrence of `code` in `text` by kMaskedCode, in place. `cut`: the text is
// the first part of a longer one, so a beginning of the code at its very end is masked too.
void MaskCode(Text& text, std::string_view code, bool cut = false);

// Overwrites every byte a text's buffer holds (its whole capacity, not only its length) and
// empties it: a secret must not linger in memory once it is no longer needed.
void Wipe(Text& secret);
// Wipes a text however the scope that holds it is left.
class WipeOnExit {
 public:
  explicit WipeOnExit(Text& secret) : secret_(secret) {}
  ~WipeOnExit() { Wipe(secret_); }
  WipeOnExit(const WipeOnExit&) = delete;
  WipeOnExit& operator=(const WipeOnExit&) = delete;

 private:
  Text& secret_;
};

}  // namespace rv
