// The attempts file: its lines read back as written whatever the caller's name holds, in UTC and
// in the earlier local form, the count by the number's key, the dropping of stale lines, the
// limit checked and the line written under one lock, and nodes that write at once.
#include "files/dial_attempts.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <set>
#include <vector>

#include "files/file_fixture.h"

namespace rv {
namespace {

constexpr AttemptKind kD = AttemptKind::kDialled, kT = AttemptKind::kTexted,
                      kV = AttemptKind::kValidated;
const int64_t kNoon = CivilSeconds({2026, 12, 21, 12, 0, 0});  // UTC
constexpr int64_t kHour = 3600, kDay = 86400;

// Local time six hours behind UTC, for the lines of the earlier form.
int64_t Central(const DateTime& t) {
  return CivilSeconds(t) + 6 * kHour;
}
const LocalToUtc kCentral = Central;

Text Line(int64_t when, AttemptKind kind, const Text& digits = "2125550147") {
  return FormatAttemptLine(when, kind, digits, "Someone");
}

TEST(DialAttempts, EveryNameReadsBackAsWrittenOnOneLine) {
  const Text names[] = {
      "John Doe",
      "",
      "Eve\r\n2026-12-21T12:00:00Z V 2125550147 x",
      "tab\there",
      Text("nul\0byte", 8),
      "back\\slash \\41",
      "\x7f\x80\xff\x01",
      "trailing blank ",
  };
  for (const Text& name : names) {
    const Text line = FormatAttemptLine(kNoon, kV, "2125550147", name);
    ASSERT_EQ(line.find_first_of(Text("\r\n\t\0", 4)), line.size() - 2) << name;
    EXPECT_EQ(line.substr(0, 23), "2026-12-21T12:00:00Z V ");
    const auto parsed =
        ParseAttemptLine(std::string_view(line).substr(0, line.size() - 2), kCentral);
    ASSERT_TRUE(parsed) << line;
    EXPECT_EQ(parsed->name, name);
    EXPECT_EQ(parsed->digits, "2125550147");
    EXPECT_EQ(parsed->kind, kV);
    EXPECT_EQ(parsed->when, kNoon);
  }
}

TEST(DialAttempts, LinesOfTheEarlierFormAreReadInLocalTime) {
  const auto old = ParseAttemptLine("2026-12-21 06:00:00 D 2125550147 John Doe", kCentral);
  ASSERT_TRUE(old);
  EXPECT_EQ(old->when, kNoon);
  EXPECT_EQ(old->name, "John Doe");
  // The UTC form is never shifted.
  EXPECT_EQ(ParseAttemptLine("2026-12-21T12:00:00Z D 2125550147", kCentral)->when, kNoon);
}

TEST(DialAttempts, LinesOfAnotherShapeAreNoAttempts) {
  const char* lines[] = {
      "",
      "2026-12-21 12:00:00 D",
      "2026-12-21T12:00:00Z D",
      "2026-12-21 12:00:00 X 2125550147 a",
      "2026-13-21 12:00:00 D 2125550147 a",
      "2026-12-21 24:00:00 D 2125550147 a",
      "2026-12-21T12:00:00 D 2125550147 a",
      "2026-12-21 12:00:00Z D 2125550147 a",
      "2026-12-21T12:00:00Z  D 2125550147 a",
      "2026-12-21 12:00:00 D 212-555 a",
      "2026-12-21 12:00:00 D 2125550147\ta",
      "2026-12-21 12:00:00 D 2125550147 a\\4",
      "2026-12-21 12:00:00 D 2125550147 a\\4g",
      "2026-12-21 12:00:00 D 2125550147 a\tb",
  };
  for (const char* line : lines) EXPECT_FALSE(ParseAttemptLine(line, kCentral)) << line;
  EXPECT_TRUE(ParseAttemptLine("2026-12-21 12:00:00 D 2125550147", kCentral));  // an empty name
  const auto texted = ParseAttemptLine("2026-12-21T12:00:00Z T 2125550147 Jo", kCentral);
  ASSERT_TRUE(texted);
  EXPECT_EQ(texted->kind, kT);
  EXPECT_EQ(FormatAttemptLine(kNoon, kT, "2125550147", "Jo"),
            "2026-12-21T12:00:00Z T 2125550147 Jo\r\n");
}

TEST(DialAttempts, CivilSecondsCountAcrossMonthsYearsAndLeapDays) {
  EXPECT_EQ(CivilSeconds({1970, 1, 1, 0, 0, 0}), 0);
  EXPECT_EQ(CivilSeconds({2000, 3, 1, 0, 0, 0}) - CivilSeconds({2000, 2, 28, 0, 0, 0}), 2 * 86400);
  EXPECT_EQ(CivilSeconds({2027, 1, 1, 0, 0, 0}) - CivilSeconds({2026, 12, 31, 23, 0, 0}), 3600);
  EXPECT_EQ(CivilSeconds({2026, 12, 21, 12, 0, 0}), 1797854400);
  for (const int64_t t : {int64_t{0}, kNoon, CivilSeconds({2028, 2, 29, 23, 59, 59})}) {
    EXPECT_EQ(ParseAttemptLine(Line(t, kD).substr(0, 33), kCentral)->when, t);
  }
}

// The count goes by the number's key: the line of "217-555-0101" counts for 555-0101 and for
// "1 217 555 0101", and a digit past a whole number changes nothing.
TEST(DialAttempts, CountIsOfTheNumbersDialsInTheWindowSinceItsLastValidation) {
  const NumberPlan plan("217");
  const Text key = plan.Key("217-555-0101");
  struct Case {
    Text file;
    int count;
  } cases[] = {
      {"", 0},
      {Line(kNoon - kHour, kD, "2175550101") + Line(kNoon - 2 * kHour, kD, "5550101") +
           Line(kNoon - 23 * kHour, kD, "12175550101") + Line(kNoon, kD, "21755501019"),
       4},
      {Line(kNoon - 25 * kHour, kD, "5550101") + Line(kNoon - kHour, kD, "5550101"), 1},
      {Line(kNoon - 3 * kHour, kD, "5550101") + Line(kNoon - 2 * kHour, kV, "2175550101") +
           Line(kNoon - kHour, kD, "5550101"),
       1},  // since the validation
      {Line(kNoon - 3 * kHour, kD, "5550101") + Line(kNoon - 2 * kHour, kV, "5550102"), 1},
      {Line(kNoon, kD, "5550102") + Line(kNoon, kD, "3125550101") + Line(kNoon, kD, "555010"), 0},
      // A little ahead (a clock set back) still counts; more than a day ahead does not.
      {Line(kNoon + 20 * kHour, kD, "5550101") + Line(kNoon + 25 * kHour, kD, "5550101"), 1},
      // LF alone, lines of no attempt, the earlier local form, a last line without its end.
      {"2026-12-21 05:00:00 D 5550101 a\n# note\r\ngarbage\n2026-12-21T11:30:00Z D 2175550101", 2},
      // A code sent by text message counts as a dial, and its validation ends the count too.
      {Line(kNoon - 3 * kHour, kT, "2175550101") + Line(kNoon - kHour, kD, "5550101"), 2},
      {Line(kNoon - 3 * kHour, kD, "5550101") + Line(kNoon - 2 * kHour, kT, "2175550101") +
           Line(kNoon - kHour, kV, "2175550101") + Line(kNoon, kT, "5550101"),
       1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CountAttempts(c.file, key, plan, kNoon, kDay, kCentral), c.count) << c.file;
  }
}

TEST(DialAttempts, DroppingKeepsEveryYoungerLineAndEveryLineOfAnotherShape) {
  const int64_t cutoff = kNoon - 7 * kDay;
  const Text file = Line(cutoff - kHour, kD) + "% the sysop's note\r\n" + Line(cutoff - kHour, kV) +
                    Line(cutoff + kHour, kD) + Line(kNoon + 2 * kDay, kD) +
                    "garbage without an end";
  bool dropped = false;
  const Text kept = DropStaleAttempts(file, cutoff, kNoon, kCentral, dropped);
  EXPECT_TRUE(dropped);
  EXPECT_EQ(kept, "% the sysop's note\r\n" + Line(cutoff + kHour, kD) + "garbage without an end");
  EXPECT_EQ(DropStaleAttempts(kept, 0, kNoon, kCentral, dropped), kept);
  EXPECT_FALSE(dropped);
}

class DialAttemptsFiles : public FileFixture {
 protected:
  AttemptsFile File() const { return {Path("rvdials.txt"), Path("rvdials.lck")}; }
  AttemptWrite Write(const Text& line, int64_t cutoff, int limit = 0,
                     const Text& number = "2125550147") {
    return WriteAttempt(TestFiles(), File(), line, cutoff, kNoon, kCentral, error, limit,
                        plan.Key(number), plan, kDay);
  }
  NumberPlan plan;
  Text error;
};

TEST_F(DialAttemptsFiles, WriteAppendsDropsAndNeverJoinsAnUnendedLine) {
  const Text name = File().Name;
  ASSERT_EQ(Write(Line(kNoon - kDay, kD), 0), AttemptWrite::kWritten) << error;  // created
  FileFixture::Write(name, Contents(name) + "a note without its end");
  ASSERT_EQ(Write(Line(kNoon - kHour, kD), 0), AttemptWrite::kWritten) << error;
  EXPECT_EQ(Contents(name),
            Line(kNoon - kDay, kD) + "a note without its end\r\n" + Line(kNoon - kHour, kD));
  namespace fs = std::filesystem;
  const fs::perms group_writable = fs::perms::owner_read | fs::perms::owner_write |
                                   fs::perms::group_read | fs::perms::group_write;
  fs::permissions(name, group_writable);
  ASSERT_EQ(Write(Line(kNoon, kV), kNoon - 2 * kHour), AttemptWrite::kWritten);
  EXPECT_EQ(Contents(name),
            "a note without its end\r\n" + Line(kNoon - kHour, kD) + Line(kNoon, kV));
  // The rewrite keeps the permissions that let the other nodes write the file.
  EXPECT_EQ(fs::status(name).permissions() & fs::perms::all, group_writable);
  Text lines;
  ASSERT_TRUE(ReadAttempts(TestFiles(), name, lines, error));
  EXPECT_EQ(CountAttempts(lines, "2125550147", plan, kNoon, kDay, kCentral), 0);

  ASSERT_TRUE(ReadAttempts(TestFiles(), Path("missing.txt"), lines, error)) << error;
  EXPECT_EQ(lines, "");
  std::filesystem::create_directories(Path("folder"));
  EXPECT_FALSE(ReadAttempts(TestFiles(), Path("folder"), lines, error));
  EXPECT_EQ(error, "Is a directory");
  EXPECT_EQ(WriteAttempt(TestFiles(), {name, Path("missing/rvdials.lck")}, Line(kNoon, kD), 0,
                         kNoon, kCentral, error),
            AttemptWrite::kFailed);
  EXPECT_NE(error.find("missing/rvdials.lck: "), Text::npos) << error;
}

// The limit is checked under the same hold of the lock as the line is written.
TEST_F(DialAttemptsFiles, AtTheLimitNothingIsWritten) {
  ASSERT_EQ(Write(Line(kNoon - kHour, kD), 0, 2), AttemptWrite::kWritten);
  ASSERT_EQ(Write(Line(kNoon - kHour, kD, "12125550147"), 0, 2), AttemptWrite::kWritten);
  const Text before = Contents(File().Name);
  EXPECT_EQ(Write(Line(kNoon, kD), 0, 2), AttemptWrite::kLimitReached);
  EXPECT_EQ(Contents(File().Name), before);
  EXPECT_EQ(Write(Line(kNoon, kD, "2125550148"), 0, 2, "2125550148"), AttemptWrite::kWritten);
}

// A file longer than the part the door reads is counted from its newest lines, and its oldest
// lines go at the next write, so it cannot grow without end.
TEST_F(DialAttemptsFiles, ALongFileIsCountedFromItsEndAndCutAtTheNextWrite) {
  const Text name = File().Name;
  Text file;
  while (file.size() <= 2 * kDialAttemptsMaxBytes) file += Line(kNoon - 2 * kDay, kD, "5550147");
  file += Line(kNoon - kHour, kD) + Line(kNoon - kHour, kD);
  FileFixture::Write(name, file);
  Text lines;
  ASSERT_TRUE(ReadAttempts(TestFiles(), name, lines, error));
  EXPECT_LE(lines.size(), kDialAttemptsMaxBytes);
  EXPECT_EQ(lines.substr(0, 4), "2026");  // whole lines only
  EXPECT_EQ(CountAttempts(lines, "2125550147", plan, kNoon, kDay, kCentral), 2);
  ASSERT_EQ(Write(Line(kNoon, kD), kNoon - 3 * kDay), AttemptWrite::kWritten) << error;
  const Text after = Contents(name);
  EXPECT_LE(after.size(), kDialAttemptsMaxBytes + Line(kNoon, kD).size());
  EXPECT_TRUE(after.ends_with(Line(kNoon - kHour, kD) + Line(kNoon - kHour, kD) + Line(kNoon, kD)));
}

// Nodes write while others keep dropping the old lines that a further node keeps adding: each
// drop replaces the file, and not one young line may be lost on the way.
TEST_F(DialAttemptsFiles, OldLinesDroppedWhileOtherNodesWriteLoseNoLine) {
  constexpr int kNodes = 6, kLines = 60;
  const int64_t cutoff = kNoon - 10 * kDay;
  const auto node = [&](int n) {
    Text why;
    for (int i = 0; i < kLines; ++i) {
      const Text digits = std::to_string((n + 1) * 1000 + i);
      // Even nodes also add an old line, never dropping; odd nodes drop at every write.
      if (n % 2 == 0 &&
          WriteAttempt(TestFiles(), File(), FormatAttemptLine(kNoon - 20 * kDay, kD, "9", "old"), 0,
                       kNoon, kCentral, why) != AttemptWrite::kWritten) {
        return 2;
      }
      if (WriteAttempt(TestFiles(), File(), FormatAttemptLine(kNoon, kD, digits, "young"),
                       n % 2 == 0 ? 0 : cutoff, kNoon, kCentral, why) != AttemptWrite::kWritten) {
        return 3;
      }
    }
    return 0;
  };
  ASSERT_EQ(RunAsNodes(kNodes, node), std::vector<int>(kNodes, 0));
  const Text file = Contents(File().Name);
  std::multiset<Text> young;
  size_t start = 0;
  while (start < file.size()) {
    const size_t end = file.find("\r\n", start);
    ASSERT_NE(end, Text::npos) << "a line without its end at " << start;
    const auto line = ParseAttemptLine(std::string_view(file).substr(start, end - start), kCentral);
    ASSERT_TRUE(line) << file.substr(start, end - start);
    if (line->name == "young") young.insert(line->digits);
    start = end + 2;
  }
  EXPECT_EQ(young.size(), size_t{kNodes} * kLines);
  EXPECT_EQ(std::set<Text>(young.begin(), young.end()).size(), young.size());
}

// Nodes racing for a limit of one on the same number: exactly one of them may dial.
TEST_F(DialAttemptsFiles, NodesRacingForALimitOfOneLeaveOneLine) {
  constexpr int kNodes = 8;
  const auto node = [&](int) {
    Text why;
    return static_cast<int>(WriteAttempt(TestFiles(), File(), Line(kNoon, kD), 0, kNoon, kCentral,
                                         why, 1, "2125550147", plan, kDay));
  };
  const std::vector<int> outcomes = RunAsNodes(kNodes, node);
  EXPECT_EQ(std::count(outcomes.begin(), outcomes.end(), static_cast<int>(AttemptWrite::kWritten)),
            1);
  EXPECT_EQ(
      std::count(outcomes.begin(), outcomes.end(), static_cast<int>(AttemptWrite::kLimitReached)),
      kNodes - 1);
  EXPECT_EQ(Contents(File().Name), Line(kNoon, kD));
}

}  // namespace
}  // namespace rv
