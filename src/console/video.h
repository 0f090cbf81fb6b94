// Direct video: colours, framed windows, direct writes and the local destructive backspace.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "util/text.h"

namespace rv {
struct Door;
class Screen;

struct WindowRect {
  int left, top, right, bottom;  // the interior
  bool operator==(const WindowRect&) const = default;
};
// The rectangles a growing window is drawn as, from the first step out of the centre to the
// full interior.
std::vector<WindowRect> GrowthSteps(const WindowRect& full);

uint8_t ColourAttribute(int16_t foreground, int16_t background);
void DrawWindow(Screen& screen, int left, int top, int right, int bottom, const Text& title,
                int style, int flags, int16_t foreground, int16_t background, int page);
void WriteDirect(Screen& screen, const Text& text, int row, int column, uint8_t attr, int page);
// Returns the row and column of the blanked cell.
std::pair<int, int> LocalBackspace(Door& door);
}  // namespace rv
