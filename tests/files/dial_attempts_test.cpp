// The attempts file: its lines read back as written whatever the caller's name holds, with the
// record number, in UTC and in the earlier forms, the counts by the number's key, the account
// and the board, the dropping of stale lines, the whole window read back however long the
// file, the limits checked and the line written under one lock, and nodes that write at once.
#include "files/dial_attempts.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <optional>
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

// The record number stands before the name, so a name that begins as a record number does is
// still the name; a line without one is of the form written before it was kept.
TEST(DialAttempts, TheRecordNumberReadsBackBeforeAnyName) {
  struct Case {
    std::optional<uint16_t> record;
    Text name;
  } cases[] = {{0, "John Doe"}, {65535, "#12 Eve"}, {17, ""}, {17, "#"}, {std::nullopt, "Jo"}};
  for (const Case& c : cases) {
    const Text line = FormatAttemptLine(kNoon, kT, "2125550147", c.name, c.record);
    const auto parsed =
        ParseAttemptLine(std::string_view(line).substr(0, line.size() - 2), kCentral);
    ASSERT_TRUE(parsed) << line;
    EXPECT_EQ(parsed->record, c.record) << line;
    EXPECT_EQ(parsed->name, c.name) << line;
  }
  EXPECT_EQ(FormatAttemptLine(kNoon, kT, "2125550147", "Jo", 17),
            "2026-12-21T12:00:00Z T 2125550147 #17 Jo\r\n");
  // Not a record number: the name of a line of the earlier form.
  for (const char* name : {"#65536 Jo", "#123456 Jo", "#12x", "#", "#-1 Jo", "# 1 Jo"}) {
    const auto parsed =
        ParseAttemptLine(Text("2026-12-21 06:00:00 T 2125550147 ") + name, kCentral);
    ASSERT_TRUE(parsed) << name;
    EXPECT_EQ(parsed->record, std::nullopt) << name;
    EXPECT_EQ(parsed->name, name);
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

// The texts' limits: those sent to the number (by its key), those sent for the account (its
// record number and name, whatever the numbers; a line without a record number by the name),
// and those of the whole board; a validation ends none of them.
TEST(DialAttempts, TextsAreCountedForTheNumberTheAccountAndTheBoard) {
  const NumberPlan plan("217");
  AttemptSubject who;
  who.plan = plan;
  who.key = plan.Key("217-555-0101");
  who.record = 17;
  who.name = "John Doe";
  using Of = AttemptLimit::Of;
  const AttemptLimit limits[] = {{Of::kNumberDials, 3, kDay},
                                 {Of::kNumberTexts, 3, kDay},
                                 {Of::kAccountTexts, 3, kDay},
                                 {Of::kBoardTexts, 20, kHour}};
  const auto text = [](int64_t ago, const Text& digits, const Text& name,
                       std::optional<uint16_t> record, AttemptKind kind = kT) {
    return FormatAttemptLine(kNoon - ago, kind, digits, name, record);
  };
  struct Case {
    Text file;
    std::vector<int> counts;  // dials, number texts, account texts, board texts
  } cases[] = {
      {"", {0, 0, 0, 0}},
      // The account's texts to other numbers; another account's to this one; the record
      // number or the name of another account; a line of the earlier form by its name.
      {text(2 * kHour, "2175550199", "John Doe", 17) +
           text(2 * kHour, "3125550100", "John Doe", 17) + text(2 * kHour, "5550101", "Eve", 18) +
           text(2 * kHour, "2175550188", "Eve", 17) +
           text(2 * kHour, "2175550177", "John Doe", 18) +
           text(2 * kHour, "2175550166", "John Doe", std::nullopt),
       {1, 1, 3, 0}},
      // A callback counts as a dial only; a validation ends the dials' count, not the texts'.
      {text(3 * kHour, "5550101", "Eve", 18) + text(3 * kHour, "5550101", "Eve", 18, kD) +
           text(2 * kHour, "5550101", "John Doe", 17, kV) + text(kHour, "5550101", "Eve", 18),
       {1, 2, 0, 1}},
      // Within the hour every node's texts count for the board, and only texts.
      {text(kHour + 1, "2175550111", "A", 1) + text(kHour, "2175550112", "B", 2) +
           text(60, "2175550113", "C", 3) + text(60, "2175550114", "C", 3, kD) +
           text(0, "2175550101", "John Doe", 17),
       {1, 1, 1, 3}},
      // Outside the window, or more than a day ahead: nothing.
      {text(kDay + 1, "2175550101", "John Doe", 17) + text(-kDay - 1, "2175550101", "John Doe", 17),
       {0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CountAttempts(c.file, limits, who, kNoon, kCentral), c.counts) << c.file;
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
  // The lines from `cutoff` on are kept, those of the last day counted.
  static AttemptTimes Times(int64_t cutoff) {
    return {kNoon, std::max(cutoff, kNoon - kDay), cutoff, kCentral};
  }
  AttemptWrite Write(const Text& line, int64_t cutoff, int limit = 0,
                     const Text& number = "2125550147") {
    const AttemptLimit dials{AttemptLimit::Of::kNumberDials, limit, kDay};
    AttemptSubject who;
    who.key = plan.Key(number);
    who.plan = plan;
    return WriteAttempt(TestFiles(), File(), line, Times(cutoff), error, {&dials, 1}, who);
  }
  int Count(const Text& name) {
    Text lines;
    EXPECT_TRUE(ReadAttempts(TestFiles(), name, Times(kNoon - 7 * kDay), lines, error)) << error;
    return CountAttempts(lines, "2125550147", plan, kNoon, kDay, kCentral);
  }
  // `bytes` of lines of other numbers, all at `when`.
  static Text OtherNumbers(size_t bytes, int64_t when) {
    const Text line = FormatAttemptLine(when, kD, "5550147", "Another Caller", 9);
    Text lines;
    lines.reserve(bytes + line.size());
    while (lines.size() < bytes) lines += line;
    return lines;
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
  EXPECT_EQ(Count(name), 0);

  Text lines;
  ASSERT_TRUE(ReadAttempts(TestFiles(), Path("missing.txt"), Times(0), lines, error)) << error;
  EXPECT_EQ(lines, "");
  std::filesystem::create_directories(Path("folder"));
  EXPECT_FALSE(ReadAttempts(TestFiles(), Path("folder"), Times(0), lines, error));
  EXPECT_EQ(error, "Is a directory");
  EXPECT_EQ(WriteAttempt(TestFiles(), {name, Path("missing/rvdials.lck")}, Line(kNoon, kD),
                         Times(0), error),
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

// Several limits: the first one reached refuses and is named; below all of them the line goes.
TEST_F(DialAttemptsFiles, TheFirstLimitReachedIsNamed) {
  FileFixture::Write(File().Name, FormatAttemptLine(kNoon - kHour, kT, "2125550147", "Jo", 4) +
                                      FormatAttemptLine(kNoon - kHour, kT, "2125550148", "Jo", 4));
  AttemptSubject who;
  who.key = plan.Key("2125550147");
  who.plan = plan;
  who.record = 4;
  who.name = "Jo";
  using Of = AttemptLimit::Of;
  struct Case {
    std::vector<AttemptLimit> limits;
    AttemptWrite outcome;
    size_t reached;
  } cases[] = {
      {{{Of::kNumberTexts, 2, kDay}, {Of::kAccountTexts, 2, kDay}, {Of::kBoardTexts, 2, kHour}},
       AttemptWrite::kLimitReached,
       1},
      {{{Of::kNumberTexts, 1, kDay}, {Of::kAccountTexts, 2, kDay}}, AttemptWrite::kLimitReached, 0},
      {{{Of::kNumberTexts, 2, kDay}, {Of::kBoardTexts, 2, kHour}}, AttemptWrite::kLimitReached, 1},
      {{{Of::kNumberTexts, 2, kDay}, {Of::kAccountTexts, 3, kDay}, {Of::kBoardTexts, 3, kHour}},
       AttemptWrite::kWritten,
       99},
  };
  for (const Case& c : cases) {
    size_t reached = 99;
    EXPECT_EQ(WriteAttempt(TestFiles(), File(), FormatAttemptLine(kNoon, kT, "2125550147", "Jo", 4),
                           Times(0), error, c.limits, who, &reached),
              c.outcome);
    EXPECT_EQ(reached, c.reached);
  }
}

// However long the file, the count reads back its whole window: a number's dials behind 5 MiB
// of other numbers' lines within it are counted, and its limit holds.
TEST_F(DialAttemptsFiles, DialsBehindFiveMiBOfOtherNumbersAreCounted) {
  const Text name = File().Name;
  FileFixture::Write(name, Line(kNoon - 3 * kHour, kD) + Line(kNoon - 3 * kHour, kD) +
                               Line(kNoon - 3 * kHour, kD) + OtherNumbers(5 << 20, kNoon - kHour));
  EXPECT_EQ(Count(name), 3);
  const Text before = Contents(name);
  EXPECT_EQ(Write(Line(kNoon, kD), kNoon - 7 * kDay, 3), AttemptWrite::kLimitReached) << error;
  EXPECT_EQ(Contents(name), before);
}

// When the lines within the window are more than the door reads, nothing is counted short: the
// read fails, naming why, and the write is refused with the file's name.
TEST_F(DialAttemptsFiles, MoreLinesWithinTheWindowThanTheDoorReadsAreAnError) {
  const Text name = File().Name;
  FileFixture::Write(name, Line(kNoon - 3 * kHour, kD) +
                               OtherNumbers(kDialAttemptsMaxBytes + 1000, kNoon - kHour));
  const Text before = Contents(name);
  Text lines;
  EXPECT_FALSE(ReadAttempts(TestFiles(), name, Times(0), lines, error));
  EXPECT_EQ(error, "more than 16 MiB of lines within the last 24 hours, more than the door reads");
  EXPECT_EQ(Write(Line(kNoon, kD), kNoon - 7 * kDay, 3), AttemptWrite::kFailed);
  EXPECT_EQ(error, name +
                       ": more than 16 MiB of lines within the last 24 hours, more than the "
                       "door reads");
  EXPECT_EQ(Contents(name), before);
}

// Lines older than the window are read back only as far as they are kept: a long file of them
// is cut at the next write to what the door reads, and the window's lines all stay.
TEST_F(DialAttemptsFiles, ALongFileIsCutAtTheNextWriteAndKeepsItsWindow) {
  const Text name = File().Name;
  const Text window = Line(kNoon - kHour, kD) + Line(kNoon - kHour, kD);
  FileFixture::Write(name, OtherNumbers(2 * kDialAttemptsMaxBytes, kNoon - 3 * kDay) + window);
  EXPECT_EQ(Count(name), 2);
  ASSERT_EQ(Write(Line(kNoon, kD), kNoon - 7 * kDay), AttemptWrite::kWritten) << error;
  const Text after = Contents(name);
  EXPECT_LE(after.size(), kDialAttemptsMaxBytes + Line(kNoon, kD).size());
  EXPECT_EQ(after.substr(0, 4), "2026");  // whole lines only
  EXPECT_TRUE(after.ends_with(window + Line(kNoon, kD)));
  // Older than a week: gone at the next write, however many.
  FileFixture::Write(name, OtherNumbers(3 << 20, kNoon - 8 * kDay) + window);
  ASSERT_EQ(Write(Line(kNoon, kD), kNoon - 7 * kDay), AttemptWrite::kWritten) << error;
  EXPECT_EQ(Contents(name), window + Line(kNoon, kD));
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
          WriteAttempt(TestFiles(), File(), FormatAttemptLine(kNoon - 20 * kDay, kD, "9", "old"),
                       Times(0), why) != AttemptWrite::kWritten) {
        return 2;
      }
      if (WriteAttempt(TestFiles(), File(), FormatAttemptLine(kNoon, kD, digits, "young"),
                       Times(n % 2 == 0 ? 0 : cutoff), why) != AttemptWrite::kWritten) {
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
    const AttemptLimit one{AttemptLimit::Of::kNumberDials, 1, kDay};
    AttemptSubject who;
    who.key = "2125550147";
    who.plan = plan;
    return static_cast<int>(
        WriteAttempt(TestFiles(), File(), Line(kNoon, kD), Times(0), why, {&one, 1}, who));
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
