// A door with a recording terminal and inert port and clock, for tests of the local console.
#pragma once

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "console/local_screen.h"
#include "door/door.h"
#include "door/screen.h"
#include "door/terminal.h"
#include "host/host.h"

namespace rv::testing {

// Stands in for the operator's screen and keyboard: tests queue input in its fields and read back
// what the door did from its counters and strings.
class RecordingTerminal : public Terminal {
 public:
  bool KeyWaiting() override { return !keys.empty(); }
  LocalKey ReadKey() override {
    // front() on an empty deque is undefined, so KeyWaiting must have returned true before each
    // call.
    const LocalKey k = keys.front();
    keys.pop_front();
    return k;
  }
  Hotkey TakeHotkey() override {
    // There is one slot, not a queue: taking the hotkey empties it, so a press is reported once,
    // and a second press set before the take replaces the first.
    const Hotkey h = hotkey;
    hotkey = Hotkey::kNone;
    return h;
  }
  void Refresh(const Screen& screen) override {
    ++refreshes;
    last_visible = screen.VisibleCells();
  }
  void LocalText(uint8_t c) override { text += static_cast<char>(c); }
  void Beep() override { ++beeps; }
  bool RunShell(const std::string& command, const std::string& banner,
                std::string& error) override {
    shell_commands.push_back(command);
    shell_banners.push_back(banner);
    // A test makes the shell fail by filling shell_error; while it is empty the run succeeds and
    // error is left as the caller passed it.
    if (!shell_error.empty()) error = shell_error;
    return shell_error.empty();
  }

  std::deque<LocalKey> keys;
  Hotkey hotkey = Hotkey::kNone;
  std::string text;
  int refreshes = 0, beeps = 0;
  Screen::Page last_visible{};
  std::vector<std::string> shell_commands, shell_banners;
  std::string shell_error;
};

class InertPort : public SerialPort {
 public:
  bool Initialise() override { return true; }
  void Deinitialise() override {}
  void SetSpeed(uint8_t, unsigned) override {}
  PortStatus Status() override { return {true, true}; }
  void SetDtr(bool) override {}
  void PurgeInput() override {}
  bool TransmitNoWait(uint8_t c) override {
    sent += static_cast<char>(c);
    return true;
  }
  bool PeekInput() override { return false; }
  uint8_t ReceiveChar() override { return 0; }
  std::string sent;
};

class ManualClock : public Clock {
 public:
  int64_t MonotonicUs() override { return now_us; }
  // The date does not move with now_us, so expected texts can contain 03-07 and 09:05 however long
  // a test waits.
  DateTime Now() override { return DateTime{2024, 3, 7, 9, 5, 0}; }
  int64_t UtcSeconds() override { return CivilSeconds(Now()); }
  int64_t UtcOfLocal(const DateTime& local) override { return CivilSeconds(local); }
  void SleepUntil(int64_t deadline_us) override { now_us = std::max(now_us, deadline_us); }
  // Nothing ever comes: a wait lasts until its deadline, one without a deadline 20 ms.
  void WaitForActivity(int64_t deadline_us, unsigned) override {
    // Time never runs backwards: a deadline already past leaves now_us alone. Without a deadline,
    // 1000000 becomes 1020000, so loops that wait still make progress.
    now_us = deadline_us == kNoDeadline ? now_us + 20000 : std::max(now_us, deadline_us);
  }
  int64_t now_us = 1000000;
};

struct ConsoleFixture {
  RecordingTerminal terminal;
  InertPort port;
  ManualClock clock;
  std::unique_ptr<Files> files = MakeHostFiles();
  // Must stay below the four members above: members are initialised in declaration order, and the
  // platform is built from them, including the dereferenced files pointer.
  Door door{Platform{port, terminal, clock, *files, {}}};

  Screen& screen() { return door.console.Screen; }
  // Takes row and column first and the page last, unlike Screen::At, which wants the page first.
  const Cell& At(int row, int column, int page = 0) const {
    return door.console.Screen.At(page, row, column);
  }
  // The characters of a row of a page, columns from..to.
  std::string Row(int row, int from = 1, int to = Screen::kColumns, int page = 0) {
    const Screen& cells = screen();
    std::string s;
    for (int c = from; c <= to; ++c) s += static_cast<char>(cells.At(page, row, c).Char);
    return s;
  }
  void Print(const std::string& text) {
    // The cast keeps characters above 127 as byte values where char is signed.
    for (char ch : text) LocalPrint(door, static_cast<uint8_t>(ch));
  }
};

}  // namespace rv::testing
