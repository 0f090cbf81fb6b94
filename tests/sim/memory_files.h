// The file seam over files held in memory, for runs that must cost no file-system work of their
// own (the fuzz targets run thousands of doors a second): a map from names to contents, with the
// host's rules where the door can tell them apart (a missing file, a name's case, a folder that
// holds files, a file created whole or not at all). One process, one door: a lock is always free.
#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "util/fileio.h"

namespace rv::sim {

class MemoryFiles : public Files {
 public:
  // The files by name, as the door names them ("rv.cfg", "logs/rv.log"); a folder exists once
  // a file in it does, or once it is made.
  std::map<std::string, std::string>& contents() { return files_; }
  const std::map<std::string, std::string>& contents() const { return files_; }
  void MakeFolder(const std::string& name) { folders_.insert(name); }

  bool FileExists(const Text& name) override { return files_.count(name) != 0; }
  bool PathExists(const Text& name) override { return FileExists(name) || FolderExists(name); }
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
  Text WriteProblem(const Text& name) override;
  std::unique_ptr<RecordFile> OpenRecords(const Text& name, RecordFile::Mode mode,
                                          Text& error) override;
  void WriteStderr(const Text&) override {}

 private:
  // False, with the reason, when `name` cannot be a file: a bad name, a folder in its place, or
  // a folder part that does not exist.
  bool Creatable(const Text& name, Text& error);

  std::map<std::string, std::string> files_;
  std::set<std::string> folders_;
};

}  // namespace rv::sim
