/*
 * Checks how the door's command line picks what the program does: the line is cut into words, and
 * the words together with the files on disk select a command. An option counts only while no file
 * bears its name, so the tests of the choice need a bench whose files they control. The texts
 * printed for a wrong option and for the version are compared whole, line end included.
 */
#include "driver/command_line.h"

#include <gtest/gtest.h>

#include "driver/door_fixture.h"

namespace rv {
namespace {

// Blanks and tabs part the words, and a carriage return ends the line, so "more" after it is
// dropped rather than becoming a second word.
TEST(CommandWordsTest, KeepTheirCaseAndEndAtCarriageReturn) {
  EXPECT_EQ(CommandWords("  My.Cfg\t--Help  "), (std::vector<Text>{"My.Cfg", "--Help"}));
  EXPECT_EQ(CommandWords("--help\rmore"), std::vector<Text>{"--help"});
  EXPECT_TRUE(CommandWords(" \t ").empty());
}

class ChooseCommandTest : public ::testing::Test, public testing::DoorFixture {};

TEST_F(ChooseCommandTest, OptionsAreTheOnlyWordAndNoFile) {
  // No file is written here, so the words alone decide. The first word is matched with its case:
  // "--HELP" is unknown.
  const std::pair<Text, Command> cases[] = {
      {"", Command::kRunDoor},
      {"--help", Command::kHelp},
      {"  --version ", Command::kVersion},
      // A first word of "--" that is no option and no file: a slip at a shell prompt.
      {"--bogus", Command::kUnknownOption},
      {"--HELP", Command::kUnknownOption},
      {"--helpme", Command::kUnknownOption},
      {"--bogus rv.cfg", Command::kUnknownOption},
      {"-x", Command::kRunDoor},
      {"--help x", Command::kRunDoor},  // two words: the run's own errorlevel 13
      {"x --version", Command::kRunDoor},
      {"rv.cfg", Command::kRunDoor},
      {"--check-config", Command::kCheckConfig},
      {" --check-config\tnode2.cfg ", Command::kCheckConfig},  // the one option of two words
      {"--check-config a.cfg b.cfg", Command::kRunDoor},
      {"--CHECK-CONFIG", Command::kUnknownOption},
      {"rv.cfg --check-config", Command::kRunDoor},
  };
  for (const auto& [line, command] : cases)
    EXPECT_EQ(ChooseCommand(bench.files, line), command) << line;
}

TEST_F(ChooseCommandTest, AFileOfThatNameIsTheConfiguration) {
  Write("--help", "SYSOPNAME x\n");
  // Found under another letter case too, as the door finds its configuration.
  Write("--VERSION", "SYSOPNAME x\n");
  EXPECT_EQ(ChooseCommand(bench.files, "--help"), Command::kRunDoor);
  EXPECT_EQ(ChooseCommand(bench.files, "--version"), Command::kRunDoor);
  Write("--check-config", "SYSOPNAME x\n");
  EXPECT_EQ(ChooseCommand(bench.files, "--check-config"), Command::kRunDoor);
  // Without the file this line would be a check of rv.cfg; the file named by the first word wins
  // even with a second word after it.
  EXPECT_EQ(ChooseCommand(bench.files, "--check-config rv.cfg"),
            Command::kRunDoor);  // then errorlevel 13
  Write("--board.cfg", "SYSOPNAME x\n");
  EXPECT_EQ(ChooseCommand(bench.files, "--board.cfg"), Command::kRunDoor);
}

TEST(UnknownOptionTest, NamesTheWordAndTheHelp) {
  EXPECT_EQ(UnknownOptionText("--bogus"),
            "ringvett: unknown option --bogus; see ringvett --help\n");
}

TEST(VersionLineTest, TheDoorsVersionWithoutItsBlankAndTheBuilds) {
  EXPECT_EQ(VersionLine("ringvett", "1.0.0"), "ringvett 1.15Q (build 1.0.0)\n");
}

}  // namespace
}  // namespace rv
