// The UUCP lock file that minicom, picocom and gettys agree on: LCK..<device name> holding the
// owner's PID as ten ASCII digits and a newline.
#pragma once

#include <sys/types.h>
#include <string>

namespace rv {

class UucpLock {
 public:
  UucpLock() = default;
  UucpLock(const UucpLock&) = delete;
  UucpLock& operator=(const UucpLock&) = delete;
  ~UucpLock() { Release(); }

  // Takes the lock for `device` in `dir`. A lock of a dead process is stale and taken over; a
  // lock held by one of our ancestors (the getty or the board that started us on this line)
  // is theirs and no conflict. False, with `error` set, when an unrelated live process holds
  // it. A directory where no lock can be written is passed over: flock and TIOCEXCL remain.
  bool Acquire(const std::string& dir, const std::string& device, std::string& error);
  // Removes the file when we made it.
  void Release();

  const std::string& FileName() const { return file_; }
  bool Owned() const { return owned_; }

 private:
  std::string file_;
  bool owned_ = false;
};

// The PID written in a lock file's contents; 0 when none can be read.
pid_t LockFilePid(const std::string& contents);
// True when `pid` is this process, its parent, or any ancestor up to init.
bool IsSelfOrAncestor(pid_t pid);

}  // namespace rv
