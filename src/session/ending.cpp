#include "session/ending.h"

#include <new>

#include "console/local_screen.h"
#include "door/door.h"
#include "files/log.h"
#include "session/io.h"
#include "session/port.h"
#include "util/timing.h"

namespace rv {

namespace {

// The bell (to the caller only) and the aborting message to both sides. While the port is not
// open (a fatal error early in start-up) the port operations leave it alone: the bell is then
// dropped, and the message shows on the local screen only, laid out as SendBoth lays it out.
void AbortRun(Door& door) {
  SendModem(door, "\a");
  WaitSendDone(door);
  SendLine(door, Text(kCRLF) + "Ringvett is aborting... Please notify the Sysop." + kCRLF);
}

void LogEntries(Door& door, const std::vector<LogEntry>& entries) {
  for (const LogEntry& entry : entries) WriteLogEntry(door, entry);
}

// Every file closed, the text window cleared in direct mode; the errorlevel for the board.
int ExitDoor(Door& door, int code) {
  // A run that ends before its screen is laid out still says what the configuration held.
  ShowPendingNotices(door);  // every file is open only for one read or write
  // The sysop can still read the last words on the terminal once the door has gone.
  door.terminal().KeepForExit(door.console.Screen);
  if (door.settings.Direct()) ClearTextWindow(door);
  return code;
}

int CarryOut(Door& door, const Ending& e) {
  if (!e.LocalText.empty()) ShowLocal(door, e.LocalText);
  if (!e.Notice.empty()) ShowNotice(door, e.Notice);
  for (const Text& line : e.CallerLines) SendLine(door, line);
  if (e.Aborting) AbortRun(door);
  // A verdict's entry is written once the line is released.
  if (e.AfterCall()) FossilClose(door);
  LogEntries(door, e.Entries);
  if (!e.Goodbye.empty()) {
    ShowLocal(door, e.GoodbyeHeading);
    auto file = OpenForReading(door, e.Goodbye);
    ShowTextFile(door, *file);
  }
  if (e.Line == LineOnExit::kDropDtr) DropDtr(door);
  FossilClose(door);
  if (e.AfterCall()) PauseSeconds(door.clock(), 1);
  if (e.Kind != EndingKind::kValidated) return ExitDoor(door, e.Errorlevel());
  // The normal end: unlike ExitDoor the screen is left as it is.
  ClearWholeScreen(door);
  ShowLocal(door, Text(kCRLF) + "Thanks for using Ringvett." + kCRLF + kCRLF);
  return 0;
}

// What an exception says, in words a sysop can read.
Text FaultWords(const std::exception_ptr& fault) {
  try {
    std::rethrow_exception(fault);
  } catch (const std::bad_alloc&) {
    return "out of memory";
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "an exception of unknown kind";
  }
}

}  // namespace

Ending InternalError(const Door& door, const std::exception_ptr& fault) {
  const Text words = FaultWords(fault);
  Text who = door.exit_info.UserName();
  if (!who.empty() && !door.validation.ChosenNumber.empty()) {
    who += " at " + door.validation.ChosenNumber;
  }
  Ending e = AbortEnding(EndingKind::kFault, "Internal Error - " + words, who);
  e.LocalText = Text(kCRLF) + "Internal error (" + words + ") - aborting run." + kCRLF;
  return e;
}

int EndRun(Door& door, Ending ending) {
  bool faulted = false;
  for (;;) {
    try {
      return CarryOut(door, ending);
    } catch (const Ending& next) {
      ending = next;
    } catch (...) {
      // A fault while the fault itself is carried out: nothing more is tried.
      if (faulted || ending.Kind == EndingKind::kFault) return ending.Errorlevel();
      faulted = true;
      ending = InternalError(door, std::current_exception());
    }
  }
}

}  // namespace rv
