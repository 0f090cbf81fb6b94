// The screen model that stands in for PC video memory: two display pages of 80 x 25 cells, a
// code-page-437 character and an attribute byte each, the active and visible page, the cursor.
// Pure data and logic: the host terminal only mirrors the visible page.
#pragma once

#include <array>
#include <cstdint>

namespace rv {

// Light grey on black: the text window's colours and those of a cleared screen.
inline constexpr uint8_t kPlainAttribute = 0x07;

struct Cell {
  uint8_t Char = ' ';
  uint8_t Attribute = kPlainAttribute;
  bool operator==(const Cell&) const = default;
};

class Screen {
 public:
  static constexpr int kRows = 25, kColumns = 80, kPages = 2;
  using Page = std::array<std::array<Cell, kColumns>, kRows>;

  // Rows and columns count from 1. The writable form counts as a change.
  Cell& At(int page, int row, int column) {
    ++Generation;
    return pages_[page][row - 1][column - 1];
  }
  const Cell& At(int page, int row, int column) const { return pages_[page][row - 1][column - 1]; }
  const Page& VisibleCells() const { return pages_[VisiblePage]; }

  // Video memory is one run of cells per page: a write past column 80 lands on the next row,
  // and one outside the page is dropped (nothing is clipped otherwise).
  void PutLinear(int page, int row, int column, Cell cell) {
    const int offset = (row - 1) * kColumns + (column - 1);
    if (page < 0 || page >= kPages || offset < 0 || offset >= kRows * kColumns) return;
    pages_[page][offset / kColumns][offset % kColumns] = cell;
    ++Generation;
  }
  // Rows top to bottom of a page become blanks in `attr`.
  void Fill(int page, int top, int bottom, uint8_t attr) {
    for (int r = top; r <= bottom; ++r) pages_[page][r - 1].fill(Cell{' ', attr});
    ++Generation;
  }
  // Rows top to bottom move up one row; the bottom row becomes blanks in `attr`.
  void ScrollUp(int page, int top, int bottom, uint8_t attr) {
    for (int r = top; r < bottom; ++r) pages_[page][r - 1] = pages_[page][r];
    pages_[page][bottom - 1].fill(Cell{' ', attr});
    ++Generation;
  }
  void MoveCursor(int row, int column) {
    CursorRow = row;
    CursorColumn = column;
    ++Generation;
  }

  int ActivePage = 0;
  int VisiblePage = 0;
  // Of the active page. In the text window the column may stand at 81 after a character in
  // column 80: the next printable character wraps first (a terminal shows column 80).
  int CursorRow = 1, CursorColumn = 1;
  bool CursorVisible = true;
  uint64_t Generation = 0;  // raised on every change, so a renderer can skip idle refreshes

 private:
  std::array<Page, kPages> pages_{};
};

}  // namespace rv
