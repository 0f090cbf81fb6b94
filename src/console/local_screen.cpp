/*
 * Draws the local console into the Screen model and mirrors it to the terminal. LocalPrint sends a
 * character either to a scrolling text window between fixed title and status rows (direct mode) or
 * to ScreenWrite, a teletype over the full page. Drawing changes the model first; RefreshTerminal
 * then passes it on if something differs. The window limits, display attribute and saved cursor
 * live in door.console, so order matters: DrawLocalScreen before DrawStatusLine, and SaveCursor,
 * ShowPageOne, RestoreScreen around a chat or shell.
 */
#include "console/local_screen.h"

#include <algorithm>

#include "console/video.h"
#include "door/door.h"
#include "door/screen.h"
#include "files/log.h"

namespace rv {
namespace {

constexpr int kTextTop = 5, kTextBottom = 23;
constexpr int kLabelColumn = 64;  // where the update labels and marks begin

Screen& ScreenOf(Door& door) {
  return door.console.Screen;
}

// The text window's next row: column 1, scrolling on the window's last row.
void NextRow(Door& door) {
  Screen& s = ScreenOf(door);
  ConsoleState& c = door.console;
  if (s.CursorRow >= c.WindowBottom) {
    // Only the window's rows scroll, so in direct mode the title and status rows stay in place.
    s.ScrollUp(s.ActivePage, c.WindowTop, c.WindowBottom, kPlainAttribute);
    s.MoveCursor(c.WindowBottom, 1);
  } else {
    s.MoveCursor(s.CursorRow + 1, 1);
  }
}

// A character written at the cursor of the text window, which moves right; a character that
// would fall beyond column 80 goes to column 1 of the next row.
void PutInWindow(Door& door, uint8_t c) {
  Screen& s = ScreenOf(door);
  // The wrap is delayed: a character in column 80 leaves the cursor at 81, and the row changes
  // only when another one arrives. Filling the last row therefore does not scroll it yet.
  if (s.CursorColumn > Screen::kColumns) NextRow(door);
  s.At(s.ActivePage, s.CursorRow, s.CursorColumn) = Cell{c, kPlainAttribute};
  s.MoveCursor(s.CursorRow, s.CursorColumn + 1);
}

void WindowTeletype(Door& door, uint8_t c) {
  Screen& s = ScreenOf(door);
  const ConsoleState& con = door.console;
  switch (c) {
    case 127:
      PutInWindow(door, ' ');
      break;
    case '\r':
    case '\n':
      NextRow(door);
      break;
    case '\b':
      if (s.CursorColumn > 1) {
        // With a wrap pending (column 81) the blank lands in column 80, the last character
        // written.
        const int column = std::min(s.CursorColumn, Screen::kColumns + 1) - 1;
        s.At(s.ActivePage, s.CursorRow, column) = Cell{' ', kPlainAttribute};
        s.MoveCursor(s.CursorRow, column);
      }
      break;
    case '\t':
      // Writes at least one blank and stops at columns 9, 17 and so on: from column 3 it writes
      // six.
      do {
        PutInWindow(door, ' ');
      } while ((s.CursorColumn - 1) % 8 != 0);
      break;
    case '\f':
      ClearTextWindow(door);
      break;
    case '\a':
      door.terminal().Beep();
      break;
    case 11:
      s.MoveCursor(con.WindowTop, 1);
      break;
    case 28:
      s.MoveCursor(s.CursorRow, std::min(s.CursorColumn + 1, Screen::kColumns));
      break;
    case 29:
      s.MoveCursor(s.CursorRow, std::clamp(s.CursorColumn - 1, 1, Screen::kColumns));
      break;
    case 30:
      s.MoveCursor(std::max(s.CursorRow - 1, con.WindowTop), s.CursorColumn);
      break;
    case 31:
      s.MoveCursor(std::min(s.CursorRow + 1, con.WindowBottom), s.CursorColumn);
      break;
    default:  // printable, and the other control codes as their glyphs
      PutInWindow(door, c);
      break;
  }
}

// The status rows' text, shown as ShowLocal would (the mask is always clear where the layout
// is drawn: at start-up, and after a chat or shell has put its saved mask aside).
void Print(Door& door, const Text& text) {
  for (const char ch : text) LocalPrint(door, static_cast<uint8_t>(ch));
}

Text PadTo(Text text, size_t width) {
  if (text.size() < width) text.append(width - text.size(), ' ');
  return text;
}

}  // namespace

void LocalPrint(Door& door, uint8_t c) {
  if (!door.settings.Direct()) {
    // ScreenWrite hands the character to LocalText itself; doing it here as well would pass it on
    // twice.
    ScreenWrite(door, c);
    return;
  }
  door.terminal().LocalText(c);
  WindowTeletype(door, c);
  RefreshTerminal(door);
}

void ScreenWrite(Door& door, uint8_t c) {
  door.terminal().LocalText(c);
  Screen& s = ScreenOf(door);
  const int page = s.ActivePage;
  // The text window can leave the cursor at column 81, which is no cell, so it is brought back to
  // 80.
  int row = s.CursorRow, column = std::min(s.CursorColumn, Screen::kColumns);
  const auto line_feed = [&] {
    if (row >= Screen::kRows) {
      s.ScrollUp(page, 1, Screen::kRows, kPlainAttribute);
      row = Screen::kRows;
    } else {
      ++row;
    }
  };
  switch (c) {
    case '\a':
      door.terminal().Beep();
      break;
    case '\b':
      if (column > 1) --column;
      break;
    case '\n':
      line_feed();
      break;
    case '\r':
      column = 1;
      break;
    default:  // written keeping the cell's colours, with wrap
      s.At(page, row, column).Char = c;
      // Unlike the text window, this wraps at once: after column 80 the cursor already stands on
      // the next row.
      if (++column > Screen::kColumns) {
        column = 1;
        line_feed();
      }
      break;
  }
  s.MoveCursor(row, column);
  RefreshTerminal(door);
}

void ClearTextWindow(Door& door) {
  Screen& s = ScreenOf(door);
  s.Fill(s.ActivePage, door.console.WindowTop, door.console.WindowBottom, kPlainAttribute);
  s.MoveCursor(door.console.WindowTop, 1);
  RefreshTerminal(door);
}

void ClearWholeScreen(Door& door) {
  Screen& s = ScreenOf(door);
  // The limits are shared by both pages, so in direct mode SetTextWindow has to follow before the
  // framed layout is used again.
  door.console.WindowTop = 1;
  door.console.WindowBottom = Screen::kRows;
  s.Fill(s.ActivePage, 1, Screen::kRows, kPlainAttribute);
  s.MoveCursor(1, 1);
  RefreshTerminal(door);
}

void RefreshTerminal(Door& door) {
  const Screen& s = ScreenOf(door);
  const ConsoleState::Shown now{s.Generation, s.CursorRow, s.CursorColumn, s.VisiblePage,
                                s.CursorVisible};
  // Callers may refresh freely, as an unchanged snapshot ends here. A change that touches none of
  // these five values would not reach the terminal.
  if (now == door.console.LastRefresh) return;
  door.console.LastRefresh = now;
  door.terminal().Refresh(s);
}

void DrawLocalScreen(Door& door) {
  ConsoleState& con = door.console;
  const Settings& set = door.settings;
  ClearWholeScreen(door);
  con.TitleLine1 = Text(" Ringvett; ") + kVersionText;
  con.TitleLine2 = kVersionLabel;
  BuildLogHeaderTitle(door);
  if (set.Direct()) {
    // The interior is columns 2 to 78 of rows 2 and 3, so the frame takes rows 1 to 4 and the text
    // window can begin at row 5.
    DrawWindow(con.Screen, 2, 2, 78, 3, "", set.WindowFrame, 0, set.WindowForeground,
               set.WindowBackground, 0);
    // Kept in the console state because the status rows and the phone field are written later with
    // the same attribute.
    con.DisplayAttribute = ColourAttribute(set.Foreground, set.Background);
    WriteDirect(con.Screen, con.TitleLine1, 2, 2, con.DisplayAttribute, 0);
    WriteDirect(con.Screen, con.TitleLine2, 3, 2, con.DisplayAttribute, 0);
  } else {
    Print(door, con.TitleLine1 + " " + kCRLF);
    Print(door, con.TitleLine2 + " " + kCRLF);
  }
  SetTextWindow(door);
  RefreshTerminal(door);
}

void SetTextWindow(Door& door) {
  if (!door.settings.Direct()) return;
  door.console.WindowTop = kTextTop;
  door.console.WindowBottom = kTextBottom;
  door.console.Screen.MoveCursor(kTextTop, 1);
}

Text StatusLine1(Door& door) {
  Text name = door.exit_info.UserName(), city = door.exit_info.UserCity();
  // The labels stand at column 64 whatever the caller's name: the city gives way first.
  constexpr size_t kRoom = kLabelColumn - 1 - 6;  // " " + name + "  " + city + "   "
  // The room is 57 characters. A name of 20 and a city of 45 are 8 over, so the city shrinks to
  // 37; the name is cut only by what remains once the city is empty.
  size_t over = name.size() + city.size() > kRoom ? name.size() + city.size() - kRoom : 0;
  const size_t from_city = std::min(over, city.size());
  city.resize(city.size() - from_city);
  name.resize(name.size() - (over - from_city));
  return PadTo(" " + name + "  " + city + "   ", kLabelColumn - 1) + kUpdateLabels;
}

Text StatusLine2(Door& door) {
  return PadTo(Text(kHotkeyLegend) + " Baud:" + WithLeadingBlank(door.exit_info.BaudRate()) + "  ",
               kLabelColumn - 1) +
         door.console.UpdateMarks;
}

void DrawStatusLine(Door& door) {
  // Has to come first, since StatusLine2 reads the marks set here.
  SetUpdateMarks(door);
  const Text line1 = StatusLine1(door), line2 = StatusLine2(door);
  ConsoleState& con = door.console;
  if (door.settings.Direct()) {
    WriteDirect(con.Screen, line1, 24, 1, con.DisplayAttribute, 0);
    WriteDirect(con.Screen, line2, 25, 1, con.DisplayAttribute, 0);
  } else {
    // 80 characters wrap to the next row by themselves, so no line break is added.
    Print(door, Text(80, '-'));
    Print(door, line1 + kCRLF);
    Print(door, line2 + kCRLF);
    Print(door, Text(80, '-') + kCRLF);
  }
  RefreshTerminal(door);
}

void AdjustCursorRow(Door& door) {
  Screen& s = ScreenOf(door);
  if (s.CursorRow > kTextTop) s.MoveCursor(s.CursorRow - 1, s.CursorColumn);
  s.CursorVisible = true;
  RefreshTerminal(door);
}

void SaveCursor(Door& door) {
  // Teletype mode needs no saved position because RestoreScreen redraws everything there. In
  // direct mode this must run before ShowPageOne moves the cursor.
  if (!door.settings.Direct()) return;
  door.console.SavedRow = door.console.Screen.CursorRow;
  door.console.SavedColumn = door.console.Screen.CursorColumn;
}

void RestoreScreen(Door& door) {
  Screen& s = ScreenOf(door);
  s.ActivePage = s.VisiblePage = 0;
  // Makes the snapshot differ from the last one, which forces a refresh.
  ++s.Generation;
  SetTextWindow(door);
  if (door.settings.Direct()) {
    // Must follow SetTextWindow, which moves the cursor to row 5.
    s.MoveCursor(door.console.SavedRow, door.console.SavedColumn);
    s.CursorVisible = true;
  } else {
    ClearWholeScreen(door);
    DrawLocalScreen(door);
    DrawStatusLine(door);
  }
  door.session.InputStartUs = door.clock().MonotonicUs();
  RefreshTerminal(door);
}

void WritePhoneField(Door& door) {
  if (!door.settings.Direct()) return;
  WriteDirect(door.console.Screen, "Phone: " + door.validation.ChosenNumber, 25, 36,
              door.console.DisplayAttribute, 0);
  RefreshTerminal(door);
}

void ShowPageOne(Door& door) {
  Screen& s = ScreenOf(door);
  // The switch comes first because ClearWholeScreen clears the active page; the other way round it
  // could wipe page 0.
  s.ActivePage = s.VisiblePage = 1;
  ClearWholeScreen(door);
  s.CursorVisible = true;
  RefreshTerminal(door);
}

}  // namespace rv
