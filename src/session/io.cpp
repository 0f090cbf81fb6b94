// Session output and input: a text to the local screen, the caller or both, and ReadLine.
#include "session/io.h"

#include <algorithm>

#include "console/hotkeys.h"
#include "console/local_screen.h"
#include "console/video.h"
#include "door/door.h"
#include "files/log.h"
#include "session/port.h"
#include "session/stall.h"
#include "util/one_time_code.h"

namespace rv {

namespace {

// Hands one character to the port, retrying while the driver refuses it. SendBoth checks the
// carrier between tries, SendModem does not; both give up on a line that takes nothing for a
// minute.
void Transmit(Door& door, uint8_t c, bool check_carrier) {
  if (!door.driver.PortOpen || door.port().TransmitNoWait(c)) return;
  StallWatch watch(door);
  do {
    if (check_carrier) CheckCarrier(door);
    watch.Check();
    WaitPass(door, watch.DeadlineUs());
  } while (door.driver.PortOpen && !door.port().TransmitNoWait(c));
}

[[noreturn]] void Inactivity() {
  Ending e(EndingKind::kInactivity);
  e.Entries = {{' ', " - INACTIVITY    - ", true}};
  e.Line = LineOnExit::kDropDtr;
  throw e;
}

// A local log-on: the key waiting at the keyboard, if any. A key without an ASCII code is two
// characters, NUL and its scan code.
Text LocalKeyText(Door& door) {
  Terminal& terminal = door.terminal();
  if (!terminal.KeyWaiting()) return {};
  const LocalKey key = terminal.ReadKey();
  if (key.Ascii == 0) return Text{'\0', static_cast<char>(key.Scan)};
  return Text(1, static_cast<char>(key.Ascii));
}

// What the sysop's keyboard may add to a remote caller's answer: a printable character (the
// code page's glyphs above 127 too), Enter or Backspace. Any other control byte (Ctrl-D, the
// NUL of a key without a code or of a terminal that has gone) would only spoil the answer.
bool SysopMeansKey(uint8_t c) {
  return (c >= 0x20 && c != 0x7F) || c == kCR[0] || c == kBS[0];
}

// A remote log-on: waits for a key from the sysop's keyboard (first) or the caller. Ends the
// run when the carrier goes or the answer's time is up; nothing once `until_us` has come.
Text RemoteKey(Door& door, int64_t until_us) {
  SessionState& s = door.session;
  for (;;) {
    CheckCarrier(door);
    // Elapsed time on the monotonic clock, so a wait across midnight ends on time as well.
    const int64_t now = door.clock().MonotonicUs();
    const double elapsed = static_cast<double>(now - s.InputStartUs) / 1e6;
    if (elapsed >= static_cast<double>(door.settings.UserTimeout)) Inactivity();
    if (now >= until_us) return {};
    if (const auto local = PollLocalKeys(door); local && SysopMeansKey(*local)) {
      return Text(1, static_cast<char>(*local));
    }
    if (door.driver.PortOpen && door.port().PeekInput()) {
      return Text(1, static_cast<char>(door.port().ReceiveChar()));
    }
    WaitPass(door,
             std::min(until_us, SecondsDeadline(s.InputStartUs,
                                                static_cast<double>(door.settings.UserTimeout))),
             kWakeForInput);
  }
}

void Show(Door& door, std::string_view text, bool mask) {
  const bool direct = door.settings.Direct();
  for (const char ch : text) {
    uint8_t c = static_cast<uint8_t>(ch);
    if (mask) c = text == kBS ? 8 : '*';
    if (!direct) {
      ScreenWrite(door, c);
    } else if (c != 8) {
      LocalPrint(door, c);
    } else if (door.console.Screen.CursorColumn > 1) {
      // The door's own cursor goes to the blanked cell.
      const auto [row, column] = LocalBackspace(door);
      door.console.Screen.MoveCursor(row, column);
    }
  }
}

}  // namespace

void ShowLocal(Door& door, std::string_view text) {
  Show(door, text, door.session.PasswordMask);
}

void ShowNotice(Door& door, std::string_view text) {
  Show(door, text, false);
}

void SendBoth(Door& door, std::string_view text) {
  const bool direct = door.settings.Direct();
  // The row goes back up only for a text that starts a line of its own, so that its CR LF
  // advances one row; any other text would overwrite the row above.
  if (direct && text.starts_with(kCRLF)) AdjustCursorRow(door);
  for (const char ch : text) {
    const uint8_t c = static_cast<uint8_t>(ch);
    if (direct) {
      LocalPrint(door, c);
    } else {
      ScreenWrite(door, c);
    }
    Transmit(door, c, true);
  }
}

void SendModem(Door& door, std::string_view text) {
  for (const char ch : text) Transmit(door, static_cast<uint8_t>(ch), false);
}

namespace {

// The next key of the answer, echoed on the local screen and to the caller; nothing once
// `until_us` has come.
Text NextKey(Door& door, int64_t until_us = kNoDeadline) {
  SessionState& s = door.session;
  const bool remote = door.Remote();
  for (;;) {
    const Text key = remote ? RemoteKey(door, until_us) : LocalKeyText(door);
    if (remote && key.empty()) return key;
    if (key.empty()) {  // a local log-on with no key waiting
      // No keyboard from the start (the screen is no terminal), or the sysop's terminal has
      // gone (a closed window, an ended SSH session): nobody is there to answer, so the run
      // ends at once as a lost carrier ends a remote one.
      if (const Text why = door.terminal().NoKeyboard(); !why.empty()) {
        CarrierLost("No keyboard for the local log-on: " + why + ".");
      }
      if (door.clock().MonotonicUs() >= until_us) return {};
      WaitPass(door, until_us);
      continue;
    }
    ShowLocal(door, key);
    if (remote && door.driver.PortOpen) {
      // One try: a refused echo is lost, the line is edited all the same.
      const uint8_t echo = !s.PasswordMask ? static_cast<uint8_t>(key[0]) : key == kBS ? 8 : '*';
      door.port().TransmitNoWait(echo);
    }
    return key;
  }
}

void StartAnswer(Door& door) {
  door.session.InputStartUs = door.clock().MonotonicUs();
  PurgeInput(door);
}

}  // namespace

void WaitForAnyKey(Door& door) {
  StartAnswer(door);
  NextKey(door);
}

Text ReadLine(Door& door) {
  return *ReadLineBefore(door, kNoDeadline);
}

std::optional<Text> ReadLineBefore(Door& door, int64_t until_us) {
  StartAnswer(door);
  // The caller's typing may be a secret (a password, a code): it stays in one buffer, which is
  // wiped however the wait ends unless it is handed over whole.
  Text line;
  line.reserve(32);
  const WipeOnExit wipe_line(line);
  for (;;) {
    Text key = NextKey(door, until_us);
    if (key.empty()) return std::nullopt;
    const bool enter = key == kCR;
    if (key == kBS) {
      if (!line.empty()) {
        line.back() = '\0';
        line.pop_back();
      }
    } else {
      line += key;
    }
    Wipe(key);
    if (line.size() == 16 || enter) {
      UpperCase(line);
      return line;
    }
  }
}

void ShowPendingNotices(Door& door) {
  if (door.driver.PendingNotices.empty()) return;
  const Text notices = std::move(door.driver.PendingNotices);
  door.driver.PendingNotices.clear();
  ShowNotice(door, notices);
}

void SendLine(Door& door, std::string_view text) {
  SendBoth(door, text);
  WaitSendDone(door);
}

}  // namespace rv
