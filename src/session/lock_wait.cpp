/*
 * Sleeps between tries of a held lock in the door's own wait, showing any pending notice first.
 */
#include "session/lock_wait.h"

#include <utility>

#include "door/door.h"
#include "session/io.h"
#include "session/port.h"

namespace rv {

DoorLockWait::DoorLockWait(Door& door) : door_(door), previous_(door.files().SetLockWait(this)) {}

DoorLockWait::~DoorLockWait() {
  // Nested waits must be destroyed in reverse order, or a dead one is put back.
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
  // Still true here when CheckStopSignal stayed silent because Stopping was set or an entry
  // logged.
  if (Stopped()) return false;
  if (Text& notice = door_.session.LockWaitNotice; !notice.empty()) {
    // The exchange empties the notice, so later pauses stay quiet.
    ShowLocal(door_, std::exchange(notice, Text()));
  }
  // The port only: a key the sysop presses would end every pause at once, unread.
  door_.clock().WaitForActivity(until_us, kWakeOnPort);
  CheckStopSignal(door_);
  return !Stopped();
}

LockWaitNotice::LockWaitNotice(Door& door, Text text) : door_(door) {
  door_.session.LockWaitNotice = std::move(text);
}

LockWaitNotice::~LockWaitNotice() {
  // An unshown text must not reach a later, unrelated wait.
  door_.session.LockWaitNotice.clear();
}

}  // namespace rv
