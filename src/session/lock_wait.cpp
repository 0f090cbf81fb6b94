#include "session/lock_wait.h"

#include "door/door.h"
#include "session/port.h"

namespace rv {

DoorLockWait::DoorLockWait(Door& door) : door_(door), previous_(door.files().SetLockWait(this)) {}

DoorLockWait::~DoorLockWait() {
  door_.files().SetLockWait(previous_);
}

int64_t DoorLockWait::NowUs() {
  return door_.clock().MonotonicUs();
}

bool DoorLockWait::Stopped() const {
  return door_.platform.StopSignal && door_.platform.StopSignal() != nullptr;
}

bool DoorLockWait::Pause(int64_t until_us) {
  CheckStopSignal(door_);
  if (Stopped()) return false;
  // The port only: a key the sysop presses would end every pause at once, unread.
  door_.clock().WaitForActivity(until_us, kWakeOnPort);
  CheckStopSignal(door_);
  return !Stopped();
}

}  // namespace rv
