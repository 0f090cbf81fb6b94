// Whole runs of the door that verify the caller by a code sent as a text message through the
// simulated GSM modem: the message, the code's prompt and verdicts, each fault of the modem,
// the numbers the text path refuses, CHOICE both ways, a caller on a network connection, the
// dial limit shared with the callback, the limits on the texts, a new code at the caller's R,
// a code wrong in any one digit, and the code kept out of every file and screen.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>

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
constexpr char kOffer[] = "\r\nIf no code comes, type R and Enter for a new one.";
constexpr char kTooMany[] = "\r\nToo many codes have been sent. Please try again later.\r\n";

// A text message's line in the attempts file, `ago` seconds before the bench's start.
Text Texted(int64_t ago, const Text& digits, const Text& name, std::optional<uint16_t> record) {
  return FormatAttemptLine(CivilSeconds({1995, 6, 15, 12, 0, 0}) - ago, AttemptKind::kTexted,
                           digits, name, record);
}
Text Times(int n, const Text& line) {
  Text lines;
  for (int i = 0; i < n; ++i) lines += line;
  return lines;
}
constexpr int64_t kMinute = 60, kHour = 3600;

// A random source that draws the codes in `digits`, six digits each, one after the other.
RandomSource Draws(std::string digits) {
  return [digits, at = size_t{0}](uint8_t* bytes, size_t size) mutable {
    for (size_t i = 0; i < size; ++i) {
      bytes[i] = static_cast<uint8_t>(digits[at++ % digits.size()] - '0');
    }
  };
}

// A numbering database of the test's own, region US: ten digits (a leading 1 dropped) are
// +1 and the digits, "011" dials abroad. Of the text path's verdicts: +1217 is mobile, +1312 a
// fixed line only, +44 another country, anything else not valid.
class FakeNumbers : public NumberClassifier {
 public:
  bool KnowsRegion(const Text& region) override { return region == "US"; }
  NumberClass Classify(const Text&, const Text&) override { return NumberClass::kOther; }
  // The "011" test comes first so that a ten-digit number dialled abroad is not taken for a
  // domestic one and given +1. An empty result means the digits make no number.
  Text E164(const Text& digits, const Text&) override {
    if (digits.rfind("011", 0) == 0) return "+" + digits.substr(3);
    if (digits.size() == 11 && digits[0] == '1') return "+" + digits;
    return digits.size() == 10 ? "+1" + digits : Text();
  }
  // The region check fails the running test if the door passes on anything but the configured
  // NUMBERREGION.
  TextReach ForText(const Text& number, const Text& region) override {
    EXPECT_EQ(region, "US");
    if (number.rfind("+1217", 0) == 0) return TextReach::kMobile;
    if (number.rfind("+1312", 0) == 0) return TextReach::kFixedLine;
    if (number.rfind("+44", 0) == 0) return TextReach::kForeign;
    return TextReach::kNotValid;
  }
};

// The baseline that sends a text. Tests change it by appending a line: a later line for the same
// keyword wins, as VERIFYBY CHOICE does over VERIFYBY SMS.
const Strings kTextConfig = {
    "NUMBERREGION US",    "SMSDEVICE /dev/ttyUSB2", "VERIFYBY SMS", "SYSNAME1 The Test Board",
    "USERDIR phones.dat", "DIALLIMIT 3 24",         "SECLEVEL 50"};

Strings With(Strings lines, const Strings& more) {
  lines.insert(lines.end(), more.begin(), more.end());
  return lines;
}

// The blank after the keyword makes the match a whole word, so a longer keyword that starts the
// same way is kept. Each line of that keyword goes, not just the first.
Strings Without(Strings lines, const std::string& keyword) {
  std::erase_if(lines, [&](const std::string& l) { return l.rfind(keyword + " ", 0) == 0; });
  return lines;
}

class TextPath : public ::testing::Test {
 protected:
  // Runs the door once on a prepared bench. The caller's script, the clock and the modem's faults
  // must be set before this call, since the run is over when it returns. The fake numbering
  // database goes in through the platform's loader, so the tests do not depend on an installed
  // number library.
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
    // The wait for the prompt must come before TypeCode: the code is drawn during the run and can
    // be known only from the message sent.
    return b.modem.AddCaller().Expect("<1,2,A,E>: ").Type("1\r").Expect(kSent).TypeCode();
  }
  static std::vector<std::string> GsmCommands(const sim::SimBench& b) {
    std::vector<std::string> lines;
    for (const sim::ModemCommand& c : b.gsm.commands()) lines.push_back(c.line);
    return lines;
  }
  // The level is a 16-bit word, low byte first: bytes 44 and 1 give 300. The inner casts keep a
  // byte of 0x80 or more from being sign-extended into the high half.
  static uint16_t Security(const sim::SimBench& b) {
    const std::string info = b.ReadFile("exitinfo.bbs");
    return static_cast<uint16_t>(static_cast<uint8_t>(info[ExitInfo::kSecurityLevel]) |
                                 static_cast<uint8_t>(info[ExitInfo::kSecurityLevel + 1]) << 8);
  }
  // Reduces the attempts file to one letter a line, in file order. The letter follows the "Z "
  // that ends the time, so a line with "Z T 2175550101" yields T. D is a callback dialled, T a
  // text message and V a validation.
  static std::string AttemptKinds(const sim::SimBench& b) {
    std::string kinds;
    const std::string file = b.ReadFile("rvdials.txt");
    for (size_t at = 0; (at = file.find("Z ", at)) != std::string::npos; at += 2) {
      kinds.push_back(file[at + 2]);
    }
    return kinds;
  }
};

// The order is part of the expectation: the modem answers at all, then its SIM and network
// registration are checked, then text mode and character set are chosen, and the number comes
// last. A run that fails part way stops at the matching place in this list.
const Strings kFullExchange = {
    "AT",       "ATE0",      "AT+CMEE=1",       "AT+CPIN?",
    "AT+CREG?", "AT+CMGF=1", "AT+CSCS=\"GSM\"", "AT+CMGS=\"+12175550101\""};

TEST_F(TextPath, ASentCodeTypedBackValidatesAsACallbackWould) {
  sim::SimBench b;
  PicksAndTypesTheCode(b);
  const sim::Outcome out = Run(b, kTextConfig);
  ASSERT_EQ(out.errorlevel, 0) << b.Report();
  // The log names the number in its international form, although the caller's record and the
  // prompt have 217-555-0101.
  EXPECT_EQ(Entries(out.log),
            Strings{"+ 06-15 12:00 *RV* - VALIDATED     - John Doe at +12175550101"});
  EXPECT_EQ(GsmCommands(b), kFullExchange);
  ASSERT_EQ(b.gsm.messages().size(), 1u);
  const sim::TextMessage& message = b.gsm.messages()[0];
  EXPECT_EQ(message.number, "+12175550101");
  // The code is random here, so the length is checked with a sample of six digits. The fixed text
  // takes 29 characters, and from index 29 on there may be digits only.
  ASSERT_EQ(message.text.size(), std::string("The Test Board: your code is 123456").size());
  EXPECT_EQ(message.text.substr(0, 29), "The Test Board: your code is ");
  EXPECT_EQ(message.text.find_first_not_of("0123456789", 29), std::string::npos);
  EXPECT_FALSE(b.gsm_port.open());
  // The access raised, the number recorded, the message counted and then validated.
  EXPECT_EQ(Security(b), 50);
  // The database keeps the ten digits without +1, padded with blanks to the 12 characters of its
  // number field.
  EXPECT_EQ(b.ReadFile("phones.dat").substr(0, 12), "2175550101  ");
  EXPECT_EQ(AttemptKinds(b), "TV");
  // The caller's line carried the dialogue only: no modem command, no hang-up, no password.
  EXPECT_TRUE(out.commands.empty());
  EXPECT_EQ(out.modem_text, "");
  // Dropping DTR is how a modem is made to hang up, which the callback needs and the text path
  // must not do: the caller types the code on this same call.
  for (const sim::PortCall& c : b.port.calls()) EXPECT_NE(c.what, "SetDtr 0");
  EXPECT_EQ(out.to_caller.find("Will I need to dial"), std::string::npos);
  EXPECT_EQ(out.to_caller.find("password"), std::string::npos);
  EXPECT_NE(out.to_caller.find("Welcome aboard."), std::string::npos);
  // The code's keys are echoed as stars, on both sides.
  EXPECT_NE(out.to_caller.find(std::string(kSent) + "*******"), std::string::npos);
}

TEST_F(TextPath, ThreeWrongCodesAreNotValidatedAndEachNextPromptComesAtOnce) {
  sim::SimBench b;
  // A wrong code of full length, one too short and an empty line each use up a try. The third ends
  // the run, so the prompt for another try appears twice, not three times.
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
  // The message stays counted against the number though nothing was validated; a V would show a
  // validation.
  EXPECT_EQ(AttemptKinds(b), "T");
  // The echo of each wrong code's Enter and the next prompt leave at the same moment.
  const std::vector<sim::SentByte>& sent = b.modem.sent();
  // One character for each byte sent, so a position found in the text is also the index of that
  // byte's time in `sent`.
  std::string text;
  for (const sim::SentByte& s : sent) text.push_back(static_cast<char>(s.byte));
  for (size_t at = text.find(kWrong); at != std::string::npos; at = text.find(kWrong, at + 1)) {
    // Keeps the two subtractions below from wrapping around when a prompt stands at the very
    // start.
    ASSERT_GE(at, 3u);
    // These two bytes lie on either side of the place where a delay after a wrong code would fall.
    // Equal times mean that none was made.
    EXPECT_EQ(sent[at - 2].us, sent[at - 3].us) << "a pause before the prompt at " << at;
  }
}

TEST_F(TextPath, ACodeTypedAfterSmsCodeTimeHasExpired) {
  sim::SimBench b;
  // SMSCODETIME is set to one minute, so a caller who waits 61 seconds types a second too late.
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
  // The times are in microseconds: exactly 60 seconds lie between the message and the first byte
  // of the notice. Any later, and the prompt would have waited for the caller or for the idle
  // limit.
  EXPECT_EQ(bytes[expired].us - sent_us, 60'000'000);
}

// The code's prompt is a prompt like any other: an idle caller and a lost line end the run as
// they would anywhere, nothing raised.
TEST_F(TextPath, AnIdleCallerOrALostLineAtTheCodesPromptEndsTheRunAsElsewhere) {
  {
    sim::SimBench b;
    // Two digits without Enter leave the entry unfinished, so the run can end by the idle limit
    // alone and not by a verdict on the code.
    b.modem.AddCaller().Expect("<1,2,A,E>: ").Type("1\r").Expect(kSent).Type("80");
    const sim::Outcome out = Run(b, With(kTextConfig, {"USERTIMEOUT 30"}));
    ASSERT_EQ(out.errorlevel, 8) << b.Report();
    EXPECT_EQ(Entries(out.log),
              Strings{"  06-15 12:00 *RV* - INACTIVITY    - John Doe at +12175550101"});
    EXPECT_EQ(Security(b), 0);
  }
  {
    sim::SimBench b;
    // The same unfinished entry, now cut off by the caller hanging up: the exit code is 9 instead
    // of 8 and the log says LOST CARRIER.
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
  // Three in the morning lies outside the window of 800 to 2100 set below.
  b.clock.SetStart({1995, 6, 15, 3, 0, 0});
  b.modem.AddCaller().Expect("<1,2,A,E>: ").Type("1\r");
  const sim::Outcome out = Run(b, With(kTextConfig, {"CALLWINDOW 800 2100"}));
  ASSERT_EQ(out.errorlevel, 12) << b.Report();
  EXPECT_NE(out.to_caller.find("\r\nCodes are sent only between 08:00 and 21:00. Please call "
                               "again then.\r\n"),
            std::string::npos)
      << out.to_caller;
  EXPECT_TRUE(GsmCommands(b).empty());
  // The refusal comes before the attempt is counted, so a caller turned away by the hour loses
  // none of the tries allowed by DIALLIMIT.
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
  // The counts are positions in kFullExchange. A missing SIM shows at the fourth command,
  // AT+CPIN?, a missing registration at the fifth, AT+CREG?, and a network error at the eighth,
  // which carries the number. A silent modem gets the first AT and nothing more.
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
    // The second entry carries the modem's own answer, so that the sysop can tell a missing SIM
    // from a network fault; the caller is told merely that the message could not be sent.
    EXPECT_EQ(Entries(out.log),
              (Strings{"  06-15 12:00 *RV* - NOT SENT      - John Doe at +12175550101",
                       std::string("  06-15 12:00 *RV* - ERR : ") + c.answer}));
    EXPECT_EQ(GsmCommands(b).size(), c.commands);
    EXPECT_TRUE(b.gsm.messages().empty());
    EXPECT_FALSE(b.gsm_port.open());
    EXPECT_NE(out.to_caller.find("The text message could not be sent."), std::string::npos);
    // Without this prompt the script never gets to typing a code, so the run cannot have been
    // waiting for one.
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
  // The last command is the one that carries the number, so the time from it to the message is the
  // network's delay of 20 seconds.
  const int64_t asked_us = b.gsm.commands().back().us;
  EXPECT_GE(b.gsm.messages().at(0).us - asked_us, 20'000'000);
}

TEST_F(TextPath, AFixedLineOrForeignNumberIsRefusedAsABarredOne) {
  // How the fake database judges them: 312-555-0101 becomes +13125550101, a fixed line, and
  // 011442079460 becomes +442079460, another country. 555-01 has too few digits for any number and
  // is given the same reason as the fixed line.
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
    // A refused number costs no attempt, since the check comes before anything is counted or sent.
    EXPECT_EQ(b.ReadFile("rvdials.txt"), "");
  }
}

TEST_F(TextPath, ASevenDigitNumberIsCompletedWithTheBoardsAreaCode) {
  sim::SimBench b;
  // Waits for the end of the prompt only, because kSent contains the ten-digit number and this
  // caller's record has seven digits.
  b.modem.AddCaller().Expect("<1,2,A,E>: ").Type("1\r").Expect("Please enter it: ").TypeCode();
  const sim::Outcome out = Run(b, kTextConfig, {.data_phone = "555-0101"});
  ASSERT_EQ(out.errorlevel, 0) << b.Report();
  EXPECT_EQ(b.gsm.messages().at(0).number, "+12175550101");
}

TEST_F(TextPath, ChoiceAsksAfterTheNumbersChecksAndTakesEitherWay) {
  const Strings config = With(kTextConfig, {"VERIFYBY CHOICE"});
  // Asked as the long-distance question is: the first letter of a line that Enter ends.
  constexpr char kQuestion[] = "\r\n\r\nVerify by (C)allback or (T)ext message? <C/T>";
  {
    sim::SimBench b;
    b.modem.AddCaller()
        .Expect("<1,2,A,E>: ")
        .Type("1\r")
        .Expect(kQuestion)
        .Type("x\r")  // asked again
        .Expect(kQuestion)
        .Type("text\r")
        .Expect(kSent)
        .TypeCode();
    const sim::Outcome out = Run(b, config);
    ASSERT_EQ(out.errorlevel, 0) << b.Report();
    EXPECT_EQ(scenario::Count(out.to_caller, kQuestion), 2u);
    EXPECT_NE(out.to_caller.find(std::string(kQuestion) + "x\r"), std::string::npos);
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
    // CALLBACK: the caller is refused as not validated before anything of the callback, the
    // long-distance question included; the node's line is no fault of the node's.
    sim::SimBench b;
    b.port.options().modem_line = false;
    b.modem.AddCaller().Expect("<1,2,A,E>: ").Type("1\r");
    const sim::Outcome out = Run(b, {"DEVICE fd:3"});
    ASSERT_EQ(out.errorlevel, 2) << b.Report();
    EXPECT_EQ(Entries(out.log),
              Strings{"  06-15 12:00 *RV* - NETWORK LINE  - John Doe at 217-555-0101"});
    EXPECT_TRUE(out.to_caller.ends_with(
        "1\r\r\n\r\nYou are connected over the network: this board cannot call you back.\r\n"
        "Sorry.\r\n"))
        << out.to_caller;
    EXPECT_EQ(out.to_caller.find("<Y/N>"), std::string::npos);
    EXPECT_EQ(out.to_caller.find("aborting"), std::string::npos);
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

TEST_F(TextPath, WithoutNumberRegionUserDirOrSmsDeviceTheDoorCallsBack) {
  for (const char* dropped : {"NUMBERREGION", "USERDIR", "SMSDEVICE"}) {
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

// A folder that the nodes of a test share, its attempts file read back, removed at the end.
struct SharedFolder {
  explicit SharedFolder(const std::string& name)
      : path(std::filesystem::temp_directory_path() / (name + std::to_string(::getpid()))) {
    std::filesystem::remove_all(path);
    std::filesystem::create_directories(path);
  }
  ~SharedFolder() { std::filesystem::remove_all(path); }
  std::string UserDir() const { return "USERDIR " + (path / "users.dat").string(); }
  std::string Attempts() const {
    std::ifstream in(path / "rvdials.txt", std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
  }
  std::filesystem::path path;
};

TEST_F(TextPath, TwoNodesShareTheDialLimitAcrossACallbackAndAText) {
  const SharedFolder shared("rv_textnodes_");
  const std::string userdir = shared.UserDir();
  const auto node = [&](int i) {
    sim::SimBench b;
    b.files.PaceLockWaits();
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
  const std::string file = shared.Attempts();
  EXPECT_EQ(scenario::Count(file, " D 2175550101 #0 John Doe\r\n"), 1u) << file;
  EXPECT_EQ(scenario::Count(file, " T 2175550101 #0 John Doe\r\n"), 1u) << file;

  // Either way, the third try at the number is refused.
  sim::SimBench third;
  third.modem.AddCaller().Expect("<1,2,A,E>: ").Type("1\r");
  const sim::Outcome out = Run(third, With(kTextConfig, {userdir, "DIALLIMIT 2 24"}));
  EXPECT_EQ(out.errorlevel, 11) << third.Report();
  EXPECT_EQ(Entries(out.log),
            (Strings{"! 06-15 12:00 *RV* - ABORTED       - John Doe at 217-555-0101",
                     "  06-15 12:00 *RV* - ERR : Dial Limit Reached - +12175550101"}));
  EXPECT_TRUE(GsmCommands(third).empty());
}

// The code 804172: bytes 8, 0, 4, 1, 7, 2 (and 255 and 251, thrown away).
void DrawsCode804172(sim::SimBench& b) {
  b.door.platform.Random = [at = size_t{0}](uint8_t* bytes, size_t size) mutable {
    static constexpr uint8_t kDraw[] = {8, 255, 0, 4, 251, 1, 7, 2};
    for (size_t i = 0; i < size; ++i) bytes[i] = kDraw[at++ % sizeof kDraw];
  };
}

// Everything a run leaves, read back: `code` is on neither page of the local screen, not sent
// to the caller, in no log entry and in no file of the node's; the run has forgotten it.
void ExpectTheCodeNowhere(const sim::SimBench& b, const sim::Outcome& out,
                          const std::string& code) {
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

// A verified run: the code is in the GSM modem's bytes (the message) and nowhere else.
TEST_F(TextPath, TheCodeIsInNoFileAndOnNoScreen) {
  sim::SimBench b;
  DrawsCode804172(b);
  const std::string code = "804172";
  PicksAndTypesTheCode(b);
  const sim::Outcome out =
      Run(b, With(kTextConfig, {"SMSTEXT Code %c for %s", "DISPLAY DIRECT", "HITANYKEY YES"}));
  ASSERT_EQ(out.errorlevel, 0) << b.Report();
  ASSERT_EQ(b.gsm.messages().at(0).text, "Code 804172 for The Test Board");
  EXPECT_NE(b.gsm.taken().find(code), std::string::npos);
  ExpectTheCodeNowhere(b, out, code);
}

// A modem whose error line repeats the message: NOT SENT with that line in the log and on the
// screen, the code masked in it, and in no file and on no screen.
TEST_F(TextPath, AModemThatRepeatsTheMessageInItsErrorHasTheCodeMasked) {
  sim::SimBench b;
  DrawsCode804172(b);
  b.gsm.options().fault = Fault::kNetworkError;
  b.gsm.options().cms_error = 500;
  b.gsm.options().repeats_text = true;
  PicksAndTypesTheCode(b);
  const sim::Outcome out = Run(b, With(kTextConfig, {"DISPLAY DIRECT"}));
  ASSERT_EQ(out.errorlevel, 2) << b.Report();
  const std::string said = "+CMS ERROR: 500 The Test Board: your code is ******";
  EXPECT_EQ(Entries(out.log),
            (Strings{"  06-15 12:00 *RV* - NOT SENT      - John Doe at +12175550101",
                     "  06-15 12:00 *RV* - ERR : " + said}));
  EXPECT_NE(out.local.find("Text message not sent: " + said), std::string::npos) << out.local;
  EXPECT_NE(b.gsm.taken().find("804172"), std::string::npos);  // it was the message's
  ExpectTheCodeNowhere(b, out, "804172");
}

// Without a word of the sysop's, a number gets at most three texts a day, and so does an account
// however many numbers it types: the fourth is refused before anything is sent.
TEST_F(TextPath, ThreeTextsADayToANumberAndForAnAccountByDefault) {
  const Strings config = Without(kTextConfig, "DIALLIMIT");
  struct Caller {
    sim::CallerRecord record;
    const char* whose;  // the limit the fourth run meets
  } callers[] = {
      {{.name = "Eve", .data_phone = "217-555-0101"}, "+12175550101"},
      {{.name = "John Doe", .data_phone = "217-555-0199"}, "John Doe"},
  };
  for (Caller& c : callers) {
    SCOPED_TRACE(c.whose);
    Text attempts;
    for (int run = 0; run < 4; ++run) {
      sim::SimBench b;
      b.WriteFile("rvdials.txt", attempts);
      // Each run another account for the number, or another number for the account.
      sim::CallerRecord caller = c.record;
      if (c.record.name == "Eve") caller.name += std::to_string(run);
      if (c.record.name == "John Doe") caller.data_phone.back() = static_cast<char>('0' + run);
      b.modem.AddCaller().Expect("<1,2,A,E>: ").Type("1\r").Expect("Please enter it: ").HangUp();
      const sim::Outcome out = Run(b, config, caller);
      attempts = b.ReadFile("rvdials.txt");
      if (run < 3) {
        ASSERT_EQ(out.errorlevel, 9) << b.Report();
        EXPECT_EQ(b.gsm.messages().size(), 1u);
        continue;
      }
      ASSERT_EQ(out.errorlevel, 11) << b.Report();
      EXPECT_EQ(
          Entries(out.log),
          (Strings{
              "! 06-15 12:00 *RV* - ABORTED       - " + caller.name + " at " + caller.data_phone,
              std::string("  06-15 12:00 *RV* - ERR : Text Limit Reached - ") + c.whose}));
      EXPECT_TRUE(out.to_caller.ends_with(kTooMany)) << out.to_caller;
      EXPECT_TRUE(GsmCommands(b).empty());
      EXPECT_EQ(AttemptKinds(b), "TTT");
    }
  }
}

// Each limit, by the attempts file's lines of other runs: the number's texts (by its key, for
// any account), the account's (its record number and name, or the name alone on a line of the
// form written before the record number was kept), the board's in the last hour; the first of
// number, account and board is named; SMSLIMIT and SMSHOURLY set other values.
TEST_F(TextPath, EachLimitOnTheTextsRefusesBeforeAnythingIsSent) {
  const Strings config = Without(kTextConfig, "DIALLIMIT");
  Text board;  // 19 texts of other callers to other numbers within the hour
  for (int i = 0; i < 19; ++i) {
    board += Texted(30 * kMinute, "21755502" + std::to_string(10 + i), "Caller", 100 + i);
  }
  struct Case {
    const char* what;
    Text file;
    Strings more;
    const char* whose;  // null: sent
  } cases[] = {
      {"the number's", Times(3, Texted(2 * kHour, "2175550101", "Eve", 5)), {}, "+12175550101"},
      {"the number's, written otherwise",
       Times(3, Texted(2 * kHour, "12175550101", "Eve", 5)),
       {},
       "+12175550101"},
      {"the account's, one of the earlier form",
       Texted(2 * kHour, "2175550199", "John Doe", 0) +
           Texted(2 * kHour, "3125550188", "John Doe", 0) +
           Texted(2 * kHour, "2175550177", "John Doe", std::nullopt),
       {},
       "John Doe"},
      {"the board's", board + Texted(59 * kMinute, "2175550299", "Caller", 99), {}, "the board"},
      {"all three: the number",
       Times(3, Texted(10 * kMinute, "2175550101", "John Doe", 0)) + board,
       {},
       "+12175550101"},
      {"account and board: the account",
       Times(3, Texted(10 * kMinute, "2175550198", "John Doe", 0)) + board,
       {},
       "John Doe"},
      {"SMSLIMIT 1 24",
       Texted(2 * kHour, "2175550101", "Eve", 5),
       {"SMSLIMIT 1 24"},
       "+12175550101"},
      {"SMSLIMIT 3 48",
       Times(3, Texted(30 * kHour, "2175550101", "Eve", 5)),
       {"SMSLIMIT 3 48"},
       "+12175550101"},
      {"SMSHOURLY 2",
       Times(2, Texted(10 * kMinute, "2175550298", "Eve", 5)),
       {"SMSHOURLY 2"},
       "the board"},
      // Below each: two to the number and two for the account today, three to the number
      // yesterday, nineteen in the hour, an hour and a second ago one more, another account
      // with the same record number, and the same name with another one.
      {"below every limit",
       Times(3, Texted(25 * kHour, "2175550101", "Eve", 5)) +
           Times(2, Texted(2 * kHour, "2175550101", "Eve", 5)) +
           Times(2, Texted(2 * kHour, "2175550197", "John Doe", 0)) +
           Texted(2 * kHour, "2175550196", "Eve", 0) +
           Texted(2 * kHour, "2175550195", "John Doe", 7) + board +
           Texted(kHour + 1, "2175550299", "Caller", 99),
       {},
       nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    sim::SimBench b;
    b.WriteFile("rvdials.txt", c.file);
    if (c.whose == nullptr) {
      PicksAndTypesTheCode(b);
      const sim::Outcome out = Run(b, With(config, c.more));
      EXPECT_EQ(out.errorlevel, 0) << b.Report();
      EXPECT_EQ(b.gsm.messages().size(), 1u);
      continue;
    }
    b.modem.AddCaller().Expect("<1,2,A,E>: ").Type("1\r");
    const sim::Outcome out = Run(b, With(config, c.more));
    ASSERT_EQ(out.errorlevel, 11) << b.Report();
    EXPECT_EQ(Entries(out.log),
              (Strings{"! 06-15 12:00 *RV* - ABORTED       - John Doe at 217-555-0101",
                       std::string("  06-15 12:00 *RV* - ERR : Text Limit Reached - ") + c.whose}));
    EXPECT_TRUE(out.to_caller.ends_with(kTooMany)) << out.to_caller;
    EXPECT_TRUE(GsmCommands(b).empty());
    EXPECT_EQ(b.ReadFile("rvdials.txt"), c.file);
  }
}

// A value the door cannot read is ignored with its reason, and the limit in force stays.
TEST_F(TextPath, AnUnreadableLimitLeavesTheDefaultInForce) {
  struct Case {
    const char* line;
    const char* warning;
    Text file;
  } cases[] = {
      {"SMSLIMIT 0 24", "SMSLIMIT ignored: \"0 24\": it takes two whole numbers",
       Times(3, Texted(kHour, "2175550101", "Eve", 5))},
      {"SMSLIMIT 30 24h", "SMSLIMIT ignored: \"30 24h\"",
       Times(3, Texted(kHour, "2175550101", "Eve", 5))},
      {"SMSLIMIT 30", "the limit stays 3 24", Times(3, Texted(kHour, "2175550101", "Eve", 5))},
      {"SMSHOURLY 0", "SMSHOURLY ignored: \"0\": it takes one whole number",
       Times(20, Texted(kMinute, "2175550298", "Eve", 5))},
      {"SMSHOURLY lots", "the limit stays 20", Times(20, Texted(kMinute, "2175550298", "Eve", 5))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    sim::SimBench b;
    b.WriteFile("rvdials.txt", c.file);
    b.modem.AddCaller().Expect("<1,2,A,E>: ").Type("1\r");
    const sim::Outcome out = Run(b, With(Without(kTextConfig, "DIALLIMIT"), {c.line}));
    EXPECT_EQ(out.errorlevel, 11) << b.Report();
    EXPECT_NE(out.local.find(c.warning), std::string::npos) << out.local;
    EXPECT_TRUE(GsmCommands(b).empty());
  }
}

// The count and the text's line are one step under the attempts file's lock: nodes texting one
// number at once cannot pass the limit together.
TEST_F(TextPath, NodesTextingOneNumberAtOnceCannotPassTheLimitTogether) {
  const SharedFolder shared("rv_textlimit_");
  const Strings config = With(Without(Without(kTextConfig, "DIALLIMIT"), "USERDIR"),
                              {shared.UserDir(), "SMSLIMIT 1 24"});
  const auto node = [&](int i) {
    sim::SimBench b;
    b.files.PaceLockWaits();  // the other nodes hold the lock for real milliseconds
    b.modem.AddCaller().Expect("<1,2,A,E>: ").Type("1\r").Expect(kSent).HangUp();
    return Run(b, config, {.name = "Node " + std::to_string(i)}).errorlevel.value_or(99);
  };
  std::vector<int> outcomes = RunAsNodes(4, node);
  std::sort(outcomes.begin(), outcomes.end());
  EXPECT_EQ(outcomes, (std::vector<int>{9, 11, 11, 11}));
  const std::string file = shared.Attempts();
  EXPECT_EQ(scenario::Count(file, " T 2175550101 #0 Node "), 1u) << file;
}

// R at the code's prompt, once: a new code, counted as the first was; the first is void, and
// the new one has its whole time (SMSCODETIME 1: typed 100 s after the first message).
TEST_F(TextPath, RSendsANewCodeInPlaceOfTheFirst) {
  sim::SimBench b;
  b.door.platform.Random = Draws("804172335577");
  b.modem.AddCaller()
      .Expect("<1,2,A,E>: ")
      .Type("1\r")
      .Expect(kSent)
      .After(50)
      .Type("r\r")
      .Expect(kSent)
      .After(50)
      .Type("804172\r")
      .Expect(kWrong)
      .Type("335577\r");
  const sim::Outcome out = Run(b, With(kTextConfig, {"SMSCODETIME 1"}));
  ASSERT_EQ(out.errorlevel, 0) << b.Report();
  ASSERT_EQ(b.gsm.messages().size(), 2u);
  EXPECT_TRUE(b.gsm.messages()[0].text.ends_with("804172"));
  EXPECT_TRUE(b.gsm.messages()[1].text.ends_with("335577"));
  EXPECT_EQ(AttemptKinds(b), "TTV");
  // The offer once, a line of its own just before the prompt, which is as it was.
  EXPECT_EQ(scenario::Count(out.to_caller, kOffer + std::string("\r\n") + kSent), 1u)
      << out.to_caller;
  EXPECT_EQ(scenario::Count(out.to_caller, kOffer), 1u);
  EXPECT_EQ(scenario::Count(out.to_caller, kSent), 2u);
  EXPECT_EQ(scenario::Count(out.to_caller, kWrong), 1u);
  EXPECT_TRUE(b.door.validation.Code.empty());
}

// R spends no try, and is taken once: a second R is a wrong code like any other.
TEST_F(TextPath, RIsNoTryAndIsTakenOnce) {
  sim::SimBench b;
  b.modem.AddCaller()
      .Expect("<1,2,A,E>: ")
      .Type("1\r")
      .Expect(kSent)
      .Type("000000\r")
      .Expect(kWrong)
      .Type("R\r")
      .Expect(kSent)
      .Type("R\r")
      .Expect(kWrong)
      .Type("000000\r");
  const sim::Outcome out = Run(b, kTextConfig);
  ASSERT_EQ(out.errorlevel, 2) << b.Report();
  EXPECT_EQ(b.gsm.messages().size(), 2u);
  EXPECT_EQ(scenario::Count(out.to_caller, kWrong), 2u);
  EXPECT_EQ(AttemptKinds(b), "TT");
}

// A new code that a limit refuses is told to the caller in the limit's words, nothing is sent,
// and the first code still holds; so it does when the network refuses the new message, which
// still counts.
TEST_F(TextPath, ANewCodeThatIsNotSentLeavesTheFirstCodeStanding) {
  {
    sim::SimBench b;
    const Text before = Times(2, Texted(2 * kHour, "2175550101", "Eve", 5));
    b.WriteFile("rvdials.txt", before);
    b.modem.AddCaller()
        .Expect("<1,2,A,E>: ")
        .Type("1\r")
        .Expect(kSent)
        .Type("R\r")
        .Expect(kTooMany)
        .Expect(kSent)
        .TypeCode();
    const sim::Outcome out = Run(b, Without(kTextConfig, "DIALLIMIT"));
    ASSERT_EQ(out.errorlevel, 0) << b.Report();
    EXPECT_EQ(b.gsm.messages().size(), 1u);
    EXPECT_NE(out.to_caller.find(kTooMany + std::string("\r\n") + kSent), std::string::npos)
        << out.to_caller;
    EXPECT_NE(out.local.find("No new code sent - ERR : Text Limit Reached - +12175550101."),
              std::string::npos);
    EXPECT_EQ(Entries(out.log),
              Strings{"+ 06-15 12:00 *RV* - VALIDATED     - John Doe at +12175550101"});
    EXPECT_EQ(AttemptKinds(b), "TTTV");
  }
  {
    sim::SimBench b;
    b.gsm.options().fault = Fault::kNetworkError;
    b.gsm.options().sent_before_fault = 1;
    b.modem.AddCaller()
        .Expect("<1,2,A,E>: ")
        .Type("1\r")
        .Expect(kSent)
        .Type("R\r")
        .Expect("The new code could not be sent; the first one still holds.")
        .Expect(kSent)
        .TypeCode();
    const sim::Outcome out = Run(b, kTextConfig);
    ASSERT_EQ(out.errorlevel, 0) << b.Report();
    EXPECT_EQ(b.gsm.messages().size(), 1u);
    EXPECT_NE(out.local.find("Text message not sent: +CMS ERROR: 38"), std::string::npos);
    EXPECT_EQ(AttemptKinds(b), "TTV");
  }
}

// A code wrong in any one of its six digits is wrong; the right one after it validates.
TEST_F(TextPath, ACodeWrongInAnyOneDigitIsRefusedAndTheRightOneAfterItValidates) {
  const std::string code = "804172";
  for (size_t digit = 0; digit < code.size(); ++digit) {
    std::string wrong = code;
    wrong[digit] = static_cast<char>('0' + (wrong[digit] - '0' + 1) % 10);
    SCOPED_TRACE(wrong);
    sim::SimBench b;
    b.door.platform.Random = Draws(code);
    b.modem.AddCaller()
        .Expect("<1,2,A,E>: ")
        .Type("1\r")
        .Expect(kSent)
        .Type(wrong + "\r")
        .Expect(kWrong)
        .Type(code + "\r");
    const sim::Outcome out = Run(b, kTextConfig);
    ASSERT_EQ(out.errorlevel, 0) << b.Report();
    EXPECT_EQ(scenario::Count(out.to_caller, kWrong), 1u);
    EXPECT_EQ(Entries(out.log),
              Strings{"+ 06-15 12:00 *RV* - VALIDATED     - John Doe at +12175550101"});
  }
}

constexpr char kWaiting[] = "\r\nWaiting for the text-message modem...";

// Another node's hold of the GSM modem's turn: the lock beside the attempts file, taken through
// files of its own (another open file, as another node's would be).
class OtherNodesTurn {
 public:
  explicit OtherNodesTurn(const sim::SimBench& b) : files_(MakeHostFiles()) {
    Text error;
    lock_ = files_->AcquireLock((b.dir() / "rvgsm.lck").string(), LockMode::kExclusive, 0, error);
  }
  bool Held() const { return lock_ != nullptr; }
  void Release() { lock_.reset(); }

 private:
  std::unique_ptr<Files> files_;
  std::unique_ptr<FileLock> lock_;
};

// The moment (virtual) when the caller was first sent `text`; -1 if never.
int64_t SentAt(const sim::SimBench& b, const std::string& text) {
  std::string all;
  for (const sim::SentByte& s : b.modem.sent()) all.push_back(static_cast<char>(s.byte));
  const size_t at = all.find(text);
  return at == std::string::npos ? -1 : b.modem.sent()[at + text.size() - 1].us;
}

// Another node's message is waited for, the caller told once, up to a minute: the turn comes
// when the other node gives it up, and past the minute the text is not sent.
TEST_F(TextPath, AnotherNodesTurnAtTheGsmModemIsWaitedForAMinuteAtMost) {
  {
    sim::SimBench b;
    OtherNodesTurn other(b);
    ASSERT_TRUE(other.Held());
    b.modem.AddCaller().Expect("<1,2,A,E>: ").Type("1\r");
    const sim::Outcome out = Run(b, kTextConfig);
    ASSERT_EQ(out.errorlevel, 2) << b.Report();
    EXPECT_EQ(Entries(out.log),
              (Strings{"  06-15 12:01 *RV* - NOT SENT      - John Doe at +12175550101",
                       "  06-15 12:01 *RV* - ERR : No turn at the GSM modem: rvgsm.lck: locked "
                       "by another node for more than 60 s"}));
    EXPECT_EQ(scenario::Count(out.to_caller, kWaiting), 1u) << out.to_caller;
    EXPECT_NE(out.to_caller.find("The text message could not be sent."), std::string::npos);
    EXPECT_GE(b.clock.now_us() - SentAt(b, kWaiting), 60'000'000);
    EXPECT_TRUE(b.gsm_port.calls().empty());  // never opened
    EXPECT_EQ(AttemptKinds(b), "T");
  }
  {
    sim::SimBench b;
    OtherNodesTurn other(b);
    int64_t released_us = 0;
    b.modem.AddCaller()
        .Expect("<1,2,A,E>: ")
        .Type("1\r")
        .Expect(kWaiting)
        .After(20)
        .Do([&] {
          other.Release();
          released_us = b.clock.now_us();
        })
        .Expect(kSent)
        .TypeCode();
    const sim::Outcome out = Run(b, kTextConfig);
    ASSERT_EQ(out.errorlevel, 0) << b.Report();
    EXPECT_EQ(scenario::Count(out.to_caller, kWaiting), 1u);
    ASSERT_FALSE(b.gsm_port.calls().empty());
    EXPECT_GE(b.gsm_port.calls().front().us, released_us);
    EXPECT_LT(b.gsm_port.calls().front().us, released_us + 200'000);  // at once, then
    EXPECT_EQ(b.gsm.messages().size(), 1u);
  }
}

// A GSM modem that another program holds (a UUCP lock, a server that says it is in use) is
// tried again, not too often, for a minute at most, the caller told once; a caller who hangs
// up meanwhile, or a stop signal, ends the run at once, and nothing is sent.
TEST_F(TextPath, AGsmModemInUseIsTriedAgainForAMinuteAtMost) {
  struct Case {
    const char* name;
    int64_t in_use_until_us;
    bool hangs_up;
    int errorlevel;
    const char* answer;  // the NOT SENT's, or none
  } cases[] = {
      {"in use for 20 s", 20'000'000, false, 0, nullptr},
      {"in use for ever", kNoDeadline, false, 2,
       "No turn at the GSM modem in 60 s: SMSDEVICE in use: Port already in use"},
      {"the caller hangs up", kNoDeadline, true, 9, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sim::SimBench b;
    b.gsm_port.options().in_use_until_us = c.in_use_until_us;
    sim::Script& caller = b.modem.AddCaller().Expect("<1,2,A,E>: ").Type("1\r");
    if (c.hangs_up) {
      caller.Expect(kWaiting).After(5).HangUp();
    } else {
      caller.Expect(kSent).TypeCode();
    }
    const sim::Outcome out = Run(b, kTextConfig);
    ASSERT_EQ(out.errorlevel, c.errorlevel) << b.Report();
    EXPECT_EQ(scenario::Count(out.to_caller, kWaiting), 1u) << out.to_caller;
    const int64_t told_us = SentAt(b, kWaiting);
    size_t tries = 0;
    for (const sim::PortCall& call : b.gsm_port.calls()) tries += call.what == "Initialise";
    EXPECT_LE(tries, 70u);  // a try a second at most, once the first few have failed
    if (c.errorlevel == 0) {
      EXPECT_GE(b.gsm.messages().at(0).us, c.in_use_until_us);
      EXPECT_GE(tries, 2u);
    } else {
      EXPECT_TRUE(b.gsm.messages().empty());
    }
    if (c.answer != nullptr) {
      EXPECT_EQ(Entries(out.log).back(), std::string("  06-15 12:01 *RV* - ERR : ") + c.answer);
      EXPECT_GE(b.clock.now_us() - told_us, 60'000'000);
    }
    if (c.hangs_up) {
      EXPECT_LT(b.clock.now_us() - told_us, 7'000'000);
    }
  }
  // A stop signal ends the wait at once.
  sim::SimBench b;
  b.gsm_port.options().in_use_until_us = kNoDeadline;
  b.modem.AddCaller().Expect("<1,2,A,E>: ").Type("1\r");
  int64_t noticed_us = -1;
  b.door.platform.StopSignal = [&]() -> const char* {
    const int64_t told_us = SentAt(b, kWaiting);
    if (noticed_us < 0 && (told_us < 0 || b.clock.now_us() < told_us + 5'000'000)) return nullptr;
    if (noticed_us < 0) noticed_us = b.clock.now_us();
    return "SIGTERM";
  };
  const sim::Outcome out = Run(b, kTextConfig);
  ASSERT_EQ(out.errorlevel, 9) << b.Report();
  EXPECT_NE(out.log.find("Terminated by signal SIGTERM"), std::string::npos) << out.log;
  EXPECT_EQ(b.clock.now_us(), noticed_us);
  EXPECT_TRUE(b.gsm.messages().empty());
}

// The turn is held for the exchange of one message only: not while the caller types the code
// (another node may take it then, and the port is closed), and R's new code takes its turn as
// the first did.
TEST_F(TextPath, TheTurnIsHeldForTheMessageOnlyAndRTakesItsTurnToo) {
  sim::SimBench b;
  b.gsm_port.options().in_use_from_us = 30'000'000;
  b.gsm_port.options().in_use_until_us = 50'000'000;
  bool free_at_prompt = false, closed_at_prompt = false;
  b.modem.AddCaller()
      .Expect("<1,2,A,E>: ")
      .Type("1\r")
      .Expect(kSent)
      .Do([&] {
        free_at_prompt = OtherNodesTurn(b).Held();
        closed_at_prompt = !b.gsm_port.open();
      })
      .At(40)
      .Type("r\r")
      .Expect(kWaiting)
      .Expect(kSent)
      .TypeCode();
  const sim::Outcome out = Run(b, kTextConfig);
  ASSERT_EQ(out.errorlevel, 0) << b.Report();
  EXPECT_TRUE(free_at_prompt);
  EXPECT_TRUE(closed_at_prompt);
  ASSERT_EQ(b.gsm.messages().size(), 2u);
  EXPECT_LT(b.gsm.messages()[0].us, 30'000'000);
  EXPECT_GE(b.gsm.messages()[1].us, 50'000'000);
  EXPECT_EQ(scenario::Count(out.to_caller, kWaiting), 1u) << out.to_caller;
}

// F1 pressed while the GSM modem is held waits for the code's prompt: a chat in the middle of
// the exchange would keep the modem from every other node.
TEST_F(TextPath, NoHotkeyRunsWhileTheGsmModemIsHeld) {
  sim::SimBench b;
  b.terminal.AddKeyboard()
      .Expect("Sending a text message")
      .After(1)  // the network's answer is 2 s away
      .Press(Hotkey::kChat)
      .Expect("Press <ESC> to exit chat mode!")
      .Type("\x1b");
  b.modem.AddCaller()
      .Expect("<1,2,A,E>: ")
      .Type("1\r")
      .Expect("Returning you to Ringvett")
      .TypeCode();
  const sim::Outcome out = Run(b, With(kTextConfig, {"SYSOPNAME Jane Sysop"}));
  ASSERT_EQ(out.errorlevel, 0) << b.Report();
  const size_t sent = out.local.find("Text message sent to"), chat = out.local.find("Here's ");
  ASSERT_NE(chat, std::string::npos) << out.local;
  EXPECT_LT(sent, chat) << out.local;
}

}  // namespace
}  // namespace rv
