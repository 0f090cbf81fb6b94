// The file seam over Linux (util/fileio.h): host/fileio.cpp holds the plain file routines,
// host/shared_files.cpp those that the nodes of a board share.
#pragma once

#include <sys/stat.h>

#include <functional>
#include <string>
#include <utility>

#include "util/fileio.h"

namespace rv {

// Every file the door reads or writes must be a regular file, opened without blocking: a FIFO
// would leave the door waiting for a writer or a reader, a device (/dev/zero) could be read for
// ever, a folder holds no text. /dev/null, the file that is none, may stand for a file that is
// read as text (a goodbye file) or appended to (LOGPATH) when `null_ok`.
// Empty when `st` is such a file; else what it is ("Is a FIFO", "Is a directory" ...).
Text FileKindProblem(const struct stat& st, bool null_ok);
// The reason a name cannot be opened for reading or writing, after open() failed with `err`:
// what the name is when it is no regular file (a FIFO without a reader refuses a
// non-blocking open for writing with ENXIO), else the system's reason.
Text OpenProblem(const Text& name, int err, bool null_ok);

// open() with O_CLOEXEC, again after EINTR.
int OpenRetrying(const Text& name, int flags, mode_t mode = 0666);
// A name the system can be handed (not empty, no NUL); else false, and why in `error`.
bool UsableName(const Text& name, Text& error);
// Opens `name` with `flags` and O_NONBLOCK when it is a regular file (or /dev/null when
// `null_ok`): the descriptor, or -1 with the reason in `error` (errno as open() left it).
int OpenFileOnly(const Text& name, int flags, bool null_ok, Text& error, mode_t mode = 0666);

// The host's own lock wait, for a process without a door (the tools): the monotonic clock, and
// between two tries a sleep that a stop signal (InstallStopSignals) ends.
class HostLockWait : public LockWait {
 public:
  int64_t NowUs() override;
  bool Pause(int64_t until_us) override;
};

// 16 hex digits from the kernel's random source, for a file name nobody can foresee (should
// the source fail, its pool not ready yet at boot, the clock's nanoseconds stand in).
Text RandomNamePart();

// For the tests: called with the path of every new copy (ReplaceFile, ReplaceHead,
// CreateWithContent) once it exists under its name and before it is renamed or linked, as
// another user who watches the folder would see it. Empty: none.
void SetNewCopyHookForTests(std::function<void(const std::string& path)> hook);

class HostFiles : public Files {
 public:
  bool FileExists(const Text& name) override;
  bool PathExists(const Text& name) override;
  bool FolderExists(const Text& name) override;
  Text ResolveFileName(const Text& name) override;
  Text ReadProblem(const Text& name) override;
  std::unique_ptr<InputFile> OpenInput(const Text& name) override;
  bool ReadFilePrefix(const Text& name, size_t max_bytes, Text& out, Text& error) override;
  bool ReadFileTail(const Text& name, size_t max_bytes, Text& out, bool& whole,
                    Text& error) override;
  bool AppendLine(const Text& name, const Text& bytes, const Text& header_when_new,
                  Text& error) override;
  bool WriteInPlace(const Text& name, const Text& bytes, Text& error) override;
  bool ReplaceFile(const Text& name, const Text& bytes, Text& error) override;
  bool ReplaceHead(const Text& name, const Text& head, bool& in_place, Text& error) override;
  CreateOutcome CreateWithContent(const Text& name, const Text& bytes, const Text& like,
                                  Text& error) override;
  std::unique_ptr<FileLock> AcquireLock(const Text& name, LockMode mode, int wait_ms,
                                        Text& error) override;
  LockWait* SetLockWait(LockWait* wait) override { return std::exchange(lock_wait_, wait); }
  // The wait that AcquireLock and the record files' locks use now.
  LockWait& lock_wait() { return lock_wait_ != nullptr ? *lock_wait_ : own_wait_; }
  Text WriteProblem(const Text& name) override;
  std::unique_ptr<RecordFile> OpenRecords(const Text& name, RecordFile::Mode mode,
                                          Text& error) override;
  void WriteStderr(const Text& text) override;

 private:
  LockWait* lock_wait_ = nullptr;
  HostLockWait own_wait_;
};

}  // namespace rv
