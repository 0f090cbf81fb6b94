#include "driver/termination.h"

#include "console/local_screen.h"
#include "driver/door.h"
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
  const Text message = Text(kCRLF) + "Ringvett is aborting... Please notify the Sysop." + kCRLF;
  if (door.driver.PortOpen) {
    SendModemText(door, "\a");
    WaitSendDone(door);
    SendLine(door, message);
  } else {
    // Before the port is open (or after it was closed) there is no caller to tell: the bell is
    // dropped and the message shows on the local screen only.
    ShowText(door, message);
  }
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

}  // namespace rv
