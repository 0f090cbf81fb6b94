#include "door/termination.h"

#include "console/local_screen.h"
#include "door/door.h"
#include "driver/config.h"
#include "files/log.h"
#include "session/io.h"
#include "session/port.h"

namespace rv {

void ExitDoor(Door& door, int code) {
  // A run that ends before its screen is laid out still says what the configuration held.
  ShowPendingNotices(door);
  door.validation.Database.reset();  // every other file is open only for one read or write
  // The sysop can still read the last words on the terminal once the door has gone.
  door.terminal().KeepForExit(door.console.Screen);
  if (door.settings.Direct()) ClearTextWindow(door);
  throw DoorExit{code};
}

void AbortRun(Door& door, const Text& reason, const Text& detail) {
  // While the port is not open (a fatal error early in start-up) the port operations leave it
  // alone: the bell is then dropped, and the message shows on the local screen only, laid out
  // as SendBoth lays it out.
  SendModem(door, "\a");
  WaitSendDone(door);
  SendLine(door, Text(kCRLF) + "Ringvett is aborting... Please notify the Sysop." + kCRLF);
  LogAbort(door, reason, detail);
}

void LogAbort(Door& door, const Text& reason, const Text& detail) {
  WriteLogEntry(door, {'!', " - ABORTED       - " + detail, false});
  WriteLogEntry(door, {' ', " - ERR : " + reason, false});
}

void CheckStopSignal(Door& door) {
  // Once an outcome has its log entry the run is ending anyway: the signal changes nothing.
  if (!door.platform.StopSignal || door.driver.Stopping || door.log.EntriesWritten > 0) return;
  const char* name = door.platform.StopSignal();
  if (name == nullptr) return;
  door.driver.Stopping = true;
  ShowNotice(door, Text(kCRLF) + "Terminated by signal " + name + "... Aborting." + kCRLF);
  LogAbort(door, Text("Terminated by signal ") + name);
  FossilClose(door);
  ExitDoor(door, 9);
}

}  // namespace rv
