#include "host/host.h"
#include "host/host_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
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

bool IsNullDevice(const struct stat& st) {
  struct stat null;
  return S_ISCHR(st.st_mode) && ::stat("/dev/null", &null) == 0 && S_ISCHR(null.st_mode) &&
         st.st_rdev == null.st_rdev;
}

}  // namespace

Text FileKindProblem(const struct stat& st, bool null_ok) {
  if (S_ISREG(st.st_mode)) return {};
  if (S_ISDIR(st.st_mode)) return std::strerror(EISDIR);
  if (S_ISFIFO(st.st_mode)) return "Is a FIFO";
  if (S_ISSOCK(st.st_mode)) return "Is a socket";
  if (S_ISBLK(st.st_mode)) return "Is a block device";
  if (S_ISCHR(st.st_mode)) return null_ok && IsNullDevice(st) ? "" : "Is a character device";
  return "Is not a regular file";
}

Text OpenProblem(const Text& name, int err, bool null_ok) {
  struct stat st;
  if (err != ENOENT && ::stat(name.c_str(), &st) == 0) {
    if (Text kind = FileKindProblem(st, null_ok); !kind.empty()) return kind;
  }
  return std::strerror(err);
}

int OpenRetrying(const Text& name, int flags, mode_t mode) {
  int fd;
  do {
    fd = ::open(name.c_str(), flags | O_CLOEXEC, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

bool UsableName(const Text& name, Text& error) {
  if (name.empty() || name.find('\0') != Text::npos) {
    error = "invalid file name";
    return false;
  }
  return true;
}

int OpenFileOnly(const Text& name, int flags, bool null_ok, Text& error, mode_t mode) {
  if (!UsableName(name, error)) {
    errno = EINVAL;
    return -1;
  }
  const int fd = OpenRetrying(name, flags | O_NONBLOCK, mode);
  if (fd < 0) {
    const int err = errno;
    error = OpenProblem(name, err, null_ok);
    errno = err;
    return -1;
  }
  struct stat st;
  error = ::fstat(fd, &st) != 0 ? std::strerror(errno) : FileKindProblem(st, null_ok);
  if (error.empty()) return fd;
  ::close(fd);
  errno = EINVAL;
  return -1;
}

bool HostFiles::FileExists(const Text& name) {
  if (name.empty() || name.find('\0') != Text::npos) return false;
  const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat st;
  const bool readable = ::fstat(fd, &st) == 0 && FileKindProblem(st, true).empty();
  ::close(fd);
  return readable;
}

bool HostFiles::PathExists(const Text& name) {
  return name.find('\0') == Text::npos && Exists(name);
}

bool HostFiles::FolderExists(const Text& name) {
  struct stat st;
  return !name.empty() && name.find('\0') == Text::npos && ::stat(name.c_str(), &st) == 0 &&
         S_ISDIR(st.st_mode);
}

Text HostFiles::ResolveFileName(const Text& name) {
  if (name.empty() || name.find('\0') != Text::npos || Exists(name)) return name;
  const std::string folder = FolderPart(name);
  const std::string last = name.substr(folder.size());
  // The whole name in capitals, then in small letters, as a DOS-era board spells its folders
  // and files; then only the last component in either case, and in any case at last.
  for (bool upper : {true, false}) {
    const std::string candidate = Folded(name, upper);
    if (Exists(candidate)) return candidate;
  }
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

namespace {

// Opens an existing file (or one `flags` may create) for writing without blocking, and only
// when it is a regular file or /dev/null; -1 with the reason in `error` otherwise.
int OpenForWriting(const Text& name, int flags, Text& error, bool null_ok = true) {
  return OpenFileOnly(name, O_WRONLY | flags, null_ok, error);
}

// Writes `bytes` with one write(), then closes the descriptor. A write that takes only part of
// them (a disk nearly full, a quota) is an error: a second write for the rest could land behind
// another node's line, which O_APPEND keeps apart only within one write.
bool WriteLineAndClose(int fd, const Text& bytes, Text& error) {
  ssize_t n;
  do {
    n = ::write(fd, bytes.data(), bytes.size());
  } while (n < 0 && errno == EINTR);
  bool ok = n == static_cast<ssize_t>(bytes.size());
  if (!ok) {
    error = n < 0 ? Text(std::strerror(errno))
                  : "only " + std::to_string(n) + " of " + std::to_string(bytes.size()) +
                        " bytes written";
  }
  if (::close(fd) != 0 && ok) {
    error = std::strerror(errno);
    ok = false;
  }
  return ok;
}

}  // namespace

bool HostFiles::AppendLine(const Text& name, const Text& bytes, const Text& header_when_new,
                           Text& error) {
  error.clear();
  if (!UsableName(name, error)) return false;
  if (header_when_new.empty()) {
    const int fd = OpenForWriting(name, O_CREAT | O_APPEND, error);
    return fd >= 0 && WriteLineAndClose(fd, bytes, error);
  }
  // A file that is there gets the line; a missing one is created with the header and the line
  // as its whole content at once, so a node that starts the same file at the same moment can
  // never put its line in front of the header. The loop covers a file removed in between.
  for (int tries = 0; tries < 3; ++tries) {
    const int fd = OpenForWriting(name, O_APPEND, error);
    if (fd >= 0) return WriteLineAndClose(fd, bytes, error);
    if (error != std::strerror(ENOENT)) return false;
    error.clear();
    switch (CreateWithContent(name, header_when_new + bytes, {}, error)) {
      case CreateOutcome::kCreated:
        return true;
      case CreateOutcome::kFailed:
        return false;
      case CreateOutcome::kExists:
        break;  // another node was first: append to its file
    }
  }
  error = std::strerror(ENOENT);
  return false;
}

bool HostFiles::ReadFilePrefix(const Text& name, size_t max_bytes, Text& out, Text& error) {
  out.clear();
  error.clear();
  const int fd = OpenFileOnly(name, O_RDONLY, false, error);
  if (fd < 0) return false;
  // Grown as the bytes come, so that a generous limit costs nothing for a short file.
  constexpr size_t kChunk = 64 * 1024;
  bool ok = true;
  while (out.size() < max_bytes) {
    const size_t done = out.size();
    const size_t want = std::min(kChunk, max_bytes - done);
    out.resize(done + want);
    const ssize_t n = ::read(fd, out.data() + done, want);
    out.resize(done + (n > 0 ? static_cast<size_t>(n) : 0));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      error = std::strerror(errno);
      ok = false;
      break;
    }
    if (n == 0) break;
  }
  ::close(fd);
  return ok;
}

bool HostFiles::ReadFileTail(const Text& name, size_t max_bytes, Text& out, bool& whole,
                             Text& error) {
  out.clear();
  error.clear();
  whole = true;
  const int fd = OpenFileOnly(name, O_RDONLY, false, error);
  if (fd < 0) return false;
  struct stat st;
  bool ok = ::fstat(fd, &st) == 0;
  if (!ok) error = std::strerror(errno);
  const off_t size = ok ? st.st_size : 0;
  const off_t from =
      size > static_cast<off_t>(max_bytes) ? size - static_cast<off_t>(max_bytes) : 0;
  whole = from == 0;
  if (ok) out.resize(static_cast<size_t>(size - from));
  size_t done = 0;
  while (ok && done < out.size()) {
    const ssize_t n =
        ::pread(fd, out.data() + done, out.size() - done, from + static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      error = std::strerror(errno);
      ok = false;
    }
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  out.resize(done);
  ::close(fd);
  return ok;
}

Text HostFiles::WriteProblem(const Text& name) {
  Text error;
  if (!UsableName(name, error)) return error;
  if (::access(name.c_str(), F_OK) == 0) {
    return ::access(name.c_str(), W_OK) == 0 ? Text() : Text(std::strerror(errno));
  }
  const Text folder = FolderPart(name).empty() ? Text(".") : FolderPart(name);
  if (::access(folder.c_str(), W_OK | X_OK) != 0) return folder + ": " + std::strerror(errno);
  return {};
}

bool HostFiles::WriteInPlace(const Text& name, const Text& bytes, Text& error) {
  error.clear();
  if (!UsableName(name, error)) return false;
  // No O_CREAT and no O_TRUNC: the record is overwritten where it stands, and bytes behind it
  // stay as they are.
  const int fd = OpenForWriting(name, 0, error, false);
  if (fd < 0) return false;
  ssize_t n;
  do {
    n = ::pwrite(fd, bytes.data(), bytes.size(), 0);
  } while (n < 0 && errno == EINTR);
  bool ok = true;
  if (n < 0) {
    error = std::strerror(errno);
    ok = false;
  } else if (static_cast<size_t>(n) != bytes.size()) {
    error = "only " + std::to_string(n) + " of " + std::to_string(bytes.size()) + " bytes written";
    ok = false;
  }
  // The board reads the record back as soon as the door ends: it must be on the disk first.
  if (ok && ::fsync(fd) != 0) {
    error = std::strerror(errno);
    ok = false;
  }
  if (::close(fd) != 0 && ok) {
    error = std::strerror(errno);
    ok = false;
  }
  return ok;
}

namespace {

class HostInputFile : public InputFile {
 public:
  explicit HostInputFile(int fd) : fd_(fd) {}
  ~HostInputFile() override { ::close(fd_); }
  HostInputFile(const HostInputFile&) = delete;
  HostInputFile& operator=(const HostInputFile&) = delete;

  int64_t Read(char* data, size_t n) override {
    for (;;) {
      const ssize_t got = ::read(fd_, data, n);
      if (got < 0 && errno == EINTR) continue;
      return got;
    }
  }

 private:
  int fd_;
};

}  // namespace

std::unique_ptr<InputFile> HostFiles::OpenInput(const Text& name) {
  Text error;
  const int fd = OpenFileOnly(name, O_RDONLY, true, error);
  if (fd < 0) return nullptr;
  return std::make_unique<HostInputFile>(fd);
}

namespace {

void WriteAll(int fd, const Text& text) {
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    done += static_cast<size_t>(n);
  }
}

}  // namespace

void HostFiles::WriteStderr(const Text& text) {
  WriteAll(STDERR_FILENO, text);
}
void WriteStderr(const Text& text) {
  WriteAll(STDERR_FILENO, text);
}
void WriteStdout(const Text& text) {
  WriteAll(STDOUT_FILENO, text);
}

}  // namespace rv

namespace rv {

std::unique_ptr<Files> MakeHostFiles() {
  return std::make_unique<HostFiles>();
}

}  // namespace rv
