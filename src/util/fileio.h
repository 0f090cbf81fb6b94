// The file seam: every way the door reaches a file. Declared here, realised over Linux in
// host/fileio.cpp and host/shared_files.cpp; the logic includes no file header of its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "util/text.h"

namespace rv {

// True when the file can be opened for reading (not a directory, readable).
bool FileExists(const Text& name);
// True when anything exists at the name (a file, a folder, a device), and when it is a folder.
bool PathExists(const Text& name);
bool FolderExists(const Text& name);
// The name under which a file that the door reads is found: as given; else its upper-case,
// then its lower-case form; else a case-insensitive match of the last component in its folder.
// The name as given when none exists.
Text ResolveFileName(const Text& name);
// Appends `bytes` (a whole line, its line end included) to the file, creating it when missing,
// with one write() on an O_APPEND descriptor, so that lines of several nodes never interleave.
// When `header_when_new` is given, it is written in the same write before `bytes` if and only
// if this call created the file. False, with the reason in `error`, when the file cannot be
// opened or written.
bool AppendLine(const Text& name, const Text& bytes, Text& error, const Text& header_when_new = {});
// The first `max_bytes` bytes of a file (fewer when it is shorter). False, with the reason in
// `error`, when it cannot be opened or read.
bool ReadFilePrefix(const Text& name, size_t max_bytes, Text& out, Text& error);
// Overwrites the first bytes.size() bytes of an existing file with one write, neither creating
// nor shortening it, and flushes them to the disk before it returns. False, with the reason in
// `error`, when the file cannot be opened, written or flushed.
bool WriteInPlace(const Text& name, const Text& bytes, Text& error);
// Standard error, for what must be said before there is a local screen.
void WriteStderr(const Text& text);
// Standard output, for the options that answer at a shell prompt (--help, --version).
void WriteStdout(const Text& text);

// A file opened for reading from its start, read in blocks (files/log.h's TextFile splits them
// into lines). Closed when destroyed.
class InputFile {
 public:
  // Null when the file cannot be opened for reading (missing, no permission, a bad name).
  static std::unique_ptr<InputFile> Open(const Text& name);
  ~InputFile();
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  // Up to `n` bytes into `data`: how many were read, 0 at the end of the file, -1 when it
  // cannot be read (a folder, an I/O error).
  int64_t Read(char* data, size_t n);

 private:
  explicit InputFile(int fd) : fd_(fd) {}
  int fd_;
};

// Writes `bytes` as the whole new content of the file, created or replaced at once (a copy
// written beside it, flushed, then renamed over it), so that no reader sees half of it.
bool ReplaceFile(const Text& name, const Text& bytes, Text& error);

// Files shared by the nodes of a board (host/shared_files.cpp).

// Why the file cannot be opened for reading (the system's reason, or "Is a directory"); empty
// when it can.
Text ReadProblem(const Text& name);

// Creates the file with `bytes` as its whole content, in one write, only when it does not exist
// yet: another node may create it at the same moment, and only one of them writes.
enum class CreateOutcome { kCreated, kExists, kFailed };
CreateOutcome CreateWithContent(const Text& name, const Text& bytes, Text& error);

// A file of fixed-length records that several nodes share: read and written at offsets, with
// an exclusive lock on the open file (not the process, so no other descriptor of the same file
// can drop it) around a read-compute-write step. Closed when destroyed.
// An exclusive lock that nodes take on a lock file of its own (created when missing, never
// replaced or removed), so that a file guarded by it may itself be replaced: a node that waited
// for the lock opens the guarded file only once it holds it, and so finds the new one. Held
// until destroyed.
class FileLock {
 public:
  // Waits until no other node holds the lock; null, with the reason in `error`, when the lock
  // file cannot be opened or locked.
  static std::unique_ptr<FileLock> Acquire(const Text& name, Text& error);
  ~FileLock();
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

 private:
  explicit FileLock(int fd) : fd_(fd) {}
  int fd_;
};

class RecordFile {
 public:
  enum class Mode {
    kCreate,    // reading and writing; a missing file is created empty
    kExisting,  // reading and writing; a missing file is an error
    kReadOnly,  // reading only; a missing file is an error
  };
  // Opens the file (for reading and writing, creating it empty when missing, unless `mode`
  // says otherwise); null with the reason in `error` when it cannot be opened (a folder, a
  // missing folder, no permission).
  static std::unique_ptr<RecordFile> Open(const Text& name, Text& error, Mode mode = Mode::kCreate);
  ~RecordFile();
  RecordFile(const RecordFile&) = delete;
  RecordFile& operator=(const RecordFile&) = delete;

  int64_t Size();  // -1 when it cannot be told
  // True when all `n` bytes at `offset` were read.
  bool ReadAt(int64_t offset, uint8_t* data, size_t n);
  // One positioned write of all `n` bytes.
  bool WriteAt(int64_t offset, const uint8_t* data, size_t n, Text& error);
  // Cuts the file to `size` bytes, then flushes it to the disk.
  bool Truncate(int64_t size, Text& error);
  // Waits until no other open file holds the lock, then holds it until Unlock or destruction.
  bool LockExclusive(Text& error);
  void Unlock();

 private:
  explicit RecordFile(int fd) : fd_(fd) {}
  int fd_;
};

}  // namespace rv
