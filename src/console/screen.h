// The screen model that stands in for PC video memory: two display pages of 80 x 25 cells, a
// code-page-437 character and an attribute byte each, the active and visible page, the cursor.
// Pure data and logic: the host terminal only mirrors the visible page.
#pragma once

#include <array>
#include <cstdint>

namespace rv {

struct Cell {
  uint8_t ch = ' ';
  uint8_t attr = 0x07;
  bool operator==(const Cell&) const = default;
};

class Screen {
 public:
  static constexpr int kRows = 25, kColumns = 80, kPages = 2;
  using Page = std::array<std::array<Cell, kColumns>, kRows>;

  // Rows and columns count from 1.
  Cell& At(int page, int row, int column) { return pages_[page][row - 1][column - 1]; }
  const Cell& At(int page, int row, int column) const {
    return pages_[page][row - 1][column - 1];
  }
  const Page& VisiblePage() const { return pages_[visible_page]; }

  int active_page = 0;
  int visible_page = 0;
  int cursor_row = 1, cursor_column = 1;  // of the active page
  bool cursor_visible = true;
  uint64_t generation = 0;  // raised on every change, so a renderer can skip idle refreshes

 private:
  std::array<Page, kPages> pages_{};
};

}  // namespace rv
