// Files that several nodes of a board share: created once, replaced whole, and locked.
//
// The nodes' shared folder is writable by every user of the board's group, so anyone of them
// may put a file or a symbolic link at any name the door or its tools are about to write. So a
// new copy (of a file replaced whole, or of one created whole) is made as a file of this
// process's own under a name drawn at random, with O_EXCL and O_NOFOLLOW (never through a link,
// never into a file someone put there), in the folder of the file it becomes; it is given its
// mode and owner on its descriptor before it holds a byte, written through that descriptor
// only, and renamed (or linked) into place only while its name is still its own.
//
// Locks are open-file locks on a lock file of their own, tried without blocking and tried again
// between pauses of the wait's LockWait until the wait's bound: no SIGALRM and no interval
// timer, so the signal mask the door was started with cannot stretch a wait, and no wait can
// disarm the alarm that bounds a hurried ending (host/stop_signals.cpp).
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <string>

#include "host/host.h"
#include "host/host_files.h"

namespace rv {

namespace {

std::function<void(const std::string&)>& NewCopyHook() {
  static std::function<void(const std::string&)> hook;
  return hook;
}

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
  std::optional<FileIdentity> Identity() override {
    struct stat st;
    if (::fstat(fd_, &st) != 0) return std::nullopt;
    return FileIdentity{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
  }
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

void SetNewCopyHookForTests(std::function<void(const std::string& path)> hook) {
  NewCopyHook() = std::move(hook);
}

Text RandomNamePart() {
  uint64_t value = 0;
  if (::getrandom(&value, sizeof value, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof value)) {
    timespec ts;
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    value = (uint64_t(ts.tv_sec) * 1000000007u) ^ uint64_t(ts.tv_nsec) * 0x9E3779B97F4A7C15u ^
            uint64_t(::getpid());
  }
  static constexpr char kHex[] = "0123456789abcdef";
  Text out(16, '0');
  for (char& ch : out) {
    ch = kHex[value & 15];
    value >>= 4;
  }
  return out;
}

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
// .NAME.new-PID-X (X its random part; a serial number in earlier versions), or NAME.new-PID of
// earlier versions. The next rewrite of the same file removes those of processes that are
// gone, and nothing else. (A process of another machine sharing the folder over the network
// cannot be told from a gone one; its copy lives only for the moment of its own rewrite.)
void RemoveStaleCopies(const Text& name) {
  const Text folder = FolderPart(name);
  const Text last = name.substr(folder.size());
  DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
  if (dir == nullptr) return;
  const Text replaced = last + ".new-", copy = "." + last + ".new-";
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view n = entry->d_name;
    bool stale = false;
    if (n.starts_with(replaced)) {
      stale = GoneProcess(n.substr(replaced.size()));
    } else if (n.starts_with(copy)) {
      const std::string_view rest = n.substr(copy.size());
      const size_t dash = rest.find('-');
      const std::string_view tail = dash == std::string_view::npos ? "" : rest.substr(dash + 1);
      stale = !tail.empty() &&
              tail.find_first_not_of("0123456789abcdef") == std::string_view::npos &&
              GoneProcess(rest.substr(0, dash));
    }
    if (stale) ::unlink((folder + Text(n)).c_str());
  }
  ::closedir(dir);
}

// The mode, group and owner a new file gets: the file it replaces or backs up, else a new
// file's (0666 less the umask, this process's own).
struct Attributes {
  bool copied = false;
  uid_t uid = 0;
  gid_t gid = 0;
  mode_t mode = 0;
};

Attributes NewFileAttributes() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  Attributes a;
  a.mode = 0666 & ~mask;
  return a;
}

// Those of the regular file `last` in the open folder `dir`; a new file's when there is none.
// A link in its place (planted since its name was resolved) is refused.
bool AttributesAt(int dir, const Text& last, Attributes& a, Text& error) {
  a = NewFileAttributes();
  struct stat st;
  if (::fstatat(dir, last.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno == ENOENT) return true;
    error = std::strerror(errno);
    return false;
  }
  if (!S_ISREG(st.st_mode)) {
    error = S_ISLNK(st.st_mode) ? Text("replaced by a symbolic link meanwhile")
                                : FileKindProblem(st, false);
    return false;
  }
  a.copied = true;
  a.uid = st.st_uid;
  a.gid = st.st_gid;
  a.mode = st.st_mode & 07777;
  return true;
}

// The nodes of a board may run as other users of one group: a copy keeps what let them read
// and write the old file. Set on the descriptor, before the first byte.
void Give(int fd, const Attributes& a) {
  if (a.copied) {
    // Only root may give a file away; anyone else keeps at least the group, where a member.
    if (::fchown(fd, a.uid, a.gid) != 0 && ::fchown(fd, static_cast<uid_t>(-1), a.gid) != 0) {
      // Neither: the copy stays this user's, as any new file of theirs would be.
    }
  }
  (void)::fchmod(fd, a.mode);  // after fchown, which may clear the set-id bits
}

// One write of the whole content; false with the reason.
bool WriteOnce(int fd, const Text& bytes, Text& error) {
  ssize_t n;
  do {
    n = ::write(fd, bytes.data(), bytes.size());
  } while (n < 0 && errno == EINTR);
  if (n == static_cast<ssize_t>(bytes.size())) return true;
  error = n < 0 ? Text(std::strerror(errno))
                : "only " + std::to_string(n) + " of " + std::to_string(bytes.size()) +
                      " bytes written";
  return false;
}

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// A new file of this process's own in a folder, under a name nobody can foresee; removed when
// destroyed unless it became the file it was made for.
class NewCopy {
 public:
  NewCopy() = default;
  ~NewCopy() {
    if (fd_ >= 0) ::close(fd_);
    if (!placed_ && StillNamed()) ::unlinkat(dir_, name_.c_str(), 0);
    if (dir_ >= 0) ::close(dir_);
  }
  NewCopy(const NewCopy&) = delete;
  NewCopy& operator=(const NewCopy&) = delete;

  // Creates it in `folder` (empty: the current one) for the file `last` there. `no_room` tells
  // a folder this process may not create files in.
  bool Open(const Text& folder, const Text& last, Text& error) {
    dir_ = OpenRetrying(folder.empty() ? Text(".") : folder, O_RDONLY | O_DIRECTORY);
    if (dir_ < 0) {
      error = std::strerror(errno);
      return false;
    }
    folder_ = folder;
    for (int tries = 0; tries < 100; ++tries) {
      name_ = "." + last + ".new-" + std::to_string(::getpid()) + "-" + RandomNamePart();
      do {
        fd_ = ::openat(dir_, name_.c_str(),
                       O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
      } while (fd_ < 0 && errno == EINTR);
      if (fd_ >= 0) break;
      if (errno != EEXIST) {
        no_room_ = errno == EACCES || errno == EPERM;
        error = std::strerror(errno);
        return false;
      }
    }
    if (fd_ < 0) {
      error = "no free name for a new copy";
      return false;
    }
    if (::fstat(fd_, &own_) != 0) {
      error = std::strerror(errno);
      return false;
    }
    if (NewCopyHook()) NewCopyHook()(folder_ + name_);
    return true;
  }

  int dir() const { return dir_; }
  int fd() const { return fd_; }
  bool no_room() const { return no_room_; }

  // Closes the descriptor, reporting what a delayed write error may say then.
  bool Close(Text& error) {
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) == 0) return true;
    error = std::strerror(errno);
    return false;
  }

  // Renames it over `last`, so that the folder has the new file under that name.
  bool RenameOver(const Text& last, Text& error) {
    if (!StillNamed()) {
      error = "its new copy was replaced by another file while it was written";
      return false;
    }
    if (::renameat(dir_, name_.c_str(), dir_, last.c_str()) != 0) {
      error = std::strerror(errno);
      return false;
    }
    placed_ = true;
    return Holds(last, error);
  }

  // Links it as `last`, which must not exist yet: kExists when it does. `link_errno` is the
  // system's reason when the link itself failed.
  CreateOutcome LinkAs(const Text& last, Text& error, int& link_errno) {
    link_errno = 0;
    if (!StillNamed()) {
      error = "its new copy was replaced by another file while it was written";
      return CreateOutcome::kFailed;
    }
    if (::linkat(dir_, name_.c_str(), dir_, last.c_str(), 0) != 0) {
      link_errno = errno;
      if (errno == EEXIST) return CreateOutcome::kExists;
      error = std::strerror(errno);
      return CreateOutcome::kFailed;
    }
    if (!Holds(last, error)) {
      // What the link made is not this copy: it goes again.
      ::unlinkat(dir_, last.c_str(), 0);
      return CreateOutcome::kFailed;
    }
    return CreateOutcome::kCreated;
  }

  // Flushes the folder, so that a rename or a link in it survives a power cut.
  void SyncFolder() const { (void)::fsync(dir_); }

 private:
  // True while its name still is this file (nobody has put anything else in its place).
  bool StillNamed() const {
    struct stat st;
    return dir_ >= 0 && !name_.empty() &&
           ::fstatat(dir_, name_.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && SameFile(st, own_);
  }
  // True when `last` is this file now.
  bool Holds(const Text& last, Text& error) const {
    struct stat st;
    if (::fstatat(dir_, last.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && SameFile(st, own_)) {
      return true;
    }
    error = "replaced by another file while it was written";
    return false;
  }

  int dir_ = -1, fd_ = -1;
  Text folder_, name_;
  struct stat own_ {};
  bool placed_ = false, no_room_ = false;
};

// The file a name stands for, as a new copy must replace it: the name itself when it is no
// symbolic link (or names nothing yet); else, link by link, the file that a link of this
// process's user, of root or of the owner of the link's folder names. A link of anyone else's
// is refused: in a folder that other users may write, any of them could have put it there to
// make this process write the file it names (the kernel's protected_symlinks rule, for the
// folders that rule does not cover).
bool TargetOf(const Text& name, Text& target, Text& error) {
  target = name;
  for (int links = 0; links < 40; ++links) {
    struct stat st;
    if (::lstat(target.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return true;
    const Text folder = FolderPart(target);
    struct stat owner;
    const bool trusted =
        st.st_uid == ::geteuid() || st.st_uid == 0 ||
        (::stat(folder.empty() ? "." : folder.c_str(), &owner) == 0 && owner.st_uid == st.st_uid);
    if (!trusted) {
      error =
          "a symbolic link of another user's (uid " + std::to_string(st.st_uid) + "), not followed";
      return false;
    }
    char buf[PATH_MAX];
    const ssize_t n = ::readlink(target.c_str(), buf, sizeof buf);
    if (n < 0 || n >= static_cast<ssize_t>(sizeof buf)) {
      error = n < 0 ? std::strerror(errno) : std::strerror(ENAMETOOLONG);
      return false;
    }
    const Text next(buf, static_cast<size_t>(n));
    target = next.starts_with('/') ? next : folder + next;
  }
  error = std::strerror(ELOOP);
  return false;
}

// Creates the file and then writes it: between the two another node may already see it empty.
// For file systems without hard links.
CreateOutcome CreateThenWrite(const Text& name, const Text& bytes, const Attributes& a,
                              Text& error) {
  const int fd = OpenRetrying(name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_APPEND, 0600);
  if (fd < 0) {
    if (errno == EEXIST) return CreateOutcome::kExists;
    error = std::strerror(errno);
    return CreateOutcome::kFailed;
  }
  Give(fd, a);
  bool ok = WriteOnce(fd, bytes, error);
  if (::close(fd) != 0 && ok) {
    error = std::strerror(errno);
    ok = false;
  }
  return ok ? CreateOutcome::kCreated : CreateOutcome::kFailed;
}

}  // namespace

CreateOutcome HostFiles::CreateWithContent(const Text& name, const Text& bytes, const Text& like,
                                           Text& error) {
  error.clear();
  if (!UsableName(name, error)) return CreateOutcome::kFailed;
  // The content goes into a new copy first, which is then linked under the name: link()
  // fails when the name exists, so the file appears whole or not at all.
  RemoveStaleCopies(name);
  const Text folder = FolderPart(name);
  const Text last = name.substr(folder.size());
  NewCopy copy;
  if (!copy.Open(folder, last, error)) {
    if (!like.empty()) return CreateOutcome::kFailed;
    error.clear();
    return CreateThenWrite(name, bytes, NewFileAttributes(), error);  // the name's own reason
  }
  Attributes a = NewFileAttributes();
  if (!like.empty()) {
    Text like_target;
    if (!TargetOf(like, like_target, error)) {
      error = like + ": " + error;
      return CreateOutcome::kFailed;
    }
    const Text like_folder = FolderPart(like_target);
    const int dir = OpenRetrying(like_folder.empty() ? Text(".") : like_folder, O_RDONLY);
    const bool known =
        dir >= 0 && AttributesAt(dir, like_target.substr(like_folder.size()), a, error);
    if (dir >= 0) ::close(dir);
    if (!known || !a.copied) {
      error = like + ": " + (error.empty() ? Text(std::strerror(ENOENT)) : error);
      return CreateOutcome::kFailed;
    }
  }
  Give(copy.fd(), a);
  if (!WriteOnce(copy.fd(), bytes, error) || !copy.Close(error)) return CreateOutcome::kFailed;
  int link_errno = 0;
  const CreateOutcome outcome = copy.LinkAs(last, error, link_errno);
  if (outcome == CreateOutcome::kCreated) copy.SyncFolder();
  if (outcome != CreateOutcome::kFailed || link_errno == 0) return outcome;
  error.clear();
  return CreateThenWrite(name, bytes, a, error);  // a file system without hard links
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

// Writes `bytes` as the whole new content of the file `name` stands for (TargetOf): a new copy
// beside it with the old one's mode, group and (where the process may) owner, flushed, renamed
// over it, and the folder flushed. A crash at any instant leaves the old file or the new one.
// `no_room`, when given, is set when the folder takes no new file (no write permission on it).
bool ReplaceWhole(const Text& name, const Text& bytes, Text& error, bool* no_room) {
  Text target;
  if (!TargetOf(name, target, error)) return false;
  RemoveStaleCopies(target);
  const Text folder = FolderPart(target);
  const Text last = target.substr(folder.size());
  NewCopy copy;
  if (!copy.Open(folder, last, error)) {
    if (no_room != nullptr) *no_room = copy.no_room();
    return false;
  }
  Attributes a;
  if (!AttributesAt(copy.dir(), last, a, error)) return false;
  Give(copy.fd(), a);
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(copy.fd(), bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      error = n < 0 ? std::strerror(errno) : "nothing written";
      return false;
    }
    done += static_cast<size_t>(n);
  }
  if (::fsync(copy.fd()) != 0) {
    error = std::strerror(errno);
    return false;
  }
  if (!copy.Close(error) || !copy.RenameOver(last, error)) return false;
  copy.SyncFolder();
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
