// Code page 437, the PC character set, as Unicode: what each byte shows on the PC screen.
#pragma once

#include <cstdint>
#include <string>

namespace rv {

// The glyph of a byte; the control codes 1 to 31 and 127 have glyphs too, 0 shows as a blank.
char32_t Cp437Glyph(uint8_t c);
// The byte whose glyph is `u` (plain ASCII as itself), or -1 when code page 437 has none.
int Cp437FromUnicode(char32_t u);
// UTF-8 of one code point.
std::string Utf8(char32_t u);

}  // namespace rv

namespace rv {

// How a terminal shows an attribute byte: colours in the ANSI order of terminals (black, red,
// green, yellow, blue, magenta, cyan, white; 8 to 15 the bright ones), and the blink bit.
struct CellLook {
  int foreground = 7;  // 0 to 15
  int background = 0;  // 0 to 7
  bool blink = false;
};
CellLook LookOf(uint8_t attr);

// What a terminal without a display writes for a character of the local screen's text:
// its glyph in UTF-8, nothing for a control character other than CR, LF, BS and TAB.
std::string PlainText(uint8_t c);

}  // namespace rv
