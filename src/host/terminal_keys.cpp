// The sysop's keys as the PC keyboard gives them: a character code, or NUL and the scan code.
#define NCURSES_WIDECHAR 1
#include <ncursesw/curses.h>

#include "console/cp437.h"
#include "host/terminal_host.h"

namespace rv {
namespace {

struct ScanCode {
  int curses_key;
  uint8_t scan;
};

constexpr ScanCode kScanCodes[] = {
    {KEY_UP, 0x48},
    {KEY_DOWN, 0x50},
    {KEY_LEFT, 0x4B},
    {KEY_RIGHT, 0x4D},
    {KEY_HOME, 0x47},
    {KEY_END, 0x4F},
    {KEY_PPAGE, 0x49},
    {KEY_NPAGE, 0x51},
    {KEY_IC, 0x52},
    {KEY_DC, 0x53},
    {KEY_A1, 0x47},
    {KEY_A3, 0x49},
    {KEY_B2, 0x4C},
    {KEY_C1, 0x4F},
    {KEY_C3, 0x51},
    {KEY_BTAB, 0x0F},
    {KEY_F(3), 0x3D},
    {KEY_F(4), 0x3E},
    {KEY_F(5), 0x3F},
    {KEY_F(6), 0x40},
    {KEY_F(7), 0x41},
    {KEY_F(8), 0x42},
    {KEY_F(9), 0x43},
    {KEY_F(10), 0x44},
    {KEY_F(11), 0x85},
    {KEY_F(12), 0x86},
    // Shifted F1 to F10, as xterm-like terminals report them.
    {KEY_F(13), 0x54},
    {KEY_F(14), 0x55},
    {KEY_F(15), 0x56},
    {KEY_F(16), 0x57},
    {KEY_F(17), 0x58},
    {KEY_F(18), 0x59},
    {KEY_F(19), 0x5A},
    {KEY_F(20), 0x5B},
    {KEY_F(21), 0x5C},
    {KEY_F(22), 0x5D},
};

}  // namespace

DecodedKey DecodeCursesKey(bool is_code, unsigned value) {
  if (!is_code) {
    // Linux terminals send DEL for the backspace key, which gives BS on the PC keyboard.
    if (value == 127) return {DecodedKey::kKey, {8, 0}};
    const int c = Cp437FromUnicode(static_cast<char32_t>(value));
    if (c < 0) return {};
    return {DecodedKey::kKey, {static_cast<uint8_t>(c), 0}};
  }
  switch (static_cast<int>(value)) {
    case KEY_F(1):
      return {DecodedKey::kChat, {}};
    case KEY_F(2):
      return {DecodedKey::kShell, {}};
    case KEY_RESIZE:
      return {DecodedKey::kResize, {}};
    case KEY_BACKSPACE:
      return {DecodedKey::kKey, {8, 0x0E}};
    case KEY_ENTER:
      return {DecodedKey::kKey, {13, 0x1C}};
    default:
      break;
  }
  for (const ScanCode& s : kScanCodes) {
    if (s.curses_key == static_cast<int>(value)) return {DecodedKey::kKey, {0, s.scan}};
  }
  return {};
}

}  // namespace rv
