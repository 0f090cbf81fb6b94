#include "door/termination.h"

#include "console/local_screen.h"
#include "door/door.h"
#include "files/log.h"
#include "session/io.h"
#include "session/port.h"

namespace rv {

void ExitDoor(Door& door, int code) {
  door.validation.Database.reset();  // every other file is open only for one read or write
  // The sysop can still read the last words on the terminal once the door has gone.
  door.terminal().KeepForExit(door.console.screen);
  if (door.settings.Direct()) ClearTextWindow(door);
  throw DoorExit{code};
}

void AbortRun(Door& door) {
  // While the port is not open (a fatal error early in start-up) the port operations leave it
  // alone: the bell is then dropped, and the message shows on the local screen only, laid out
  // as SendBoth lays it out.
  SendModemText(door, "\a");
  WaitSendDone(door);
  SendLine(door, Text(kCRLF) + "Ringvett is aborting... Please notify the Sysop." + kCRLF);
  LogAbort(door);
}

void LogAbort(Door& door) {
  door.log.LogStatus = " - ABORTED       - " + door.driver.AbortDetail;
  door.log.StatusMark = '!';
  // The abort entries never name the caller, whatever an interrupted outcome had set.
  door.log.LogNamesCaller = false;
  WriteLogEntry(door);
  door.log.LogStatus = " - ERR : " + door.driver.AbortReason;
  WriteLogEntry(door);
}

void CheckStopSignal(Door& door) {
  // Once an outcome has its log entry the run is ending anyway: the signal changes nothing.
  if (!door.platform.stop_signal || door.driver.Stopping || door.log.EntriesWritten > 0) return;
  const char* name = door.platform.stop_signal();
  if (name == nullptr) return;
  door.driver.Stopping = true;
  door.session.PasswordMask = false;  // our own line: nothing in it to hide
  ShowText(door, Text(kCRLF) + "Terminated by signal " + name + "... Aborting." + kCRLF);
  door.driver.AbortReason = Text("Terminated by signal ") + name;
  LogAbort(door);
  FossilClose(door);
  ExitDoor(door, 9);
}

}  // namespace rv
