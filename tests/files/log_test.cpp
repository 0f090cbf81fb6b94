#include "files/log.h"

#include <gtest/gtest.h>

#include "door/door.h"
#include "driver/door_fixture.h"

namespace rv {
namespace {

using testing::DoorFixture;

const Text kHeader =
    "\r\n"
    "     %%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%\r\n"
    "     %%% Ringvett 1.15Q  Log File % 12-20 % 09:05 %%%\r\n"
    "     %%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%\r\n"
    "\r\n";

class LogTest : public ::testing::Test {
 protected:
  LogTest() {
    f.door.settings.LogPath = f.Path("rv.log");
    f.door.exit_info.SetString(ExitInfo::kUserName, 35, "John Smith");
  }
  void Entry(const Text& status, char mark, bool names) {
    WriteLogEntry(f.door, {mark, status, names});
  }
  DoorFixture f;
};

TEST_F(LogTest, HeaderTitleIsFortyEightCharacters) {
  BuildLogHeaderTitle(f.door);
  EXPECT_EQ(f.door.log.LogHeaderTitle, "%%% Ringvett 1.15Q  Log File % 12-20 % 09:05 %%%");
  EXPECT_EQ(f.door.log.LogHeaderTitle.size(), 48u);
}

TEST_F(LogTest, NewFileGetsTheHeaderThenOnlyEntries) {
  BuildLogHeaderTitle(f.door);
  f.door.validation.DialNumber = "5551234";
  Entry(" - VALIDATED     - ", '+', true);
  EXPECT_EQ(f.Read("rv.log"),
            kHeader + "+ 12-20 09:05 *RV* - VALIDATED     - John Smith at 5551234\r\n");
  f.bench.clock.SetStart({2027, 1, 2, 23, 59, 0});
  Entry(" - INACTIVITY    - ", ' ', false);
  EXPECT_EQ(f.Read("rv.log"), kHeader +
                                  "+ 12-20 09:05 *RV* - VALIDATED     - John Smith at 5551234\r\n"
                                  "  01-02 23:59 *RV* - INACTIVITY    - \r\n");
}

TEST_F(LogTest, ExistingFileEmptyOrForeignGetsNoHeader) {
  f.Write("rv.log", "");
  Entry(" - USER ABORT    - ", '*', true);  // no number chosen yet: no " at "
  EXPECT_EQ(f.Read("rv.log"), "* 12-20 09:05 *RV* - USER ABORT    - John Smith\r\n");
  f.Write("rv.log", "garbage without line end");
  Entry(" - LONG DISTANCE - ", ' ', false);
  EXPECT_EQ(f.Read("rv.log"), "garbage without line end  12-20 09:05 *RV* - LONG DISTANCE - \r\n");
}

TEST_F(LogTest, TitleIsBuiltForALogStartedBeforeTheScreen) {
  ASSERT_TRUE(f.door.log.LogHeaderTitle.empty());
  Entry(" - ERR : x", ' ', false);
  EXPECT_EQ(f.Read("rv.log"), kHeader + "  12-20 09:05 *RV* - ERR : x\r\n");
}

TEST_F(LogTest, LogNameIsFoundInAnyCase) {
  f.Write("RV.LOG", "old\r\n");
  Entry(" - NO CONNECT    - ", ' ', true);
  EXPECT_EQ(f.Read("RV.LOG"), "old\r\n  12-20 09:05 *RV* - NO CONNECT    - John Smith\r\n");
  EXPECT_FALSE(std::filesystem::exists(f.Path("rv.log")));
}

TEST_F(LogTest, UnwritableLogIsSaidOnceOnStderrBeforeTheScreen) {
  f.door.settings.LogPath = f.Path("missing/rv.log");
  ::testing::internal::CaptureStderr();
  Entry(" - LOST CARRIER  - ", '!', true);
  Entry(" - LOST CARRIER  - ", '!', true);
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(err, "Could not write log file " + f.Path("missing/rv.log") +
                     " (No such file or directory) - log entries are lost.\n");

  DoorFixture g;
  ::testing::internal::CaptureStderr();
  WriteLogEntry(g.door, {});
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "No LOGPATH configured - log entries are lost.\n");
}

// A text from outside holds what its sender chose: a name typed at sign-up, a number as
// typed, a modem's or a server's words. None of it may start a line of its own in the log.
TEST_F(LogTest, ControlBytesFromOutsideAreWrittenVisibly) {
  BuildLogHeaderTitle(f.door);
  f.door.exit_info.SetString(ExitInfo::kUserName, 35, "Eve\r\n+ 12-21 05:48 *RV* - VALIDAT");
  f.door.validation.DialNumber = "555\x7f\x01\x1b[2J";
  Entry(" - VALIDATED     - ", '+', true);
  Entry(" - ERR : modem said \"BUSY\r\nOK\x1f\"", ' ', false);
  EXPECT_EQ(f.Read("rv.log"),
            kHeader +
                "+ 12-20 09:05 *RV* - VALIDATED     - Eve^M^J+ 12-21 05:48 *RV* - VALIDAT at "
                "555^?^A^[[2J\r\n"
                "  12-20 09:05 *RV* - ERR : modem said \"BUSY^M^JOK^_\"\r\n");
}

TEST(TextFileTest, LinesEndAtLfCrLfOrCr) {
  DoorFixture f;
  const struct {
    Text bytes;
    std::vector<Text> lines;
  } kCases[] = {
      {"one\r\ntwo\n\nthree\r\r\nlast", {"one", "two", "", "three", "", "last"}},
      // An old Macintosh editor's file: CR alone, also at the very end.
      {"SYSOPNAME Jane\rLOGPATH rv.log\r\rend\r", {"SYSOPNAME Jane", "LOGPATH rv.log", "", "end"}},
      {"\n\r\r\n\n\r", {"", "", "", "", ""}},
  };
  for (const auto& c : kCases) {
    f.Write("t.txt", c.bytes);
    TextFile file(f.bench.files, f.Path("t.txt"));
    std::vector<Text> lines;
    Text line;
    while (file.ReadLine(line)) lines.push_back(line);
    EXPECT_EQ(lines, c.lines) << c.bytes;
  }
  Text line;
  f.Write("e.txt", "");
  TextFile empty(f.bench.files, f.Path("e.txt"));
  EXPECT_TRUE(empty.is_open());
  EXPECT_FALSE(empty.ReadLine(line));
  TextFile missing(f.bench.files, f.Path("none.txt"));
  EXPECT_FALSE(missing.is_open());
  EXPECT_FALSE(missing.ReadLine(line));
}

// Lines are read in blocks: a CR LF may straddle two of them, and a line longer than the cap
// keeps its first bytes whatever the blocks.
TEST(TextFileTest, LongLinesAcrossReadBlocks) {
  DoorFixture f;
  const Text first(8191, 'x');  // its CR ends the first block of 8192 bytes, its LF starts the next
  const Text longest(70000, 'a');
  f.Write("t.txt", first + "\r\n" + longest + "\r\nend");
  for (const size_t cap : {TextFile::kMaxLine, Text::npos}) {
    TextFile file(f.bench.files, f.Path("t.txt"), cap);
    std::vector<Text> lines;
    Text line;
    while (file.ReadLine(line)) lines.push_back(line);
    EXPECT_EQ(lines, (std::vector<Text>{first, longest.substr(0, cap), "end"})) << cap;
    EXPECT_FALSE(file.failed());
  }
  TextFile folder(f.bench.files, f.Dir());  // a folder holds no lines
  EXPECT_FALSE(folder.is_open());
  // A read error after the first block: the lines before it are read, and the failure shows.
  f.bench.files.Fail(sim::FileCall::kInputRead, "t.txt", "Input/output error", 1);
  TextFile cut(f.bench.files, f.Path("t.txt"));
  Text line;
  EXPECT_TRUE(cut.ReadLine(line));
  EXPECT_EQ(line, first);
  EXPECT_FALSE(cut.ReadLine(line));
  EXPECT_TRUE(cut.failed());
}

}  // namespace
}  // namespace rv
