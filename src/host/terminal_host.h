// The host terminals behind MakeHostTerminal (host.h), and the pieces of the ncurses one that
// can be tried without a terminal.
#pragma once

#include <memory>
#include <string>

#include "door/screen.h"
#include "door/terminal.h"

namespace rv {

// No display: the text window's characters as plain UTF-8 on standard output when
// `write_text`, else nowhere.
std::unique_ptr<Terminal> MakePlainTerminal(bool write_text);
// The sysop's terminal through ncurses on standard input and output; null when ncurses cannot
// drive it (an unknown TERM).
std::unique_ptr<Terminal> MakeCursesTerminal();

// A page as plain UTF-8 lines ending in CR LF: the rows from the top down to the last one that
// shows anything, each without its trailing blanks, colours dropped. Empty for a blank page.
std::string PlainPage(const Screen::Page& page);

// What one key read from ncurses means to the door.
struct DecodedKey {
  enum Kind { kIgnored, kKey, kChat, kShell, kResize } kind = kIgnored;
  LocalKey key;
};
// `is_code` is wget_wch's KEY_CODE_YES: `value` is then a KEY_ code, else a character.
DecodedKey DecodeCursesKey(bool is_code, unsigned value);

}  // namespace rv
