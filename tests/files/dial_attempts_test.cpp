// The attempts file: its lines read back as written whatever the caller's name holds, the
// count, the dropping of old lines, and nodes that append while another drops old lines.
#include "files/dial_attempts.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <set>
#include <vector>

#include "files/file_fixture.h"

namespace rv {
namespace {

constexpr AttemptKind kD = AttemptKind::kDialled, kV = AttemptKind::kValidated;
const DateTime kNoon{2026, 12, 21, 12, 0, 0};

Text Line(int day, int hour, AttemptKind kind, const Text& digits = "2125550147") {
  return FormatAttemptLine({2026, 12, day, hour, 0, 0}, kind, digits, "Someone");
}

TEST(DialAttempts, EveryNameReadsBackAsWrittenOnOneLine) {
  const Text names[] = {
      "John Doe",
      "",
      "Eve\r\n2026-12-21 12:00:00 V 2125550147 x",
      "tab\there",
      Text("nul\0byte", 8),
      "back\\slash \\41",
      "\x7f\x80\xff\x01",
      "trailing blank ",
  };
  for (const Text& name : names) {
    const Text line = FormatAttemptLine(kNoon, kV, "2125550147", name);
    ASSERT_EQ(line.find_first_of(Text("\r\n\t\0", 4)), line.size() - 2) << name;
    const auto parsed = ParseAttemptLine(std::string_view(line).substr(0, line.size() - 2));
    ASSERT_TRUE(parsed) << line;
    EXPECT_EQ(parsed->name, name);
    EXPECT_EQ(parsed->digits, "2125550147");
    EXPECT_EQ(parsed->kind, kV);
    EXPECT_EQ(parsed->when, CivilSeconds(kNoon));
  }
}

TEST(DialAttempts, LinesOfAnotherShapeAreNoAttempts) {
  const char* lines[] = {
      "",
      "2026-12-21 12:00:00 D",
      "2026-12-21 12:00:00 X 2125550147 a",
      "2026-13-21 12:00:00 D 2125550147 a",
      "2026-12-21 24:00:00 D 2125550147 a",
      "2026-12-21T12:00:00 D 2125550147 a",
      "2026-12-21 12:00:00 D 212-555 a",
      "2026-12-21 12:00:00 D 2125550147\ta",
      "2026-12-21 12:00:00 D 2125550147 a\\4",
      "2026-12-21 12:00:00 D 2125550147 a\\4g",
      "2026-12-21 12:00:00 D 2125550147 a\tb",
  };
  for (const char* line : lines) EXPECT_FALSE(ParseAttemptLine(line)) << line;
  EXPECT_TRUE(ParseAttemptLine("2026-12-21 12:00:00 D 2125550147"));  // an empty name
}

TEST(DialAttempts, CivilSecondsCountAcrossMonthsYearsAndLeapDays) {
  EXPECT_EQ(CivilSeconds({1970, 1, 1, 0, 0, 0}), 0);
  EXPECT_EQ(CivilSeconds({2000, 3, 1, 0, 0, 0}) - CivilSeconds({2000, 2, 28, 0, 0, 0}), 2 * 86400);
  EXPECT_EQ(CivilSeconds({2027, 1, 1, 0, 0, 0}) - CivilSeconds({2026, 12, 31, 23, 0, 0}), 3600);
  EXPECT_EQ(CivilSeconds({2026, 12, 21, 12, 0, 0}), 1797854400);
}

TEST(DialAttempts, CountIsOfTheNumbersDialsInTheWindowSinceItsLastValidation) {
  const int64_t now = CivilSeconds(kNoon), day = 86400;
  struct Case {
    Text file;
    int count;
  } cases[] = {
      {"", 0},
      {Line(21, 11, kD) + Line(21, 10, kD) + Line(20, 13, kD), 3},
      {Line(20, 11, kD) + Line(21, 11, kD), 1},                    // older than the window
      {Line(21, 9, kD) + Line(21, 10, kV) + Line(21, 11, kD), 1},  // since the validation
      {Line(21, 9, kD) + Line(21, 10, kV, "2125550148"), 1},       // another number's
      {Line(21, 11, kD, "21255501470") + Line(21, 11, kD, "212555014"), 0},
      {Line(22, 11, kD), 1},  // after now: a clock set back must not clear the count
      // LF alone, lines of no attempt, and a last line without its line end.
      {"2026-12-21 11:00:00 D 2125550147 a\n# note\r\ngarbage\n2026-12-21 11:30:00 D 2125550147",
       2},
  };
  for (const Case& c : cases)
    EXPECT_EQ(CountAttempts(c.file, "2125550147", now, day), c.count) << c.file;
}

TEST(DialAttempts, DroppingKeepsEveryYoungerLineAndEveryLineOfAnotherShape) {
  const Text file = Line(1, 9, kD) + "% the sysop's note\r\n" + Line(14, 9, kV) + Line(15, 9, kD) +
                    "garbage without an end";
  bool dropped = false;
  const Text kept = DropOldAttempts(file, CivilSeconds({2026, 12, 14, 12, 0, 0}), dropped);
  EXPECT_TRUE(dropped);
  EXPECT_EQ(kept, "% the sysop's note\r\n" + Line(15, 9, kD) + "garbage without an end");
  EXPECT_EQ(DropOldAttempts(kept, 0, dropped), kept);
  EXPECT_FALSE(dropped);
}

class DialAttemptsFiles : public FileFixture {};

TEST_F(DialAttemptsFiles, RecordAppendsDropsAndNeverJoinsAnUnendedLine) {
  const Text name = Path("rvdials.txt"), lock = Path("rvdials.lck");
  Text error;
  ASSERT_TRUE(RecordAttempt(TestFiles(), name, lock, Line(20, 9, kD), 0, error))
      << error;  // created
  Write(name, Contents(name) + "a note without its end");
  ASSERT_TRUE(RecordAttempt(TestFiles(), name, lock, Line(21, 9, kD), 0, error)) << error;
  EXPECT_EQ(Contents(name), Line(20, 9, kD) + "a note without its end\r\n" + Line(21, 9, kD));
  namespace fs = std::filesystem;
  const fs::perms group_writable = fs::perms::owner_read | fs::perms::owner_write |
                                   fs::perms::group_read | fs::perms::group_write;
  fs::permissions(name, group_writable);
  ASSERT_TRUE(RecordAttempt(TestFiles(), name, lock, Line(21, 10, kV),
                            CivilSeconds({2026, 12, 21, 0, 0, 0}), error));
  EXPECT_EQ(Contents(name), "a note without its end\r\n" + Line(21, 9, kD) + Line(21, 10, kV));
  // The rewrite keeps the permissions that let the other nodes write the file.
  EXPECT_EQ(fs::status(name).permissions() & fs::perms::all, group_writable);
  EXPECT_EQ(CountDialAttempts(TestFiles(), name, "2125550147", CivilSeconds(kNoon), 86400, error),
            0);

  EXPECT_EQ(CountDialAttempts(TestFiles(), Path("missing.txt"), "1", 0, 1, error), 0) << error;
  std::filesystem::create_directories(Path("folder"));
  EXPECT_EQ(CountDialAttempts(TestFiles(), Path("folder"), "1", 0, 1, error), -1);
  EXPECT_EQ(error, "Is a directory");
  EXPECT_FALSE(
      RecordAttempt(TestFiles(), name, Path("missing/rvdials.lck"), Line(21, 11, kD), 0, error));
}

// A file longer than the door reads is never rewritten: what lies past the part it read would
// be lost.
TEST_F(DialAttemptsFiles, FileLongerThanTheReadIsAppendedToButNeverRewritten) {
  const Text name = Path("rvdials.txt"), lock = Path("rvdials.lck");
  Text file = Line(1, 9, kD);
  while (file.size() <= kDialAttemptsMaxBytes) file += Line(21, 9, kD, "5550147");
  Write(name, file);
  Text error;
  ASSERT_TRUE(RecordAttempt(TestFiles(), name, lock, Line(21, 11, kD),
                            CivilSeconds({2026, 12, 14, 0, 0, 0}), error))
      << error;
  const Text after = Contents(name);
  EXPECT_EQ(after.size(), file.size() + Line(21, 11, kD).size());
  EXPECT_TRUE(after == file + Line(21, 11, kD));  // not EXPECT_EQ: a megabyte in the message
}

// Nodes append while others keep dropping the old lines that a further node keeps adding:
// each drop rewrites the file, and not one young line may be lost on the way.
TEST_F(DialAttemptsFiles, OldLinesDroppedWhileOtherNodesAppendLoseNoLine) {
  constexpr int kNodes = 6, kLines = 60;
  const Text name = Path("rvdials.txt"), lock = Path("rvdials.lck");
  const int64_t cutoff = CivilSeconds({2026, 12, 10, 0, 0, 0});
  const auto node = [&](int n) {
    Text error;
    for (int i = 0; i < kLines; ++i) {
      const Text digits = std::to_string((n + 1) * 1000 + i);
      // Even nodes also add an old line, never dropping; odd nodes drop at every append.
      if (n % 2 == 0 &&
          !RecordAttempt(TestFiles(), name, lock,
                         FormatAttemptLine({2026, 12, 1, 0, 0, 0}, kD, "9", "old"), 0, error)) {
        return 2;
      }
      if (!RecordAttempt(TestFiles(), name, lock, FormatAttemptLine(kNoon, kD, digits, "young"),
                         n % 2 == 0 ? 0 : cutoff, error)) {
        return 3;
      }
    }
    return 0;
  };
  ASSERT_EQ(RunAsNodes(kNodes, node), std::vector<int>(kNodes, 0));
  const Text file = Contents(name);
  std::multiset<Text> young;
  size_t start = 0;
  while (start < file.size()) {
    const size_t end = file.find("\r\n", start);
    ASSERT_NE(end, Text::npos) << "a line without its end at " << start;
    const auto line = ParseAttemptLine(std::string_view(file).substr(start, end - start));
    ASSERT_TRUE(line) << file.substr(start, end - start);
    if (line->name == "young") young.insert(line->digits);
    start = end + 2;
  }
  EXPECT_EQ(young.size(), size_t{kNodes} * kLines);
  EXPECT_EQ(std::set<Text>(young.begin(), young.end()).size(), young.size());
}

}  // namespace
}  // namespace rv
