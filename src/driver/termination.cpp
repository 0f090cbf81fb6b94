#include "driver/termination.h"

#include "console/local_screen.h"
#include "driver/door.h"
#include "files/log.h"
#include "session/io.h"
#include "session/port.h"

namespace rv {

void ExitDoor(Door& door, int code) {
  door.validation.Database.reset();  // every other file is open only for one read or write
  if (door.settings.Direct()) ClearTextWindow(door);
  throw DoorExit{code};
}

void AbortRun(Door& door) {
  SendModemText(door, "\a");
  WaitSendDone(door);
  SendLine(door, Text(kCRLF) + "Ringvett is aborting... Please notify the Sysop." + kCRLF);
  LogAbort(door);
}

void LogAbort(Door& door) {
  door.log.LogStatus = " - ABORTED       - " + door.driver.AbortDetail;
  door.log.StatusMark = '!';
  WriteLogEntry(door);
  door.log.LogStatus = " - ERR : " + door.driver.AbortReason;
  WriteLogEntry(door);
}

}  // namespace rv
