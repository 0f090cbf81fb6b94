#include "driver/startup.h"

#include <exception>
#include <stdexcept>

#include "console/hotkeys.h"
#include "console/local_screen.h"
#include "console/shell.h"
#include "door/door.h"
#include "driver/command_line.h"
#include "driver/config.h"
#include "files/exitinfo.h"
#include "files/log.h"
#include "session/ending.h"
#include "session/io.h"
#include "session/lock_wait.h"
#include "session/port.h"
#include "util/timing.h"
#include "validate/abuse.h"
#include "validate/choose.h"
#include "validate/screening.h"
#include "validate/ways.h"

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

namespace {

std::optional<Ending> ReadCommandLine(Door& door) {
  // The hotkey handlers are in place from the start (ServiceHotkeys) but not armed until the
  // caller is greeted.
  door.driver.HotkeysArmed = false;
  Screen& screen = door.console.Screen;
  screen.CursorRow = 1;
  screen.CursorColumn = 1;
  screen.CursorVisible = true;

  const Text& command_line = door.driver.CommandLine;
  const auto [words, first] = SplitCommandLine(command_line);
  if (words > 1) {
    for (char ch : Text(kCRLF) + "Invalid # of Command Line Arguments... Aborting" + kCRLF) {
      ScreenWrite(door, static_cast<uint8_t>(ch));
    }
    RefreshTerminal(door);
    PauseSeconds(door.clock(), 3);
    return Ending(EndingKind::kCommandLine);
  }
  if (words == 1) {
    door.driver.ConfigFileName = first;
    door.driver.ConfigFileTyped = CommandWords(command_line)[0];
  }
  return std::nullopt;
}

void ReadConfiguration(Door& door) {
  LoadConfiguration(door);
  // A log may be started before the screen is laid out; its header needs the title.
  BuildLogHeaderTitle(door);
}

std::optional<Ending> CheckSysopName(Door& door) {
  if (!door.settings.SysopName.empty()) return std::nullopt;
  const Text reason = "SysopName missing in " + door.driver.ConfigFileShown();
  // The sysop at the console learns why, also when there is no log to read it in.
  ShowPendingNotices(door);
  Ending e = AbortEnding(EndingKind::kSysopName, reason, Text());
  e.Notice = Text(kCRLF) + reason + kCRLF;
  return e;
}

void LayOutScreen(Door& door) {
  DrawLocalScreen(door);
  door.driver.ScreenLaidOut = true;
}

void SettleSettings(Door& door) {
  PauseSeconds(door.clock(), 1);
  if (door.settings.Direct()) ClearTextWindow(door);
  ShowPendingNotices(door);
  SettleAbuseSettings(door);
}

// DEVICE NONE has no port: fine for a caller at the console, no driver for one on the line.
std::optional<Ending> CheckPortForCaller(Door& door) {
  if (!door.Remote() || !door.port().IsNone()) return std::nullopt;
  return NoFossil("DEVICE NONE names no port, and the caller is on line");
}

void ShowCaller(Door& door) {
  DrawStatusLine(door);
  door.driver.SpeedCode = SpeedCodeFor(door.exit_info.BaudRate());
  door.driver.CallerPassword = Upper(door.exit_info.UserPassword());
  ArmHotkeys(door);
}

void Greet(Door& door) {
  SendLine(door, Text(kCRLF) + "Ringvett " + kVersionText + kCRLF);
  CheckCarrier(door);
}

// A run, step by step: each goes on or ends the run with what it found (errorlevel).
constexpr Step kRunSteps[] = {
    // Start-up.
    ReadCommandLine,                 // more than one word: 13
    Always<FindCommandInterpreter>,  // COMSPEC for the F2 shell
    Always<ReadConfiguration>,       // missing: 1
    CheckSysopName,                  // 3
    Always<LayOutScreen>,            //
    OpenFossil,                      // no port: 6
    Always<SettleSettings>,          // a second's pause; the abuse keywords judged
    Always<ReadExitInfo>,            // missing: 1
    CheckPortForCaller,              // DEVICE NONE for a caller on line: 6
    Always<ShowCaller>,              // status rows, speed, password; F1 and F2 armed
    Always<Greet>,                   //
    // The number.
    ChoosePhoneNumber,           // the menu and the edit dialogue; abort: 5
    CheckDuplicateNumber,        // verified another account: 4
    CheckBadNumber,              // barred: 11
    CheckNumberRegion,           // impossible, premium-rate, shared-cost: 11
    CheckDialLimit,              // rung too often: 11
    Always<ChooseVerification>,  // VERIFYBY: the callback or a text message (ways.h)
    Always<FillPhoneLogRecord>,  //
    RunChosenWay,                // the way's own steps, to its verdict
};

}  // namespace

std::span<const Step> RunSteps() {
  return kRunSteps;
}

namespace {

// The ending one of the steps found, or raised wherever it stood; any other exception (a
// random source that fails, no memory left, a fault of the door's own) is the fatal error.
Ending Run(Door& door) {
  try {
    for (const Step step : RunSteps()) {
      if (std::optional<Ending> end = step(door)) return *end;
    }
    throw std::logic_error("the run's steps ended without a verdict");
  } catch (const Ending& raised) {
    return raised;
  } catch (...) {
    return InternalError(door, std::current_exception());
  }
}

}  // namespace

int RunDoor(Door& door, const Text& command_line) {
  door.driver.CommandLine = command_line;
  // Every lock the run waits for waits in the door's own wait.
  DoorLockWait lock_wait(door);
  return EndRun(door, Run(door));
}

}  // namespace rv
