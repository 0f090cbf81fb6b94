/*
 * Checks the drawing primitives that write cells straight into a screen page: attribute bytes,
 * framed windows with their titles, growth and shadow, and direct text. They take their page as an
 * argument, and several tests inspect the other page to show that it stays untouched.
 * LocalBackspace is the exception here: it works on a door, moves the cursor and reports to the
 * terminal.
 */
#include "console/video.h"

#include <gtest/gtest.h>

#include "console/console_fixture.h"
#include "door/screen.h"

namespace rv {
namespace {

using testing::ConsoleFixture;

TEST(ColourAttributeTest, ForegroundBackgroundAndBlink) {
  // The attribute is the low four bits of fg, plus 16 times the low three of bg, plus 128 for
  // blink when fg is 16 or more. So 30 on 1 gives 14 + 16 + 128 = 158, and background 9 counts as
  // 1: 16 + 7 = 23.
  struct Case {
    int16_t fg, bg;
    uint8_t attr;
  } cases[] = {{14, 1, 30}, {30, 1, 158}, {7, 9, 23}, {0, 0, 0}, {31, 7, 255}, {16, 0, 128}};
  for (const auto& c : cases) EXPECT_EQ(ColourAttribute(c.fg, c.bg), c.attr) << c.fg << "," << c.bg;
}

TEST(DrawWindowTest, TitleWindowOfTheLocalScreen) {
  Screen s;
  // The coordinates (left, top, right, bottom) describe the interior, and the frame lies one cell
  // outside: columns 2 to 78 and rows 2 to 3 give a frame over columns 1 to 79 and rows 1 to 4.
  DrawWindow(s, 2, 2, 78, 3, "", 1, 0, 14, 1, 0);
  const uint8_t attr = 30;
  for (int row = 1; row <= 4; ++row) {
    for (int col = 1; col <= 80; ++col) {
      const Cell& cell = s.At(0, row, col);
      if (col == 80) {
        EXPECT_EQ(cell, Cell{}) << row;  // never written
        continue;
      }
      // Works out the expected character: blank inside, then corners and lines for the top and
      // bottom rows, then the sides.
      uint8_t want = ' ';
      if (row == 1) want = col == 1 ? 218 : col == 79 ? 191 : 196;
      if (row == 4) want = col == 1 ? 192 : col == 79 ? 217 : 196;
      if ((row == 2 || row == 3) && (col == 1 || col == 79)) want = 179;
      EXPECT_EQ(cell.Char, want) << row << "," << col;
      EXPECT_EQ(cell.Attribute, attr) << row << "," << col;
    }
  }
  EXPECT_EQ(s.At(0, 5, 1), Cell{});
  EXPECT_EQ(s.At(1, 1, 1), Cell{});  // page 1 untouched
}

TEST(DrawWindowTest, FrameStyles) {
  // Style 0 still writes its frame, as blanks, and style 7 draws the same one as 4.
  struct Case {
    int style;
    uint8_t tl, top, tr, side, bl, bottom, br;
  } cases[] = {
      {0, 32, 32, 32, 32, 32, 32, 32},        {1, 218, 196, 191, 179, 192, 196, 217},
      {2, 201, 205, 187, 186, 200, 205, 188}, {3, 214, 196, 183, 186, 211, 196, 189},
      {4, 213, 205, 184, 179, 212, 205, 190}, {7, 213, 205, 184, 179, 212, 205, 190},
  };
  for (const auto& c : cases) {
    Screen s;
    // The window goes to page 1; the filled page 0 would reveal a write to the wrong page.
    s.Fill(0, 1, 25, 0x70);
    DrawWindow(s, 11, 6, 20, 8, "", c.style, 0, 15, 4, 1);
    const int page = 1;
    EXPECT_EQ(s.At(page, 5, 10).Char, c.tl) << c.style;
    EXPECT_EQ(s.At(page, 5, 15).Char, c.top) << c.style;
    EXPECT_EQ(s.At(page, 5, 21).Char, c.tr) << c.style;
    EXPECT_EQ(s.At(page, 7, 10).Char, c.side) << c.style;
    EXPECT_EQ(s.At(page, 7, 21).Char, c.side) << c.style;
    EXPECT_EQ(s.At(page, 9, 10).Char, c.bl) << c.style;
    EXPECT_EQ(s.At(page, 9, 15).Char, c.bottom) << c.style;
    EXPECT_EQ(s.At(page, 9, 21).Char, c.br) << c.style;
    EXPECT_EQ(s.At(page, 7, 15), (Cell{' ', 0x4F})) << c.style;
    EXPECT_EQ(s.At(page, 5, 10).Attribute, 0x4F) << c.style;
    EXPECT_EQ(s.At(0, 5, 10), (Cell{' ', 0x70})) << c.style;  // the other page keeps its cells
  }
}

// "[Title]" with its brackets needs 7 columns, and the interior must be wider than that: at 7 the
// title is left out, at 8 it appears with one line character to spare.
TEST(DrawWindowTest, TitleShownOnlyWhenItFitsWithRoomToSpare) {
  Screen narrow, wide;
  DrawWindow(narrow, 11, 6, 17, 7, "Title", 1, 0, 7, 0, 0);  // interior 7 wide
  DrawWindow(wide, 11, 6, 18, 7, "Title", 1, 0, 7, 0, 0);    // interior 8 wide
  std::string top_narrow, top_wide;
  for (int c = 10; c <= 18; ++c) top_narrow += static_cast<char>(narrow.At(0, 5, c).Char);
  for (int c = 10; c <= 19; ++c) top_wide += static_cast<char>(wide.At(0, 5, c).Char);
  EXPECT_EQ(top_narrow, "\xDA\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xBF");
  EXPECT_EQ(top_wide, "\xDA[Title]\xC4\xBF");
}

TEST(DrawWindowTest, GrowthStepsFromTheCentre) {
  // Each step adds three columns and one row on every side of the centre (20, 7), cut off at the
  // final size: left goes 17, 14, 11 and then 10 instead of 8, while the rows are complete after
  // two steps.
  const std::vector<WindowRect> want = {
      {17, 6, 23, 8}, {14, 5, 26, 9}, {11, 5, 29, 9}, {10, 5, 30, 9}};
  EXPECT_EQ(GrowthSteps({10, 5, 30, 9}), want);
  // A window one cell wide and high is already full after the first step.
  EXPECT_EQ(GrowthSteps({10, 5, 10, 5}), (std::vector<WindowRect>{{10, 5, 10, 5}}));
}

// The smaller frames drawn on the way lie inside the final interior, so each must be overwritten
// for the two screens to match.
TEST(DrawWindowTest, GrowingWindowEndsAsThePlainOne) {
  Screen grown, plain;
  DrawWindow(grown, 10, 5, 30, 9, "Hi", 2, 1, 14, 1, 0);
  DrawWindow(plain, 10, 5, 30, 9, "Hi", 2, 0, 14, 1, 0);
  EXPECT_EQ(grown.VisibleCells(), plain.VisibleCells());
}

TEST(DrawWindowTest, ShadowOneRowBelowAndTwoColumnsLeft) {
  Screen s;
  s.Fill(0, 1, 25, 0x70);
  // The frame covers columns 9 to 21 and rows 4 to 8. Shifted two left and one down, its shadow
  // shows in columns 7 and 8 of rows 5 to 8 and in columns 7 to 19 of row 9.
  DrawWindow(s, 10, 5, 20, 7, "", 1, 2, 30, 1, 0);  // blinking yellow: the shadow drops the blink
  const Cell shadow{' ', 14};
  for (int row = 5; row <= 8; ++row) {
    EXPECT_EQ(s.At(0, row, 7), shadow) << row;
    EXPECT_EQ(s.At(0, row, 8), shadow) << row;
  }
  EXPECT_EQ(s.At(0, 4, 7), (Cell{' ', 0x70}));  // not beside the top edge
  EXPECT_EQ(s.At(0, 4, 8), (Cell{' ', 0x70}));
  for (int col = 7; col <= 19; ++col) EXPECT_EQ(s.At(0, 9, col), shadow) << col;
  EXPECT_EQ(s.At(0, 9, 20), (Cell{' ', 0x70}));
  EXPECT_EQ(s.At(0, 8, 9).Char, 192);  // the frame itself
  EXPECT_EQ(s.At(0, 8, 9).Attribute, 158);
}

TEST(WriteDirectTest, WritesCellsWithoutMovingTheCursor) {
  Screen s;
  s.CursorRow = 7;
  s.CursorColumn = 3;
  const uint64_t before = s.Generation;
  WriteDirect(s, "", 24, 1, 0x1E, 0);
  // An empty text must not count as a change to the screen.
  EXPECT_EQ(s.Generation, before);
  WriteDirect(s, Text(78, 'x'), 24, 1, 0x1E, 0);
  for (int col = 1; col <= 78; ++col) EXPECT_EQ(s.At(0, 24, col), (Cell{'x', 0x1E})) << col;
  EXPECT_EQ(s.At(0, 24, 79), Cell{});
  EXPECT_EQ(s.CursorRow, 7);
  EXPECT_EQ(s.CursorColumn, 3);
  // Video memory is one run: past column 80 the text goes on at the next row. Page 1 is its own.
  WriteDirect(s, "abc", 3, 79, 0x07, 1);
  EXPECT_EQ(s.At(1, 3, 79).Char, 'a');
  EXPECT_EQ(s.At(1, 3, 80).Char, 'b');
  EXPECT_EQ(s.At(1, 4, 1).Char, 'c');
  EXPECT_EQ(s.At(0, 3, 79), Cell{});
  WriteDirect(s, "yz", 25, 80, 0x07, 0);  // beyond the page: dropped
  // The last cell of the page still takes y; z has no cell after it.
  EXPECT_EQ(s.At(0, 25, 80).Char, 'y');
}

TEST(LocalBackspaceTest, BlanksTheCellLeftOfTheCursorKeepingItsColours) {
  ConsoleFixture f;
  f.screen().At(0, 7, 4) = Cell{'x', 0x1E};
  f.screen().MoveCursor(7, 5);
  // The result is the new cursor position as row and column, and the \b goes to the terminal as
  // well.
  EXPECT_EQ(LocalBackspace(f.door), std::make_pair(7, 4));
  EXPECT_EQ(f.At(7, 4), (Cell{' ', 0x1E}));
  EXPECT_EQ(f.screen().CursorColumn, 4);
  EXPECT_EQ(f.terminal.text, "\b");
}

}  // namespace
}  // namespace rv
