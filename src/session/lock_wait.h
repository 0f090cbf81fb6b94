// The door's wait for a lock that another node holds (util/fileio.h's LockWait): between two
// tries of the lock, the door's one blocking wait, so that the ports are served meanwhile and
// a stop signal ends the wait at once. Every lock of the door's files waits this way; the
// bound is the caller's (Files::AcquireLock, RecordFile::LockExclusive), kLockWaitMs for a
// node's moment at a shared file, longer where a node may hold a lock longer.
#pragma once

#include <cstdint>

#include "util/fileio.h"
#include "util/text.h"

namespace rv {
struct Door;

// Set on the door's files while it lives (RunDoor holds one for the run; a wait of one step's
// own may take its place for a while, and the one before comes back when it goes).
class DoorLockWait : public LockWait {
 public:
  explicit DoorLockWait(Door& door);
  ~DoorLockWait() override;
  DoorLockWait(const DoorLockWait&) = delete;
  DoorLockWait& operator=(const DoorLockWait&) = delete;

  int64_t NowUs() override;
  // Raises the stop signal's ending where the run would anywhere else (CheckStopSignal);
  // false once a stop signal has come and the run is ending anyway.
  bool Pause(int64_t until_us) override;

 private:
  bool Stopped() const;

  Door& door_;
  LockWait* previous_;
};

// While it lives, the door's lock waits say `text` on the local screen when one finds the lock
// held and must wait (once): a wait longer than a node's moment at a file, which the sysop
// watching should not take for a hang.
class LockWaitNotice {
 public:
  LockWaitNotice(Door& door, Text text);
  ~LockWaitNotice();
  LockWaitNotice(const LockWaitNotice&) = delete;
  LockWaitNotice& operator=(const LockWaitNotice&) = delete;

 private:
  Door& door_;
};

}  // namespace rv
