// A full file system for the process tests where none can be mounted: preloaded into the door
// (LD_PRELOAD), this library lets write and pwrite on a regular file under the folder named by
// RV_FULL_DISK (ending in '/') use only the blocks the file already has, as a disk with no free
// block does: a write past them writes what fits and then fails with ENOSPC. Every other file,
// and every other call, goes to the system as it is.
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

using WriteFn = ssize_t (*)(int, const void*, size_t);
using PwriteFn = ssize_t (*)(int, const void*, size_t, off_t);

bool UnderTheFullDisk(int fd) {
  const char* folder = std::getenv("RV_FULL_DISK");
  struct stat st {};
  if (folder == nullptr || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return false;
  char link[64];
  char path[PATH_MAX];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  const ssize_t n = ::readlink(link, path, sizeof path - 1);
  if (n <= 0) return false;
  path[n] = '\0';
  return std::strncmp(path, folder, std::strlen(folder)) == 0;
}

// How much of `n` bytes at `offset` fits in the blocks the file has; -1 (ENOSPC) when nothing
// does.
ssize_t Fits(int fd, off_t offset, size_t n) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return static_cast<ssize_t>(n);
  const off_t room = std::max<off_t>(st.st_size, static_cast<off_t>(st.st_blocks) * 512);
  if (offset + static_cast<off_t>(n) <= room) return static_cast<ssize_t>(n);
  if (offset >= room) {
    errno = ENOSPC;
    return n == 0 ? 0 : -1;
  }
  return static_cast<ssize_t>(room - offset);
}

}  // namespace

extern "C" ssize_t write(int fd, const void* data, size_t n) {
  static const auto next = reinterpret_cast<WriteFn>(::dlsym(RTLD_NEXT, "write"));
  if (UnderTheFullDisk(fd)) {
    const off_t at =
        (::fcntl(fd, F_GETFL) & O_APPEND) ? ::lseek(fd, 0, SEEK_END) : ::lseek(fd, 0, SEEK_CUR);
    const ssize_t fits = Fits(fd, at, n);
    if (fits <= 0) return fits;
    n = static_cast<size_t>(fits);
  }
  return next(fd, data, n);
}

extern "C" ssize_t pwrite(int fd, const void* data, size_t n, off_t offset) {
  static const auto next = reinterpret_cast<PwriteFn>(::dlsym(RTLD_NEXT, "pwrite"));
  if (UnderTheFullDisk(fd)) {
    const ssize_t fits = Fits(fd, offset, n);
    if (fits <= 0) return fits;
    n = static_cast<size_t>(fits);
  }
  return next(fd, data, n, offset);
}

extern "C" ssize_t pwrite64(int fd, const void* data, size_t n, off_t offset) {
  return pwrite(fd, data, n, offset);
}
