// The terminal of a run without a display: standard output is not a terminal (the board
// started the door detached, or CI). No renderer, no keyboard; the text window's characters go
// to standard output as plain UTF-8, so nothing from a caller or a modem can send escape
// sequences to whoever reads it. Also the plain text of a whole page, which the ncurses
// terminal leaves behind on the normal screen.
#include <unistd.h>

#include <cerrno>
#include <string>

#include "console/cp437.h"
#include "host/terminal_host.h"

namespace rv {
namespace {

class PlainTerminal : public Terminal {
 public:
  explicit PlainTerminal(bool write_text) : write_text_(write_text) {}
  ~PlainTerminal() override { Flush(); }
  bool KeyWaiting() override { return false; }
  LocalKey ReadKey() override { return {}; }
  Hotkey TakeHotkey() override { return Hotkey::kNone; }
  void Refresh(const Screen&) override {}
  // Held until the door waits (Flush) or a piece is full: one write per character would make
  // the local screen the slowest part of sending a long text.
  void LocalText(uint8_t c) override {
    if (!write_text_) return;
    held_ += PlainText(c);
    if (held_.size() >= kPiece) Flush();
  }
  void Flush() override {
    size_t done = 0;
    while (done < held_.size()) {
      const ssize_t n = ::write(STDOUT_FILENO, held_.data() + done, held_.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;  // nobody reads: the text is lost, the run goes on
      done += static_cast<size_t>(n);
    }
    held_.clear();
  }
  // Standard input is never taken for the keyboard: it may be the caller's line or a pipe.
  std::string NoKeyboard() const override { return "the local screen is no terminal"; }
  bool RunShell(const std::string&, const std::string&, std::string& error) override {
    error = "there is no terminal for a shell";
    return false;
  }

 private:
  static constexpr size_t kPiece = 4096;
  bool write_text_;
  std::string held_;
};

bool Blank(const Cell& cell) {
  const char32_t glyph = Cp437Glyph(cell.Char);
  return glyph == U' ' || glyph == U'\u00A0';
}

}  // namespace

std::string PlainPage(const Screen::Page& page) {
  std::string out, blank_rows;
  for (const auto& row : page) {
    int end = Screen::kColumns;
    while (end > 0 && Blank(row[end - 1])) --end;
    if (end == 0) {
      blank_rows += "\r\n";  // kept only when a row with text follows
      continue;
    }
    out += blank_rows;
    blank_rows.clear();
    for (int c = 0; c < end; ++c) out += Utf8(Cp437Glyph(row[c].Char));
    out += "\r\n";
  }
  return out;
}

std::unique_ptr<Terminal> MakePlainTerminal(bool write_text) {
  return std::make_unique<PlainTerminal>(write_text);
}

}  // namespace rv
