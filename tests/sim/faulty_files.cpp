/*
 * Stands between the code under test and another Files, and makes chosen calls fail before they
 * reach it. Each call that can fail first asks Faulted, which searches the list that Fail and
 * Throw fill; on a hit the underlying call is not made, otherwise it is passed on. Files from
 * OpenInput and OpenRecords come back wrapped, so that later reads, writes and locks ask the same
 * list under the name they were opened with. Lock waits can also be slept in real time, through a
 * wrapper around the caller's wait.
 */
#include "sim/faulty_files.h"

#include <algorithm>
#include <chrono>
#include <new>
#include <thread>

namespace rv::sim {

namespace {

// The first word of an entry in failed(), as in "RecordWrite phone.db". With no default case, a
// compiler can warn when a new FileCall has no name here.
const char* CallName(FileCall call) {
  switch (call) {
    case FileCall::kOpenInput:
      return "OpenInput";
    case FileCall::kInputRead:
      return "InputRead";
    case FileCall::kReadPrefix:
      return "ReadPrefix";
    case FileCall::kReadTail:
      return "ReadTail";
    case FileCall::kAppendLine:
      return "AppendLine";
    case FileCall::kWriteInPlace:
      return "WriteInPlace";
    case FileCall::kReplaceFile:
      return "ReplaceFile";
    case FileCall::kCreateWithContent:
      return "CreateWithContent";
    case FileCall::kAcquireLock:
      return "AcquireLock";
    case FileCall::kOpenRecords:
      return "OpenRecords";
    case FileCall::kRecordRead:
      return "RecordRead";
    case FileCall::kRecordWrite:
      return "RecordWrite";
    case FileCall::kRecordTruncate:
      return "RecordTruncate";
    case FileCall::kRecordLock:
      return "RecordLock";
    case FileCall::kRecordSync:
      return "RecordSync";
    case FileCall::kReplaceHead:
      return "ReplaceHead";
    case FileCall::kWriteProblem:
      return "WriteProblem";
    case FileCall::kReadProblem:
      return "ReadProblem";
  }
  return "?";
}

// An input file whose reads can fail on purpose (an I/O error in the middle of a file).
class FaultyInputFile : public InputFile {
 public:
  // Owns the opened file but only refers to `files`, which must outlive it.
  FaultyInputFile(FaultyFiles& files, Text name, std::unique_ptr<InputFile> real)
      : files_(files), name_(std::move(name)), real_(std::move(real)) {}
  int64_t Read(char* data, size_t n) override {
    Text error;
    // Read has no way to give a reason, so the fault's error is dropped and only -1 is returned.
    // The underlying read is skipped, so its position does not move.
    return files_.Faulted(FileCall::kInputRead, name_, error) ? -1 : real_->Read(data, n);
  }

 private:
  FaultyFiles& files_;
  Text name_;
  std::unique_ptr<InputFile> real_;
};

// A record file whose reads, writes, truncations and locks can fail on purpose.
class FaultyRecordFile : public RecordFile {
 public:
  FaultyRecordFile(FaultyFiles& files, Text name, std::unique_ptr<RecordFile> real)
      : files_(files), name_(std::move(name)), real_(std::move(real)) {}

  // Size, Identity and Unlock have no FileCall of their own and are always passed on.
  int64_t Size() override { return real_->Size(); }
  std::optional<FileIdentity> Identity() override { return real_->Identity(); }
  bool ReadAt(int64_t offset, uint8_t* data, size_t n) override {
    Text error;
    return !files_.Faulted(FileCall::kRecordRead, name_, error) && real_->ReadAt(offset, data, n);
  }
  bool WriteAt(int64_t offset, const uint8_t* data, size_t n, Text& error) override {
    // The && keeps a failed write from touching the file: `error` comes from the fault, or from
    // the underlying call when that one runs. The methods below work alike.
    return !files_.Faulted(FileCall::kRecordWrite, name_, error) &&
           real_->WriteAt(offset, data, n, error);
  }
  bool Truncate(int64_t size, Text& error) override {
    return !files_.Faulted(FileCall::kRecordTruncate, name_, error) && real_->Truncate(size, error);
  }
  bool Sync(Text& error) override {
    return !files_.Faulted(FileCall::kRecordSync, name_, error) && real_->Sync(error);
  }
  // A lock made to fail returns at once, without waiting `wait_ms`, and the underlying lock is not
  // taken.
  bool LockExclusive(int wait_ms, Text& error) override {
    return !files_.Faulted(FileCall::kRecordLock, name_, error) &&
           real_->LockExclusive(wait_ms, error);
  }
  void Unlock() override { real_->Unlock(); }

 private:
  FaultyFiles& files_;
  Text name_;
  std::unique_ptr<RecordFile> real_;
};

}  // namespace

// Faults are never removed, so one whose `pass` is used up fails each later match that reaches it.
void FaultyFiles::Fail(FileCall call, const std::string& name_part, const std::string& error,
                       int pass) {
  faults_.push_back({call, name_part, error, pass});
}

void FaultyFiles::Throw(FileCall call, const std::string& name_part) {
  faults_.push_back({call, name_part, "", 0, true});
}

// The first matching fault with no passes left decides; without one, `error` is not touched.
bool FaultyFiles::Faulted(FileCall call, const Text& name, Text& error) {
  for (Fault& f : faults_) {
    if (f.call != call || name.find(f.name_part) == Text::npos) continue;
    // A call let through by one fault can still be failed by a later one. Say fault A has pass 2
    // and B, added after it for the same calls, has pass 0: calls 1 and 2 bring A down to 1 and 0
    // and fail with B's error, call 3 fails with A's.
    if (f.pass > 0) {
      --f.pass;
      continue;
    }
    // Noted before the throw, so that failed() shows the calls that threw as well.
    failed_.push_back(std::string(CallName(call)) + " " + name);
    if (f.throws) throw std::bad_alloc();
    error = f.error;
    return true;
  }
  return false;
}

// Asks for its own FileCall: a fault on kOpenInput alone does not change what is told here. A test
// that wants both must add both.
Text FaultyFiles::ReadProblem(const Text& name) {
  Text error;
  if (Faulted(FileCall::kReadProblem, name, error)) return error;
  return real_.ReadProblem(name);
}

Text FaultyFiles::WriteProblem(const Text& name) {
  Text error;
  if (Faulted(FileCall::kWriteProblem, name, error)) return error;
  return real_.WriteProblem(name);
}

std::unique_ptr<InputFile> FaultyFiles::OpenInput(const Text& name) {
  Text error;
  if (Faulted(FileCall::kOpenInput, name, error)) return nullptr;
  std::unique_ptr<InputFile> real = real_.OpenInput(name);
  // A file that the underlying Files cannot open gives null too, but is not listed in failed().
  if (!real) return nullptr;
  return std::make_unique<FaultyInputFile>(*this, name, std::move(real));
}

bool FaultyFiles::ReadFilePrefix(const Text& name, size_t max_bytes, Text& out, Text& error) {
  // Cleared first, so that a call made to fail does not leave an earlier read's bytes in `out`.
  out.clear();
  return !Faulted(FileCall::kReadPrefix, name, error) &&
         real_.ReadFilePrefix(name, max_bytes, out, error);
}

bool FaultyFiles::AppendLine(const Text& name, const Text& bytes, const Text& header_when_new,
                             Text& error) {
  return !Faulted(FileCall::kAppendLine, name, error) &&
         real_.AppendLine(name, bytes, header_when_new, error);
}

bool FaultyFiles::WriteInPlace(const Text& name, const Text& bytes, Text& error) {
  return !Faulted(FileCall::kWriteInPlace, name, error) && real_.WriteInPlace(name, bytes, error);
}

bool FaultyFiles::ReplaceFile(const Text& name, const Text& bytes, Text& error) {
  return !Faulted(FileCall::kReplaceFile, name, error) && real_.ReplaceFile(name, bytes, error);
}

bool FaultyFiles::ReplaceHead(const Text& name, const Text& head, bool& in_place, Text& error) {
  in_place = false;
  return !Faulted(FileCall::kReplaceHead, name, error) &&
         real_.ReplaceHead(name, head, in_place, error);
}

CreateOutcome FaultyFiles::CreateWithContent(const Text& name, const Text& bytes, const Text& like,
                                             Text& error) {
  // A fault is reported as kFailed even if the file exists, since the underlying call that could
  // tell kExists is not made.
  if (Faulted(FileCall::kCreateWithContent, name, error)) return CreateOutcome::kFailed;
  return real_.CreateWithContent(name, bytes, like, error);
}

std::unique_ptr<FileLock> FaultyFiles::AcquireLock(const Text& name, LockMode mode, int wait_ms,
                                                   Text& error) {
  if (Faulted(FileCall::kAcquireLock, name, error)) return nullptr;
  return real_.AcquireLock(name, mode, wait_ms, error);
}

bool FaultyFiles::ReadFileTail(const Text& name, size_t max_bytes, Text& out, bool& whole,
                               Text& error) {
  out.clear();
  return !Faulted(FileCall::kReadTail, name, error) &&
         real_.ReadFileTail(name, max_bytes, out, whole, error);
}

std::unique_ptr<RecordFile> FaultyFiles::OpenRecords(const Text& name, RecordFile::Mode mode,
                                                     Text& error) {
  if (Faulted(FileCall::kOpenRecords, name, error)) return nullptr;
  std::unique_ptr<RecordFile> real = real_.OpenRecords(name, mode, error);
  if (!real) return nullptr;
  return std::make_unique<FaultyRecordFile>(*this, name, std::move(real));
}

// PaceLockWaits must come before this call: a wait set while pacing is off is handed on unwrapped
// and stays so.
LockWait* FaultyFiles::SetLockWait(LockWait* wait) {
  if (!paced_.on) return real_.SetLockWait(wait);
  // The waits are handed on wrapped; the one given back is the caller's own, never the wrapper.
  LockWait* before = paced_.inner;
  paced_.inner = wait;
  // Null is handed on as null, because the wrapper's methods use `inner` without checking it.
  real_.SetLockWait(wait != nullptr ? &paced_ : nullptr);
  return before;
}

bool FaultyFiles::PacedWait::Pause(int64_t until_us) {
  // Measured before the inner Pause, which may move the clock it is measured on. At 1,000,000 with
  // `until_us` 1,050,000 the thread sleeps 50 ms; a time already past gives 0.
  const int64_t gap = std::max<int64_t>(0, until_us - inner->NowUs());
  std::this_thread::sleep_for(std::chrono::microseconds(gap));
  return inner->Pause(until_us);
}

}  // namespace rv::sim
