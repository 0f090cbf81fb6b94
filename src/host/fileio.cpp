#include "util/fileio.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace rv {

namespace {

bool Exists(const std::string& name) {
  struct stat st;
  return !name.empty() && ::stat(name.c_str(), &st) == 0;
}

std::string Folded(std::string s, bool upper) {
  for (char& ch : s) {
    if (upper && ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 32);
    if (!upper && ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch + 32);
  }
  return s;
}

}  // namespace

bool FileExists(const Text& name) {
  if (name.empty() || name.find('\0') != Text::npos) return false;
  const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat st;
  const bool regular = ::fstat(fd, &st) == 0 && !S_ISDIR(st.st_mode);
  ::close(fd);
  return regular;
}

Text ResolveFileName(const Text& name) {
  if (name.empty() || name.find('\0') != Text::npos || Exists(name)) return name;
  const size_t slash = name.rfind('/');
  const std::string folder = slash == std::string::npos ? "" : name.substr(0, slash + 1);
  const std::string last = slash == std::string::npos ? name : name.substr(slash + 1);
  // Only the last component changes case: a folder given in the wrong case is not guessed.
  for (bool upper : {true, false}) {
    const std::string candidate = folder + Folded(last, upper);
    if (Exists(candidate)) return candidate;
  }
  DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
  if (dir == nullptr) return name;
  Text found = name;
  const std::string want = Folded(last, true);
  while (dirent* entry = ::readdir(dir)) {
    if (Folded(entry->d_name, true) == want) {
      found = folder + entry->d_name;
      break;
    }
  }
  ::closedir(dir);
  return found;
}

bool AppendLine(const Text& name, const Text& bytes, Text& error) {
  error.clear();
  if (name.empty() || name.find('\0') != Text::npos) {
    error = "invalid file name";
    return false;
  }
  int fd;
  do {
    fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    error = std::strerror(errno);
    return false;
  }
  // One write of the whole line; only a full disk or a signal could cut it, and then the rest
  // follows at once.
  size_t done = 0;
  bool ok = true;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      error = n < 0 ? std::strerror(errno) : "nothing written";
      ok = false;
      break;
    }
    done += static_cast<size_t>(n);
  }
  if (::close(fd) != 0 && ok) {
    error = std::strerror(errno);
    ok = false;
  }
  return ok;
}

}  // namespace rv
