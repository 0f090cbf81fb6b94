/*
 * Converts between PC screen bytes, Unicode and UTF-8, and turns attribute bytes into terminal
 * colours. One glyph table serves both directions: a byte indexes it directly, while a code point
 * is searched in a sorted copy. PlainText chains the glyph look-up and the UTF-8 encoder.
 */
#include "console/cp437.h"

#include <algorithm>
#include <array>
#include <utility>

namespace rv {
namespace {

constexpr char16_t kGlyphs[257] =
    u" ☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼"
    u" !\"#$%&'()*+,-./0123456789:;<=>?"
    u"@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_"
    u"`abcdefghijklmnopqrstuvwxyz{|}~⌂"
    u"ÇüéâäàåçêëèïîìÄÅÉæÆôöòûùÿÖÜ¢£¥₧ƒ"
    u"áíóúñÑªº¿⌐¬½¼¡«»░▒▓│┤╡╢╖╕╣║╗╝╜╛┐"
    u"└┴┬├─┼╞╟╚╔╩╦╠═╬╧╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀"
    u"αßΓπΣσµτΦΘΩδ∞φε∩≡±≥≤⌠⌡÷≈°∙·√ⁿ²■\u00a0";
static_assert(kGlyphs[256] == 0, "256 glyphs");

// Sorted by code point for the reverse look-up.
const std::array<std::pair<char16_t, uint8_t>, 256>& Reverse() {
  // Built and sorted on the first call, then shared by later ones. Pairs sort by code point first,
  // which the binary search relies on.
  static const auto table = [] {
    std::array<std::pair<char16_t, uint8_t>, 256> t{};
    for (int i = 0; i < 256; ++i) t[i] = {kGlyphs[i], static_cast<uint8_t>(i)};
    std::sort(t.begin(), t.end());
    return t;
  }();
  return table;
}

}  // namespace

char32_t Cp437Glyph(uint8_t c) {
  return kGlyphs[c];
}

int Cp437FromUnicode(char32_t u) {
  if (u < 128) return static_cast<int>(u);
  const auto& t = Reverse();
  // Byte 0 makes the key the smallest pair for its code point. The cast can drop high bits, so the
  // range test that follows has to reject such values.
  const auto it = std::lower_bound(t.begin(), t.end(),
                                   std::pair<char16_t, uint8_t>{static_cast<char16_t>(u), 0});
  if (u > 0xFFFF || it == t.end() || it->first != u) return -1;
  return it->second;
}

std::string Utf8(char32_t u) {
  std::string s;
  if (u < 0x80) {
    s += static_cast<char>(u);
  } else if (u < 0x800) {
    s += static_cast<char>(0xC0 | (u >> 6));
    s += static_cast<char>(0x80 | (u & 0x3F));
  } else if (u < 0x10000) {
    // For example, U+2588 becomes E2 96 88.
    s += static_cast<char>(0xE0 | (u >> 12));
    s += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (u & 0x3F));
  } else {
    s += static_cast<char>(0xF0 | (u >> 18));
    s += static_cast<char>(0x80 | ((u >> 12) & 0x3F));
    s += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (u & 0x3F));
  }
  return s;
}

}  // namespace rv

namespace rv {

CellLook LookOf(uint8_t attr) {
  // PC colour numbers run blue, green, cyan, red, magenta, brown/yellow, grey.
  static constexpr int kAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  // 0x1E gives foreground 11 (6 maps to 3, plus 8 for bright) and background 4, without blink.
  return CellLook{kAnsi[attr & 7] + (attr & 8), kAnsi[(attr >> 4) & 7], (attr & 0x80) != 0};
}

std::string PlainText(uint8_t c) {
  if (c == '\r' || c == '\n' || c == '\b' || c == '\t') return std::string(1, static_cast<char>(c));
  if (c < 32 || c == 127) return {};
  return Utf8(Cp437Glyph(c));
}

}  // namespace rv
