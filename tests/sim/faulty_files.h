// The file seam of the tests: the host's real files in the bench's folder, with calls that a test
// makes fail on purpose (a database append on a full disk, an EXITINFO.BBS that cannot be
// rewritten, a log that cannot be written), to show what the run does then.
//
//   bench.files.Fail(sim::FileCall::kRecordWrite, "phone.db", "No space left on device");
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "util/fileio.h"

namespace rv::sim {

enum class FileCall {
  kOpenInput,
  kInputRead,  // each read of a file opened with OpenInput
  kReadPrefix,
  kReadTail,
  kAppendLine,
  kWriteInPlace,
  kReplaceFile,
  kCreateWithContent,
  kAcquireLock,
  kOpenRecords,
  kRecordRead,
  kRecordWrite,
  kRecordTruncate,
  kRecordLock,
  kRecordSync,
  kReplaceHead,
  kWriteProblem,  // WriteProblem tells the fault's error for the file
  kReadProblem,   // ReadProblem tells the fault's error for the file
};

class FaultyFiles : public Files {
 public:
  explicit FaultyFiles(Files& real) : real_(real) {}

  // From now on every `call` on a file whose name holds `name_part` fails with `error`; after
  // `pass` such calls have gone through, when given.
  void Fail(FileCall call, const std::string& name_part,
            const std::string& error = "Input/output error", int pass = 0);
  // Such calls throw std::bad_alloc instead (no memory left for what the call needs).
  void Throw(FileCall call, const std::string& name_part);
  // Calls that failed on purpose so far, as "CALL NAME".
  const std::vector<std::string>& failed() const { return failed_; }

  // True (and counted) when this call must fail; `error` then holds the reason.
  bool Faulted(FileCall call, const Text& name, Text& error);

  // From now on a lock wait passes in real time as well as on the run's clock: for benches
  // that run as nodes in processes of their own, where another node holds a lock for real
  // milliseconds while a virtual clock would let a wait's bound pass at once.
  void PaceLockWaits() { paced_.on = true; }

  bool FileExists(const Text& name) override { return real_.FileExists(name); }
  bool PathExists(const Text& name) override { return real_.PathExists(name); }
  bool FolderExists(const Text& name) override { return real_.FolderExists(name); }
  Text ResolveFileName(const Text& name) override { return real_.ResolveFileName(name); }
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
  LockWait* SetLockWait(LockWait* wait) override;
  Text WriteProblem(const Text& name) override;
  std::unique_ptr<RecordFile> OpenRecords(const Text& name, RecordFile::Mode mode,
                                          Text& error) override;
  void WriteStderr(const Text& text) override { real_.WriteStderr(text); }

 private:
  struct Fault {
    FileCall call;
    std::string name_part, error;
    int pass;
    bool throws = false;
  };
  // The run's own wait, each of its pauses also slept in real time.
  struct PacedWait : LockWait {
    int64_t NowUs() override { return inner->NowUs(); }
    bool Pause(int64_t until_us) override;
    bool on = false;
    LockWait* inner = nullptr;
  };
  Files& real_;
  std::vector<Fault> faults_;
  std::vector<std::string> failed_;
  PacedWait paced_;
};

}  // namespace rv::sim
