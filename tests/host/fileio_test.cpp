#include "host/host_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <set>

#include "driver/door_fixture.h"

namespace rv {
namespace {

using testing::DoorFixture;

TEST(FileIoTest, FileExistsOnlyForReadableFiles) {
  DoorFixture f;
  f.Write("a.txt", "x");
  EXPECT_TRUE(f.bench.files.FileExists(f.Path("a.txt")));
  EXPECT_FALSE(f.bench.files.FileExists(f.Path("none.txt")));
  EXPECT_FALSE(f.bench.files.FileExists(f.Dir()));  // a directory
  EXPECT_FALSE(f.bench.files.FileExists(""));
  EXPECT_FALSE(f.bench.files.FileExists(Text("a.txt\0b", 7)));
  ASSERT_EQ(::mkfifo(f.Path("pipe").c_str(), 0600), 0);
  EXPECT_FALSE(f.bench.files.FileExists(f.Path("pipe")));  // reading it would wait for a writer
  EXPECT_TRUE(f.bench.files.FileExists("/dev/null"));
  if (::geteuid() != 0) {  // root reads everything
    ::chmod(f.Path("a.txt").c_str(), 0);
    EXPECT_FALSE(f.bench.files.FileExists(f.Path("a.txt")));
  }
}

TEST(FileIoTest, ResolveFileNameTriesTheCasesOfTheNameAndItsLastComponent) {
  DoorFixture f;
  f.Write("UPPER.BBS", "");
  f.Write("lower.cfg", "");
  f.Write("MiXed.Txt", "");
  std::filesystem::create_directory(f.Path("Sub"));
  f.Write("Sub/Inner.Log", "");
  EXPECT_EQ(f.bench.files.ResolveFileName(f.Path("upper.bbs")), f.Path("UPPER.BBS"));
  EXPECT_EQ(f.bench.files.ResolveFileName(f.Path("LOWER.CFG")), f.Path("lower.cfg"));
  EXPECT_EQ(f.bench.files.ResolveFileName(f.Path("mixed.txt")), f.Path("MiXed.Txt"));
  EXPECT_EQ(f.bench.files.ResolveFileName("MIXED.TXT"),
            "MiXed.Txt");  // relative, in the current folder
  EXPECT_EQ(f.bench.files.ResolveFileName(f.Path("Sub/INNER.LOG")), f.Path("Sub/Inner.Log"));
  // A folder in another case is found only when the whole name is in one case.
  EXPECT_EQ(f.bench.files.ResolveFileName(f.Path("SUB/INNER.LOG")), f.Path("SUB/INNER.LOG"));
  std::filesystem::create_directory(f.Path("NODE1"));
  f.Write("NODE1/EXITINFO.BBS", "");
  std::filesystem::create_directory(f.Path("node2"));
  f.Write("node2/door.log", "");
  EXPECT_EQ(f.bench.files.ResolveFileName("node1/exitinfo.bbs"), "NODE1/EXITINFO.BBS");
  EXPECT_EQ(f.bench.files.ResolveFileName("Node2/Door.Log"), "node2/door.log");
  EXPECT_EQ(f.bench.files.ResolveFileName("Node1/exitinfo.bbs"), "NODE1/EXITINFO.BBS");
  EXPECT_EQ(f.bench.files.ResolveFileName(f.Path("absent.txt")), f.Path("absent.txt"));
}

TEST(FileIoTest, AppendLineWritesTheHeaderOnlyWhenItCreatesTheFile) {
  DoorFixture f;
  Text error;
  ASSERT_TRUE(f.bench.files.AppendLine(f.Path("l"), "one\r\n", "HEAD\r\n", error));
  ASSERT_TRUE(f.bench.files.AppendLine(f.Path("l"), "two\r\n", "HEAD\r\n", error));
  EXPECT_EQ(f.Read("l"), "HEAD\r\none\r\ntwo\r\n");
  f.Write("empty", "");
  ASSERT_TRUE(f.bench.files.AppendLine(f.Path("empty"), "x\r\n", "HEAD\r\n", error));
  EXPECT_EQ(f.Read("empty"), "x\r\n");
  EXPECT_FALSE(f.bench.files.AppendLine(f.Dir(), "x\r\n", "HEAD\r\n", error));
  EXPECT_NE(error, "");
}

TEST(FileIoTest, ReadFilePrefixStopsAtTheLimitOrTheEnd) {
  DoorFixture f;
  f.Write("r", "abcdef");
  Text out, error;
  ASSERT_TRUE(f.bench.files.ReadFilePrefix(f.Path("r"), 4, out, error));
  EXPECT_EQ(out, "abcd");
  ASSERT_TRUE(f.bench.files.ReadFilePrefix(f.Path("r"), 644, out, error));
  EXPECT_EQ(out, "abcdef");
  EXPECT_FALSE(f.bench.files.ReadFilePrefix(f.Path("none"), 4, out, error));
  EXPECT_NE(error, "");
  EXPECT_FALSE(f.bench.files.ReadFilePrefix(f.Dir(), 4, out, error));  // a directory cannot be read
}

TEST(FileIoTest, WriteInPlaceNeitherCreatesNorShortens) {
  DoorFixture f;
  f.Write("w", "0123456789");
  Text error;
  ASSERT_TRUE(f.bench.files.WriteInPlace(f.Path("w"), "abc", error));
  EXPECT_EQ(f.Read("w"), "abc3456789");
  f.Write("s", "01");
  ASSERT_TRUE(f.bench.files.WriteInPlace(f.Path("s"), "abcd", error));  // a short file grows
  EXPECT_EQ(f.Read("s"), "abcd");
  EXPECT_FALSE(f.bench.files.WriteInPlace(f.Path("none"), "abc", error));
  EXPECT_NE(error, "");
  EXPECT_FALSE(std::filesystem::exists(f.Path("none")));
  EXPECT_FALSE(f.bench.files.WriteInPlace(f.Dir(), "abc", error));
}

// A rewrite killed midway leaves its copy; the next rewrite of the same file removes the copies
// of gone processes, and only files of exactly that pattern for that name.
TEST(FileIoTest, ARewriteRemovesTheCopiesThatKilledRewritesLeft) {
  DoorFixture f;
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  ::waitpid(child, nullptr, 0);
  const std::string gone = std::to_string(child), alive = std::to_string(::getppid());
  const std::vector<std::string> stale = {"rvdials.txt.new-" + gone,
                                          ".rvdials.txt.new-" + gone + "-3"};
  const std::vector<std::string> kept = {
      "rvdials.txt.new-" + alive,      ".rvdials.txt.new-" + alive + "-1",
      "rvdials.txt.new-" + gone + "x", "rvdials.txt.new-",
      ".rvdials.txt.new-" + gone,      "other.txt.new-" + gone,
      "xrvdials.txt.new-" + gone,      "rvdials.txt.bak.new-" + gone};
  for (const auto& names : {stale, kept}) {
    for (const std::string& name : names) f.Write(name, "left");
  }
  Text error;
  ASSERT_TRUE(f.bench.files.ReplaceFile(f.Path("rvdials.txt"), "new\r\n", error)) << error;
  std::set<std::string> present;
  for (const auto& entry : std::filesystem::directory_iterator(f.Dir())) {
    present.insert(entry.path().filename().string());
  }
  std::set<std::string> want(kept.begin(), kept.end());
  want.insert("rvdials.txt");
  EXPECT_EQ(present, want);

  // The same for a file created whole, and for the backup's own copies.
  f.Write(stale[1], "left");
  f.Write("rvdials.txt.bak.new-" + gone, "left");
  EXPECT_EQ(f.bench.files.CreateWithContent(f.Path("rvdials.txt"), "x", {}, error),
            CreateOutcome::kExists);
  ASSERT_TRUE(f.bench.files.ReplaceFile(f.Path("rvdials.txt.bak"), "old\r\n", error)) << error;
  EXPECT_FALSE(std::filesystem::exists(f.Path(stale[1])));
  EXPECT_FALSE(std::filesystem::exists(f.Path("rvdials.txt.bak.new-" + gone)));
}

// A replacement is a new file renamed over the old one: a symlink keeps pointing at the file it
// names, and the new file keeps the old one's mode and group, which let the other nodes' users
// write it. ReplaceHead keeps every byte behind the head.
TEST(FileIoTest, AReplacementKeepsTheLinkTheModeAndTheBytesBehindTheHead) {
  DoorFixture f;
  std::filesystem::create_directory(f.Path("board"));
  f.Write("board/EXITINFO.BBS", Text(644, 'o') + "the board's own bytes");
  ASSERT_EQ(::chmod(f.Path("board/EXITINFO.BBS").c_str(), 0660), 0);
  std::filesystem::create_symlink("board/EXITINFO.BBS", f.Path("exitinfo.bbs"));
  Text error;
  bool in_place = true;
  ASSERT_TRUE(f.bench.files.ReplaceHead(f.Path("exitinfo.bbs"), Text(644, 'n'), in_place, error))
      << error;
  EXPECT_FALSE(in_place);
  EXPECT_TRUE(std::filesystem::is_symlink(f.Path("exitinfo.bbs")));
  EXPECT_EQ(f.Read("board/EXITINFO.BBS"), Text(644, 'n') + "the board's own bytes");
  struct stat st;
  ASSERT_EQ(::stat(f.Path("board/EXITINFO.BBS").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0660u);
  // A shorter file grows to the head; no copy is left beside it.
  f.Write("short", "ab");
  ASSERT_TRUE(f.bench.files.ReplaceHead(f.Path("short"), "xyz", in_place, error)) << error;
  EXPECT_EQ(f.Read("short"), "xyz");
  for (const auto& entry : std::filesystem::directory_iterator(f.Path("board"))) {
    EXPECT_EQ(entry.path().filename().string().find(".new-"), std::string::npos);
  }
  // Missing: nothing is made.
  EXPECT_FALSE(f.bench.files.ReplaceHead(f.Path("none"), "x", in_place, error));
  EXPECT_FALSE(std::filesystem::exists(f.Path("none")));
}

}  // namespace
}  // namespace rv
