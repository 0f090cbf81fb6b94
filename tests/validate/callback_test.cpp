// The callback dialogue against the simulated modem and caller: the hang-up and line release,
// the dial loop, the greeting, the password test, the verdict and what it leaves in the files.
#include "validate/callback.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "door/door.h"
#include "driver/config.h"
#include "files/exitinfo.h"
#include "files/phone_db.h"
#include "sim/bench.h"
#include "validate/screening.h"

namespace rv {
namespace {

using sim::DialOutcome;
using sim::Outcome;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::MatchesRegex;
using ::testing::Not;

constexpr char kReady[] = "When you are ready to start, Press <ENTER>.";
constexpr char kPrompt[] = "Please enter your password carefully: ";
constexpr char kHitAnyKey[] = "Hit Any Key...";

using sim::Count;

// The last CR LF line of a text, without its line end.
std::string LastLine(const std::string& text) {
  if (text.size() < 2) return {};
  const size_t end = text.size() - 2;
  const size_t start = text.rfind("\r\n", end - 1);
  return text.substr(start == std::string::npos ? 0 : start + 2, end - (start + 2));
}

std::vector<size_t> DiffOffsets(const std::string& a, const std::string& b) {
  std::vector<size_t> offsets;
  for (size_t i = 0; i < std::max(a.size(), b.size()); ++i) {
    if (i >= a.size() || i >= b.size() || a[i] != b[i]) offsets.push_back(i);
  }
  return offsets;
}

uint8_t Byte(const std::string& file, size_t offset) {
  return static_cast<uint8_t>(file[offset]);
}
uint16_t Word(const std::string& file, size_t offset) {
  return static_cast<uint16_t>(Byte(file, offset) | Byte(file, offset + 1) << 8);
}

// The flag bytes of the board's record, sets A to D.
constexpr uint8_t kFlagsBefore[4] = {0x86, 0x0F, 0xF0, 0x55};
constexpr uint16_t kLevelBefore = 10, kLimitBefore = 60;

// One callback run: the configuration, the board's files and the state that the screening
// leaves, on the bench.
class Call {
 public:
  explicit Call(uint16_t baud = 2400, Text password = "Secret") {
    sim::CallerRecord caller;
    caller.baud = baud;
    caller.password = password;
    ExitInfo info = sim::MakeExitInfo(caller);
    // Every byte the door does not interpret holds a pattern, so a write-back that loses or
    // moves one shows.
    for (auto [from, to] :
         {std::pair{2, 240}, {345, 360}, {365, 372}, {375, 434}, {437, 444}, {447, 643}}) {
      for (int i = from; i <= to; ++i) info.Bytes[i] = static_cast<uint8_t>(i * 7 + 3);
    }
    for (int set = 0; set < 4; ++set) info.Bytes[ExitInfo::kUserFlags + set] = kFlagsBefore[set];
    info.SetWord(ExitInfo::kSecurityLevel, kLevelBefore);
    info.SetWord(ExitInfo::kUserTimeLimit, kLimitBefore);
    info.SetWord(ExitInfo::kUserRecordNumber, 123);
    // Bytes behind the record belong to nobody but the board.
    exitinfo_before =
        std::string(reinterpret_cast<const char*>(info.Bytes.data()), info.Bytes.size()) +
        "TRAILER";
    bench.WriteFile("exitinfo.bbs", exitinfo_before);
    bench.modem.options().caller_on_line = baud != 0;
    bench.WriteFile("valid.txt", "Welcome aboard!\nEnjoy.\r\n");
    bench.WriteFile("invalid.txt", "Sorry.\r\n");
  }

  // The configuration every run shares; a test adds to it or takes lines out.
  std::vector<std::string> config = {"SYSOPNAME Jane Sysop",
                                     "LOGPATH rv.log",
                                     "USERTIMEOUT 120",
                                     "MODEMTIMEOUT 60",
                                     "MAXATTEMPTS 3",
                                     "WAITTIME 2",
                                     "OFFHOOK ATH1",
                                     "ONHOOK ATH0",
                                     "DIALPREFIX ATDT",
                                     "MODEMRESET ATZ|",
                                     "MODEMINIT AT&C1&D2|",
                                     "SLOWMODEM OFF",
                                     "SYSNAME1 The Test Board",
                                     "SYSNAME2 Springfield",
                                     "VALIDGOODBYE valid.txt",
                                     "INVALIDGOODBYE invalid.txt",
                                     "USERDIR phones.dat",
                                     "SECLEVEL 50",
                                     "TIMELIMIT 90",
                                     "AFLAG XN------"};

  void Drop(const std::string& keyword) {
    std::erase_if(config, [&](const std::string& line) { return line.starts_with(keyword + " "); });
  }

  // The board's caller: Enter at the first prompt, then one answer per password prompt.
  sim::Script& Answer(std::vector<std::string> passwords) {
    sim::Script& caller = bench.modem.AddCaller();
    caller.Expect(kReady).Type("\r");
    for (const std::string& p : passwords) caller.Expect(kPrompt).Type(p + "\r");
    return caller;
  }

  void WriteConfig() {
    std::string text;
    for (const std::string& line : config) text += line + "\r\n";
    bench.WriteFile("rv.cfg", text);
  }

  // Start-up as the driver leaves it, the screening's state, then the callback.
  Outcome Run() {
    WriteConfig();
    return bench.Run([this](Door& d) -> std::optional<Ending> {
      LoadConfiguration(d);
      ReadExitInfo(d);
      if (after_start_up) after_start_up(d);
      d.driver.CallerPassword = Upper(d.exit_info.UserPassword());
      d.console.TitleLine1 = Text(" Ringvett; ") + kVersionText;
      d.validation.ChosenNumber = "217-555-0101";
      d.validation.DialNumber = "5550101";
      if (auto end = CheckDuplicateNumber(d)) return end;  // opens the database
      d.validation.PhoneLogRecord =
          MakePhoneLogRecord(&d.exit_info.Bytes[ExitInfo::kUserName], 6, 15, 1995,
                             d.exit_info.UserRecordNumber(), d.validation.ChosenNumber);
      // The callback's steps of the run.
      PrepareCallback(d);
      if (auto end = DialBack(d)) return end;
      return VerifyCaller(d);
    });
  }

  // The whole door from its command line, the number menu and the screening included.
  Outcome RunWhole() {
    config.insert(config.end(), {"QUICKPHONE DATAPHONE", "EDITPHONE 2", "AREACODE 217",
                                 "YOURCITYST Springfield, IL", "HITANYKEY YES"});
    WriteConfig();
    return bench.RunDoor();
  }

  std::string ExitInfoAfter() const { return bench.ReadFile("exitinfo.bbs"); }
  std::string Database() const { return bench.ReadFile("phones.dat"); }
  // What reached the caller after the hang-up: the callback's part of the dialogue.
  std::string AfterClick(const Outcome& out) const {
    const size_t at = out.to_caller.find("Click!");
    return at == std::string::npos ? "(no Click!)" : out.to_caller.substr(at + 6);
  }
  // The modem's command lines (a local log-on also hands the caller's texts to the modem).
  std::vector<std::string> Commands(const Outcome& out) const {
    std::vector<std::string> lines;
    for (const auto& c : out.commands) {
      if (c.line.starts_with("AT")) lines.push_back(c.line);
    }
    return lines;
  }

  sim::SimBench bench;
  std::string exitinfo_before;
  std::function<void(Door&)> after_start_up;  // runs once EXITINFO.BBS has been read
};

TEST(CallBackAndVerify, RightPasswordOnTheSecondTryValidates) {
  Call call;
  call.bench.modem.AddDialOutcome(DialOutcome::Connect(20));
  call.Answer({"wrong", "secret"});
  const Outcome out = call.Run();
  const std::string report = call.bench.Report();

  ASSERT_EQ(out.errorlevel, 0) << report;
  EXPECT_EQ(call.bench.door.validation.PasswordTries, 2);
  EXPECT_EQ(call.AfterClick(out),
            "\r\n\r\n\r\nRingvett - Automatic Validation System\r\n\r\n"
            "The Test Board\r\n"
            "Springfield\r\n\r\n"
            "Hello John Doe...\r\n"
            "You will have 3 chances ONLY!  Be careful with keystrokes.\r\n"
            "\r\nPlease enter your password carefully: ******"
            "\r\nPlease enter your password carefully: *******"
            "Welcome aboard!\r\nEnjoy.\r\n"
            "The Test Board\r\n"
            "Springfield\r\n\r\n"
            " Ringvett; 1.15Q \r\n\r\n")
      << report;
  // The version line is for the caller only.
  EXPECT_THAT(out.local, Not(HasSubstr(" Ringvett; 1.15Q \r\n\r\n")));
  EXPECT_THAT(out.local, HasSubstr("\r\nProceeding Normally."));
  EXPECT_THAT(out.local, HasSubstr("Initializing Modem using  2400 baud.\r\n"));
  EXPECT_THAT(out.local, HasSubstr("Calling John Doe at 5550101 : Attempt # 1 "));
  EXPECT_THAT(out.local,
              ::testing::ContainsRegex("Connection on 06-15-1995 at 12:0[0-9]:[0-9][0-9]\r\n"));
  EXPECT_THAT(out.local, HasSubstr("\r\nValidation Successful - Displaying File..."));
  EXPECT_THAT(out.local, EndsWith("\r\nThanks for using Ringvett.\r\n\r\n"));

  EXPECT_EQ(Count(out.log, "*RV*"), 1u) << out.log;
  EXPECT_THAT(LastLine(out.log),
              MatchesRegex(R"(\+ 06-15 12:0[0-9] \*RV\* - VALIDATED     - John Doe at 5550101)"));
  EXPECT_TRUE(call.bench.port.calls().back().what == "Deinitialise");

  // SECLEVEL 50, TIMELIMIT 90 and AFLAG XN------ (over flags 2, 3 and 8): nothing else moved.
  const std::string after = call.ExitInfoAfter();
  EXPECT_EQ(DiffOffsets(call.exitinfo_before, after), (std::vector<size_t>{361, 373, 435}));
  EXPECT_EQ(Byte(after, ExitInfo::kUserFlags), 0x03);
  EXPECT_EQ(Word(after, ExitInfo::kSecurityLevel), 50);
  EXPECT_EQ(Word(after, ExitInfo::kUserTimeLimit), 90);

  const std::string db = call.Database();
  ASSERT_EQ(db.size(), 60u);
  EXPECT_EQ(db.substr(0, 12), "2175550101  ");
  EXPECT_EQ(db.substr(13, 8), "John Doe");
  EXPECT_EQ(db.substr(48, 8), "06-15-95");
}

TEST(CallBackAndVerify, ThreeWrongTriesAreNotValidated) {
  Call call;
  call.bench.modem.AddDialOutcome(DialOutcome::Connect(20));
  call.Answer({"one", "two", "three"});
  const Outcome out = call.Run();

  ASSERT_EQ(out.errorlevel, 2) << call.bench.Report();
  EXPECT_EQ(call.bench.door.validation.PasswordTries, 3);
  const std::string tail = call.AfterClick(out);
  EXPECT_EQ(Count(tail, kPrompt), 3u);
  // No word that a try failed: the next prompt simply follows.
  EXPECT_THAT(tail, HasSubstr("****\r\nPlease enter your password carefully: ****\r\n"));
  EXPECT_THAT(tail, EndsWith("******Sorry.\r\nThe Test Board\r\nSpringfield\r\n\r\n"
                             " Ringvett; 1.15Q \r\n\r\n"));
  EXPECT_THAT(out.local, HasSubstr("\r\nValidation Unsuccessful - Displaying File...\r\n"));
  EXPECT_THAT(out.local, Not(HasSubstr("Thanks for using Ringvett.")));
  EXPECT_EQ(Count(out.log, "*RV*"), 1u) << out.log;
  EXPECT_THAT(LastLine(out.log),
              MatchesRegex(R"(  06-15 12:0[0-9] \*RV\* - NOT VALIDATED - John Doe at 5550101)"));
  EXPECT_EQ(call.ExitInfoAfter(), call.exitinfo_before);
  EXPECT_EQ(call.Database(), "");
}

TEST(CallBackAndVerify, PasswordComparison) {
  struct Case {
    const char* name;
    Text stored;
    std::vector<std::string> typed;
    bool validated;
  };
  const Case cases[] = {
      {"letter case does not matter", "Secret", {"sEcReT"}, true},
      {"a trailing blank counts", "Secret", {"secret ", "secret ", " secret"}, false},
      {"blanks inside count as typed", "two words", {"two  words", "TWO WORDS"}, true},
      {"an empty password takes Enter alone", "", {""}, true},
      {"an empty password refuses anything typed", "", {"x", " ", "enter"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Call call(2400, c.stored);
    call.bench.modem.AddDialOutcome(DialOutcome::Connect(20));
    call.Answer(c.typed);
    const Outcome out = call.Run();
    EXPECT_EQ(out.errorlevel, c.validated ? 0 : 2) << call.bench.Report();
    EXPECT_EQ(call.bench.door.validation.Validated, c.validated);
    EXPECT_EQ(call.bench.door.validation.PasswordTries, static_cast<int>(c.typed.size()));
  }
}

TEST(CallBackAndVerify, UnansweredCallsEndWithNoConnect) {
  Call call;
  for (int i = 0; i < 3; ++i) call.bench.modem.AddDialOutcome(DialOutcome::NoAnswer());
  call.Answer({});
  const Outcome out = call.Run();

  ASSERT_EQ(out.errorlevel, 2) << call.bench.Report();
  for (const char* n : {"1", "2", "3"}) {
    EXPECT_EQ(Count(out.local, std::string("Calling John Doe at 5550101 : Attempt # ") + n + " "),
              1u);
  }
  // The line is released after the hang-up and after every unanswered call; the modem is set
  // up once.
  const std::vector<std::string> release = {"ATH1", "ATH0"};
  std::vector<std::string> expected = {"ATH1", "ATH0", "ATZ", "AT&C1&D2"};
  for (int i = 0; i < 3; ++i) {
    expected.push_back("ATDT5550101");
    expected.insert(expected.end(), release.begin(), release.end());
  }
  EXPECT_EQ(call.Commands(out), expected);
  // ReleaseLine waits WAITTIME between going off hook and back on.
  const auto& cmds = out.commands;
  EXPECT_NEAR(static_cast<double>(cmds[1].us - cmds[0].us), 2 * 18 * kMicrosPerTick, 1000);
  EXPECT_EQ(call.AfterClick(out), "");
  EXPECT_EQ(Count(out.log, "*RV*"), 1u) << out.log;
  EXPECT_THAT(
      LastLine(out.log),
      MatchesRegex(R"(  06-15 12:[0-9][0-9] \*RV\* - NO CONNECT    - John Doe at 5550101)"));
  EXPECT_EQ(call.ExitInfoAfter(), call.exitinfo_before);
  EXPECT_EQ(call.Database(), "");
}

TEST(CallBackAndVerify, WithoutMaxAttemptsNothingIsDialled) {
  Call call;
  call.Drop("MAXATTEMPTS");
  call.Answer({});
  const Outcome out = call.Run();

  ASSERT_EQ(out.errorlevel, 2) << call.bench.Report();
  EXPECT_EQ(call.Commands(out), (std::vector<std::string>{"ATH1", "ATH0", "ATZ", "AT&C1&D2"}));
  EXPECT_THAT(out.local, Not(HasSubstr("Calling ")));
  EXPECT_THAT(LastLine(out.log), HasSubstr(" - NO CONNECT    - John Doe at 5550101"));
}

TEST(CallBackAndVerify, LocalLogOnIsVerifiedAtTheKeyboard) {
  Call call(0);
  call.bench.terminal.AddKeyboard().Expect(kReady).Type("\r").Expect(kPrompt).Type("secret\r");
  const Outcome out = call.Run();

  ASSERT_EQ(out.errorlevel, 0) << call.bench.Report();
  EXPECT_THAT(out.local, HasSubstr("Initializing Modem using  0 baud.\r\n* LOCAL *\r\n"));
  // The line is taken off hook so that nobody rings in; no number is dialled.
  EXPECT_EQ(call.Commands(out),
            (std::vector<std::string>{"ATH1", "ATH0", "ATZ", "AT&C1&D2", "ATH1"}));
  EXPECT_THAT(out.local, Not(HasSubstr("Calling ")));
  EXPECT_THAT(LastLine(out.log), HasSubstr(" - VALIDATED     - John Doe at 5550101"));
  // The access is raised, but a local log-on records no number.
  EXPECT_EQ(DiffOffsets(call.exitinfo_before, call.ExitInfoAfter()),
            (std::vector<size_t>{361, 373, 435}));
  EXPECT_EQ(call.Database(), "");
}

// The normal end clears the whole screen and leaves the farewell on it; the way out through
// ExitDoor would clear the text window after it.
TEST(CallBackAndVerify, NormalEndLeavesTheFarewellOnTheScreen) {
  Call call;
  call.config.push_back("DISPLAY DIRECT");
  call.bench.modem.AddDialOutcome(DialOutcome::Connect(20));
  call.Answer({"secret"});
  const Outcome out = call.Run();
  ASSERT_EQ(out.errorlevel, 0) << call.bench.Report();
  const Screen& screen = call.bench.door.console.Screen;
  for (int row = 1; row <= Screen::kRows; ++row) {
    std::string text;
    for (int column = 1; column <= Screen::kColumns; ++column) {
      text.push_back(static_cast<char>(screen.At(0, row, column).Char));
    }
    // CR and LF each take a row in direct mode.
    const std::string expected = row == 3 ? "Thanks for using Ringvett." : "";
    EXPECT_EQ(text, expected + std::string(Screen::kColumns - expected.size(), ' '))
        << "row " << row;
  }
}

TEST(CallBackAndVerify, HitAnyKeyWaitsOnlyWhenYes) {
  struct Case {
    const char* line;  // the HITANYKEY line, or none
    bool waits;
  };
  for (const Case& c : {Case{"HITANYKEY YES", true}, Case{"HITANYKEY yes", true},
                        Case{"HITANYKEY Y", false}, Case{nullptr, false}}) {
    SCOPED_TRACE(c.line ? c.line : "no HITANYKEY");
    Call call;
    if (c.line) call.config.push_back(c.line);
    call.bench.modem.AddDialOutcome(DialOutcome::Connect(20));
    call.Answer({"secret"}).Expect(kHitAnyKey).Type("\r");
    const Outcome out = call.Run();
    EXPECT_EQ(out.errorlevel, 0) << call.bench.Report();
    EXPECT_EQ(Count(out.to_caller, kHitAnyKey), c.waits ? 1u : 0u);
    if (c.waits) {
      // The key is echoed plainly: the mask is off again.
      EXPECT_THAT(out.to_caller, EndsWith(" Ringvett; 1.15Q \r\n\r\nHit Any Key...\r"));
    }
  }
}

TEST(CallBackAndVerify, MissingGoodbyeFileAbortsBeforeAnythingIsWritten) {
  struct Case {
    const char* file;
    std::vector<std::string> typed;
  };
  for (const Case& c : {Case{"valid.txt", {"secret"}}, Case{"invalid.txt", {"a", "b", "c"}}}) {
    SCOPED_TRACE(c.file);
    Call call;
    std::filesystem::remove(call.bench.dir() / c.file);
    call.bench.modem.AddDialOutcome(DialOutcome::Connect(20));
    call.Answer(c.typed);
    const Outcome out = call.Run();
    EXPECT_EQ(out.errorlevel, 1) << call.bench.Report();
    EXPECT_THAT(out.local, HasSubstr(std::string("Could not open ") + c.file + " - aborting run."));
    // AbortRun's two entries take the place of the verdict's.
    EXPECT_EQ(Count(out.log, "*RV*"), 2u) << out.log;
    EXPECT_THAT(out.log, HasSubstr(" - ABORTED       - "));
    EXPECT_THAT(LastLine(out.log), HasSubstr(std::string(" - ERR : ") + c.file));
    EXPECT_THAT(out.log, Not(HasSubstr("VALIDATED")));
    EXPECT_EQ(call.ExitInfoAfter(), call.exitinfo_before);
    EXPECT_EQ(call.Database(), "");
  }
}

// EXITINFO.BBS gone by the time the raised access is written: the run ends as for any file
// that must be there, the caller is told, and the verdict is not recorded: the number's record,
// written first, is cut back.
TEST(CallBackAndVerify, ExitInfoGoneBeforeTheRewriteAborts) {
  Call call;
  call.after_start_up = [](Door&) { std::filesystem::remove("exitinfo.bbs"); };
  call.bench.modem.AddDialOutcome(DialOutcome::Connect(20));
  call.Answer({"secret"});
  const Outcome out = call.Run();

  ASSERT_EQ(out.errorlevel, 1) << call.bench.Report();
  EXPECT_THAT(out.local, HasSubstr("Could not open exitinfo.bbs - aborting run."));
  EXPECT_THAT(call.AfterClick(out),
              EndsWith("\r\nRingvett is aborting... Please notify the Sysop.\r\n"));
  EXPECT_EQ(Count(out.log, "*RV*"), 2u) << out.log;
  EXPECT_THAT(LastLine(out.log), HasSubstr(" - ERR : exitinfo.bbs"));
  EXPECT_THAT(out.log, Not(HasSubstr("VALIDATED")));
  EXPECT_EQ(call.Database(), "");
}

// A caller lost at any prompt of the callback ends with one entry and the board's files as they
// were: the access is not raised and the number not recorded. After the right password the
// verdict stands: lost or idle at the last prompt, the caller is validated all the same.
TEST(CallBackAndVerify, CallerLostAtAnyPromptLeavesTheFilesAloneUntilTheVerdict) {
  struct Case {
    const char* name;
    std::vector<std::string> before;  // passwords typed before the prompt where the caller goes
    const char* prompt;
    bool hang_up;  // false: the caller just stops typing
    int errorlevel;
    const char* entry;
  };
  const Case cases[] = {
      {"ready prompt", {}, kReady, true, 9, " - LOST CARRIER  - "},
      {"first password", {}, kPrompt, true, 9, " - LOST CARRIER  - "},
      {"second password", {"a"}, kPrompt, true, 9, " - LOST CARRIER  - "},
      {"third password", {"a", "b"}, kPrompt, true, 9, " - LOST CARRIER  - "},
      {"hit any key", {"secret"}, kHitAnyKey, true, 0, " - VALIDATED     - "},
      {"idle at hit any key", {"secret"}, kHitAnyKey, false, 0, " - VALIDATED     - "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Call call;
    call.config.push_back("HITANYKEY YES");
    call.bench.modem.AddDialOutcome(DialOutcome::Connect(20));
    sim::Script& caller = call.bench.modem.AddCaller();
    if (c.prompt != kReady) caller.Expect(kReady).Type("\r");
    for (const std::string& p : c.before) caller.Expect(kPrompt).Type(p + "\r");
    caller.Expect(c.prompt);
    if (c.hang_up) caller.HangUp();
    const Outcome out = call.Run();
    EXPECT_EQ(out.errorlevel, c.errorlevel) << call.bench.Report();
    EXPECT_EQ(Count(out.log, "*RV*"), 1u) << out.log;
    EXPECT_THAT(LastLine(out.log), HasSubstr(c.entry));
    EXPECT_THAT(LastLine(out.log), ::testing::StartsWith(c.errorlevel == 9 ? "! " : "+ "));
    EXPECT_THAT(LastLine(out.log), EndsWith("John Doe at 5550101"));
    if (c.errorlevel == 0) {
      EXPECT_NE(call.ExitInfoAfter(), call.exitinfo_before);
      EXPECT_EQ(call.Database().substr(0, 12), "2175550101  ");
      continue;
    }
    EXPECT_EQ(call.ExitInfoAfter(), call.exitinfo_before);
    EXPECT_EQ(call.Database(), "");
  }
}

// The whole dialogue from the number menu to the last prompt, with the caller lost at each
// prompt in turn, and once answering all the way to the end.
TEST(WholeCall, CallerLostAtEachPromptOrValidatedAtTheEnd) {
  const std::pair<const char*, const char*> dialogue[] = {
      {"<1,A,E>: ", "E\r"},
      {"Enter New Phone Number: ", "217-555-0199\r"},
      {"Is this correct? ", "Y\r"},
      {"to call you from Springfield, IL? <Y/N>", "N\r"},
      {kReady, "\r"},
      {kPrompt, "a\r"},
      {kPrompt, "b\r"},
      {kPrompt, "secret\r"},
      {kHitAnyKey, "\r"},
  };
  // What the entry says after the name: nothing until a number is chosen, then the number as
  // chosen, then as it is dialled.
  const char* const logged_number[] = {"",
                                       "",
                                       "",
                                       " at 217-555-0199",
                                       " at 5550199",
                                       " at 5550199",
                                       " at 5550199",
                                       " at 5550199",
                                       " at 5550199"};
  const size_t steps = std::size(dialogue);
  for (size_t lost_at = 0; lost_at <= steps; ++lost_at) {
    SCOPED_TRACE(lost_at < steps ? std::string("lost at ") + dialogue[lost_at].first
                                 : std::string("answered to the end"));
    Call call;
    // A number validated before, for somebody else.
    const ExitInfo other = sim::MakeExitInfo({.name = "Jane Roe"});
    const PhoneRecord old =
        MakePhoneLogRecord(&other.Bytes[ExitInfo::kUserName], 1, 2, 1995, 7, "217-555-0000");
    const std::string db_before(old.begin(), old.end());
    call.bench.WriteFile("phones.dat", db_before);
    call.bench.modem.AddDialOutcome(DialOutcome::Connect(20));
    sim::Script& caller = call.bench.modem.AddCaller();
    for (size_t i = 0; i < lost_at; ++i) caller.Expect(dialogue[i].first).Type(dialogue[i].second);
    if (lost_at < steps) caller.Expect(dialogue[lost_at].first).HangUp();
    const Outcome out = call.RunWhole();
    const std::string entry = LastLine(out.log);

    // Lost after the right password: the verdict stands.
    if (lost_at < steps && std::string(dialogue[lost_at].first) != kHitAnyKey) {
      EXPECT_EQ(out.errorlevel, 9) << call.bench.Report();
      EXPECT_EQ(Count(out.log, "*RV*"), 1u) << out.log;
      EXPECT_THAT(entry, ::testing::StartsWith("! "));
      EXPECT_THAT(entry,
                  EndsWith(std::string(" - LOST CARRIER  - John Doe") + logged_number[lost_at]));
      EXPECT_EQ(call.ExitInfoAfter(), call.exitinfo_before);
      EXPECT_EQ(call.Database(), db_before);
      continue;
    }
    ASSERT_EQ(out.errorlevel, 0) << call.bench.Report();
    EXPECT_EQ(Count(out.log, "*RV*"), 1u) << out.log;
    EXPECT_THAT(entry, MatchesRegex(R"(\+ 06-15 12:[0-9][0-9] \*RV\* - VALIDATED     - )"
                                    R"(John Doe at 5550199)"));
    // The permanent edit travels with the upgrade: of the data phone field only the last two
    // digits differ (0101 became 0199); then the flags, the level and the limit.
    const std::string after = call.ExitInfoAfter();
    std::vector<size_t> expected;
    for (size_t i = ExitInfo::kDataPhone + 11; i <= ExitInfo::kDataPhone + 12; ++i) {
      expected.push_back(i);
    }
    expected.insert(expected.end(), {361, 373, 435});
    EXPECT_EQ(DiffOffsets(call.exitinfo_before, after), expected);
    EXPECT_EQ(after.substr(ExitInfo::kDataPhone, 13),
              "\x0c"
              "217-555-0199");
    const std::string db = call.Database();
    ASSERT_EQ(db.size(), 120u);
    EXPECT_EQ(db.substr(0, 60), db_before);
    EXPECT_EQ(db.substr(60, 12), "2175550199  ");
  }
}

}  // namespace
}  // namespace rv
