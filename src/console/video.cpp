/*
 * Draws framed windows and coloured text straight into a chosen page of the Screen model.
 * DrawWindow picks a frame and attributes, then draws one rectangle or, for a growing window, the
 * series from GrowthSteps; rectangles and plain text both end in WriteRun. These writers do not
 * refresh the terminal, so their caller does that afterwards. LocalBackspace is the exception: it
 * works at the cursor and refreshes by itself.
 */
#include "console/video.h"

#include <algorithm>
#include <array>

#include "console/local_screen.h"
#include "door/door.h"
#include "door/screen.h"

namespace rv {
namespace {

struct FramePieces {
  uint8_t top_left, top, top_right, side, bottom_left, bottom, bottom_right;
};

// Indexed by DrawWindow's style; the pieces follow the member order of FramePieces.
constexpr std::array<FramePieces, 5> kFrames = {{
    {32, 32, 32, 32, 32, 32, 32},
    {218, 196, 191, 179, 192, 196, 217},
    {201, 205, 187, 186, 200, 205, 188},
    {214, 196, 183, 186, 211, 196, 189},
    {213, 205, 184, 179, 212, 205, 190},
}};

// Columns are passed on unchecked, so text past column 80 or a shadow left of column 1 is left to
// PutLinear.
void WriteRun(Screen& screen, const Text& text, int row, int column, uint8_t attr, int page) {
  for (size_t i = 0; i < text.size(); ++i) {
    screen.PutLinear(page, row, column + static_cast<int>(i),
                     Cell{static_cast<uint8_t>(text[i]), attr});
  }
}

// One rectangle of a window: its frame one cell outside the interior, and the shadow.
void DrawRectangle(Screen& screen, int left, int top, int right, int bottom, const Text& title,
                   const FramePieces& f, bool shadow, uint8_t attr, uint8_t shadow_attr, int page) {
  const int w = right - left + 1;
  const auto piece = [](uint8_t c) { return static_cast<char>(c); };
  Text top_line(1, piece(f.top_left));
  top_line.append(std::max(w, 0), piece(f.top));
  top_line += piece(f.top_right);
  Text middle(1, piece(f.side));
  middle.append(std::max(w, 0), ' ');
  middle += piece(f.side);
  Text bottom_line(1, piece(f.bottom_left));
  bottom_line.append(std::max(w, 0), piece(f.bottom));
  bottom_line += piece(f.bottom_right);
  // Title and brackets must leave at least one frame piece over: at w = 10 a title of 7 fits,
  // while one of 8 is dropped whole.
  if (!title.empty() && static_cast<int>(title.size()) + 2 < w) {
    top_line.replace(1, title.size() + 2, "[" + title + "]");
  }
  const Text shadow_pair(2, ' ');
  WriteRun(screen, top_line, top - 1, left - 1, attr, page);
  for (int r = top; r <= bottom; ++r) {
    if (shadow) WriteRun(screen, shadow_pair, r, left - 3, shadow_attr, page);
    // The blanks between the sides also wipe whatever stood in the interior.
    WriteRun(screen, middle, r, left - 1, attr, page);
  }
  if (shadow) WriteRun(screen, shadow_pair, bottom + 1, left - 3, shadow_attr, page);
  WriteRun(screen, bottom_line, bottom + 1, left - 1, attr, page);
  // As wide as the frame but two columns further left, so it ends two columns short of the frame's
  // right edge.
  if (shadow) WriteRun(screen, Text(w + 2, ' '), bottom + 2, left - 3, shadow_attr, page);
}

}  // namespace

uint8_t ColourAttribute(int16_t foreground, int16_t background) {
  // Foreground bit 16 becomes the blink bit: foreground 30 on background 1 gives 16 + 14 + 128 =
  // 158.
  return static_cast<uint8_t>((background & 7) * 16 + (foreground & 15) +
                              ((foreground & 16) ? 128 : 0));
}

void DrawWindow(Screen& screen, int left, int top, int right, int bottom, const Text& title,
                int style, int flags, int16_t foreground, int16_t background, int page) {
  const FramePieces& frame = kFrames[std::clamp(style, 0, 4)];
  const uint8_t attr = ColourAttribute(foreground, background);
  const uint8_t shadow_attr = static_cast<uint8_t>(foreground & 15);
  // Bit 0 asks for growth and a value of 2 or more for the shadow, so 3 gives both.
  const bool shadow = flags >= 2;
  if ((flags & 1) == 0) {
    DrawRectangle(screen, left, top, right, bottom, title, frame, shadow, attr, shadow_attr, page);
    return;
  }
  // The last step equals the full interior, so the window ends at its requested size.
  for (const WindowRect& r : GrowthSteps({left, top, right, bottom})) {
    DrawRectangle(screen, r.left, r.top, r.right, r.bottom, title, frame, shadow, attr, shadow_attr,
                  page);
  }
}

std::vector<WindowRect> GrowthSteps(const WindowRect& full) {
  const int h = (full.right - full.left) / 2, v = (full.bottom - full.top) / 2;
  WindowRect r{full.left + h, full.top + v, full.right - h, full.bottom - v};
  std::vector<WindowRect> steps;
  // {10, 5, 30, 11} starts from {20, 8, 20, 8} and yields {17, 7, 23, 9}, {14, 6, 26, 10}, {11, 5,
  // 29, 11} and the full size. The test comes last so that even a tiny window gets one step.
  do {
    r.left = std::max(r.left - 3, full.left);
    r.right = std::min(r.right + 3, full.right);
    if (r.top > full.top) --r.top;
    if (r.bottom < full.bottom) ++r.bottom;
    steps.push_back(r);
  } while (r.left > full.left || r.right < full.right || r.top > full.top ||
           r.bottom < full.bottom);
  return steps;
}

void WriteDirect(Screen& screen, const Text& text, int row, int column, uint8_t attr, int page) {
  WriteRun(screen, text, row, column, attr, page);
}

std::pair<int, int> LocalBackspace(Door& door) {
  Screen& screen = door.console.Screen;
  const int row = screen.CursorRow;
  // Column 81, left by a delayed wrap, leads to cell 80. Column 1 leads to 0, and then nothing is
  // blanked or moved.
  const int column = std::min(screen.CursorColumn, Screen::kColumns + 1) - 1;
  door.terminal().LocalText('\b');
  if (column < 1) return {row, screen.CursorColumn};
  // The blank keeps the cell's colours, as the BIOS teletype write does. The cursor ends on the
  // blanked cell, where the caller would put it.
  screen.At(screen.ActivePage, row, column).Char = ' ';
  screen.MoveCursor(row, column);
  RefreshTerminal(door);
  return {row, column};
}

}  // namespace rv
