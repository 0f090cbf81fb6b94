#include "console/chat.h"
#include "console/hotkeys.h"
#include "console/local_screen.h"
#include "console/shell.h"
#include "door/door.h"
#include "session/port.h"

namespace rv {

std::optional<uint8_t> PollLocalKeys(Door& door) {
  Terminal& terminal = door.terminal();
  std::optional<uint8_t> last;
  while (terminal.KeyWaiting()) last = terminal.ReadKey().Ascii;
  return last;
}

void FlushKeyboard(Terminal& terminal) {
  while (terminal.KeyWaiting()) terminal.ReadKey();
}

void ArmHotkeys(Door& door) {
  door.terminal().TakeHotkey();  // a press before now is not acted on
  door.driver.HotkeysArmed = true;
}

void ServiceHotkeys(Door& door) {
  const Hotkey key = door.terminal().TakeHotkey();
  // Before arming, and while a handler runs, a press is dropped.
  if (key == Hotkey::kNone || !door.driver.HotkeysArmed || door.driver.InHotkey) return;
  door.driver.InHotkey = true;
  struct Reset {
    Door& d;
    ~Reset() { d.driver.InHotkey = false; }
  } reset{door};
  const ConsoleState& c = door.console;
  if (key == Hotkey::kChat) {
    (c.ChatHandler != nullptr ? c.ChatHandler : SysopChat)(door);
  } else {
    (c.ShellHandler != nullptr ? c.ShellHandler : DosShell)(door);
  }
  door.terminal().TakeHotkey();  // pressed during the handler: dropped too
}

void WaitPass(Door& door, int64_t deadline_us, unsigned sources) {
  CheckStopSignal(door);
  ServiceHotkeys(door);
  RefreshTerminal(door);
  door.clock().WaitForActivity(deadline_us, sources | kWakeOnAll);
}

}  // namespace rv
