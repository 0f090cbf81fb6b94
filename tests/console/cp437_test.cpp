/*
 * Checks the translation between code page 437 bytes, Unicode glyphs and UTF-8, and the split of a
 * DOS attribute byte into terminal colours. Tables give samples of each mapping, while a loop over
 * the byte range proves that glyphs lead back to their bytes.
 */
#include "console/cp437.h"

#include <gtest/gtest.h>

namespace rv {
namespace {

TEST(Cp437Test, GlyphsOfTheDoorsCharacters) {
  struct Case {
    uint8_t c;
    char32_t u;
  } cases[] = {{0, U' '},   {1, U'☺'},   {17, U'◄'},  {'A', U'A'},     {127, U'⌂'}, {130, U'é'},
               {176, U'░'}, {179, U'│'}, {190, U'╛'}, {196, U'─'},     {201, U'╔'}, {218, U'┌'},
               {219, U'█'}, {224, U'α'}, {254, U'■'}, {255, U'\u00a0'}};
  for (const auto& c : cases) EXPECT_EQ(Cp437Glyph(c.c), c.u) << int(c.c);
}

TEST(Cp437Test, EveryByteButNulComesBackFromItsGlyph) {
  // Starts at 1 because byte 0 shares the blank glyph with the space, and the way back can give
  // just one of them.
  for (int c = 1; c < 256; ++c) {
    EXPECT_EQ(Cp437FromUnicode(Cp437Glyph(static_cast<uint8_t>(c))), c);
  }
  // Characters outside the code page give -1, which no byte value can be mistaken for.
  EXPECT_EQ(Cp437FromUnicode(U'€'), -1);
  EXPECT_EQ(Cp437FromUnicode(U'\U0001F600'), -1);
}

TEST(Cp437Test, Utf8Encoding) {
  EXPECT_EQ(Utf8(U'A'), "A");
  EXPECT_EQ(Utf8(U'é'), "\xC3\xA9");
  EXPECT_EQ(Utf8(U'─'), "\xE2\x94\x80");
  EXPECT_EQ(Utf8(U'\U0001F600'), "\xF0\x9F\x98\x80");
}

TEST(Cp437Test, PlainTextDropsControlsButLineEditing) {
  EXPECT_EQ(PlainText('\r'), "\r");
  EXPECT_EQ(PlainText('\n'), "\n");
  EXPECT_EQ(PlainText('\b'), "\b");
  EXPECT_EQ(PlainText('\t'), "\t");
  for (int c : {0, 7, 11, 12, 27, 31, 127}) EXPECT_EQ(PlainText(static_cast<uint8_t>(c)), "") << c;
  EXPECT_EQ(PlainText('x'), "x");
  EXPECT_EQ(PlainText(254), "\xE2\x96\xA0");
}

TEST(Cp437Test, AttributeColoursInTerminalOrder) {
  // DOS has blue in bit 0 and red in bit 2, terminals the reverse, so those bits swap. For 0x1E,
  // foreground 14 (1110) becomes 11 (1011) and background 1 becomes 4. Bit 7 is blink and not a
  // bright background, so 0x9E keeps background 4.
  struct Case {
    uint8_t attr;
    CellLook look;
  } cases[] = {
      {0x07, {7, 0, false}},   // light grey on black
      {0x1E, {11, 4, false}},  // yellow on blue
      {0x9E, {11, 4, true}},   // the same, blinking
      {0x4F, {15, 1, false}},  // white on red
      {0x31, {4, 6, false}},   // blue on cyan
      {0x08, {8, 0, false}},   // dark grey
      {0x65, {5, 3, false}},   // magenta on brown
  };
  for (const auto& c : cases) {
    const CellLook got = LookOf(c.attr);
    EXPECT_EQ(got.foreground, c.look.foreground) << int(c.attr);
    EXPECT_EQ(got.background, c.look.background) << int(c.attr);
    EXPECT_EQ(got.blink, c.look.blink) << int(c.attr);
  }
}

}  // namespace
}  // namespace rv
