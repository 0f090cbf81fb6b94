// The file seam: every way the door reaches a file, as one object that main (or a test) hands to
// the door beside the port, the terminal and the clock. Realised over Linux in host/fileio.cpp
// and host/shared_files.cpp (MakeHostFiles); a test may hand over one that fails a chosen call.
// The logic includes no file header of its own and calls nothing of the host.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

#include "util/text.h"

namespace rv {

// A file opened for reading from its start, read in blocks (files/log.h's TextFile splits them
// into lines). Closed when destroyed.
class InputFile {
 public:
  virtual ~InputFile() = default;
  // Up to `n` bytes into `data`: how many were read, 0 at the end of the file, -1 when it
  // cannot be read (a folder, an I/O error).
  virtual int64_t Read(char* data, size_t n) = 0;
};

// An exclusive lock that nodes take on a lock file of its own (created when missing, never
// replaced or removed), so that a file guarded by it may itself be replaced: a node that waited
// for the lock opens the guarded file only once it holds it, and so finds the new one. Held
// until destroyed.
class FileLock {
 public:
  virtual ~FileLock() = default;
};

// Which file an open file is (its device and inode): two open files are one file when equal.
struct FileIdentity {
  uint64_t device = 0, inode = 0;
  bool operator==(const FileIdentity&) const = default;
};

// A file of fixed-length records that several nodes share: read and written at offsets, with
// an exclusive lock on the open file (not the process, so no other descriptor of the same file
// can drop it) around a read-compute-write step. Closed when destroyed.
class RecordFile {
 public:
  enum class Mode {
    kCreate,    // reading and writing; a missing file is created empty
    kExisting,  // reading and writing; a missing file is an error
    kReadOnly,  // reading only; a missing file is an error
  };
  virtual ~RecordFile() = default;

  virtual int64_t Size() = 0;  // -1 when it cannot be told
  // Which file this is; nullopt when it cannot be told.
  virtual std::optional<FileIdentity> Identity() = 0;
  // True when all `n` bytes at `offset` were read.
  virtual bool ReadAt(int64_t offset, uint8_t* data, size_t n) = 0;
  // One positioned write of all `n` bytes.
  virtual bool WriteAt(int64_t offset, const uint8_t* data, size_t n, Text& error) = 0;
  // Cuts the file to `size` bytes, then flushes it to the disk.
  virtual bool Truncate(int64_t size, Text& error) = 0;
  // Flushes what was written to the disk (its data, and the size it needs).
  virtual bool Sync(Text& error) = 0;
  // Takes the lock once no other open file holds it, waiting at most `wait_ms` as AcquireLock
  // does, then holds it until Unlock or destruction. False, with the reason, when it is not had.
  virtual bool LockExclusive(int wait_ms, Text& error) = 0;
  virtual void Unlock() = 0;
};

// How far a reader got in a record file: the file as it read it, kept open (so that no other
// file can take its device and inode meanwhile), and its length then.
struct RecordsRead {
  std::unique_ptr<RecordFile> file;
  int64_t size = 0;
};

// Creates the file with `bytes` as its whole content, in one write, only when it does not exist
// yet: another node may create it at the same moment, and only one of them writes.
enum class CreateOutcome { kCreated, kExists, kFailed };

// The longest file ReplaceHead rewrites (an EXITINFO.BBS is 644 bytes and a board's own record
// behind it a few more).
inline constexpr size_t kMaxHeadFile = size_t{1} << 20;

// Readers of a shared file take the shared lock, writers the exclusive one.
enum class LockMode { kShared, kExclusive };
// How long a node waits for a lock that another node holds: a node holds one only for the
// moment of a read or a write, so a lock held longer is a node that hangs.
inline constexpr int kLockWaitMs = 5000;

// How a wait for a lock passes the time. A lock is tried without blocking, again and again
// until its wait's bound: no signal, no timer, so the signal mask the process was started with
// cannot stretch the wait, and nothing a wait sets can disarm another timer of the process.
// Between two tries the wait sleeps in Pause: the door's one blocking wait, which serves its
// ports and which a stop signal ends at once (the door's own LockWait, session/lock_wait.h);
// the host's own without a door (the tools), a plain sleep that a stop signal ends too.
class LockWait {
 public:
  virtual ~LockWait() = default;
  // Microseconds on the clock that bounds the wait (never going back).
  virtual int64_t NowUs() = 0;
  // Sleeps until NowUs() >= until_us at most; false when the wait must end now (a stop
  // signal came). May raise the ending that the stop signal is.
  virtual bool Pause(int64_t until_us) = 0;
};

class Files {
 public:
  virtual ~Files() = default;

  // Every file is opened without blocking, and only when it is a regular file: a FIFO, a
  // socket, a device or a folder is refused with what it is ("Is a FIFO", "Is a character
  // device", "Is a directory"), so that nothing can keep the door waiting or reading for ever.
  // /dev/null, the file that is none, passes where a text is read (OpenInput) or a line is
  // appended (AppendLine): a goodbye file or a log that the sysop does not want.

  // True when the file can be opened for reading: a readable regular file, or /dev/null.
  virtual bool FileExists(const Text& name) = 0;
  // True when anything exists at the name (a file, a folder, a device), and when it is a folder.
  virtual bool PathExists(const Text& name) = 0;
  virtual bool FolderExists(const Text& name) = 0;
  // The name under which a file that the door reads is found: as given; else its upper-case,
  // then its lower-case form; else a case-insensitive match of the last component in its
  // folder. The name as given when none exists.
  virtual Text ResolveFileName(const Text& name) = 0;
  // Why the file cannot be opened for reading (the system's reason, or what it is when it is
  // no regular file: "Is a directory", "Is a FIFO" ...); empty when it can.
  virtual Text ReadProblem(const Text& name) = 0;

  // Null when the file cannot be opened for reading (missing, no permission, a bad name, no
  // regular file).
  virtual std::unique_ptr<InputFile> OpenInput(const Text& name) = 0;
  // The first `max_bytes` bytes of a file (fewer when it is shorter). False, with the reason in
  // `error`, when it cannot be opened or read.
  virtual bool ReadFilePrefix(const Text& name, size_t max_bytes, Text& out, Text& error) = 0;
  // The last `max_bytes` bytes of a file (the whole file when it is shorter); `whole` tells
  // which. False, with the reason in `error`, when it cannot be opened or read.
  virtual bool ReadFileTail(const Text& name, size_t max_bytes, Text& out, bool& whole,
                            Text& error) = 0;

  // Appends `bytes` (a whole line, its line end included) to the file, creating it when
  // missing, with one write() on an O_APPEND descriptor, so that lines of several nodes never
  // interleave. A non-empty `header_when_new` is written in the same write before `bytes` if and
  // only if this call created the file. False, with the reason in `error`, when the file cannot
  // be opened or written; a write that took only part of the line is such a failure, never
  // finished by a second write (which could land behind another node's line).
  virtual bool AppendLine(const Text& name, const Text& bytes, const Text& header_when_new,
                          Text& error) = 0;
  // Overwrites the first bytes.size() bytes of an existing file with one write, neither
  // creating nor shortening it, and flushes them to the disk before it returns. False, with the
  // reason in `error`, when the file cannot be opened, written or flushed.
  virtual bool WriteInPlace(const Text& name, const Text& bytes, Text& error) = 0;
  // Writes `bytes` as the whole new content of the file, created or replaced at once (a copy
  // written beside it, flushed, then renamed over it), so that no reader sees half of it.
  // The copy is a new file of this process's own under a name nobody can foresee (never a link
  // or a file someone put there), given the old file's mode, group and (where the process may
  // give it) owner before it holds a byte; the folder is flushed after the rename. A symlink
  // of this user's, root's or the folder owner's is followed (its target replaced, the link
  // stays); one of another user's, which anyone who may write the folder could have planted,
  // is refused.
  virtual bool ReplaceFile(const Text& name, const Text& bytes, Text& error) = 0;
  // The file with its first head.size() bytes replaced and every byte behind them kept, replaced
  // whole as ReplaceFile does, so that a crash leaves the old file or the new one; written in
  // place (and `in_place` set) only where the folder takes no new file. False, with the reason,
  // when it cannot be read or written, or is longer than kMaxHeadFile.
  virtual bool ReplaceHead(const Text& name, const Text& head, bool& in_place, Text& error) = 0;
  // The new file is this process's own, mode 0666 less the umask; with `like` (a backup of
  // that file) it takes that file's mode, group and (where the process may give it) owner,
  // before it holds a byte.
  virtual CreateOutcome CreateWithContent(const Text& name, const Text& bytes, const Text& like,
                                          Text& error) = 0;

  // Takes the lock on the lock file `name` (created when missing), waiting at most `wait_ms`
  // while another node holds it; null, with the reason in `error`, when the lock file cannot be
  // opened, the lock is not had in time, or a stop signal ends the wait.
  virtual std::unique_ptr<FileLock> AcquireLock(const Text& name, LockMode mode, int wait_ms,
                                                Text& error) = 0;
  // How the waits of AcquireLock and RecordFile::LockExclusive pass the time from now on;
  // null for the host's own. The door sets its own for its run (session/lock_wait.h), and a
  // wait of its own for a while (the GSM modem's turn); returns the one it replaces.
  virtual LockWait* SetLockWait(LockWait* wait) {
    (void)wait;
    return nullptr;
  }
  // Why a file could not be created or written at `name` (its folder missing or not writable,
  // the file not writable); empty when it could be, as far as permissions tell.
  virtual Text WriteProblem(const Text& name) = 0;
  // Opens a record file as `mode` says; null with the reason in `error` when it cannot be
  // opened (a folder, a missing folder, no permission, no regular file).
  virtual std::unique_ptr<RecordFile> OpenRecords(const Text& name, RecordFile::Mode mode,
                                                  Text& error) = 0;

  // Standard error, for what must be said before there is a local screen.
  virtual void WriteStderr(const Text& text) = 0;
};

}  // namespace rv
