#include "console/chat.h"

#include "console/hotkeys.h"
#include "console/local_screen.h"
#include "door/door.h"
#include "session/io.h"
#include "session/port.h"
#include "util/clock.h"
#include "util/timing.h"

namespace rv {

void SysopChat(Door& door) {
  SessionState& s = door.session;
  const bool mask = s.PasswordMask;  // the hotkey came mid-line: the line goes on as it was
  s.PasswordMask = false;

  if (!door.Remote()) {
    ShowLocal(door, Text(kCRLF) + "Talking to yourself again??" + kCRLF);
    // A second of 18 ticks; a key ends it early and stays for whoever reads next.
    const int64_t end = door.clock().MonotonicUs() + 18 * kMicrosPerTick;
    while (door.clock().MonotonicUs() < end && !door.terminal().KeyWaiting()) {
      WaitPass(door, end);
    }
    s.PasswordMask = mask;
    return;
  }

  // Between the hang-up for the callback and an answered call nobody is on the line: a chat
  // would only find the carrier gone and end the run that is about to call the caller back.
  if (door.dialer.CallerHungUp && !door.dialer.Connected) {
    ShowLocal(door, Text(kCRLF) + "No caller on line to chat with." + kCRLF);
    s.PasswordMask = mask;
    return;
  }

  SaveCursor(door);
  ShowPageOne(door);
  ShowLocal(door, Text(kCRLF) + "Press <ESC> to exit chat mode!" + kCRLF);
  SendLine(door, Text(kCRLF) + "Here's " + door.settings.SysopName + kCRLF);

  for (;;) {
    CheckCarrier(door);
    std::optional<uint8_t> code = PollLocalKeys(door);
    if (!code) {
      if (!door.driver.PortOpen || !door.port().PeekInput()) {
        WaitPass(door, kNoDeadline, kWakeForInput);
        continue;
      }
      code = door.port().ReceiveChar();
    }
    const Text key(1, static_cast<char>(*code));
    // The caller sees every character, his own typing included.
    SendModem(door, key);
    ShowLocal(door, key == kCR ? Text(kCRLF) : key);
    if (key == kESC) break;
  }

  FlushKeyboard(door.terminal());
  SendLine(door, Text(kFF) + kCRLF + kCRLF +
                     "Returning you to Ringvett - Hit <ENTER> to continue!" + kCRLF);
  RestoreScreen(door);
  s.PasswordMask = mask;
}

}  // namespace rv
