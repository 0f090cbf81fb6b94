// Whole runs of the door through the screening: duplicates, barred numbers, files that cannot
// be used, the number dialled, long distance, and what a caller may get into a dial command.
#include <gtest/gtest.h>

#include <filesystem>

#include "files/bad_numbers.h"
#include "files/phone_db.h"
#include "validate/scenario.h"

namespace rv {
namespace {

using scenario::Count;
using scenario::DialCommands;
using scenario::Entries;
using Strings = std::vector<std::string>;

// The caller at the chosen number: the ABORTED entry's detail once a number is chosen.
const std::string kChosenBy = "John Doe at 217-555-0101";

// Builds one database record of 60 bytes as a string: number 12, name length 1, name 35, date 8,
// user record number 4. MakePhoneLogRecord gets an empty number, and the phone is copied over the
// start afterwards so that its punctuation stays. The phone must fit in 12 characters, or it would
// run into the name, and the name must fit in 35.
Text Record(const Text& phone, const Text& name = "Someone Else") {
  // A length byte followed by the characters; the rest of the array is zero.
  uint8_t field[36] = {static_cast<uint8_t>(name.size())};
  std::copy(name.begin(), name.end(), field + 1);
  PhoneRecord r = MakePhoneLogRecord(field, 1, 2, 1995, 7, "");
  std::copy(phone.begin(), phone.end(), r.begin());  // written as given, as old doors did
  return Text(r.begin(), r.end());
}

// Fixture for whole runs: the door reads its files, shows the menu, then screens the number before
// it dials. The errorlevel tells where a run stopped: 4 for a number in the database, 11 for a
// barred one, 1 for a file that cannot be used, 7 for refused long distance, 9 for a caller who
// hung up, 2 for a call nobody answered and 0 for a validated caller. Scripts must be queued
// before Run.
class Screening : public ::testing::Test {
 protected:
  sim::Outcome Run(const Strings& config, sim::CallerRecord caller = {}) {
    scenario::WriteConfig(bench, config);
    bench.WriteExitInfo(sim::MakeExitInfo(caller));
    // RunDoor loads the files itself, so both must be in place before it starts.
    return bench.RunDoor();
  }
  // The caller picks entry 1 (the data phone) and answers the long-distance question.
  sim::Script& PickAndAnswer(const char* answer = "N\r") {
    // Returns the script, so that a test can add what the caller does after the question.
    return bench.modem.AddCaller().Expect("<1,2,A,E>: ").Type("1\r").Expect("<Y/N>").Type(answer);
  }
  // ... and then waits for a callback that nobody answers (MAXATTEMPTS 1): NO CONNECT.
  void NobodyAnswers(const char* answer = "N\r") {
    // No dial outcome is queued, so the one attempt fails and the run ends with errorlevel 2.
    PickAndAnswer(answer).Expect("Press <ENTER>.").Type("\r");
  }

  sim::SimBench bench;
};

TEST_F(Screening, NumberInTheDatabaseEndsWithFour) {
  // Stored and offered numbers are compared by their digits, so 2175550101 on file matches
  // (217)5550101 from the caller.
  struct Case {
    const char* stored;
    const char* data_phone;
  } cases[] = {
      {"217-555-0101", "217-555-0101"},  // as written
      {"2175550101", "(217)5550101"},    // by digits
      {"(217) 555-01", "(217) 555-01"},
      {"555-0101", "555.0101"},
  };
  for (const Case& c : cases) {
    sim::SimBench b;
    // The match is the third record, so the search has to go past two others, one stored with
    // dashes and one without.
    const Text db = Record("212-555-0001") + Record("2125550002") + Record(c.stored);
    b.WriteFile("users.dat", db);
    scenario::WriteConfig(b, {"USERDIR users.dat"});
    b.WriteExitInfo(sim::MakeExitInfo({.data_phone = c.data_phone}));
    // The caller answers only the menu: the database is checked before the long-distance question.
    b.modem.AddCaller().Expect("<1,2,A,E>: ").Type("1\r");
    const sim::Outcome out = b.RunDoor();
    ASSERT_EQ(out.errorlevel, 4) << c.stored << b.Report();
    EXPECT_NE(
        out.to_caller.find("\r\nThis Phone Number is already in use.  Please leave a note to\r\n"
                           "the Sysop informing him if there is a problem.\r\n"
                           "\r\nReturning you to the BBS...\r\n"),
        std::string::npos)
        << out.to_caller;
    EXPECT_EQ(Entries(out.log), Strings{"# 06-15 12:00 *RV* - PHONE DUPE    - John Doe at " +
                                        std::string(c.data_phone)});
    // A refusal neither adds a record nor dials.
    EXPECT_EQ(b.ReadFile("users.dat"), db);
    EXPECT_TRUE(DialCommands(out).empty());
  }
}

TEST_F(Screening, ValidatedCallerIsRecordedByDigitsAfterZeroOrThreeRecords) {
  // A missing file, an empty one and one with three records: the new record goes to the end each
  // time, and the file is created if needed.
  struct Case {
    bool exists;
    int records;
  } cases[] = {{false, 0}, {true, 0}, {true, 3}};
  for (const Case& c : cases) {
    sim::SimBench b;
    Text db;
    for (int i = 0; i < c.records; ++i) db += Record("212-555-000" + std::to_string(i));
    if (c.exists) b.WriteFile("users.dat", db);
    scenario::WriteConfig(b, {"USERDIR users.dat"});
    sim::CallerRecord caller{.data_phone = "(217)5550101"};
    ExitInfo info = sim::MakeExitInfo(caller);
    // Its bytes 34 12, low byte first, are looked for at the end of the new record.
    info.SetWord(ExitInfo::kUserRecordNumber, 0x1234);
    b.WriteExitInfo(info);
    // The call is answered, so this script goes on past the callback and ends with the answer to
    // the last prompt.
    b.modem.AddDialOutcome(sim::DialOutcome::Connect(20));
    b.modem.AddCaller()
        .Expect("<1,2,A,E>: ")
        .Type("1\r")
        .Expect("<Y/N>")
        .Type("N\r")
        .Expect("Press <ENTER>.")
        .Type("\r")
        .WaitCallback()
        .Expect("carefully: ")
        .Type("SECRET\r");
    const sim::Outcome out = b.RunDoor();
    ASSERT_EQ(out.errorlevel, 0) << b.Report();
    // The log names the number as dialled, 5550101 without the home area code 217, while the
    // record checked below keeps all ten digits.
    EXPECT_EQ(Entries(out.log),
              Strings{"+ 06-15 12:00 *RV* - VALIDATED     - John Doe at 5550101"});
    const Text after = b.ReadFile("users.dat");
    ASSERT_EQ(after.size(), db.size() + 60) << c.records;
    EXPECT_EQ(after.substr(0, db.size()), db);
    // Ten digits padded to 12, the name's length 8, the name padded to 35, the date, and the user
    // record number in four bytes: 12 + 1 + 35 + 8 + 4 = 60.
    Text want = "2175550101  ";
    want += '\x08';
    want += "John Doe" + Text(27, ' ');
    want += "06-15-95";
    want += Text("\x34\x12\0\0", 4);
    EXPECT_EQ(after.substr(db.size()), want);
  }
}

TEST_F(Screening, LocalLogOnIsComparedWithBadNumbersButNotTheDatabase) {
  const Text db = Record("217-555-0101");
  bench.WriteFile("users.dat", db);
  bench.WriteFile("bad.txt", "900\r\n");
  // With baud 0 the caller sits at the board's own keyboard, so the answers come from the terminal
  // script and not from the modem.
  bench.terminal.AddKeyboard()
      .Expect("<1,2,A,E>: ")
      .Type("1\r")
      .Expect("<Y/N>")
      .Type("N\r")
      .Expect("Press <ENTER>.")
      .Type("\r")
      .Expect("carefully: ")
      .Type("SECRET\r");
  // The number is in the database, yet the run validates. 900 does not begin 2175550101, so the
  // bad-number file lets it through too.
  const sim::Outcome out = Run({"USERDIR users.dat", "BADNUMBER bad.txt"}, {.baud = 0});
  ASSERT_EQ(out.errorlevel, 0) << bench.Report();
  EXPECT_EQ(bench.ReadFile("users.dat"), db);  // not refused, and no record added

  sim::SimBench b;
  // The second line counts by its digits, 217555, which begin 2175550101, so a local caller is
  // barred as well.
  b.WriteFile("bad.txt", "800\r\n(217) 555\r\n");
  scenario::WriteConfig(b, {"BADNUMBER bad.txt"});
  b.WriteExitInfo(sim::MakeExitInfo({.baud = 0}));
  b.terminal.AddKeyboard().Expect("<1,2,A,E>: ").Type("1\r");
  const sim::Outcome barred = b.RunDoor();
  EXPECT_EQ(barred.errorlevel, 11) << b.Report();
}

TEST_F(Screening, BarredNumbersEndWithElevenAndTheirOwnLogEntries) {
  // A line bars the numbers whose digits begin with its own: 900 bars 900-555-1234 and
  // (900)5551234. An empty line has no digits to differ and so fits every number. In the last two
  // rows 217-555-0102 differs from the caller's number in its last digit, and an empty file has no
  // line at all, so the caller gets through.
  struct Case {
    const char* file;
    const char* data_phone;
    bool barred;
  } cases[] = {
      {"%%% header %%%\r\n900\r\n", "900-555-1234", true},
      {"900\r\n", "(900)5551234", true},  // punctuation does not slip past the bar
      {"900-555-1234\r\n", "900.555.1234", true},
      {"800\r\n\r\n", "217-555-0101", true},  // an empty line bars everyone
      {"800\r\n217-555-0102\r\n", "217-555-0101", false},
      {"", "217-555-0101", false},
  };
  for (const Case& c : cases) {
    sim::SimBench b;
    b.WriteFile("bad.txt", c.file);
    scenario::WriteConfig(b, {"BADNUMBER bad.txt"});
    b.WriteExitInfo(sim::MakeExitInfo({.data_phone = c.data_phone}));
    // One script for both endings: a barred caller is cut off before <Y/N>, while the others reach
    // it and hang up, which gives 9.
    b.modem.AddCaller().Expect("<1,2,A,E>: ").Type("1\r").Expect("<Y/N>").HangUp();
    const sim::Outcome out = b.RunDoor();
    if (!c.barred) {
      EXPECT_EQ(out.errorlevel, 9) << c.file << b.Report();  // the screening let it through
      continue;
    }
    ASSERT_EQ(out.errorlevel, 11) << c.file << b.Report();
    EXPECT_NE(out.to_caller.find("\r\nYour number has been flagged as a BAD number...\r\n\a"
                                 "\r\nRingvett is aborting... Please notify the Sysop.\r\n"),
              std::string::npos)
        << out.to_caller;
    EXPECT_EQ(Entries(out.log), (Strings{"! 06-15 12:00 *RV* - ABORTED       - John Doe at " +
                                             std::string(c.data_phone),
                                         "  06-15 12:00 *RV* - ERR : Bad Number Detection"}));
    // Refusing a number does not write to the list.
    EXPECT_EQ(b.ReadFile("bad.txt"), c.file);
  }
}

TEST_F(Screening, MissingBadNumberFileIsCreatedWithItsHeaderAndRefusesNobody) {
  // The caller answers the question and then drops the line, so 9 shows that the screening was
  // passed.
  PickAndAnswer().HangUp();
  const sim::Outcome out = Run({"BADNUMBER bad.txt"});
  EXPECT_EQ(out.errorlevel, 9) << bench.Report();
  EXPECT_EQ(bench.ReadFile("bad.txt"), BadNumberHeader() + "\r\n");
}

TEST_F(Screening, FilesThatCannotBeUsedEndTheRunWithOne) {
  // Each setting is tried with a directory where the file should be, and with a file in a
  // directory that does not exist.
  struct Case {
    const char* setting;
    const char* name;
    const char* what;  // the file met, and why: the database's lock file is opened first
  } cases[] = {
      {"USERDIR", "folder", "folder: Is a directory"},
      {"USERDIR", "missing/users.dat", "missing/users.dat.lck: No such file or directory"},
      {"BADNUMBER", "folder", "folder: Is a directory"},
      {"BADNUMBER", "missing/bad.txt", "missing/bad.txt: No such file or directory"},
  };
  for (const Case& c : cases) {
    sim::SimBench b;
    // Made for every case. "missing" is not made, and the last check wants it still absent: the
    // door does not create directories for its files.
    std::filesystem::create_directory(b.dir() / "folder");
    scenario::WriteConfig(b, {std::string(c.setting) + " " + c.name});
    b.WriteExitInfo(sim::MakeExitInfo({}));
    b.modem.AddCaller().Expect("<1,2,A,E>: ").Type("1\r");
    const sim::Outcome out = b.RunDoor();
    ASSERT_EQ(out.errorlevel, 1) << c.setting << b.Report();
    // The local screen gets the file and the reason; the caller is sent the general words checked
    // next.
    EXPECT_NE(out.local.find(std::string("\r\nCould not open ") + c.what + " - aborting run.\r\n"),
              std::string::npos)
        << out.local;
    EXPECT_NE(out.to_caller.find("Ringvett is aborting... Please notify the Sysop."),
              std::string::npos);
    // The entry names the file and why, and the caller at the number, as the bad-number
    // check's entry does.
    EXPECT_EQ(Entries(out.log), (Strings{"! 06-15 12:00 *RV* - ABORTED       - " + kChosenBy,
                                         "  06-15 12:00 *RV* - ERR : " + std::string(c.what)}));
    EXPECT_FALSE(b.FileExists("missing"));
  }
}

TEST_F(Screening, DialCommandFollowsTheAreaCodeRules) {
  // With 217 the home area code, N strips it (5550101) and Y strips it and puts 1 in front
  // (15550101). NOSTRIP keeps it behind the 1, and a blank survives where dashes and dots go. When
  // 217 is the second AREACODE line, N still strips it, but Y gives 1 and all ten digits. 415 is
  // not configured and stays whole.
  struct Case {
    Strings config;
    const char* data_phone;
    const char* answer;
    const char* dial;
  } cases[] = {
      {{}, "217-555-0101", "N\r", "ATDT5550101"},
      {{}, "217-555-0101", "y\r", "ATDT15550101"},
      {{"YOURCODELD NOSTRIP"}, "217 555-0101", "Y\r", "ATDT1217 5550101"},
      {{"AREACODE 312", "AREACODE 217"}, "217-555-0101", "N\r", "ATDT5550101"},
      {{"AREACODE 312", "AREACODE 217"}, "217-555-0101", "Y\r", "ATDT12175550101"},
      {{}, "415.555.0101", "N\r", "ATDT4155550101"},
      {{}, "555-0101", "Y\r", "ATDT15550101"},
  };
  for (const Case& c : cases) {
    sim::SimBench b;
    scenario::WriteConfig(b, c.config);
    b.WriteExitInfo(sim::MakeExitInfo({.data_phone = c.data_phone}));
    b.modem.AddCaller()
        .Expect("<1,2,A,E>: ")
        .Type("1\r")
        .Expect("<Y/N>")
        .Type(c.answer)
        .Expect("Press <ENTER>.")
        .Type("\r");
    const sim::Outcome out = b.RunDoor();
    // Nobody answers, so 2 means that the number got as far as the modem.
    ASSERT_EQ(out.errorlevel, 2) << c.data_phone << b.Report();
    EXPECT_EQ(DialCommands(out), Strings{c.dial}) << c.data_phone << " " << c.answer;
    // Drops the four characters of ATDT: the log must name exactly what was dialled after them.
    const std::string number = std::string(c.dial).substr(4);
    EXPECT_EQ(Entries(out.log),
              Strings{"  06-15 12:01 *RV* - NO CONNECT    - John Doe at " + number});
  }
}

TEST_F(Screening, LongDistanceQuestionTakesOnlyYOrN) {
  // x and an empty line are refused; "Nope" counts by its first letter and is taken as N, so the
  // question is sent three times.
  PickAndAnswer("x\r")
      .Expect("<Y/N>")
      .Type("\r")
      .Expect("<Y/N>")
      .Type("Nope\r")
      .Expect("Press <ENTER>.")
      .HangUp();
  const sim::Outcome out = Run({});
  EXPECT_EQ(out.errorlevel, 9) << bench.Report();
  EXPECT_EQ(Count(out.to_caller,
                  "\r\n\r\nWill I need to dial a 1- to call you from Springfield, IL? <Y/N>"),
            3u);
  EXPECT_EQ(bench.door.validation.LongDistanceAnswer, 'N');
}

TEST_F(Screening, RefusedLongDistanceShowsTheGoodbyeAndEndsWithSeven) {
  PickAndAnswer("Y\r");
  // The value works in small letters as it does in capitals in the next test.
  const sim::Outcome out = Run({"LONGDISTANCE noldcall"});
  ASSERT_EQ(out.errorlevel, 7) << bench.Report();
  // The number has already lost its area code and gained the 1: it is put into dialling form
  // before long distance is refused.
  EXPECT_EQ(Entries(out.log), Strings{"  06-15 12:00 *RV* - LONG DISTANCE - John Doe at 15550101"});
  EXPECT_NE(out.local.find("\r\nLong Distance Checking enabled - informing user..."),
            std::string::npos);
  EXPECT_NE(out.to_caller.find("No long distance callbacks.\r\n"), std::string::npos);
  EXPECT_TRUE(DialCommands(out).empty());
  for (const sim::LineEvent& e : bench.modem.events()) {
    EXPECT_NE(e.what, "DTR 0");  // the door does not hang up before it ends
  }
}

TEST_F(Screening, NoLongDistanceStillCallsALocalNumber) {
  // The answer decides, not the number: the same 217-555-0101 that is refused after Y is dialled
  // after N.
  NobodyAnswers("N\r");
  const sim::Outcome out = Run({"LONGDISTANCE NOLDCALL"});
  ASSERT_EQ(out.errorlevel, 2) << bench.Report();
  EXPECT_EQ(DialCommands(out), Strings{"ATDT5550101"});
}

TEST_F(Screening, LongDistanceWindowByTheClock) {
  // From 2300 to 700 the window runs over midnight and takes in both ends: at 23:00, 23:30, 6:59
  // and 7:00 the call is made, while at 7:01 and 12:00 it is refused with 7.
  struct Case {
    int hour, minute;
    Strings window;
    int errorlevel;
  } cases[] = {
      {12, 0, {"LDSTART 2300", "LDSTOP 700"}, 7},  {23, 0, {"LDSTART 2300", "LDSTOP 700"}, 2},
      {23, 30, {"LDSTART 2300", "LDSTOP 700"}, 2}, {6, 59, {"LDSTART 2300", "LDSTOP 700"}, 2},
      {7, 0, {"LDSTART 2300", "LDSTOP 700"}, 2},   {7, 1, {"LDSTART 2300", "LDSTOP 700"}, 7},
      {12, 0, {"LDSTART 900", "LDSTOP 1700"}, 2},  {20, 0, {"LDSTART 900", "LDSTOP 1700"}, 2},
  };
  for (const Case& c : cases) {
    sim::SimBench b;
    // The window is held against the simulated clock, so the start time must be set before the
    // run.
    b.clock.SetStart({1995, 6, 15, c.hour, c.minute, 0});
    scenario::WriteConfig(b, c.window);
    b.WriteExitInfo(sim::MakeExitInfo({}));
    // Y makes each row a long-distance call. In the refused rows the run ends before "Press
    // <ENTER>.", and that step is left unplayed.
    b.modem.AddCaller()
        .Expect("<1,2,A,E>: ")
        .Type("1\r")
        .Expect("<Y/N>")
        .Type("Y\r")
        .Expect("Press <ENTER>.")
        .Type("\r");
    const sim::Outcome out = b.RunDoor();
    EXPECT_EQ(out.errorlevel, c.errorlevel) << c.hour << ":" << c.minute << b.Report();
    EXPECT_EQ(DialCommands(out).size(), c.errorlevel == 2 ? 1u : 0u);
  }
}

TEST_F(Screening, MissingLongDistanceGoodbyeEndsWithOne) {
  PickAndAnswer("Y\r");
  // Run cannot be used here: WriteConfig writes ld.txt each time, so the file has to be removed
  // after it and before the door starts.
  scenario::WriteConfig(bench, {"LONGDISTANCE NOLDCALL"});
  std::filesystem::remove(bench.dir() / "ld.txt");
  bench.WriteExitInfo(sim::MakeExitInfo({}));
  const sim::Outcome out = bench.RunDoor();
  ASSERT_EQ(out.errorlevel, 1) << bench.Report();
  const Strings entries = Entries(out.log);
  ASSERT_EQ(entries.size(), 3u) << out.log;
  // Only the last of the three entries is compared: it names the file that was missing.
  EXPECT_EQ(entries[2], "  06-15 12:00 *RV* - ERR : ld.txt");
}

// Whatever the caller types, only digits (and blanks) reach the modem's dial command.
TEST_F(Screening, TypedModemCommandsNeverReachTheDialCommand) {
  // Three bad numbers are typed and confirmed, then a good one. 555;ATH and 555!*72#,W@ fail on
  // their characters, (1900)5551234 on its first digit. In a dial string ! is a hook flash, W
  // waits for a dial tone and @ for silence, so these would act on the line instead of being
  // dialled as digits.
  bench.modem.AddCaller()
      .Expect("<1,2,A,E>: ")
      .Type("E\r")
      .Expect("Number: ")
      .Type("555;ATH\r")
      .Expect("correct? ")
      .Type("Y\r")
      .Expect("Number: ")
      .Type("(1900)5551234\r")
      .Expect("correct? ")
      .Type("Y\r")
      .Expect("Number: ")
      .Type("555!*72#,W@\r")
      .Expect("correct? ")
      .Type("Y\r")
      .Expect("Number: ")
      .Type("555-0147\r")
      .Expect("correct? ")
      .Type("Y\r")
      .Expect("<Y/N>")
      .Type("N\r")
      .Expect("Press <ENTER>.")
      .Type("\r");
  const sim::Outcome out = Run({"EDITPHONE 1"});
  ASSERT_EQ(out.errorlevel, 2) << bench.Report();
  // One dial only, for the last number; the refused ones are not tried.
  EXPECT_EQ(DialCommands(out), Strings{"ATDT5550147"});
  // The modem's text is searched as well as the dial commands, so a fragment that got into another
  // command would show.
  for (const char* typed : {"555;ATH", "1900", "!", "*72", "#", "W@"}) {
    EXPECT_EQ(Count(out.modem_text, typed), 0u) << typed;
  }
  EXPECT_EQ(Entries(out.log), Strings{"  06-15 12:01 *RV* - NO CONNECT    - John Doe at 5550147"});
}

}  // namespace
}  // namespace rv
