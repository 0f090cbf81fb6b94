// Files that several nodes of a board share: created once, and a record file with a lock.
//
// Locks are open-file locks on a lock file of their own, tried without blocking and tried again
// between pauses of the wait's LockWait until the wait's bound: no SIGALRM and no interval
// timer, so the signal mask the door was started with cannot stretch a wait, and no wait can
// disarm the alarm that bounds a hurried ending (host/stop_signals.cpp).
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "host/host.h"
#include "host/host_files.h"

namespace rv {

namespace {

// The first try at once, then at growing gaps up to this: a node holds a lock only for a
// moment, and a lock released is no news that a descriptor could bring.
constexpr int64_t kFirstRetryUs = 5000, kLongestRetryUs = 100000;

// Takes an open-file lock of `type` on `fd`, waiting at most `wait_ms` while another open file
// holds a conflicting one.
bool WaitForLock(int fd, short type, int wait_ms, LockWait& wait, Text& error) {
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;  // start 0, length 0: the whole file, however long it grows
  const int64_t deadline = wait.NowUs() + int64_t{wait_ms} * 1000;
  int64_t gap = kFirstRetryUs;
  for (;;) {
    if (::fcntl(fd, F_OFD_SETLK, &lock) == 0) return true;
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EACCES) {
      error = std::strerror(errno);
      return false;
    }
    const int64_t now = wait.NowUs();
    if (now >= deadline) {
      error =
          "locked by another node for more than " + std::to_string((wait_ms + 999) / 1000) + " s";
      return false;
    }
    if (!wait.Pause(std::min(deadline, now + gap))) {
      error = "the wait for the lock was ended by a stop signal";
      return false;
    }
    gap = std::min(gap * 2, kLongestRetryUs);
  }
}

// The lock is held for as long as the descriptor is open.
class HostFileLock : public FileLock {
 public:
  explicit HostFileLock(int fd) : fd_(fd) {}
  ~HostFileLock() override { ::close(fd_); }  // releases the lock
  HostFileLock(const HostFileLock&) = delete;
  HostFileLock& operator=(const HostFileLock&) = delete;

 private:
  int fd_;
};

class HostRecordFile : public RecordFile {
 public:
  HostRecordFile(int fd, HostFiles& files) : fd_(fd), files_(files) {}
  ~HostRecordFile() override { ::close(fd_); }
  HostRecordFile(const HostRecordFile&) = delete;
  HostRecordFile& operator=(const HostRecordFile&) = delete;

  int64_t Size() override;
  bool ReadAt(int64_t offset, uint8_t* data, size_t n) override;
  bool WriteAt(int64_t offset, const uint8_t* data, size_t n, Text& error) override;
  bool Truncate(int64_t size, Text& error) override;
  bool Sync(Text& error) override {
    int rc;
    do {
      rc = ::fdatasync(fd_);
    } while (rc != 0 && errno == EINTR);
    if (rc == 0) return true;
    error = std::strerror(errno);
    return false;
  }
  bool LockExclusive(int wait_ms, Text& error) override {
    return WaitForLock(fd_, F_WRLCK, wait_ms, files_.lock_wait(), error);
  }
  void Unlock() override;

 private:
  int fd_;
  HostFiles& files_;
};

}  // namespace

int64_t HostLockWait::NowUs() {
  timespec ts;
  ::clock_gettime(CLOCK_MONOTONIC, &ts);
  return int64_t{ts.tv_sec} * 1000000 + ts.tv_nsec / 1000;
}

bool HostLockWait::Pause(int64_t until_us) {
  if (StopSignalName() != nullptr) return false;
  const int64_t left = until_us - NowUs();
  if (left > 0) {
    // The stop signals' pipe, when they are installed, ends the sleep at once.
    pollfd stop{StopSignalFd(), POLLIN, 0};
    (void)::poll(&stop, stop.fd >= 0 ? 1 : 0, static_cast<int>((left + 999) / 1000));
  }
  return StopSignalName() == nullptr;
}

Text HostFiles::ReadProblem(const Text& name) {
  Text error;
  const int fd = OpenFileOnly(name, O_RDONLY, true, error);
  if (fd >= 0) ::close(fd);
  return error;
}

namespace {

// The process `digits` names, when they are all digits and name another process that is gone.
bool GoneProcess(std::string_view digits) {
  if (digits.empty() || digits.size() > 9) return false;
  pid_t pid = 0;
  for (const char ch : digits) {
    if (ch < '0' || ch > '9') return false;
    pid = pid * 10 + (ch - '0');
  }
  return pid > 0 && pid != ::getpid() && ::kill(pid, 0) != 0 && errno == ESRCH;
}

// A rewrite killed between writing its copy and renaming it leaves the copy behind:
// NAME.new-PID (ReplaceFile) or .NAME.new-PID-N (CreateWithContent). The next rewrite of the
// same file removes those of processes that are gone, and nothing else. (A process of another
// machine sharing the folder over the network cannot be told from a gone one; its copy lives
// only for the moment of its own rewrite.)
void RemoveStaleCopies(const Text& name) {
  const Text folder = FolderPart(name);
  const Text last = name.substr(folder.size());
  DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
  if (dir == nullptr) return;
  const Text replaced = last + ".new-", created = "." + last + ".new-";
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view n = entry->d_name;
    bool stale = false;
    if (n.starts_with(replaced)) {
      stale = GoneProcess(n.substr(replaced.size()));
    } else if (n.starts_with(created)) {
      const std::string_view rest = n.substr(created.size());
      const size_t dash = rest.find('-');
      const std::string_view serial = dash == std::string_view::npos ? "" : rest.substr(dash + 1);
      stale = !serial.empty() && serial.find_first_not_of("0123456789") == std::string_view::npos &&
              GoneProcess(rest.substr(0, dash));
    }
    if (stale) ::unlink((folder + Text(n)).c_str());
  }
  ::closedir(dir);
}

// One write of the whole content, then close; false with the reason.
bool WriteOnce(int fd, const Text& bytes, Text& error) {
  ssize_t n;
  do {
    n = ::write(fd, bytes.data(), bytes.size());
  } while (n < 0 && errno == EINTR);
  bool ok = n == static_cast<ssize_t>(bytes.size());
  if (!ok) error = n < 0 ? std::strerror(errno) : "short write";
  if (::close(fd) != 0 && ok) {
    error = std::strerror(errno);
    ok = false;
  }
  return ok;
}

// Creates the file and then writes it: between the two another node may already see it empty.
// For file systems without hard links.
CreateOutcome CreateThenWrite(const Text& name, const Text& bytes, Text& error) {
  const int fd = OpenRetrying(name, O_WRONLY | O_CREAT | O_EXCL | O_APPEND);
  if (fd < 0) {
    if (errno == EEXIST) return CreateOutcome::kExists;
    error = std::strerror(errno);
    return CreateOutcome::kFailed;
  }
  return WriteOnce(fd, bytes, error) ? CreateOutcome::kCreated : CreateOutcome::kFailed;
}

}  // namespace

CreateOutcome HostFiles::CreateWithContent(const Text& name, const Text& bytes, Text& error) {
  error.clear();
  if (!UsableName(name, error)) return CreateOutcome::kFailed;
  // The content goes into a file of this process's own first, which is then linked under the
  // name: link() fails when the name exists, so the file appears whole or not at all.
  RemoveStaleCopies(name);
  const Text folder = FolderPart(name);
  const Text last = name.substr(folder.size());
  static unsigned serial = 0;
  const Text temp =
      folder + "." + last + ".new-" + std::to_string(::getpid()) + "-" + std::to_string(++serial);
  const int fd = OpenRetrying(temp, O_WRONLY | O_CREAT | O_EXCL);
  if (fd < 0) return CreateThenWrite(name, bytes, error);  // gives the name's own reason
  if (!WriteOnce(fd, bytes, error)) {
    ::unlink(temp.c_str());
    return CreateOutcome::kFailed;
  }
  const int linked = ::link(temp.c_str(), name.c_str());
  const int link_errno = errno;
  ::unlink(temp.c_str());
  if (linked == 0) return CreateOutcome::kCreated;
  if (link_errno == EEXIST) return CreateOutcome::kExists;
  return CreateThenWrite(name, bytes, error);
}

std::unique_ptr<FileLock> HostFiles::AcquireLock(const Text& name, LockMode mode, int wait_ms,
                                                 Text& error) {
  error.clear();
  int fd = OpenFileOnly(name, O_RDWR | O_CREAT, false, error);
  // A reader needs no write permission on the lock file of a node of another user.
  if (fd < 0 && errno == EACCES && mode == LockMode::kShared) {
    fd = OpenFileOnly(name, O_RDONLY, false, error);
  }
  if (fd < 0) return nullptr;
  // An open-file lock, not a process lock: closing any other descriptor of the file cannot
  // drop it, and it ends with this descriptor even if the process dies. The descriptor is
  // closed however the wait ends (a stop signal's ending raised from its pause, too).
  auto lock = std::make_unique<HostFileLock>(fd);
  if (!WaitForLock(fd, mode == LockMode::kShared ? F_RDLCK : F_WRLCK, wait_ms, lock_wait(),
                   error)) {
    return nullptr;
  }
  return lock;
}

std::unique_ptr<RecordFile> HostFiles::OpenRecords(const Text& name, RecordFile::Mode mode,
                                                   Text& error) {
  using Mode = RecordFile::Mode;
  error.clear();
  const int flags = mode == Mode::kCreate     ? O_RDWR | O_CREAT
                    : mode == Mode::kExisting ? O_RDWR
                                              : O_RDONLY;
  // Without blocking: a FIFO opened for reading only would wait for a writer.
  const int fd = OpenFileOnly(name, flags, false, error);
  if (fd < 0) return nullptr;
  return std::make_unique<HostRecordFile>(fd, *this);
}

int64_t HostRecordFile::Size() {
  struct stat st;
  if (::fstat(fd_, &st) != 0) return -1;
  return st.st_size;
}

bool HostRecordFile::ReadAt(int64_t offset, uint8_t* data, size_t n) {
  size_t done = 0;
  while (done < n) {
    const ssize_t got = ::pread(fd_, data + done, n - done, offset + static_cast<off_t>(done));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    done += static_cast<size_t>(got);
  }
  return true;
}

// A short write is followed by one for the rest, so that the reason (a full disk, most often)
// is the system's own.
bool HostRecordFile::WriteAt(int64_t offset, const uint8_t* data, size_t n, Text& error) {
  size_t done = 0;
  while (done < n) {
    const ssize_t put = ::pwrite(fd_, data + done, n - done, offset + static_cast<off_t>(done));
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) {
      error = put < 0 ? std::strerror(errno) : "short write";
      return false;
    }
    done += static_cast<size_t>(put);
  }
  return true;
}

bool HostRecordFile::Truncate(int64_t size, Text& error) {
  int rc;
  do {
    rc = ::ftruncate(fd_, static_cast<off_t>(size));
  } while (rc != 0 && errno == EINTR);
  if (rc == 0) rc = ::fsync(fd_);
  if (rc == 0) return true;
  error = std::strerror(errno);
  return false;
}

namespace {

// The file a name stands for: a symlink's target, so that a replacement renames over the file
// and leaves the link; the name itself for a file that does not exist yet.
Text TargetOf(const Text& name) {
  char* real = ::realpath(name.c_str(), nullptr);
  if (real == nullptr) return name;
  const Text target(real);
  std::free(real);
  return target;
}

// Flushes a folder, so that a rename in it survives a power cut.
void SyncFolder(const Text& file) {
  const Text folder = FolderPart(file).empty() ? Text(".") : FolderPart(file);
  const int fd = OpenRetrying(folder, O_RDONLY | O_DIRECTORY);
  if (fd < 0) return;
  (void)::fsync(fd);
  ::close(fd);
}

// Writes `bytes` as the whole new content of the file `name` names: a copy beside it with the
// old one's mode, group and (where the process may) owner, flushed, renamed over it, and the
// folder flushed. A crash at any instant leaves the old file or the new one. `no_room`, when
// given, is set when the folder takes no new file (no write permission on it).
bool ReplaceWhole(const Text& name, const Text& bytes, Text& error, bool* no_room) {
  const Text target = TargetOf(name);
  RemoveStaleCopies(target);
  const Text temp = target + ".new-" + std::to_string(::getpid());
  const int fd = OpenRetrying(temp, O_WRONLY | O_CREAT | O_TRUNC | O_NONBLOCK, 0600);
  if (fd < 0) {
    if (no_room != nullptr) *no_room = errno == EACCES || errno == EPERM;
    error = std::strerror(errno);
    return false;
  }
  // The nodes of a board may run as other users of one group: the new file keeps what let
  // them read and write the old one.
  struct stat st;
  if (::stat(target.c_str(), &st) == 0) {
    // Only root may give a file away; anyone else keeps at least the group, where a member.
    if (::fchown(fd, st.st_uid, st.st_gid) != 0 &&
        ::fchown(fd, static_cast<uid_t>(-1), st.st_gid) != 0) {
      // Neither: the copy stays this user's, as any new file of theirs would be.
    }
    (void)::fchmod(fd, st.st_mode & 07777);
  } else {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    (void)::fchmod(fd, 0666 & ~mask);
  }
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      error = n < 0 ? std::strerror(errno) : "short write";
      break;
    }
    done += static_cast<size_t>(n);
  }
  if (error.empty() && ::fsync(fd) != 0) error = std::strerror(errno);
  if (::close(fd) != 0 && error.empty()) error = std::strerror(errno);
  if (error.empty() && ::rename(temp.c_str(), target.c_str()) != 0) error = std::strerror(errno);
  if (!error.empty()) {
    ::unlink(temp.c_str());
    return false;
  }
  SyncFolder(target);
  return true;
}

}  // namespace

bool HostFiles::ReplaceFile(const Text& name, const Text& bytes, Text& error) {
  error.clear();
  if (!UsableName(name, error)) return false;
  return ReplaceWhole(name, bytes, error, nullptr);
}

bool HostFiles::ReplaceHead(const Text& name, const Text& head, bool& in_place, Text& error) {
  error.clear();
  in_place = false;
  if (!UsableName(name, error)) return false;
  // The old file whole: every byte behind the head stays as it was.
  Text old;
  if (!ReadFilePrefix(name, kMaxHeadFile, old, error)) return false;
  if (old.size() >= kMaxHeadFile) {
    error = "longer than " + std::to_string(kMaxHeadFile) + " bytes";
    return false;
  }
  Text bytes = head;
  if (old.size() > head.size()) bytes += old.substr(head.size());
  bool no_room = false;
  if (ReplaceWhole(name, bytes, error, &no_room)) return true;
  if (!no_room) return false;
  // A folder that takes no new file (the board's own, not writable by the door's user): the
  // head is written where it stands, which is all such a folder allows.
  in_place = true;
  return WriteInPlace(name, head, error);
}

void HostRecordFile::Unlock() {
  struct flock lock {};
  lock.l_type = F_UNLCK;
  lock.l_whence = SEEK_SET;
  ::fcntl(fd_, F_OFD_SETLK, &lock);
}

}  // namespace rv
