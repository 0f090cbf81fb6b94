#include "host/uucp_lock.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host/host_files.h"

namespace rv {
namespace {

// Without blocking: a FIFO put in a lock file's place must not hold the door.
std::string ReadSmallFile(const std::string& name) {
  const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return {};
  char buf[64];
  const ssize_t n = ::read(fd, buf, sizeof buf);
  ::close(fd);
  return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string{};
}

bool Alive(pid_t pid) {
  return pid > 0 && (::kill(pid, 0) == 0 || errno == EPERM);
}

pid_t ParentOf(pid_t pid) {
  const std::string stat = ReadSmallFile("/proc/" + std::to_string(pid) + "/stat");
  // "pid (comm) state ppid ...": comm may hold blanks and parentheses, so look after the last ')'.
  const size_t close = stat.rfind(')');
  if (close == std::string::npos) return 0;
  int ppid = 0;
  char state = 0;
  if (std::sscanf(stat.c_str() + close + 1, " %c %d", &state, &ppid) != 2) return 0;
  return ppid;
}

}  // namespace

pid_t LockFilePid(const std::string& contents) {
  if (contents.size() == 4) {
    // The old binary form: a native int.
    int pid = 0;
    std::memcpy(&pid, contents.data(), 4);
    if (pid > 0) return pid;
  }
  const char* p = contents.c_str();
  while (*p == ' ' || *p == '\t') ++p;
  char* end = nullptr;
  const long pid = std::strtol(p, &end, 10);
  if (end == p || pid <= 0 || pid > 0x3FFFFFFF) return 0;
  return static_cast<pid_t>(pid);
}

bool IsSelfOrAncestor(pid_t pid) {
  if (pid <= 0) return false;
  pid_t p = ::getpid();
  for (int depth = 0; p > 0 && depth < 256; ++depth) {
    if (p == pid) return true;
    if (p == 1) break;
    p = p == ::getpid() ? ::getppid() : ParentOf(p);
  }
  return false;
}

bool UucpLock::Acquire(const std::string& dir, const std::string& device, std::string& error) {
  Release();
  if (dir.empty()) return true;
  const size_t slash = device.rfind('/');
  const std::string name = slash == std::string::npos ? device : device.substr(slash + 1);
  const std::string file = dir + "/LCK.." + name;
  char content[16];
  std::snprintf(content, sizeof content, "%10d\n", static_cast<int>(::getpid()));
  for (int attempt = 0; attempt < 2; ++attempt) {
    // A new file of our own under a name nobody can foresee: the lock folder is everyone's, and
    // a link or a file put at a name known in advance must never be written through.
    std::string temp;
    int fd = -1;
    for (int tries = 0; tries < 100 && fd < 0; ++tries) {
      temp = dir + "/LTMP." + std::to_string(::getpid()) + "." + RandomNamePart();
      fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
      if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) return true;  // no writable lock directory: the other locks still hold
    const bool written = ::write(fd, content, 11) == 11;
    ::close(fd);
    // link() is atomic even where O_EXCL is not: two nodes can never both win.
    const bool linked = written && ::link(temp.c_str(), file.c_str()) == 0;
    const int link_errno = errno;
    ::unlink(temp.c_str());
    if (linked) {
      file_ = file;
      owned_ = true;
      return true;
    }
    if (!written || link_errno != EEXIST) return true;
    const pid_t holder = LockFilePid(ReadSmallFile(file));
    if (holder > 0 && IsSelfOrAncestor(holder)) return true;  // our getty's or board's lock
    if (holder > 0 && Alive(holder)) {
      error = std::string(std::strerror(EBUSY)) + " (locked by process " + std::to_string(holder) +
              ", " + file + ")";
      return false;
    }
    ::unlink(file.c_str());  // stale: its owner is gone (or the file is unreadable garbage)
  }
  error = std::string(std::strerror(EBUSY)) + " (" + file + ")";
  return false;
}

void UucpLock::Release() {
  if (owned_) {
    // Only our own lock goes: someone may have broken it and taken the line meanwhile.
    if (LockFilePid(ReadSmallFile(file_)) == ::getpid()) ::unlink(file_.c_str());
  }
  owned_ = false;
  file_.clear();
}

}  // namespace rv
