// The file seam over Linux (util/fileio.h): host/fileio.cpp holds the plain file routines,
// host/shared_files.cpp those that the nodes of a board share.
#pragma once

#include "util/fileio.h"

namespace rv {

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
  CreateOutcome CreateWithContent(const Text& name, const Text& bytes, Text& error) override;
  std::unique_ptr<FileLock> AcquireLock(const Text& name, LockMode mode, int wait_ms,
                                        Text& error) override;
  Text WriteProblem(const Text& name) override;
  std::unique_ptr<RecordFile> OpenRecords(const Text& name, RecordFile::Mode mode,
                                          Text& error) override;
  void WriteStderr(const Text& text) override;
};

}  // namespace rv
