#include "files/bad_numbers.h"
#include "files/file_fixture.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace rv {
namespace {

namespace fs = std::filesystem;

TEST(BadNumberTest, HeaderLine) {
  EXPECT_EQ(BadNumberHeader(), "%%% Ringvett 1.15Q  -  Bad Number Control File %%%");
}

TEST(BadNumberTest, LineMatching) {
  struct Case {
    const char* line;
    const char* chosen;
    bool barred;
  } cases[] = {
      // as written: the number begins with the whole line
      {"900", "900-555-1234", true},
      {"900", "9005551234", true},
      // by key: a leading 1 is no way past a bar, and neither is the board's own area code
      {"900", "1-900-555-1234", true},
      {"900", "(1900) 555-1234", true},
      {"555-0101", "217-555-0101", true},
      {"217-555-0101", "555-0101", true},
      {"555-0101", "312-555-0101", false},
      {"2125550147", "2125550147 1", true},
      {"900-555-1234", "900-555-1234", true},
      {"555-0147", "555-01479", true},
      {"", "555-0147", true},  // an empty line bars every number
      {"555-0147-1", "555-0147", false},
      {"BAD", "bad", false},
      // by digits: punctuation does not slip past a bar
      {"900", "(900) 555-1234", true},
      {"900", " 900 555 1234", true},
      {"900", "900.555.1234", true},
      {"900-555-1234", "9005551234", true},
      {"(900) 555", "900-555-0000", true},
      {"900 ", "9005551234", true},
      {"212-555-0147", "212-555-014", false},  // the bar is longer than the number
      {"800", "(900) 555-1234", false},
      // text other than a number matches only as written
      {"%%% Ringvett 1.15Q  -  Bad Number Control File %%%", "900-555-1234", false},
      {"900x", "900-555-1234", false},
      {"---", "900-555-1234", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(BadNumberLineMatches(c.line, c.chosen, NumberPlan("217")), c.barred)
        << "'" << c.line << "' vs '" << c.chosen << "'";
  }
}

class BadNumberFiles : public FileFixture {};

TEST_F(BadNumberFiles, MissingFileIsCreatedWithTheHeaderAndBarsNothingLater) {
  const Text path = Path("bad.txt");
  Text error;
  EXPECT_EQ(CheckBadNumberFile(TestFiles(), path, "900-555-1234", {}, error),
            BadNumberCheck::kCreated);
  EXPECT_EQ(Contents(path), "%%% Ringvett 1.15Q  -  Bad Number Control File %%%\r\n");
  EXPECT_EQ(CheckBadNumberFile(TestFiles(), path, "900-555-1234", {}, error),
            BadNumberCheck::kClear);
  EXPECT_EQ(CheckBadNumberFile(TestFiles(), path, "%%% Ringvett", {}, error),
            BadNumberCheck::kClear);
}

TEST_F(BadNumberFiles, LinesAreReadToTheFirstMatch) {
  struct Case {
    const char* contents;
    const char* chosen;
    BadNumberCheck result;
  } cases[] = {
      {"", "555-0147", BadNumberCheck::kClear},  // no line at all
      {"800\r\n900\r\n", "900-555-1234", BadNumberCheck::kBarred},
      {"800\r\n900\r\n", "700-555-1234", BadNumberCheck::kClear},
      {"800\r\n\r\n900\r\n", "700-555-1234", BadNumberCheck::kBarred},  // the empty line
      {"800\n900", "900-555-1234", BadNumberCheck::kBarred},  // LF ends, last line unended
      // a trailing blank is no longer than the digits of the line
      {"555-0147 \r\n", "555-0147", BadNumberCheck::kBarred},
      {"X555 \r\n", "X555", BadNumberCheck::kClear},  // not a number: as written only
      {"X555 \r\n", "X555 9", BadNumberCheck::kBarred},
  };
  for (const Case& c : cases) {
    const Text path = Path("bad.txt");
    Write(path, c.contents);
    Text error;
    EXPECT_EQ(CheckBadNumberFile(TestFiles(), path, c.chosen, {}, error), c.result)
        << "'" << c.contents << "' vs " << c.chosen;
    EXPECT_EQ(Contents(path), c.contents);  // checking never writes to a file that exists
  }
}

TEST_F(BadNumberFiles, FileThatCanBeNeitherReadNorCreatedFails) {
  Text error;
  fs::create_directories(Path("folder"));
  EXPECT_EQ(CheckBadNumberFile(TestFiles(), Path("folder"), "555", {}, error),
            BadNumberCheck::kFailed);
  EXPECT_EQ(error, "Is a directory");
  EXPECT_EQ(CheckBadNumberFile(TestFiles(), Path("missing/bad.txt"), "555", {}, error),
            BadNumberCheck::kFailed);
  EXPECT_EQ(error, "No such file or directory");
  if (::geteuid() != 0) {  // permissions do not stop root
    const Text path = Path("locked.txt");
    Write(path, "900\r\n");
    fs::permissions(path, fs::perms::owner_write);
    EXPECT_EQ(CheckBadNumberFile(TestFiles(), path, "900", {}, error), BadNumberCheck::kFailed);
    EXPECT_EQ(error, "Permission denied");
    EXPECT_EQ(fs::file_size(path), 5u);  // no header was added to it
  }
}

TEST_F(BadNumberFiles, LockoutLineStandsOnALineOfItsOwn) {
  struct Case {
    const char* before;  // nullptr: no file
    const char* after;
  } cases[] = {
      {nullptr, "555-0147\r\n"},  // created without a header
      {"", "555-0147\r\n"},
      {"900\r\n", "900\r\n555-0147\r\n"},
      {"900\n", "900\n555-0147\r\n"},
      // the sysop's editor left the last line unended: it keeps barring 900 numbers
      {"900", "900\r\n555-0147\r\n"},
      {"900\r", "900\r\n555-0147\r\n"},
  };
  for (const Case& c : cases) {
    const Text path = Path("bad.txt");
    fs::remove(path);
    if (c.before != nullptr) Write(path, c.before);
    Text error;
    ASSERT_TRUE(AppendBadNumber(TestFiles(), path, "555-0147", error)) << error;
    EXPECT_EQ(Contents(path), c.after) << (c.before ? c.before : "(none)");
    EXPECT_EQ(CheckBadNumberFile(TestFiles(), path, "555-0147", {}, error),
              BadNumberCheck::kBarred);
    if (c.before != nullptr && *c.before != '\0') {
      EXPECT_EQ(CheckBadNumberFile(TestFiles(), path, "900-555-1234", {}, error),
                BadNumberCheck::kBarred);
    }
  }
  Text error;
  EXPECT_FALSE(AppendBadNumber(TestFiles(), Path("missing/bad.txt"), "555", error));
  EXPECT_EQ(error, "No such file or directory");
}

}  // namespace
}  // namespace rv
