/*
 * Classifies bytes and edits text by fixed ASCII ranges, independent of any locale; bytes above
 * 127 keep their value when case changes. The deleting and trimming functions work in place and
 * return the remaining length cut to 16 bits, so 65536 would come back as 0.
 */
#include "util/text.h"

namespace rv {

CharClass ClassOf(uint8_t c) {
  if (c == 32) return kClassBlank;
  if (c < 32 || c == 127) return kClassControl;
  if (c >= 128) return kClassHigh;
  if (c >= '0' && c <= '9') return kClassDigit;
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) return kClassLetter;
  return kClassOther;
}

void UpperCase(Text& text) {
  for (char& ch : text) {
    if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 32);
  }
}

void LowerCase(Text& text) {
  for (char& ch : text) {
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch + 32);
  }
}

Text Upper(std::string_view text) {
  Text t(text);
  UpperCase(t);
  return t;
}

uint16_t DeleteChar(Text& text, std::string_view one) {
  // Only the first character of `one` counts; an empty one deletes nothing.
  if (one.empty()) return static_cast<uint16_t>(text.size());
  // Compacts in place: the text is never copied.
  std::erase(text, one[0]);
  return static_cast<uint16_t>(text.size());
}

uint16_t TrimText(Text& text, uint8_t flags) {
  // Compared unsigned, or bytes from 128 up would be negative where char is signed and be trimmed
  // too.
  auto low = [](char ch) { return static_cast<uint8_t>(ch) <= 32; };
  // Bit 2 trims the end, bit 1 the start, 3 both.
  if (flags & 2) {
    while (!text.empty() && low(text.back())) text.pop_back();
  }
  if (flags & 1) {
    size_t first = 0;
    while (first < text.size() && low(text[first])) ++first;
    text.erase(0, first);
  }
  return static_cast<uint16_t>(text.size());
}

uint16_t DeleteCharRange(Text& text, uint8_t low, uint8_t high) {
  if (low > high) return static_cast<uint16_t>(text.size());
  std::erase_if(text, [low, high](char ch) {
    const auto v = static_cast<uint8_t>(ch);
    return v >= low && v <= high;
  });
  return static_cast<uint16_t>(text.size());
}

uint16_t FirstOfClass(std::string_view text, uint8_t mask) {
  for (size_t i = 0; i < text.size(); ++i) {
    // Positions count from 1, which leaves 0 to mean no match.
    if (ClassOf(static_cast<uint8_t>(text[i])) & mask) return static_cast<uint16_t>(i + 1);
  }
  return 0;
}

Text WithLeadingBlank(long value) {
  // Appended rather than " " + to_string(...): GCC 12 at -O3 warns falsely (-Wrestrict) there.
  Text text = " ";
  text += std::to_string(value);
  return text;
}

Text FolderPart(const Text& path) {
  const size_t slash = path.rfind('/');
  // The slash stays: "a/b.txt" gives "a/", "b.txt" gives an empty text.
  return slash == Text::npos ? Text() : path.substr(0, slash + 1);
}

}  // namespace rv
