// The files in memory stand in for the host's in the fuzz targets: where the door can tell, they
// must answer as the host's files do. Each case runs the same calls on both, in a folder of its
// own for the host and in an empty map for the memory, and compares what the door would see.
#include "sim/memory_files.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "host/host.h"

namespace rv::sim {
namespace {

// What a sequence of calls gave, as text, for the two to be compared.
using Calls = std::function<std::string(Files&)>;

std::string OnHost(const Calls& calls) {
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("rv_memory_files_" + std::to_string(::getpid()));
  // Clears what an earlier process with the same id may have left, so that a case such as
  // MissingFiles starts from an empty folder.
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  const std::filesystem::path saved = std::filesystem::current_path();
  // The cases use relative names, which the host resolves against the working directory. It is a
  // setting of the whole process, so nothing else that depends on it may run while the calls do.
  std::filesystem::current_path(dir);
  const std::unique_ptr<Files> files = MakeHostFiles();
  const std::string out = calls(*files);
  // Step out of the folder before it is deleted, so the process is not left in a directory that no
  // longer exists.
  std::filesystem::current_path(saved);
  std::filesystem::remove_all(dir);
  return out;
}

// A failed read gives its reason in angle brackets, so the error texts are compared too and a
// failure differs from an empty file.
std::string Read(Files& files, const Text& name) {
  Text out, error;
  return files.ReadFilePrefix(name, 1 << 20, out, error) ? out : "<" + error + ">";
}

TEST(MemoryFiles, AnswerAsTheHostsFilesDo) {
  const struct {
    const char* name;
    Calls calls;
  } kCases[] = {
      {"MissingFiles",
       [](Files& f) {
         Text error;
         const bool records = f.OpenRecords("db", RecordFile::Mode::kExisting, error) != nullptr;
         // The flags join into a run of 0s and 1s with the messages between them, so one string
         // holds every answer; `error` still holds what OpenRecords left.
         return std::to_string(f.FileExists("a")) + std::to_string(f.PathExists("a")) +
                std::to_string(f.OpenInput("a") != nullptr) + f.ReadProblem("a") + Read(f, "a") +
                std::to_string(records) + error + std::to_string(f.FolderExists(""));
       }},
      {"AppendCreatesWithTheHeaderOnce",
       [](Files& f) {
         Text error;
         f.AppendLine("rv.log", "one\r\n", "head\r\n", error);
         f.AppendLine("rv.log", "two\r\n", "head\r\n", error);
         // The folder "no" was never made; the result and the reason both go into the comparison.
         const bool in_missing_folder = f.AppendLine("no/rv.log", "x", "", error);
         return Read(f, "rv.log") + std::to_string(in_missing_folder) + error;
       }},
      {"CreatedWholeOrNotAtAll",
       [](Files& f) {
         Text error;
         const auto first = f.CreateWithContent("bad.txt", "header\r\n", {}, error);
         const auto second = f.CreateWithContent("bad.txt", "other\r\n", {}, error);
         // The outcomes are compared as enum numbers, and the text read back shows which of the
         // two contents the file holds.
         return std::to_string(static_cast<int>(first)) + std::to_string(static_cast<int>(second)) +
                Read(f, "bad.txt");
       }},
      {"RewrittenInPlaceAndReplaced",
       [](Files& f) {
         Text error;
         const bool missing = f.WriteInPlace("x.bbs", "new", error);
         // Taken now, because the calls below share `error` and could change it.
         std::string out = std::to_string(missing) + error;
         f.ReplaceFile("x.bbs", "abcdef", error);
         // Two bytes over six show whether the old tail stays or the file is cut.
         f.WriteInPlace("x.bbs", "XY", error);
         return out + Read(f, "x.bbs");
       }},
      {"RecordsAtOffsets",
       [](Files& f) {
         Text error;
         auto db = f.OpenRecords("phone.db", RecordFile::Mode::kCreate, error);
         const uint8_t bytes[] = {'a', 'b', 'c'};
         // Writing 3 bytes at offset 4 of a new file leaves a gap at 0 to 3 and makes the size 7.
         db->WriteAt(4, bytes, 3, error);
         uint8_t back[3] = {};
         // Asks for offsets 5 to 7, one more than the file has.
         const bool past_end = db->ReadAt(5, back, 3);
         db->Truncate(5, error);
         // After the cut at 5 the last byte is the 'a' at offset 4. The file is read by name while
         // `db` is still open, so its writes must already show.
         return std::to_string(db->Size()) + std::to_string(past_end) + Read(f, "phone.db");
       }},
      {"NamesInAnyCase",
       [](Files& f) {
         Text error;
         f.ReplaceFile("EXITINFO.BBS", "x", error);
         f.ReplaceFile("Mixed.Txt", "y", error);
         return f.ResolveFileName("exitinfo.bbs") + " " + f.ResolveFileName("MIXED.TXT") + " " +
                f.ResolveFileName("none.txt");
       }},
      {"LinesReadInBlocks",
       [](Files& f) {
         Text error;
         // 10005 bytes in all: full blocks would give 4096, 4096 and 1813, with the line end
         // inside the last.
         f.ReplaceFile("t.txt", std::string(10000, 'x') + "\r\nend", error);
         auto in = f.OpenInput("t.txt");
         std::string out;
         char block[4096];
         for (int64_t got; (got = in->Read(block, sizeof block)) > 0;) {
           out += std::to_string(got) + " ";
         }
         return out;
       }},
  };
  // Only agreement is checked, with no expected text here: an answer that changes in the same way
  // on both sides still passes.
  for (const auto& c : kCases) {
    MemoryFiles memory;
    EXPECT_EQ(c.calls(memory), OnHost(c.calls)) << c.name;
  }
}

}  // namespace
}  // namespace rv::sim
