// Text utilities of the door. A Text is a counted 8-bit byte string in the PC character set
// (code page 437); std::string holds any byte, NUL included, and knows its length.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace rv {

using Text = std::string;

// Character classes: one bit each, every byte value in exactly one class.
enum CharClass : uint8_t {
  kClassLetter = 1,
  kClassDigit = 2,
  kClassOther = 4,
  kClassControl = 8,
  kClassHigh = 16,
  kClassBlank = 32,
};

CharClass ClassOf(uint8_t c);

// a-z to A-Z (and back); every other byte, the high ones included, stays.
void UpperCase(Text& text);
void LowerCase(Text& text);
Text Upper(std::string_view text);

// Removes every occurrence of the first byte of `one` (exact match). Returns the new length.
uint16_t DeleteChar(Text& text, std::string_view one);
// Flag 1 removes leading bytes 0-32, flag 2 trailing ones; bytes 127 and above always stay.
uint16_t TrimText(Text& text, uint8_t flags);
// Removes every byte v with low <= v <= high; low > high removes nothing.
uint16_t DeleteCharRange(Text& text, uint8_t low, uint8_t high);
// 1-based position of the first byte whose class is in `mask`; 0 when none.
uint16_t FirstOfClass(std::string_view text, uint8_t mask);

// Decimal rendering used by the door's messages: the number with one leading blank.
Text WithLeadingBlank(long value);

// The folders of a path up to its last slash, that slash included ("logs/" of "logs/rv.log");
// empty for a bare name.
Text FolderPart(const Text& path);

}  // namespace rv
