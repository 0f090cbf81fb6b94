/*
 * Keeps a whole file tree in memory, as a map from full names to bytes. A folder exists if it was
 * listed or if some file's name lies below it. Calls that may make a file first ask Creatable,
 * while those that need an existing one ask ReadProblem, so that they fail with the same texts.
 * Input files work on a copy taken at opening, but record files write straight into the map. Locks
 * are granted without any bookkeeping.
 */
#include "sim/memory_files.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace rv::sim {

namespace {

const char* const kMissing = "No such file or directory";
const char* const kFolder = "Is a directory";

// Changes ASCII letters only, whatever the locale; other bytes stay as they are.
std::string Folded(std::string s, bool upper) {
  for (char& ch : s) {
    if (upper && ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 32);
    if (!upper && ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch + 32);
  }
  return s;
}

// A NUL is refused because a name handed on as a C string would end there.
bool BadName(const Text& name) {
  return name.empty() || name.find('\0') != Text::npos;
}

class MemoryInput : public InputFile {
 public:
  explicit MemoryInput(std::string bytes) : bytes_(std::move(bytes)) {}
  int64_t Read(char* data, size_t n) override {
    // at_ never passes the end, so the subtraction cannot wrap. Ten bytes read by fours give 4, 4,
    // 2 and then 0, the end of the file.
    const size_t take = std::min(n, bytes_.size() - at_);
    std::memcpy(data, bytes_.data() + at_, take);
    at_ += take;
    return static_cast<int64_t>(take);
  }

 private:
  std::string bytes_;  // as the file was when opened
  size_t at_ = 0;
};

// Holds nothing: having one only shows that AcquireLock succeeded.
class MemoryLock : public FileLock {};

// The file's bytes stay in the map: a record file is a view of them.
class MemoryRecords : public RecordFile {
 public:
  // Refers to the map's own string, so the entry must not be erased while this object is in use.
  explicit MemoryRecords(std::string& bytes) : bytes_(bytes) {}
  int64_t Size() override { return static_cast<int64_t>(bytes_.size()); }
  // A view of the bytes at a name, which a replacement changes in place: no identity to tell
  // one file from the next.
  std::optional<FileIdentity> Identity() override { return std::nullopt; }
  bool ReadAt(int64_t offset, uint8_t* data, size_t n) override {
    // All or nothing: of 100 bytes, 10 at offset 90 can be read, but 11 fail and leave `data`
    // alone. The sign is tested first, since a negative offset would turn into a huge unsigned
    // one.
    if (offset < 0 || static_cast<uint64_t>(offset) + n > bytes_.size()) return false;
    std::memcpy(data, bytes_.data() + offset, n);
    return true;
  }
  bool WriteAt(int64_t offset, const uint8_t* data, size_t n, Text& error) override {
    if (offset < 0) {
      error = "Invalid argument";
      return false;
    }
    const auto at = static_cast<size_t>(offset);
    // A gap before the written bytes is filled with zeros: 2 bytes at offset 10 of a 4-byte file
    // make it 12 long, with zeros at 4 to 9.
    if (bytes_.size() < at + n) bytes_.resize(at + n, '\0');
    std::memcpy(bytes_.data() + at, data, n);
    return true;
  }
  bool Truncate(int64_t size, Text& error) override {
    if (size < 0) {
      error = "Invalid argument";
      return false;
    }
    // A size beyond the end lengthens the file with zeros.
    bytes_.resize(static_cast<size_t>(size), '\0');
    return true;
  }
  bool Sync(Text&) override { return true; }
  bool LockExclusive(int, Text&) override { return true; }
  void Unlock() override {}

 private:
  std::string& bytes_;
};

}  // namespace

bool MemoryFiles::FolderExists(const Text& name) {
  if (BadName(name)) return false;
  if (name == "." || name == "./") return true;
  const std::string bare = name.back() == '/' ? name.substr(0, name.size() - 1) : name;
  if (folders_.count(bare) != 0) return true;
  // The slash keeps "LOGS" from matching "LOGS2/a.txt". Names are sorted, so the first one not
  // below the prefix starts with it if any does.
  const std::string prefix = bare + "/";
  const auto it = files_.lower_bound(prefix);
  return it != files_.end() && it->first.compare(0, prefix.size(), prefix) == 0;
}

// Finds a name whatever its case, from the most exact match to the loosest, and gives it back
// unchanged if nothing fits.
Text MemoryFiles::ResolveFileName(const Text& name) {
  if (BadName(name) || PathExists(name)) return name;
  // The whole path is folded first, then only its last part with the folder as given. For
  // "data/Phone.db" that tries "DATA/PHONE.DB", "data/phone.db" and "data/PHONE.DB".
  for (bool upper : {true, false}) {
    const std::string candidate = Folded(name, upper);
    if (PathExists(candidate)) return candidate;
  }
  const std::string folder = FolderPart(name);
  const std::string last = name.substr(folder.size());
  for (bool upper : {true, false}) {
    const std::string candidate = folder + Folded(last, upper);
    if (PathExists(candidate)) return candidate;
  }
  // Last comes a search for mixed case, such as "data/PHONE.db". It looks only at files directly
  // in the folder, and the first in map order wins.
  const std::string want = Folded(last, true);
  for (const auto& [file, bytes] : files_) {
    if (file.size() > folder.size() && file.compare(0, folder.size(), folder) == 0 &&
        file.find('/', folder.size()) == std::string::npos &&
        Folded(file.substr(folder.size()), true) == want) {
      return file;
    }
  }
  return name;
}

// Empty means the file can be read; the callers below use that as their test for success.
Text MemoryFiles::ReadProblem(const Text& name) {
  if (BadName(name)) return "invalid file name";
  if (FileExists(name)) return {};
  return FolderExists(name) ? kFolder : kMissing;
}

std::unique_ptr<InputFile> MemoryFiles::OpenInput(const Text& name) {
  const auto it = files_.find(name);
  if (it == files_.end()) return nullptr;
  return std::make_unique<MemoryInput>(it->second);
}

bool MemoryFiles::ReadFilePrefix(const Text& name, size_t max_bytes, Text& out, Text& error) {
  out.clear();
  error = ReadProblem(name);
  if (!error.empty()) return false;
  // ReadProblem has found the file by now, so the [] does not add an empty one.
  out = files_[name].substr(0, max_bytes);
  return true;
}

bool MemoryFiles::ReadFileTail(const Text& name, size_t max_bytes, Text& out, bool& whole,
                               Text& error) {
  out.clear();
  whole = true;
  error = ReadProblem(name);
  if (!error.empty()) return false;
  const std::string& file = files_[name];
  whole = file.size() <= max_bytes;
  // With max_bytes 4, a 10-byte file gives its bytes from 6 on and `whole` is false.
  out = whole ? file : file.substr(file.size() - max_bytes);
  return true;
}

Text MemoryFiles::WriteProblem(const Text& name) {
  Text error;
  if (FileExists(name) || Creatable(name, error)) return {};
  return error;
}

// Tells whether a new file could be made at `name`, without making it. `error` is set only on
// refusal. The folder must exist already, as none is made along the way.
bool MemoryFiles::Creatable(const Text& name, Text& error) {
  if (BadName(name)) {
    error = "invalid file name";
  } else if (FolderExists(name)) {
    error = kFolder;
  } else if (const Text folder = FolderPart(name); !folder.empty() && !FolderExists(folder)) {
    error = kMissing;
  } else {
    return true;
  }
  return false;
}

bool MemoryFiles::AppendLine(const Text& name, const Text& bytes, const Text& header_when_new,
                             Text& error) {
  error.clear();
  if (!FileExists(name) && !Creatable(name, error)) return false;
  auto [it, created] = files_.try_emplace(name);
  // Only a new entry gets the header; a file that exists but is empty does not.
  if (created) it->second = header_when_new;
  it->second += bytes;
  return true;
}

bool MemoryFiles::WriteInPlace(const Text& name, const Text& bytes, Text& error) {
  error = ReadProblem(name);
  if (!error.empty()) return false;
  std::string& file = files_[name];
  // Bytes past the new ones are kept: "xy" over "ABCDEF" gives "xyCDEF". The file grows only when
  // `bytes` is longer.
  if (file.size() < bytes.size()) file.resize(bytes.size());
  file.replace(0, bytes.size(), bytes);
  return true;
}

bool MemoryFiles::ReplaceFile(const Text& name, const Text& bytes, Text& error) {
  error.clear();
  if (!FileExists(name) && !Creatable(name, error)) return false;
  files_[name] = bytes;
  return true;
}

bool MemoryFiles::ReplaceHead(const Text& name, const Text& head, bool& in_place, Text& error) {
  in_place = false;
  error = ReadProblem(name);
  if (!error.empty()) return false;
  std::string& file = files_[name];
  // Replaces no more than the file has: the head "wxyz" on "AB" takes out 2 bytes and leaves
  // "wxyz", while a longer file keeps its rest.
  file.replace(0, std::min(file.size(), head.size()), head);
  return true;
}

CreateOutcome MemoryFiles::CreateWithContent(const Text& name, const Text& bytes, const Text&,
                                             Text& error) {
  error.clear();
  // An existing file is left as it is and gives no error text.
  if (FileExists(name)) return CreateOutcome::kExists;
  if (!Creatable(name, error)) return CreateOutcome::kFailed;
  files_[name] = bytes;
  return CreateOutcome::kCreated;
}

std::unique_ptr<FileLock> MemoryFiles::AcquireLock(const Text& name, LockMode, int, Text& error) {
  error.clear();
  if (!FileExists(name) && !Creatable(name, error)) return nullptr;
  // Locking a missing file creates it empty; one that exists keeps its bytes.
  files_.try_emplace(name);
  return std::make_unique<MemoryLock>();
}

std::unique_ptr<RecordFile> MemoryFiles::OpenRecords(const Text& name, RecordFile::Mode mode,
                                                     Text& error) {
  error.clear();
  if (!FileExists(name)) {
    if (mode != RecordFile::Mode::kCreate) {
      error = FolderExists(name) ? kFolder : kMissing;
      return nullptr;
    }
    if (!Creatable(name, error)) return nullptr;
  }
  // In kCreate mode the [] makes the missing file, empty; otherwise it finds the one checked
  // above.
  return std::make_unique<MemoryRecords>(files_[name]);
}

}  // namespace rv::sim
