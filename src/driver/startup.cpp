#include "driver/startup.h"

#include "console/hotkeys.h"
#include "console/local_screen.h"
#include "console/shell.h"
#include "door/door.h"
#include "door/termination.h"
#include "driver/command_line.h"
#include "driver/config.h"
#include "files/exitinfo.h"
#include "files/log.h"
#include "session/io.h"
#include "session/port.h"
#include "util/timing.h"
#include "validate/abuse.h"
#include "validate/choose.h"

namespace rv {

std::pair<int, Text> SplitCommandLine(const Text& command_line) {
  const std::vector<Text> words = CommandWords(command_line);
  return {static_cast<int>(words.size()), words.empty() ? Text() : Upper(words[0])};
}

uint8_t SpeedCodeFor(unsigned baud) {
  switch (baud) {
    case 0:  // the caller sits at the local console
      return 0xA3;
    case 300:
      return 0x43;
    case 600:
      return 0x63;
    case 1200:
      return 0x83;
    case 2400:
      return 0xA3;
    case 4800:
      return 0xC3;
    case 9600:
      return 0xE3;
    case 19200:
      return 0x03;
    case 38400:
      return 0x23;
    default:
      return 0;
  }
}

int RunDoor(Door& door, const Text& command_line) {
  try {
    // The constant texts are compile-time constants (door.h). The hotkey handlers are in place
    // from the start (ServiceHotkeys) but not armed until the caller is greeted.
    door.driver.HotkeysArmed = false;
    Screen& screen = door.console.Screen;
    screen.CursorRow = 1;
    screen.CursorColumn = 1;
    screen.CursorVisible = true;

    const auto [words, first] = SplitCommandLine(command_line);
    if (words > 1) {
      for (char ch : Text(kCRLF) + "Invalid # of Command Line Arguments... Aborting" + kCRLF) {
        ScreenWrite(door, static_cast<uint8_t>(ch));
      }
      RefreshTerminal(door);
      PauseSeconds(door.clock(), 3);
      ExitDoor(door, 13);
    }
    if (words == 1) {
      door.driver.ConfigFileName = first;
      door.driver.ConfigFileTyped = CommandWords(command_line)[0];
    }

    FindCommandInterpreter(door);

    LoadConfiguration(door);
    // A log may be started before the screen is laid out; its header needs the title.
    BuildLogHeaderTitle(door);

    if (door.settings.SysopName.empty()) {
      const Text reason = "SysopName missing in " + door.driver.ConfigFileName;
      // The sysop at the console learns why, also when there is no log to read it in.
      ShowPendingNotices(door);
      ShowNotice(door, Text(kCRLF) + reason + kCRLF);
      AbortRun(door, reason);
      FossilClose(door);
      ExitDoor(door, 3);
    }

    DrawLocalScreen(door);
    door.driver.ScreenLaidOut = true;

    OpenFossil(door);
    PauseSeconds(door.clock(), 1);
    if (door.settings.Direct()) ClearTextWindow(door);
    ShowPendingNotices(door);
    SettleAbuseSettings(door);

    ReadExitInfo(door);
    // DEVICE NONE has no port: fine for a caller at the console, no driver for one on the line.
    if (door.Remote() && door.port().IsNone()) {
      ShowLocal(door, Text(kCRLF) + "Ringvett could not Initialize FOSSIL driver." + kCRLF);
      ShowLocal(door, Text("DEVICE NONE names no port, and the caller is on line") + kCRLF);
      AbortRun(door, "NO FOSSIL");
      FossilClose(door);
      ExitDoor(door, 6);
    }
    DrawStatusLine(door);
    door.driver.SpeedCode = SpeedCodeFor(door.exit_info.BaudRate());
    door.driver.CallerPassword = Upper(door.exit_info.UserPassword());

    ArmHotkeys(door);

    SendLine(door, Text(kCRLF) + "Ringvett " + kVersionText + kCRLF);
    CheckCarrier(door);

    ValidateCaller(door);
  } catch (const DoorExit& exit) {
    return exit.code;
  }
}

}  // namespace rv
