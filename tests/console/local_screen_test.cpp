/*
 * Checks what the door shows on its local screen in its two modes. With DISPLAY set to DIRECT,
 * text runs in a window of rows 5 to 23 between a framed title and two status rows; otherwise it
 * goes teletype fashion over the whole screen, title and status included. Tests print through the
 * fixture and compare cells, cursor and the text passed to the terminal. They also cover the
 * change to page 1 and back, where the cursor has to be saved before the page changes, and when
 * the terminal is refreshed.
 */
#include "console/local_screen.h"

#include <gtest/gtest.h>

#include "console/console_fixture.h"
#include "door/screen.h"

namespace rv {
namespace {

using testing::ConsoleFixture;

// The mode must be set before SetTextWindow is called. Afterwards the cursor stands in row 5, the
// top of the window, where the traces in the tests start.
struct DirectFixture : ConsoleFixture {
  DirectFixture() {
    door.settings.Display = "DIRECT";
    SetTextWindow(door);
  }
};

TEST(TextWindowTest, PrintsAtTheCursorAndWrapsBeyondColumn80) {
  DirectFixture f;
  EXPECT_EQ(f.screen().CursorRow, 5);
  // The 79 letters leave column 80 free: b fills it and c wraps to row 6.
  f.Print(Text(79, 'a') + "bc");
  EXPECT_EQ(f.Row(5), Text(79, 'a') + "b");
  EXPECT_EQ(f.Row(6, 1, 2), "c ");
  EXPECT_EQ(f.At(5, 80), (Cell{'b', 0x07}));
  // The character in column 80 leaves the cursor waiting there: a line end then takes one row.
  f.Print(Text(78, 'd') + "\r" + "e");
  // The c and 78 d's take columns 1 to 79 of row 6, so \r moves on to row 7, where e lands.
  EXPECT_EQ(f.Row(7, 1, 1), "e");
  // The terminal receives the characters as printed; wrapping adds no line ends to them.
  EXPECT_EQ(f.terminal.text, Text(79, 'a') + "bc" + Text(78, 'd') + "\re");
}

TEST(TextWindowTest, LineEndsEachAdvanceARowAndScrollOnRow23) {
  DirectFixture f;
  // In the window \r and \n each start a new row: from row 5, \r leads to row 6 and \n to row 7,
  // so row 6 stays blank.
  f.Print("one\r\ntwo");
  EXPECT_EQ(f.Row(5, 1, 3), "one");
  EXPECT_EQ(f.Row(6), Text(80, ' '));
  EXPECT_EQ(f.Row(7, 1, 3), "two");
  f.screen().At(0, 24, 1) = Cell{'S', 0x1E};  // a status row stays out of the scrolling
  f.screen().At(0, 4, 1) = Cell{'T', 0x1E};
  // From row 7, 16 line feeds reach row 23 exactly, so nothing has scrolled yet.
  for (int i = 0; i < 16; ++i) f.Print("\n");
  EXPECT_EQ(f.screen().CursorRow, 23);
  EXPECT_EQ(f.Row(7, 1, 3), "two");
  // The first line feed on row 23 scrolls: "two" moves from row 7 to row 6, and the cursor stays
  // on row 23 for "last".
  f.Print("\nlast");
  EXPECT_EQ(f.Row(6, 1, 3), "two");
  EXPECT_EQ(f.Row(23, 1, 4), "last");
  EXPECT_EQ(f.At(24, 1), (Cell{'S', 0x1E}));
  EXPECT_EQ(f.At(4, 1), (Cell{'T', 0x1E}));
  f.Print("\n");
  EXPECT_EQ(f.Row(22, 1, 4), "last");
  EXPECT_EQ(f.Row(23), Text(80, ' '));
}

TEST(TextWindowTest, ControlCharacters) {
  DirectFixture f;
  f.Print("ab\bc");  // BS erases
  EXPECT_EQ(f.Row(5, 1, 3), "ac ");
  // The \r also moves down to row 6, which is why the next rows are read there.
  f.Print("\r\b");  // BS in column 1: nothing
  EXPECT_EQ(f.screen().CursorColumn, 1);
  // x takes column 1 and the tab goes to 9; y takes 9, and the tab from column 10 goes to 17.
  f.Print("x\ty\t");  // tab stops at 9, 17
  EXPECT_EQ(f.Row(6, 1, 10), "x       y ");
  EXPECT_EQ(f.screen().CursorColumn, 17);
  f.Print(
      "\x7f"
      "\x01\x1b\x0e");  // 127 as a blank, unlisted controls as their glyphs
  EXPECT_EQ(f.Row(6, 17, 20), " \x01\x1b\x0e");
  // The bell sounds without printing a glyph, so the cursor stays at column 21, behind the four
  // cells just written.
  f.Print("\a");
  EXPECT_EQ(f.terminal.beeps, 1);
  EXPECT_EQ(f.screen().CursorColumn, 21);
  // From row 6, column 21: two steps right and one left give column 22; one up and two down give
  // row 7.
  f.Print("\x1c\x1c\x1d\x1e\x1f\x1f");  // right, right, left, up, down, down
  EXPECT_EQ(f.screen().CursorRow, 7);
  EXPECT_EQ(f.screen().CursorColumn, 22);
  f.Print("\x0b");  // home of the window
  EXPECT_EQ(f.screen().CursorRow, 5);
  EXPECT_EQ(f.screen().CursorColumn, 1);
  f.Print("\x1e\x1d");  // up and left stop at the window's edge
  EXPECT_EQ(f.screen().CursorRow, 5);
  EXPECT_EQ(f.screen().CursorColumn, 1);
  f.screen().At(0, 24, 5) = Cell{'S', 0x1E};
  // Form feed blanks rows 5 to 23 and homes the cursor; the mark in row 24 proves that the
  // clearing stops at the window.
  f.Print("\f");
  for (int row = 5; row <= 23; ++row) EXPECT_EQ(f.Row(row), Text(80, ' ')) << row;
  EXPECT_EQ(f.At(24, 5), (Cell{'S', 0x1E}));
  EXPECT_EQ(f.screen().CursorRow, 5);
}

TEST(TextWindowTest, TabNearTheRightEdgeFillsToColumn80) {
  DirectFixture f;
  // The cursor is at column 76, past the stop at 73, and the next stop would be 81. The tab
  // therefore blanks columns 76 to 80, and b starts the next row.
  f.Print(Text(75, 'a') + "\tb");
  EXPECT_EQ(f.Row(5, 76, 80), "     ");
  EXPECT_EQ(f.Row(6, 1, 1), "b");
}

TEST(AdjustCursorRowTest, MessageToBothSidesLandsRightBelowThePreviousText) {
  // Each half of "\r\n" takes a row in the window, so from row 10 "Hello" would land on row 12,
  // leaving a gap. After the adjustment it lands on row 11, and "Prev" in row 10 is not
  // overwritten.
  for (bool adjusted : {true, false}) {
    DirectFixture f;
    f.Print("\n\n\n\n\nPrev");  // row 10, the cursor behind it
    EXPECT_EQ(f.screen().CursorRow, 10);
    if (adjusted) AdjustCursorRow(f.door);
    f.Print("\r\nHello");
    EXPECT_EQ(f.Row(10, 1, 4), "Prev");
    EXPECT_EQ(f.Row(11, 1, 5), adjusted ? "Hello" : "     ");
    EXPECT_EQ(f.Row(12, 1, 5), adjusted ? "     " : "Hello");
  }
  DirectFixture f;
  // The call also has to show a hidden cursor again, and on the window's top row it must not move
  // higher, into the title.
  f.screen().CursorVisible = false;
  AdjustCursorRow(f.door);
  EXPECT_EQ(f.screen().CursorRow, 5);
  EXPECT_TRUE(f.screen().CursorVisible);
}

TEST(TeletypeTest, BiosTeletypeOverTheWholeScreen) {
  ConsoleFixture f;  // no DISPLAY: teletype mode
  // Gives one cell colours of its own before printing, since teletype output replaces characters
  // but not attributes.
  f.screen().At(0, 1, 3).Attribute = 0x1E;
  // Here \r and \n act separately: \r returns to column 1, where X replaces a, and \n goes down
  // but keeps column 2, where Y lands.
  f.Print("abc\rX\nY");
  EXPECT_EQ(f.Row(1, 1, 3), "Xbc");
  EXPECT_EQ(f.At(1, 3), (Cell{'c', 0x1E}));  // the cell keeps its colours
  EXPECT_EQ(f.Row(2, 1, 2), " Y");
  // From column 3 the two steps lead to column 1. Z replaces the blank there, and Y stays because
  // nothing is erased.
  f.Print("\b\bZ");  // BS only moves left, and not beyond column 1
  EXPECT_EQ(f.Row(2, 1, 2), "ZY");
  f.Print("\a");
  EXPECT_EQ(f.terminal.beeps, 1);
  EXPECT_EQ(f.Row(2, 1, 3), "ZY ");
  f.Print("\r\n" + Text(80, '-') + "w");  // wraps at once after column 80
  EXPECT_EQ(f.Row(3), Text(80, '-'));
  EXPECT_EQ(f.Row(4, 1, 1), "w");
  // From row 4, 21 line feeds reach row 25 without scrolling, so row 1 is unchanged.
  for (int i = 0; i < 21; ++i) f.Print("\n");
  EXPECT_EQ(f.screen().CursorRow, 25);
  EXPECT_EQ(f.Row(1, 1, 3), "Xbc");
  // The cursor was in column 2 behind the w, and a line feed keeps the column, so q appears there.
  f.Print("\nq");  // LF on row 25 scrolls the whole screen
  EXPECT_EQ(f.Row(1, 1, 2), "ZY");
  EXPECT_EQ(f.Row(25, 1, 2), " q");
  // q left the cursor in column 3, so 76 e's fill columns 3 to 78 and the two codes take 79 and
  // 80. The wrap then scrolls the full row up to row 24.
  f.Print(Text(76, 'e') + "\f\x0b");  // other codes are printed; wrap on row 25 scrolls
  EXPECT_EQ(f.Row(24, 1, 3), " qe");
  EXPECT_EQ(f.Row(24, 79, 80), "\f\x0b");
  EXPECT_EQ(f.Row(25), Text(80, ' '));
  EXPECT_EQ(f.screen().CursorRow, 25);
  EXPECT_EQ(f.screen().CursorColumn, 1);
}

// Adds a caller's data and colours to the direct mode. DisplayAttribute 0x1F is foreground 15 plus
// 16 times background 1; tests that skip DrawLocalScreen need it set by hand.
struct StatusFixture : DirectFixture {
  StatusFixture() {
    door.settings.Foreground = 15;
    door.settings.Background = 1;
    door.console.DisplayAttribute = 0x1F;
    door.exit_info.SetWord(ExitInfo::kBaudRate, 2400);
    door.exit_info.SetString(ExitInfo::kUserName, 35, "John Smith");
    door.exit_info.SetString(ExitInfo::kUserCity, 25, "Oslo, NO");
  }
};

TEST(StatusLineTest, RowsOfARemoteCaller) {
  StatusFixture f;
  f.screen().MoveCursor(9, 4);
  DrawStatusLine(f.door);
  const Text line1 = " John Smith  Oslo, NO   ";
  // The left part is padded to 63 characters and the labels take 15, so they start at column 64
  // and the row ends at 78.
  EXPECT_EQ(f.Row(24, 1, 78), line1 + Text(63 - line1.size(), ' ') + "Upd: S T F P L ");
  const Text line2 = " <F1>Chat <F2>DOS      Baud: 2400  ";
  EXPECT_EQ(f.Row(25, 1, 78), line2 + Text(63 - line2.size(), ' ') + Text(15, ' '));
  for (int col = 1; col <= 78; ++col) {
    EXPECT_EQ(f.At(24, col).Attribute, 0x1F) << col;
    EXPECT_EQ(f.At(25, col).Attribute, 0x1F) << col;
  }
  // The status rows stop at column 78; the last two columns keep their initial cells.
  for (int row : {24, 25}) {
    EXPECT_EQ(f.At(row, 79), Cell{});
    EXPECT_EQ(f.At(row, 80), Cell{});
  }
  // Drawing the status must not disturb the dialogue, so the cursor is where it was before.
  EXPECT_EQ(f.screen().CursorRow, 9);
  EXPECT_EQ(f.screen().CursorColumn, 4);
  EXPECT_EQ(f.terminal.text, "");  // not text-window output
}

TEST(StatusLineTest, MarksStandUnderTheirLabels) {
  StatusFixture f;
  f.door.settings.SecLevelGiven = true;
  f.door.settings.TimeLimitGiven = true;
  f.door.exit_info.SetWord(ExitInfo::kBaudRate, 0);
  DrawStatusLine(f.door);
  EXPECT_EQ(f.Row(25, 23, 30), " Baud: 0");
  for (int col = 64; col <= 78; ++col) {
    // Mark position n, counted from 0, stands in column 64 + n. The security level sets positions
    // 1 and 5, hence columns 65 and 69; the time limit sets position 7, hence 71, right under the
    // T.
    const bool marked = col == 65 || col == 69 || col == 71;
    EXPECT_EQ(f.At(25, col).Char, marked ? 254 : ' ') << col;
  }
  EXPECT_EQ(f.Row(24, 64, 78), "Upd: S T F P L ");
}

TEST(StatusLineTest, LongNameAndCityKeepTheLabelsAtColumn64) {
  StatusFixture f;
  f.door.exit_info.SetString(ExitInfo::kUserName, 35, Text(35, 'N'));
  f.door.exit_info.SetString(ExitInfo::kUserCity, 25, Text(25, 'C'));
  const Text line = StatusLine1(f.door);
  // The blank, 35 letters of name and two blanks take 38 of the 63 columns. The city is therefore
  // cut from 25 to 22 characters, which with three blanks fills the other 25.
  EXPECT_EQ(line, " " + Text(35, 'N') + "  " + Text(22, 'C') + "   " + "Upd: S T F P L ");
  EXPECT_EQ(line.size(), 78u);
}

TEST(StatusLineTest, TeletypeModePrintsTheStatusBlock) {
  StatusFixture f;
  f.door.settings.Display = "BIOS";
  // The fixture left the cursor in row 5; the row numbers below count from the top of the screen.
  f.screen().MoveCursor(1, 1);
  DrawStatusLine(f.door);
  const Text l1 = StatusLine1(f.door), l2 = StatusLine2(f.door);
  // No line end follows the first dashes, as 80 of them wrap by themselves. After the last dashes
  // there is one, so it adds the blank row 5 and leaves the cursor on row 6.
  EXPECT_EQ(f.terminal.text, Text(80, '-') + l1 + "\r\n" + l2 + "\r\n" + Text(80, '-') + "\r\n");
  EXPECT_EQ(f.Row(1), Text(80, '-'));  // the dashes wrap by themselves
  EXPECT_EQ(f.Row(2, 1, 78), l1);
  EXPECT_EQ(f.Row(3, 1, 78), l2);
  EXPECT_EQ(f.Row(4), Text(80, '-'));
  EXPECT_EQ(f.Row(5), Text(80, ' '));
  EXPECT_EQ(f.screen().CursorRow, 6);
}

TEST(UpdateMarksTest, EachSettingMarksItsPosition) {
  struct Case {
    const char* name;
    void (*configure)(Settings&);
    Text marks;
  } cases[] = {
      {"none", [](Settings&) {}, "               "},
      {"seclevel", [](Settings& s) { s.SecLevelGiven = true; }, " \xFE   \xFE         "},
      {"timelimit", [](Settings& s) { s.TimeLimitGiven = true; }, "       \xFE       "},
      {"flags", [](Settings& s) { s.FlagsGiven = true; }, "         \xFE     "},
      {"editphone",
       [](Settings& s) {
         s.EditAllowed = true;
         // The mark is the content of EditPhone itself and not the block character.
         s.EditPhone = Text(1, '2');  // a literal here trips a false -Wrestrict in GCC 12 at -O3
       },
       "           2   "},
      {"ldcall", [](Settings& s) { s.LongDistance = "LDCALL"; }, "             \xFE "},
      {"ldwindow",
       [](Settings& s) {
         // With a window given, s takes the place of the block at the same position, 13, under the
         // L.
         s.LongDistance = "LDCALL";
         s.LdWindowGiven = true;
       },
       "             s "},
  };
  for (const auto& c : cases) {
    // Each case needs a fresh door, since marks left by an earlier case would stay.
    ConsoleFixture f;
    c.configure(f.door.settings);
    SetUpdateMarks(f.door);
    EXPECT_EQ(f.door.console.UpdateMarks, c.marks) << c.name;
  }
  ConsoleFixture f;  // marks are set, never cleared
  f.door.settings.FlagsGiven = true;
  SetUpdateMarks(f.door);
  f.door.settings.FlagsGiven = false;
  SetUpdateMarks(f.door);
  EXPECT_EQ(f.door.console.UpdateMarks[9], '\xFE');
}

TEST(PhoneFieldTest, DirectModeOnly) {
  StatusFixture f;
  f.door.validation.ChosenNumber = "555-1234";
  WritePhoneField(f.door);
  // The label of 7 characters and the number of 8 fill columns 36 to 50, short of the marks at 64.
  EXPECT_EQ(f.Row(25, 36, 50), "Phone: 555-1234");
  EXPECT_EQ(f.At(25, 36).Attribute, 0x1F);
  ConsoleFixture teletype;
  teletype.door.validation.ChosenNumber = "555-1234";
  WritePhoneField(teletype.door);
  EXPECT_EQ(teletype.Row(25), Text(80, ' '));
}

TEST(RestoreScreenTest, DirectModeBringsPageZeroBackUntouched) {
  DirectFixture f;
  f.Print("\n\ndialogue");
  const Screen::Page before = f.screen().VisibleCells();
  // The cursor must be saved first: ShowPageOne moves it to row 1, and RestoreScreen has to return
  // it to row 7, column 9.
  SaveCursor(f.door);
  ShowPageOne(f.door);
  EXPECT_EQ(f.screen().VisiblePage, 1);
  EXPECT_EQ(f.screen().ActivePage, 1);
  EXPECT_EQ(f.screen().CursorRow, 1);
  f.Print("chat text\r\n");
  EXPECT_EQ(f.Row(1, 1, 9, 1), "chat text");
  // A time unlike the starting one shows that RestoreScreen sets InputStartUs to the moment of the
  // return.
  f.clock.now_us = 77000000;
  RestoreScreen(f.door);
  EXPECT_EQ(f.screen().VisiblePage, 0);
  EXPECT_EQ(f.screen().ActivePage, 0);
  EXPECT_EQ(f.screen().VisibleCells(), before);
  EXPECT_EQ(f.screen().CursorRow, 7);
  EXPECT_EQ(f.screen().CursorColumn, 9);
  EXPECT_EQ(f.door.session.InputStartUs, 77000000);
  f.Print("\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n");  // the window is rows 5 to 23 again
  EXPECT_EQ(f.Row(24), Text(80, ' '));
}

TEST(DrawLocalScreenTest, DirectModeFramesTheScreen) {
  StatusFixture f;
  Settings& set = f.door.settings;
  set.WindowFrame = 2;
  set.WindowForeground = 14;
  set.WindowBackground = 4;
  // Fills the page with another attribute, so a cell that the drawing fails to clear shows up
  // below.
  f.screen().Fill(0, 1, 25, 0x70);  // whatever was there before
  f.screen().MoveCursor(12, 12);
  DrawLocalScreen(f.door);
  EXPECT_EQ(f.door.console.DisplayAttribute, 0x1F);
  EXPECT_EQ(f.door.console.TitleLine1, " Ringvett; 1.15Q ");
  // Date and time come from the manual clock, which stands at 7 March, 09:05.
  EXPECT_EQ(f.door.log.LogHeaderTitle, "%%% Ringvett 1.15Q  Log File % 03-07 % 09:05 %%%");
  EXPECT_EQ(f.At(1, 1), (Cell{201, 0x4E}));
  EXPECT_EQ(f.At(1, 79), (Cell{187, 0x4E}));
  EXPECT_EQ(f.At(4, 1), (Cell{200, 0x4E}));
  EXPECT_EQ(f.At(3, 79), (Cell{186, 0x4E}));
  EXPECT_EQ(f.Row(2, 2, 18), " Ringvett; 1.15Q ");
  EXPECT_EQ(f.At(2, 2).Attribute, 0x1F);
  // The title's 17 characters fill columns 2 to 18 in the display colours, so column 19 is the
  // first to show the window's own, 14 on 4.
  EXPECT_EQ(f.At(2, 19), (Cell{' ', 0x4E}));  // the rest of the interior in window colours
  EXPECT_EQ(f.Row(3, 2, 23), " QuickBBS Version     ");
  EXPECT_EQ(f.At(3, 23).Attribute, 0x1F);
  for (int row = 1; row <= 4; ++row) EXPECT_EQ(f.At(row, 80), Cell{}) << row;  // cleared only
  for (int row = 5; row <= 25; ++row) EXPECT_EQ(f.Row(row), Text(80, ' ')) << row;
  EXPECT_EQ(f.screen().CursorRow, 5);
  EXPECT_EQ(f.screen().CursorColumn, 1);
  EXPECT_EQ(f.terminal.text, "");
  // With every colour setting absent, everything is black on black yet present.
  StatusFixture dark;
  // DrawLocalScreen works out DisplayAttribute from these settings, so the 0x1F put in by the
  // fixture does not survive.
  dark.door.settings.Foreground = dark.door.settings.Background = 0;
  DrawLocalScreen(dark.door);
  DrawStatusLine(dark.door);
  EXPECT_EQ(dark.At(2, 2), (Cell{' ', 0}));
  EXPECT_EQ(dark.At(2, 3), (Cell{'R', 0}));
  EXPECT_EQ(dark.At(1, 1), (Cell{' ', 0}));  // style 0: a frame of blanks
  EXPECT_EQ(dark.At(24, 2), (Cell{'J', 0}));
}

TEST(DrawLocalScreenTest, TeletypeModePrintsTheTitleLines) {
  StatusFixture f;
  // The mode test is an exact comparison: lower case does not match DIRECT, so the door falls back
  // to teletype.
  f.door.settings.Display = "direct";  // compared whole, upper-cased by the reader only
  f.screen().MoveCursor(12, 12);
  DrawLocalScreen(f.door);
  EXPECT_EQ(f.terminal.text, " Ringvett; 1.15Q  \r\n QuickBBS Version      \r\n");
  EXPECT_EQ(f.Row(1, 1, 19), " Ringvett; 1.15Q   ");
  EXPECT_EQ(f.Row(2, 1, 23), " QuickBBS Version      ");
  EXPECT_EQ(f.At(1, 2).Attribute, 0x07);
  // The cursor was at row 12, column 12: the screen is cleared and printing begins at the top, so
  // two title lines end on row 3.
  EXPECT_EQ(f.screen().CursorRow, 3);
  EXPECT_EQ(f.screen().CursorColumn, 1);
}

TEST(RestoreScreenTest, TeletypeModeClearsAndPrintsTitleAndStatusAgain) {
  StatusFixture f;
  f.door.settings.Display = "";
  f.screen().MoveCursor(1, 1);
  DrawLocalScreen(f.door);
  DrawStatusLine(f.door);
  f.Print("dialogue\r\n");
  SaveCursor(f.door);
  ShowPageOne(f.door);
  f.Print("chat");
  // Drops the output so far, so that the last check sees just what RestoreScreen prints.
  f.terminal.text.clear();
  RestoreScreen(f.door);
  EXPECT_EQ(f.screen().VisiblePage, 0);
  EXPECT_EQ(f.Row(1, 1, 17), " Ringvett; 1.15Q ");
  EXPECT_EQ(f.Row(3), Text(80, '-'));
  EXPECT_EQ(f.Row(4, 1, 78), StatusLine1(f.door));
  EXPECT_EQ(f.Row(7), Text(80, ' '));  // the dialogue is gone
  // Titles take rows 1 and 2, dashes row 3, status rows 4 and 5, dashes row 6. Their wrap leads to
  // row 7 and the line end to row 8.
  EXPECT_EQ(f.screen().CursorRow, 8);
  EXPECT_EQ(f.terminal.text.substr(0, 19), " Ringvett; 1.15Q  \r");
}

TEST(RefreshTerminalTest, OnlyWhenSomethingChanged) {
  DirectFixture f;
  RefreshTerminal(f.door);
  // The first call brings the terminal up to date; the counts below are relative to it.
  const int n = f.terminal.refreshes;
  RefreshTerminal(f.door);
  EXPECT_EQ(f.terminal.refreshes, n);
  f.Print("x");
  // Printing refreshes by itself; no RefreshTerminal call is needed in between.
  EXPECT_EQ(f.terminal.refreshes, n + 1);
  // The page array counts from 0, so [4][0] is row 5, column 1.
  EXPECT_EQ(f.terminal.last_visible[4][0].Char, 'x');
  // The field is assigned directly, without a call that could note a change, so the refresh has to
  // compare the cursor position too.
  f.screen().CursorColumn = 30;  // a cursor moved behind the console's back still shows
  RefreshTerminal(f.door);
  EXPECT_EQ(f.terminal.refreshes, n + 2);
}

}  // namespace
}  // namespace rv
