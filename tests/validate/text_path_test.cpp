// Whole runs of the door that verify the caller by a code sent as a text message through the
// simulated GSM modem: the message, the code's prompt and verdicts, each fault of the modem,
// the numbers the text path refuses, CHOICE both ways, a caller on a network connection, the
// dial limit shared with the callback, and the code kept out of every file and screen.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

#include "files/dial_attempts.h"
#include "files/file_fixture.h"
#include "validate/scenario.h"

namespace rv {
namespace {

using scenario::DialCommands;
using scenario::Entries;
using Fault = sim::GsmOptions::Fault;
using Strings = std::vector<std::string>;

constexpr char kSent[] = "A code has been sent to 217-555-0101. Please enter it: ";
constexpr char kWrong[] = "Wrong code. Please enter it: ";

// A numbering database of the test's own, region US: ten digits (a leading 1 dropped) are
// +1 and the digits, "011" dials abroad. Of the text path's verdicts: +1217 is mobile, +1312 a
// fixed line only, +44 another country, anything else not valid.
class FakeNumbers : public NumberClassifier {
 public:
  bool KnowsRegion(const Text& region) override { return region == "US"; }
  NumberClass Classify(const Text&, const Text&) override { return NumberClass::kOther; }
  Text E164(const Text& digits, const Text&) override {
    if (digits.rfind("011", 0) == 0) return "+" + digits.substr(3);
    if (digits.size() == 11 && digits[0] == '1') return "+" + digits;
    return digits.size() == 10 ? "+1" + digits : Text();
  }
  TextReach ForText(const Text& number, const Text& region) override {
    EXPECT_EQ(region, "US");
    if (number.rfind("+1217", 0) == 0) return TextReach::kMobile;
    if (number.rfind("+1312", 0) == 0) return TextReach::kFixedLine;
    if (number.rfind("+44", 0) == 0) return TextReach::kForeign;
    return TextReach::kNotValid;
  }
};

const Strings kTextConfig = {
    "NUMBERREGION US",    "SMSDEVICE /dev/ttyUSB2", "VERIFYBY SMS", "SYSNAME1 The Test Board",
    "USERDIR phones.dat", "DIALLIMIT 3 24",         "SECLEVEL 50"};

Strings With(Strings lines, const Strings& more) {
  lines.insert(lines.end(), more.begin(), more.end());
  return lines;
}

Strings Without(Strings lines, const std::string& keyword) {
  std::erase_if(lines, [&](const std::string& l) { return l.rfind(keyword + " ", 0) == 0; });
  return lines;
}

class TextPath : public ::testing::Test {
 protected:
  static sim::Outcome Run(sim::SimBench& b, const Strings& config, sim::CallerRecord caller = {}) {
    b.door.platform.LoadNumbers = [](Text&) -> std::unique_ptr<NumberClassifier> {
      return std::make_unique<FakeNumbers>();
    };
    scenario::WriteConfig(b, config);
    b.WriteExitInfo(sim::MakeExitInfo(caller));
    return b.RunDoor();
  }
  // The caller picks the data phone and types what the message said.
  static sim::Script& PicksAndTypesTheCode(sim::SimBench& b) {
    return b.modem.AddCaller().Expect("<1,2,A,E>: ").Type("1\r").Expect(kSent).TypeCode();
  }
  static std::vector<std::string> GsmCommands(const sim::SimBench& b) {
    std::vector<std::string> lines;
    for (const sim::ModemCommand& c : b.gsm.commands()) lines.push_back(c.line);
    return lines;
  }
  static uint16_t Security(const sim::SimBench& b) {
    const std::string info = b.ReadFile("exitinfo.bbs");
    return static_cast<uint16_t>(static_cast<uint8_t>(info[ExitInfo::kSecurityLevel]) |
                                 static_cast<uint8_t>(info[ExitInfo::kSecurityLevel + 1]) << 8);
  }
  static std::string AttemptKinds(const sim::SimBench& b) {
    std::string kinds;
    const std::string file = b.ReadFile("rvdials.txt");
    for (size_t at = 0; (at = file.find("Z ", at)) != std::string::npos; at += 2) {
      kinds.push_back(file[at + 2]);
    }
    return kinds;
  }
};

const Strings kFullExchange = {
    "AT",       "ATE0",      "AT+CMEE=1",       "AT+CPIN?",
    "AT+CREG?", "AT+CMGF=1", "AT+CSCS=\"GSM\"", "AT+CMGS=\"+12175550101\""};

TEST_F(TextPath, ASentCodeTypedBackValidatesAsACallbackWould) {
  sim::SimBench b;
  PicksAndTypesTheCode(b);
  const sim::Outcome out = Run(b, kTextConfig);
  ASSERT_EQ(out.errorlevel, 0) << b.Report();
  EXPECT_EQ(Entries(out.log),
            Strings{"+ 06-15 12:00 *RV* - VALIDATED     - John Doe at +12175550101"});
  EXPECT_EQ(GsmCommands(b), kFullExchange);
  ASSERT_EQ(b.gsm.messages().size(), 1u);
  const sim::TextMessage& message = b.gsm.messages()[0];
  EXPECT_EQ(message.number, "+12175550101");
  ASSERT_EQ(message.text.size(), std::string("The Test Board: your code is 123456").size());
  EXPECT_EQ(message.text.substr(0, 29), "The Test Board: your code is ");
  EXPECT_EQ(message.text.find_first_not_of("0123456789", 29), std::string::npos);
  EXPECT_FALSE(b.gsm_port.open());
  // The access raised, the number recorded, the message counted and then validated.
  EXPECT_EQ(Security(b), 50);
  EXPECT_EQ(b.ReadFile("phones.dat").substr(0, 12), "2175550101  ");
  EXPECT_EQ(AttemptKinds(b), "TV");
  // The caller's line carried the dialogue only: no modem command, no hang-up, no password.
  EXPECT_TRUE(out.commands.empty());
  EXPECT_EQ(out.modem_text, "");
  for (const sim::PortCall& c : b.port.calls()) EXPECT_NE(c.what, "SetDtr 0");
  EXPECT_EQ(out.to_caller.find("Will I need to dial"), std::string::npos);
  EXPECT_EQ(out.to_caller.find("password"), std::string::npos);
  EXPECT_NE(out.to_caller.find("Welcome aboard."), std::string::npos);
  // The code's keys are echoed as stars, on both sides.
  EXPECT_NE(out.to_caller.find(std::string(kSent) + "*******"), std::string::npos);
}

TEST_F(TextPath, ThreeWrongCodesAreNotValidatedAndEachNextPromptComesAtOnce) {
  sim::SimBench b;
  b.modem.AddCaller()
      .Expect("<1,2,A,E>: ")
      .Type("1\r")
      .Expect(kSent)
      .Type("000000\r")
      .Expect(kWrong)
      .Type("12345\r")
      .Expect(kWrong)
      .Type("\r");
  const sim::Outcome out = Run(b, kTextConfig);
  ASSERT_EQ(out.errorlevel, 2) << b.Report();
  EXPECT_EQ(Entries(out.log),
            Strings{"  06-15 12:00 *RV* - NOT VALIDATED - John Doe at +12175550101"});
  EXPECT_EQ(scenario::Count(out.to_caller, kWrong), 2u);
  EXPECT_NE(out.to_caller.find("Sorry."), std::string::npos);
  EXPECT_EQ(Security(b), 0);
  EXPECT_EQ(b.ReadFile("phones.dat"), "");
  EXPECT_EQ(AttemptKinds(b), "T");
  // The echo of each wrong code's Enter and the next prompt leave at the same moment.
  const std::vector<sim::SentByte>& sent = b.modem.sent();
  std::string text;
  for (const sim::SentByte& s : sent) text.push_back(static_cast<char>(s.byte));
  for (size_t at = text.find(kWrong); at != std::string::npos; at = text.find(kWrong, at + 1)) {
    ASSERT_GE(at, 3u);
    EXPECT_EQ(sent[at - 2].us, sent[at - 3].us) << "a pause before the prompt at " << at;
  }
}

TEST_F(TextPath, ACodeTypedAfterSmsCodeTimeHasExpired) {
  sim::SimBench b;
  b.modem.AddCaller().Expect("<1,2,A,E>: ").Type("1\r").Expect(kSent).After(61).TypeCode();
  const sim::Outcome out = Run(b, With(kTextConfig, {"SMSCODETIME 1"}));
  ASSERT_EQ(out.errorlevel, 2) << b.Report();
  EXPECT_NE(out.to_caller.find("\r\nThe code has expired.\r\n"), std::string::npos);
  EXPECT_EQ(Entries(out.log),
            Strings{"  06-15 12:01 *RV* - NOT VALIDATED - John Doe at +12175550101"});
  EXPECT_EQ(Security(b), 0);
  // The prompt ends when the code does, a minute after the message, not at USERTIMEOUT.
  const int64_t sent_us = b.gsm.messages().at(0).us;
  const std::vector<sim::SentByte>& bytes = b.modem.sent();
  std::string text;
  for (const sim::SentByte& s : bytes) text.push_back(static_cast<char>(s.byte));
  const size_t expired = text.find("The code has expired.");
  ASSERT_NE(expired, std::string::npos);
  EXPECT_EQ(bytes[expired].us - sent_us, 60'000'000);
}

// The code's prompt is a prompt like any other: an idle caller and a lost line end the run as
// they would anywhere, nothing raised.
TEST_F(TextPath, AnIdleCallerOrALostLineAtTheCodesPromptEndsTheRunAsElsewhere) {
  {
    sim::SimBench b;
    b.modem.AddCaller().Expect("<1,2,A,E>: ").Type("1\r").Expect(kSent).Type("80");
    const sim::Outcome out = Run(b, With(kTextConfig, {"USERTIMEOUT 30"}));
    ASSERT_EQ(out.errorlevel, 8) << b.Report();
    EXPECT_EQ(Entries(out.log),
              Strings{"  06-15 12:00 *RV* - INACTIVITY    - John Doe at +12175550101"});
    EXPECT_EQ(Security(b), 0);
  }
  {
    sim::SimBench b;
    b.modem.AddCaller().Expect("<1,2,A,E>: ").Type("1\r").Expect(kSent).Type("80").HangUp();
    const sim::Outcome out = Run(b, kTextConfig);
    ASSERT_EQ(out.errorlevel, 9) << b.Report();
    EXPECT_EQ(Entries(out.log),
              Strings{"! 06-15 12:00 *RV* - LOST CARRIER  - John Doe at +12175550101"});
    EXPECT_EQ(Security(b), 0);
  }
}

TEST_F(TextPath, OutsideCallWindowNoCodeIsSent) {
  sim::SimBench b;
  b.clock.SetStart({1995, 6, 15, 3, 0, 0});
  b.modem.AddCaller().Expect("<1,2,A,E>: ").Type("1\r");
  const sim::Outcome out = Run(b, With(kTextConfig, {"CALLWINDOW 800 2100"}));
  ASSERT_EQ(out.errorlevel, 12) << b.Report();
  EXPECT_NE(out.to_caller.find("\r\nCodes are sent only between 08:00 and 21:00. Please call "
                               "again then.\r\n"),
            std::string::npos)
      << out.to_caller;
  EXPECT_TRUE(GsmCommands(b).empty());
  EXPECT_EQ(b.ReadFile("rvdials.txt"), "");
}

// The attempts file's lock cannot be had just before the message: no code goes uncounted, and
// the ABORTED entry names the caller at the number, as the bad-number check's does.
TEST_F(TextPath, AnAttemptsFileThatCannotBeLockedSendsNothingAndNamesTheCaller) {
  sim::SimBench b;
  std::filesystem::create_directories(b.dir() / "rvdials.lck");
  b.modem.AddCaller().Expect("<1,2,A,E>: ").Type("1\r");
  const sim::Outcome out = Run(b, kTextConfig);
  ASSERT_EQ(out.errorlevel, 1) << b.Report();
  EXPECT_TRUE(GsmCommands(b).empty());
  EXPECT_EQ(Entries(out.log), (Strings{"! 06-15 12:00 *RV* - ABORTED       - John Doe at "
                                       "217-555-0101",
                                       "  06-15 12:00 *RV* - ERR : rvdials.lck: Is a directory"}));
}

TEST_F(TextPath, EachFaultOfTheGsmModemEndsTheRunNotSentWithItsAnswer) {
  struct Case {
    Fault fault;
    const char* answer;
    size_t commands;  // the commands the modem was sent before the run ended
  } cases[] = {
      {Fault::kNoSim, "+CME ERROR: 10", 4},
      {Fault::kPinNeeded, "+CPIN: SIM PIN", 4},
      {Fault::kNotRegistered, "+CREG: 0,0", 5},
      {Fault::kNetworkError, "+CMS ERROR: 38", 8},
      {Fault::kNoAnswer, "No answer from the GSM modem to AT", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    sim::SimBench b;
    b.gsm.options().fault = c.fault;
    PicksAndTypesTheCode(b);
    const sim::Outcome out = Run(b, kTextConfig);
    ASSERT_EQ(out.errorlevel, 2) << b.Report();
    EXPECT_EQ(Entries(out.log),
              (Strings{"  06-15 12:00 *RV* - NOT SENT      - John Doe at +12175550101",
                       std::string("  06-15 12:00 *RV* - ERR : ") + c.answer}));
    EXPECT_EQ(GsmCommands(b).size(), c.commands);
    EXPECT_TRUE(b.gsm.messages().empty());
    EXPECT_FALSE(b.gsm_port.open());
    EXPECT_NE(out.to_caller.find("The text message could not be sent."), std::string::npos);
    EXPECT_EQ(out.to_caller.find(kSent), std::string::npos);
    EXPECT_EQ(Security(b), 0);
    // The message was counted before it went: a failing modem is no way round the limit.
    EXPECT_EQ(AttemptKinds(b), "T");
  }
}

TEST_F(TextPath, ASlowNetworkIsWaitedForAndARoamingModemSends) {
  sim::SimBench b;
  b.gsm.options().send_seconds = 20;
  b.gsm.options().roaming = true;
  PicksAndTypesTheCode(b);
  const sim::Outcome out = Run(b, kTextConfig);
  ASSERT_EQ(out.errorlevel, 0) << b.Report();
  const int64_t asked_us = b.gsm.commands().back().us;
  EXPECT_GE(b.gsm.messages().at(0).us - asked_us, 20'000'000);
}

TEST_F(TextPath, AFixedLineOrForeignNumberIsRefusedAsABarredOne) {
  struct Case {
    const char* number;
    const char* reason;
  } cases[] = {
      {"312-555-0101", "Not a Mobile Number"},
      {"011442079460", "Foreign Number"},
      {"555-01", "Not a Mobile Number"},  // not valid
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.number);
    sim::SimBench b;
    b.modem.AddCaller().Expect("<1,2,A,E>: ").Type("1\r");
    const sim::Outcome out = Run(b, kTextConfig, {.data_phone = c.number});
    ASSERT_EQ(out.errorlevel, 11) << b.Report();
    EXPECT_EQ(Entries(out.log),
              (Strings{std::string("! 06-15 12:00 *RV* - ABORTED       - John Doe at ") + c.number,
                       std::string("  06-15 12:00 *RV* - ERR : ") + c.reason}));
    EXPECT_TRUE(GsmCommands(b).empty());
    EXPECT_EQ(b.ReadFile("rvdials.txt"), "");
  }
}

TEST_F(TextPath, ASevenDigitNumberIsCompletedWithTheBoardsAreaCode) {
  sim::SimBench b;
  b.modem.AddCaller().Expect("<1,2,A,E>: ").Type("1\r").Expect("Please enter it: ").TypeCode();
  const sim::Outcome out = Run(b, kTextConfig, {.data_phone = "555-0101"});
  ASSERT_EQ(out.errorlevel, 0) << b.Report();
  EXPECT_EQ(b.gsm.messages().at(0).number, "+12175550101");
}

TEST_F(TextPath, ChoiceAsksAfterTheNumbersChecksAndTakesEitherWay) {
  const Strings config = With(kTextConfig, {"VERIFYBY CHOICE"});
  constexpr char kQuestion[] = "\r\n\r\nVerify by (C)allback or (T)ext message? ";
  {
    sim::SimBench b;
    b.modem.AddCaller()
        .Expect("<1,2,A,E>: ")
        .Type("1\r")
        .Expect(kQuestion)
        .Type("x\r")  // asked again
        .Expect(kQuestion)
        .Type("t\r")
        .Expect(kSent)
        .TypeCode();
    const sim::Outcome out = Run(b, config);
    ASSERT_EQ(out.errorlevel, 0) << b.Report();
    EXPECT_EQ(scenario::Count(out.to_caller, kQuestion), 2u);
    EXPECT_EQ(b.gsm.messages().size(), 1u);
    EXPECT_TRUE(out.commands.empty());
  }
  {
    sim::SimBench b;
    b.modem.AddDialOutcome(sim::DialOutcome::Connect(20));
    b.modem.AddCaller()
        .Expect("<1,2,A,E>: ")
        .Type("1\r")
        .Expect(kQuestion)
        .Type("C\r")
        .Expect("<Y/N>")
        .Type("N\r")
        .Expect("Press <ENTER>.")
        .Type("\r")
        .WaitCallback()
        .Expect("carefully: ")
        .Type("SECRET\r");
    const sim::Outcome out = Run(b, config);
    ASSERT_EQ(out.errorlevel, 0) << b.Report();
    EXPECT_EQ(DialCommands(out), Strings{"ATDT5550101"});
    EXPECT_TRUE(GsmCommands(b).empty());
    EXPECT_EQ(AttemptKinds(b), "DV");
  }
  {
    // A number the dial limit refuses is refused before the question.
    sim::SimBench b;
    b.WriteFile("rvdials.txt", FormatAttemptLine(CivilSeconds({1995, 6, 15, 11, 0, 0}),
                                                 AttemptKind::kTexted, "2175550101", "X"));
    b.modem.AddCaller().Expect("<1,2,A,E>: ").Type("1\r");
    const sim::Outcome out = Run(b, With(config, {"DIALLIMIT 1 24"}));
    ASSERT_EQ(out.errorlevel, 11) << b.Report();
    EXPECT_EQ(out.to_caller.find("Verify by"), std::string::npos);
  }
}

TEST_F(TextPath, ANetworkLineIsNeverSentModemCommands) {
  {
    // CALLBACK: refused where the callback would begin, on both sides and in the log.
    sim::SimBench b;
    b.port.options().modem_line = false;
    b.modem.AddCaller().Expect("<1,2,A,E>: ").Type("1\r").Expect("<Y/N>").Type("N\r");
    const sim::Outcome out = Run(b, {"DEVICE fd:3"});
    ASSERT_EQ(out.errorlevel, 6) << b.Report();
    EXPECT_EQ(Entries(out.log),
              (Strings{"! 06-15 12:00 *RV* - ABORTED       - John Doe at 217-555-0101",
                       "  06-15 12:00 *RV* - ERR : Not a Modem Line - a network connection"}));
    EXPECT_NE(out.to_caller.find("this board cannot call you back"), std::string::npos);
    EXPECT_EQ(out.to_caller.find("Prepare for an incoming call"), std::string::npos);
    EXPECT_NE(out.local.find("is a network connection with no modem on it"), std::string::npos);
    EXPECT_TRUE(out.commands.empty());
    for (const sim::PortCall& c : b.port.calls()) EXPECT_NE(c.what, "SetDtr 0");
  }
  {
    // CHOICE: no question, the text message at once.
    sim::SimBench b;
    b.port.options().modem_line = false;
    PicksAndTypesTheCode(b);
    const sim::Outcome out = Run(b, With(kTextConfig, {"VERIFYBY CHOICE", "DEVICE fd:3"}));
    ASSERT_EQ(out.errorlevel, 0) << b.Report();
    EXPECT_EQ(out.to_caller.find("Verify by"), std::string::npos);
    EXPECT_EQ(b.gsm.messages().size(), 1u);
    EXPECT_TRUE(out.commands.empty());
  }
}

TEST_F(TextPath, WithoutNumberRegionOrSmsDeviceTheDoorCallsBack) {
  for (const char* dropped : {"NUMBERREGION", "SMSDEVICE"}) {
    SCOPED_TRACE(dropped);
    sim::SimBench b;
    b.modem.AddCaller().Expect("<1,2,A,E>: ").Type("1\r").Expect("<Y/N>").HangUp();
    const sim::Outcome out = Run(b, Without(kTextConfig, dropped));
    EXPECT_EQ(out.errorlevel, 9) << b.Report();
    EXPECT_NE(out.local.find("VERIFYBY ignored: it needs " + std::string(dropped)),
              std::string::npos)
        << out.local;
    EXPECT_TRUE(GsmCommands(b).empty());
  }
}

TEST_F(TextPath, TwoNodesShareTheDialLimitAcrossACallbackAndAText) {
  const std::filesystem::path shared =
      std::filesystem::temp_directory_path() / ("rv_textnodes_" + std::to_string(::getpid()));
  std::filesystem::remove_all(shared);
  std::filesystem::create_directories(shared);
  const std::string userdir = "USERDIR " + (shared / "users.dat").string();
  const auto node = [&](int i) {
    sim::SimBench b;
    if (i == 0) {
      // The callback nobody answers.
      b.modem.AddCaller()
          .Expect("<1,2,A,E>: ")
          .Type("1\r")
          .Expect("<Y/N>")
          .Type("N\r")
          .Expect("Press <ENTER>.")
          .Type("\r");
      return Run(b, {userdir, "DIALLIMIT 2 24"}).errorlevel.value_or(99);
    }
    // The text whose code is never typed right.
    b.modem.AddCaller().Expect("<1,2,A,E>: ").Type("1\r").Expect(kSent).Type("1\r1\r1\r", 1);
    return Run(b, With(kTextConfig, {userdir, "DIALLIMIT 2 24"})).errorlevel.value_or(99);
  };
  EXPECT_EQ(RunAsNodes(2, node), (std::vector<int>{2, 2}));
  std::ifstream in(shared / "rvdials.txt", std::ios::binary);
  const std::string file((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(scenario::Count(file, " D 2175550101 John Doe\r\n"), 1u) << file;
  EXPECT_EQ(scenario::Count(file, " T 2175550101 John Doe\r\n"), 1u) << file;

  // Either way, the third try at the number is refused.
  sim::SimBench third;
  third.modem.AddCaller().Expect("<1,2,A,E>: ").Type("1\r");
  const sim::Outcome out = Run(third, With(kTextConfig, {userdir, "DIALLIMIT 2 24"}));
  EXPECT_EQ(out.errorlevel, 11) << third.Report();
  EXPECT_EQ(Entries(out.log),
            (Strings{"! 06-15 12:00 *RV* - ABORTED       - John Doe at 217-555-0101",
                     "  06-15 12:00 *RV* - ERR : Dial Limit Reached - +12175550101"}));
  EXPECT_TRUE(GsmCommands(third).empty());
  std::filesystem::remove_all(shared);
}

// Everything a verified run leaves, read back: the code is in the GSM modem's bytes (the
// message) and nowhere else, neither on the local screen nor to the caller, nor in any file.
TEST_F(TextPath, TheCodeIsInNoFileAndOnNoScreen) {
  sim::SimBench b;
  // Bytes 8, 0, 4, 1, 7, 2 (and 255, thrown away): the code 804172.
  b.door.platform.Random = [at = size_t{0}](uint8_t* bytes, size_t size) mutable {
    static constexpr uint8_t kDraw[] = {8, 255, 0, 4, 251, 1, 7, 2};
    for (size_t i = 0; i < size; ++i) bytes[i] = kDraw[at++ % sizeof kDraw];
  };
  const std::string code = "804172";
  PicksAndTypesTheCode(b);
  const sim::Outcome out =
      Run(b, With(kTextConfig, {"SMSTEXT Code %c for %s", "DISPLAY DIRECT", "HITANYKEY YES"}));
  ASSERT_EQ(out.errorlevel, 0) << b.Report();
  ASSERT_EQ(b.gsm.messages().at(0).text, "Code 804172 for The Test Board");
  EXPECT_NE(b.gsm.taken().find(code), std::string::npos);
  EXPECT_EQ(out.local.find(code), std::string::npos);
  EXPECT_EQ(out.to_caller.find(code), std::string::npos);
  EXPECT_EQ(out.log.find(code), std::string::npos);
  EXPECT_EQ(b.Report().find(code), std::string::npos);
  std::string cells;  // both pages of the local screen, row by row
  for (int page = 0; page < Screen::kPages; ++page) {
    for (int row = 1; row <= Screen::kRows; ++row) {
      for (int column = 1; column <= Screen::kColumns; ++column) {
        cells.push_back(static_cast<char>(b.door.console.Screen.At(page, row, column).Char));
      }
      cells.push_back('\n');
    }
  }
  EXPECT_EQ(cells.find(code), std::string::npos) << cells;
  size_t files = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(b.dir())) {
    if (!entry.is_regular_file()) continue;
    ++files;
    std::ifstream in(entry.path(), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(bytes.find(code), std::string::npos) << entry.path();
  }
  EXPECT_GE(files, 5u);  // the configuration, EXITINFO.BBS, the log, the database, the attempts
  EXPECT_TRUE(b.door.validation.Code.empty());
}

}  // namespace
}  // namespace rv
