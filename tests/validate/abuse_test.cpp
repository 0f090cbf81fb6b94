// Whole runs of the door with the abuse protections: the dial limit over the attempts file
// (two nodes included), the callback window, the numbering database's verdict and long
// distance by area code, each refused with its texts, entries and errorlevel, and let through.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include "files/dial_attempts.h"
#include "files/file_fixture.h"
#include "validate/scenario.h"

namespace rv {
namespace {

using scenario::DialCommands;
using scenario::Entries;
using Strings = std::vector<std::string>;

constexpr char kAttempts[] = "rvdials.txt";

// An attempts line on 1995-06-`day` (the bench starts on the 15th at 12:00).
Text Attempt(int day, int hour, int minute, AttemptKind kind, const Text& digits = "2175550101") {
  return FormatAttemptLine(CivilSeconds({1995, 6, day, hour, minute, 0}), kind, digits, "Someone");
}
constexpr AttemptKind kD = AttemptKind::kDialled, kV = AttemptKind::kValidated;

const std::string kDialLimitLine =
    "\r\nThis number has been called back too often. Please try again later.\r\n";
const std::string kBarredLines =
    "\r\nYour number has been flagged as a BAD number...\r\n\a"
    "\r\nRingvett is aborting... Please notify the Sysop.\r\n";

Strings Refused(const std::string& reason, const std::string& number = "217-555-0101") {
  return {"! 06-15 12:00 *RV* - ABORTED       - John Doe at " + number,
          "  06-15 12:00 *RV* - ERR : " + reason};
}

class Abuse : public ::testing::Test {
 protected:
  sim::Outcome Run(sim::SimBench& b, const Strings& config, sim::CallerRecord caller = {}) {
    scenario::WriteConfig(b, config);
    b.WriteExitInfo(sim::MakeExitInfo(caller));
    return b.RunDoor();
  }
  // Picks the data phone, answers the long-distance question, and lets the callback go
  // unanswered (MAXATTEMPTS 1): a NO CONNECT run that dialled once.
  static void NobodyAnswers(sim::SimBench& b, const char* answer = "N\r") {
    b.modem.AddCaller()
        .Expect("<1,2,A,E>: ")
        .Type("1\r")
        .Expect("<Y/N>")
        .Type(answer)
        .Expect("Press <ENTER>.")
        .Type("\r");
  }
  // Picks the data phone, says no "1-" is needed and hangs up at "Press <ENTER>.": where a
  // window or a limit has refused the callback or let it through.
  static void HangsUpAtEnter(sim::SimBench& b) {
    b.modem.AddCaller()
        .Expect("<1,2,A,E>: ")
        .Type("1\r")
        .Expect("<Y/N>")
        .Type("N\r")
        .Expect("Press <ENTER>.")
        .HangUp();
  }
  static void Validates(sim::SimBench& b) {
    b.modem.AddDialOutcome(sim::DialOutcome::Connect(20));
    NobodyAnswers(b);
    b.modem.AddCaller().WaitCallback().Expect("carefully: ").Type("SECRET\r");
  }
};

TEST_F(Abuse, DialLimitRefusesAsABarredNumberBeforeTheLongDistanceQuestion) {
  struct Case {
    Text file;
    bool refused;
  } cases[] = {
      {Attempt(14, 12, 6, kD) + Attempt(15, 10, 0, kD) + Attempt(15, 11, 0, kD), true},
      // One of the three is older than the window.
      {Attempt(14, 11, 54, kD) + Attempt(15, 10, 0, kD) + Attempt(15, 11, 0, kD), false},
      // A validation ends the count of what came before it.
      {Attempt(15, 9, 0, kD) + Attempt(15, 9, 30, kD) + Attempt(15, 9, 36, kV) +
           Attempt(15, 10, 0, kD) + Attempt(15, 11, 0, kD),
       false},
      // Another number's attempts, and a line that is no attempt, count for nothing.
      {Attempt(15, 9, 0, kD, "2175550102") + Attempt(15, 9, 0, kD, "3175550101") + "garbage\r\n" +
           Attempt(15, 10, 0, kD) + Attempt(15, 11, 0, kD),
       false},
      // The same number reached another way counts: 555-0101 and 1 217 555 0101 are one.
      {Attempt(15, 9, 0, kD, "5550101") + Attempt(15, 10, 0, kD, "12175550101") +
           Attempt(15, 11, 0, kD, "21755501019"),
       true},
  };
  for (const Case& c : cases) {
    sim::SimBench b;
    b.WriteFile(kAttempts, c.file);
    b.modem.AddCaller().Expect("<1,2,A,E>: ").Type("1\r").Expect("<Y/N>").HangUp();
    const sim::Outcome out = Run(b, {"USERDIR users.dat", "DIALLIMIT 3 24"});
    if (!c.refused) {
      EXPECT_EQ(out.errorlevel, 9) << c.file << b.Report();  // asked the question: let through
      continue;
    }
    ASSERT_EQ(out.errorlevel, 11) << b.Report();
    // Words of its own: no bell, not the bad-number text, nothing sends the caller to the sysop.
    EXPECT_NE(out.to_caller.find(kDialLimitLine), std::string::npos) << out.to_caller;
    EXPECT_EQ(out.to_caller.find("BAD number"), std::string::npos);
    EXPECT_EQ(out.to_caller.find("notify the Sysop"), std::string::npos);
    EXPECT_EQ(out.to_caller.find('\a'), std::string::npos);
    EXPECT_EQ(out.to_caller.find("<Y/N>"), std::string::npos);
    EXPECT_EQ(Entries(out.log), Refused("Dial Limit Reached - 2175550101"));
    EXPECT_TRUE(DialCommands(out).empty());
    EXPECT_EQ(b.ReadFile(kAttempts), c.file);  // a refusal records no attempt
  }
}

TEST_F(Abuse, EachDialledRunIsCountedAndAValidationEndsTheCount) {
  sim::SimBench first;
  NobodyAnswers(first);
  const sim::Outcome no_connect = Run(first, {"USERDIR users.dat", "DIALLIMIT 2 24"});
  ASSERT_EQ(no_connect.errorlevel, 2) << first.Report();
  const Text dialled = first.ReadFile(kAttempts);
  // The chosen number's digits, not the dial number's (whose area code went).
  ASSERT_EQ(dialled.size(), 47u) << dialled;
  EXPECT_EQ(dialled.substr(0, 14), "1995-06-15T12:");
  EXPECT_EQ(dialled.substr(19), "Z D 2175550101 #0 John Doe\r\n");
  ASSERT_EQ(DialCommands(no_connect), Strings{"ATDT5550101"});

  sim::SimBench second;
  second.WriteFile(kAttempts, dialled);
  Validates(second);
  const sim::Outcome validated = Run(second, {"USERDIR users.dat", "DIALLIMIT 2 24"});
  ASSERT_EQ(validated.errorlevel, 0) << second.Report();
  const Text after = second.ReadFile(kAttempts);
  ASSERT_EQ(after.rfind(dialled, 0), 0u);
  const Text added = after.substr(dialled.size());
  EXPECT_NE(added.find(" D 2175550101 #0 John Doe\r\n"), std::string::npos) << added;
  EXPECT_NE(added.find(" V 2175550101 #0 John Doe\r\n"), std::string::npos) << added;
  EXPECT_LT(added.find(" D "), added.find(" V "));

  // Two dials, but the second was validated: the limit of 2 lets the number through again.
  sim::SimBench third;
  third.WriteFile(kAttempts, after + dialled);
  NobodyAnswers(third);
  EXPECT_EQ(Run(third, {"USERDIR users.dat", "DIALLIMIT 2 24"}).errorlevel, 2) << third.Report();
}

// The whole window is read however long the file: a number's dials behind 5 MiB of other
// numbers' lines within it are counted; lines within it past what the door reads end the run
// with the file named, and nothing is counted short.
TEST_F(Abuse, TheDialLimitReadsItsWholeWindowOrRefuses) {
  const Text others = Attempt(15, 11, 0, kD, "3125550147");
  Text behind;
  while (behind.size() < (size_t{5} << 20)) behind += others;
  {
    sim::SimBench b;
    b.WriteFile(kAttempts, Attempt(15, 9, 0, kD) + Attempt(15, 10, 0, kD) + behind);
    b.modem.AddCaller().Expect("<1,2,A,E>: ").Type("1\r");
    const sim::Outcome out = Run(b, {"USERDIR users.dat", "DIALLIMIT 2 24"});
    EXPECT_EQ(out.errorlevel, 11) << b.Report();
    EXPECT_EQ(Entries(out.log), Refused("Dial Limit Reached - 2175550101"));
    EXPECT_TRUE(DialCommands(out).empty());
  }
  {
    sim::SimBench b;
    while (behind.size() <= kDialAttemptsMaxBytes) behind += others;
    b.WriteFile(kAttempts, behind);
    b.modem.AddCaller().Expect("<1,2,A,E>: ").Type("1\r");
    const sim::Outcome out = Run(b, {"USERDIR users.dat", "DIALLIMIT 2 24"});
    EXPECT_EQ(out.errorlevel, 1) << b.Report();
    const std::string why =
        "rvdials.txt: more than 16 MiB of lines within the last 24 hours, more than the door reads";
    EXPECT_NE(out.local.find("Could not use " + why + " - aborting run."), std::string::npos)
        << out.local.substr(0, 2000);
    EXPECT_EQ(Entries(out.log), Refused(why));
    EXPECT_TRUE(DialCommands(out).empty());
    EXPECT_EQ(b.ReadFile(kAttempts).size(), behind.size());
  }
}

TEST_F(Abuse, AttemptsFileThatCannotBeReadEndsTheRunAndOneThatCannotBeWrittenIsSaid) {
  sim::SimBench unreadable;
  std::filesystem::create_directories(unreadable.dir() / kAttempts);
  unreadable.modem.AddCaller().Expect("<1,2,A,E>: ").Type("1\r");
  const sim::Outcome out = Run(unreadable, {"USERDIR users.dat", "DIALLIMIT 2 24"});
  EXPECT_EQ(out.errorlevel, 1) << unreadable.Report();
  EXPECT_NE(out.local.find("Could not use rvdials.txt: Is a directory - aborting run."),
            std::string::npos)
      << out.local;
  // An ending of the door's own names the caller at the number, as the bad-number check's does.
  EXPECT_EQ(Entries(out.log), Refused("rvdials.txt: Is a directory"));
  EXPECT_TRUE(DialCommands(out).empty());

  // No lock to be had just before the dial: the sysop set a limit, so nothing is dialled
  // uncounted; the caller was hung up on, so nothing more goes down the line.
  sim::SimBench unlockable;
  std::filesystem::create_directories(unlockable.dir() / "rvdials.lck");
  unlockable.modem.AddDialOutcome(sim::DialOutcome::Busy());
  NobodyAnswers(unlockable);
  const sim::Outcome dialled =
      Run(unlockable, {"USERDIR users.dat", "DIALLIMIT 2 24", "MAXATTEMPTS 2"});
  EXPECT_EQ(dialled.errorlevel, 1) << unlockable.Report();
  EXPECT_TRUE(DialCommands(dialled).empty());
  EXPECT_EQ(Entries(dialled.log), Refused("rvdials.lck: Is a directory"));
  EXPECT_FALSE(unlockable.FileExists(kAttempts));
  const size_t click = dialled.to_caller.find("Click!");
  ASSERT_NE(click, std::string::npos);
  EXPECT_EQ(dialled.to_caller.find("aborting", click), std::string::npos);
}

TEST_F(Abuse, CallerNamesCannotForgeLinesOrFields) {
  sim::SimBench b;
  NobodyAnswers(b);
  const Text name = "\r\n1995-06-15 12:00:00 V 2175550101\\";  // 35 bytes: all the field holds
  const sim::Outcome out = Run(b, {"USERDIR users.dat", "DIALLIMIT 1 24"}, {.name = name});
  ASSERT_EQ(out.errorlevel, 2) << b.Report();
  const Text file = b.ReadFile(kAttempts);
  EXPECT_EQ(file.substr(19), "Z D 2175550101 #0 \\0D\\0A1995-06-15 12:00:00 V 2175550101\\5C\r\n");
  sim::SimBench next;
  next.WriteFile(kAttempts, file);
  next.modem.AddCaller().Expect("<1,2,A,E>: ").Type("1\r");
  EXPECT_EQ(Run(next, {"USERDIR users.dat", "DIALLIMIT 1 24"}).errorlevel, 11) << next.Report();
}

TEST_F(Abuse, TwoNodesShareTheCount) {
  const std::filesystem::path shared =
      std::filesystem::temp_directory_path() / ("rv_nodes_" + std::to_string(::getpid()));
  std::filesystem::remove_all(shared);
  std::filesystem::create_directories(shared);
  const std::string userdir = "USERDIR " + (shared / "users.dat").string();
  const auto node = [&](int) {
    sim::SimBench b;
    b.files.PaceLockWaits();  // the other node holds the lock for real milliseconds
    NobodyAnswers(b);
    scenario::WriteConfig(b, {userdir, "DIALLIMIT 2 24"});
    b.WriteExitInfo(sim::MakeExitInfo({}));
    return b.RunDoor().errorlevel.value_or(99);
  };
  EXPECT_EQ(RunAsNodes(2, node), std::vector<int>(2, 2));
  std::ifstream in(shared / kAttempts, std::ios::binary);
  const std::string file((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(scenario::Count(file, " D 2175550101 #0 John Doe\r\n"), 2u) << file;

  sim::SimBench third;
  third.modem.AddCaller().Expect("<1,2,A,E>: ").Type("1\r");
  const sim::Outcome out = Run(third, {userdir, "DIALLIMIT 2 24"});
  EXPECT_EQ(out.errorlevel, 11) << third.Report();
  EXPECT_EQ(Entries(out.log), Refused("Dial Limit Reached - 2175550101"));
  std::filesystem::remove_all(shared);
}

TEST_F(Abuse, CallWindowRefusesOutsideItsHoursWithTwelve) {
  struct Case {
    const char* window;
    int hour, minute;
    bool inside;
  } cases[] = {
      {"800 2100", 7, 59, false}, {"800 2100", 8, 0, true},  {"800 2100", 20, 59, true},
      {"800 2100", 21, 0, false}, {"2200 600", 23, 0, true}, {"2200 600", 0, 0, true},
      {"2200 600", 5, 59, true},  {"2200 600", 6, 0, false}, {"2200 600", 12, 0, false},
      {"900 900", 3, 0, true},
  };
  for (const Case& c : cases) {
    sim::SimBench b;
    b.clock.SetStart({1995, 6, 15, c.hour, c.minute, 0});
    HangsUpAtEnter(b);
    const sim::Outcome out =
        Run(b, {std::string("CALLWINDOW ") + c.window, "USERDIR users.dat", "DIALLIMIT 3 24"});
    const std::string at = std::string(c.window) + " at " + std::to_string(c.hour * 100 + c.minute);
    if (c.inside) {
      EXPECT_EQ(out.errorlevel, 9) << at << b.Report();
      continue;
    }
    ASSERT_EQ(out.errorlevel, 12) << at << b.Report();
    const std::string start = c.window[0] == '8' ? "08:00" : "22:00";
    const std::string stop = c.window[0] == '8' ? "21:00" : "06:00";
    const std::string text =
        "Callbacks are made only between " + start + " and " + stop + ". Please call again then.";
    EXPECT_NE(out.to_caller.find(text), std::string::npos) << at << out.to_caller;
    EXPECT_NE(out.local.find(text), std::string::npos) << at;
    char stamp[16];
    std::snprintf(stamp, sizeof stamp, "06-15 %02d:%02d", c.hour, c.minute);
    EXPECT_EQ(Entries(out.log),
              Strings{"  " + std::string(stamp) + " *RV* - OUTSIDE HOURS - John Doe at 5550101"});
    EXPECT_TRUE(DialCommands(out).empty());
    EXPECT_FALSE(b.FileExists(kAttempts)) << at;  // no attempt recorded for a refusal
  }
}

// The window closes while the callback is tried: the redial that would ring after its end is
// not made, though the first dial was inside it.
TEST_F(Abuse, CallWindowIsCheckedAgainBeforeEveryDial) {
  sim::SimBench b;
  b.clock.SetStart({1995, 6, 15, 20, 59, 30});
  b.modem.AddDialOutcome(sim::DialOutcome::NoAnswer(45));
  NobodyAnswers(b);
  const sim::Outcome out = Run(b, {"CALLWINDOW 8:00 21:00", "MAXATTEMPTS 3", "MODEMTIMEOUT 60",
                                   "USERDIR users.dat", "DIALLIMIT 3 24"});
  ASSERT_EQ(out.errorlevel, 12) << b.Report();
  EXPECT_EQ(DialCommands(out), Strings{"ATDT5550101"});
  const Strings entries = Entries(out.log);
  ASSERT_EQ(entries.size(), 1u) << out.log;
  EXPECT_NE(entries[0].find(" *RV* - OUTSIDE HOURS - John Doe at 5550101"), std::string::npos)
      << entries[0];
  // The caller was hung up on before the first dial: nothing more went down the line.
  EXPECT_EQ(out.to_caller.find("Callbacks are made only"), std::string::npos) << out.to_caller;
  const Text attempts = b.ReadFile(kAttempts);
  EXPECT_EQ(attempts.size(), 47u) << attempts;  // the one callback, counted once
}

TEST_F(Abuse, CallWindowComesAfterTheLongDistanceRefusal) {
  sim::SimBench b;
  b.clock.SetStart({1995, 6, 15, 3, 0, 0});
  b.modem.AddCaller().Expect("<1,2,A,E>: ").Type("1\r").Expect("<Y/N>").Type("Y\r");
  const sim::Outcome out = Run(b, {"CALLWINDOW 800 2100", "LONGDISTANCE NOLDCALL"});
  EXPECT_EQ(out.errorlevel, 7) << b.Report();
}

// A numbering database of the test's own, as the plugin would answer.
class FakeNumbers : public NumberClassifier {
 public:
  bool KnowsRegion(const Text& region) override { return region == "US"; }
  NumberClass Classify(const Text& digits, const Text& region) override {
    EXPECT_EQ(region, "US");
    if (digits.size() < 7) return NumberClass::kImpossible;
    if (digits.rfind("900", 0) == 0) return NumberClass::kPremiumRate;
    if (digits.rfind("700", 0) == 0) return NumberClass::kSharedCost;
    if (digits.size() == 7) return NumberClass::kNotValid;
    return NumberClass::kOther;
  }
};

void WithFakeNumbers(sim::SimBench& b, int* loads = nullptr) {
  b.door.platform.LoadNumbers = [loads](Text&) -> std::unique_ptr<NumberClassifier> {
    if (loads != nullptr) ++*loads;
    return std::make_unique<FakeNumbers>();
  };
}

TEST_F(Abuse, NumberRegionRefusesImpossibleAndCostlyNumbers) {
  struct Case {
    const char* number;
    const char* reason;  // null: let through
  } cases[] = {
      {"555-01", "Impossible Number"},
      {"900-555-0199", "Premium-Rate Number"},
      {"700-555-0199", "Shared-Cost Number"},
      {"217-555-0101", nullptr},
  };
  for (const Case& c : cases) {
    sim::SimBench b;
    WithFakeNumbers(b);
    // Over the dial limit as well: the number's verdict comes first.
    Text digits;
    for (char ch : Text(c.number)) {
      if (ch != '-') digits += ch;
    }
    b.WriteFile(kAttempts, Attempt(15, 11, 0, kD, digits));
    b.modem.AddCaller().Expect("<1,2,A,E>: ").Type("1\r").Expect("<Y/N>").HangUp();
    const sim::Outcome out = Run(b, {"NUMBERREGION us", "USERDIR users.dat", "DIALLIMIT 1 24"},
                                 {.data_phone = c.number});
    if (c.reason == nullptr) {
      EXPECT_EQ(out.errorlevel, 11) << b.Report();
      EXPECT_EQ(Entries(out.log), Refused("Dial Limit Reached - " + digits, c.number));
      continue;
    }
    ASSERT_EQ(out.errorlevel, 11) << c.number << b.Report();
    EXPECT_NE(out.to_caller.find(kBarredLines), std::string::npos) << out.to_caller;
    EXPECT_EQ(Entries(out.log), Refused(c.reason, c.number));
    EXPECT_TRUE(DialCommands(out).empty());
  }
}

TEST_F(Abuse, NumberRegionOnlyWarnsOfANumberThatIsNotValid) {
  sim::SimBench b;
  WithFakeNumbers(b);
  NobodyAnswers(b);
  const sim::Outcome out = Run(b, {"NUMBERREGION US"}, {.data_phone = "555-0101"});
  ASSERT_EQ(out.errorlevel, 2) << b.Report();
  EXPECT_NE(out.local.find("Number 5550101 is not valid in region US"), std::string::npos);
  EXPECT_EQ(out.to_caller.find("not valid"), std::string::npos);
  EXPECT_EQ(DialCommands(out), Strings{"ATDT5550101"});
}

TEST_F(Abuse, NumberLibraryIsLoadedOnlyForNumberRegion) {
  int loads = 0;
  sim::SimBench b;
  WithFakeNumbers(b, &loads);
  b.modem.AddCaller().Expect("<1,2,A,E>: ").Type("1\r").Expect("<Y/N>").HangUp();
  EXPECT_EQ(Run(b, {}, {.data_phone = "900-555-0199"}).errorlevel, 9) << b.Report();
  EXPECT_EQ(loads, 0);
}

TEST_F(Abuse, SettingsThatMakeNoSenseAreIgnoredWithAWarning) {
  struct Case {
    Strings config;
    const char* warning;
  } cases[] = {
      {{"USERDIR users.dat", "DIALLIMIT 0 24"}, "DIALLIMIT ignored: \"0 24\": it takes two"},
      {{"USERDIR users.dat", "DIALLIMIT 1 0"}, "DIALLIMIT ignored"},
      {{"USERDIR users.dat", "DIALLIMIT 1"}, "DIALLIMIT ignored"},
      {{"USERDIR users.dat", "DIALLIMIT 1 24h"}, "DIALLIMIT ignored: \"1 24h\": it takes two"},
      {{"DIALLIMIT 1 24"}, "DIALLIMIT ignored: it needs USERDIR"},
      {{"CALLWINDOW 800 2400"}, "CALLWINDOW ignored"},
      {{"CALLWINDOW 760 2100"}, "CALLWINDOW ignored"},
      {{"CALLWINDOW 800"}, "CALLWINDOW ignored"},
      {{"CALLWINDOW 8:00 21:60"}, "CALLWINDOW ignored: \"8:00 21:60\""},
      {{"NUMBERREGION XX"}, "NUMBERREGION ignored: the number library knows no region \"XX\""},
      {{"NUMBERREGION US"}, "NUMBERREGION ignored: the number library could not be loaded (gone)"},
  };
  for (const Case& c : cases) {
    sim::SimBench b;
    b.clock.SetStart({1995, 6, 15, 3, 0, 0});  // outside any window that were kept
    if (c.config[0] == "NUMBERREGION US") {
      b.door.platform.LoadNumbers = [](Text& error) -> std::unique_ptr<NumberClassifier> {
        error = "gone";
        return nullptr;
      };
    } else {
      WithFakeNumbers(b);
    }
    // A dialled attempt that a kept limit of 1 would refuse, a number the library would.
    b.WriteFile(kAttempts, Attempt(15, 2, 0, kD, "55501"));
    HangsUpAtEnter(b);
    const sim::Outcome out = Run(b, c.config, {.data_phone = "555-01"});
    EXPECT_EQ(out.errorlevel, 9) << c.warning << b.Report();
    EXPECT_NE(out.local.find(c.warning), std::string::npos) << c.warning << "\n" << out.local;
  }
}

TEST_F(Abuse, LdByAreaCodeTurnsALocalAnswerForAForeignAreaCodeIntoLongDistance) {
  struct Case {
    const char* number;
    const char* answer;
    const char* dialled;
    bool said;
  } cases[] = {
      {"312-555-0147", "N\r", "ATDT13125550147", true},
      {"312 555 0147", "N\r", "ATDT1312 555 0147", true},
      {"217-555-0101", "N\r", "ATDT5550101", false},  // the board's own area code
      {"555-0147", "N\r", "ATDT5550147", false},      // too short to have one
      {"312-555-0147", "Y\r", "ATDT13125550147", false},
  };
  for (const Case& c : cases) {
    sim::SimBench b;
    NobodyAnswers(b, c.answer);
    const sim::Outcome out =
        Run(b, {"LDBYAREACODE YES", "AREACODE 217", "AREACODE 618"}, {.data_phone = c.number});
    ASSERT_EQ(out.errorlevel, 2) << c.number << b.Report();
    EXPECT_EQ(DialCommands(out), Strings{c.dialled}) << c.number;
    EXPECT_EQ(out.local.find("is not in the AREACODE list") != std::string::npos, c.said)
        << c.number;
    const Strings entries = Entries(out.log);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].substr(18),
              " - NO CONNECT    - John Doe at " + std::string(c.dialled + 4));
  }

  sim::SimBench refused;
  refused.modem.AddCaller().Expect("<1,2,A,E>: ").Type("1\r").Expect("<Y/N>").Type("N\r");
  const sim::Outcome out =
      Run(refused, {"LDBYAREACODE YES", "LONGDISTANCE NOLDCALL"}, {.data_phone = "312-555-0147"});
  EXPECT_EQ(out.errorlevel, 7) << refused.Report();
  EXPECT_EQ(Entries(out.log),
            Strings{"  06-15 12:00 *RV* - LONG DISTANCE - John Doe at 13125550147"});
}

}  // namespace
}  // namespace rv
