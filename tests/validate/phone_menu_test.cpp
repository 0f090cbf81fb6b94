// The phone menu through the simulated caller: the texts, the refusals, the edit dialogue.
#include <gtest/gtest.h>

#include "console/local_screen.h"
#include "console/video.h"
#include "door/door.h"
#include "driver/config.h"
#include "files/exitinfo.h"
#include "validate/choose.h"
#include "validate/scenario.h"

namespace rv {
namespace {

using scenario::Count;
using scenario::Entries;

// Fixture for ChoosePhoneNumber alone. A test first queues the caller's keys through Caller(),
// then Choose writes the files and runs the menu, and v() shows what was kept. The errorlevel
// tells the two endings apart: nullopt when a number was chosen and the door would go on, 5 when
// the run ended as the caller's abort. The script has to be queued before Choose, because the run
// is over when Choose returns.
class PhoneMenu : public ::testing::Test {
 protected:
  // The menu alone, on a configuration read as the door reads it.
  sim::Outcome Choose(const std::vector<std::string>& config, sim::CallerRecord caller = {}) {
    // The extra lines replace base lines of the same keyword, so an empty list keeps both
    // QUICKPHONE entries: the data phone as 1 and the home phone as 2.
    scenario::WriteConfig(bench, config);
    bench.WriteExitInfo(sim::MakeExitInfo(caller));
    // The menu needs both files read first: a QUICKPHONE line says which number to offer, and for
    // DATAPHONE or HOMEPHONE the digits come from the caller's record.
    return bench.Run([](Door& door) {
      LoadConfiguration(door);
      ReadExitInfo(door);
      return ChoosePhoneNumber(door);
    });
  }
  sim::Script& Caller() { return bench.modem.AddCaller(); }
  const ValidationState& v() const { return bench.door.validation; }

  // Each test gets a fresh fixture and so its own files, log and clock; tests that loop over cases
  // make a bench for each case instead.
  sim::SimBench bench;
};

TEST_F(PhoneMenu, TwoNumbersListedAndTheSecondPicked) {
  Caller().Expect("<1,2,A,E>: ").Type("2\r");
  // EDITPHONE 1 is what puts the <E> line in the menu; the base configuration has none.
  const sim::Outcome out = Choose({"EDITPHONE 1"});
  ASSERT_EQ(out.errorlevel, std::nullopt) << bench.Report();
  // Compared whole rather than searched, so a stray line, a missing echo or a changed line end
  // fails here.
  EXPECT_EQ(out.to_caller,
            "\r\n"
            "\r\nI have two phone numbers for you:\r\n"
            "\r\n<1> 217-555-0101"
            "\r\n<2> 217-555-0102"
            "\r\n<A> Abort Validation Procedure\r\n"
            "<E> Edit Phone #\r\n"
            "\r\nSelect a Phone Number or Option: <1,2,A,E>: 2\r"
            "\r\n");
  // Both fields hold the pick as listed. Dashes and the home area code are dealt with later, in
  // the screening, where such a number becomes 5550101.
  EXPECT_EQ(v().ChosenNumber, "217-555-0102");
  EXPECT_EQ(v().DialNumber, "217-555-0102");
}

TEST_F(PhoneMenu, OneNumberRefusesTwoAndShowsTheMenuAgain) {
  Caller().Expect("<1,A,E>: ").Type("2\r").Expect("<1,A,E>: ").Type("1\r");
  // The one QUICKPHONE line drops both base ones, so the home phone moves up to entry 1 and 2
  // names nothing. That answer is refused and the menu is sent a second time.
  const sim::Outcome out = Choose({"QUICKPHONE HOMEPHONE"});
  ASSERT_EQ(out.errorlevel, std::nullopt) << bench.Report();
  EXPECT_EQ(Count(out.to_caller, "I have one phone number for you:"), 2u);
  EXPECT_EQ(Count(out.to_caller, "<2>"), 0u);
  EXPECT_EQ(Count(out.to_caller, "<E> Edit Phone #"), 0u);  // E stays in the prompt only
  EXPECT_EQ(v().ChosenNumber, "217-555-0102");
}

TEST_F(PhoneMenu, NoNumbersLeaveOnlyAbortAndEditInSmallLetters) {
  Caller()
      .Expect("Option: ")
      .Type("1\r")
      .Expect("Option: ")
      .Type("x\r")
      .Expect("Option: ")
      .Type("a\r");
  // The bare keyword removes both QUICKPHONE lines and adds none. EDITPHONE 1 keeps the menu
  // going: a number could still be typed, so 1 and x are refused and asked again instead of ending
  // the run.
  const sim::Outcome out = Choose({"QUICKPHONE", "EDITPHONE 1"});
  ASSERT_EQ(out.errorlevel, 5) << bench.Report();
  EXPECT_EQ(Count(out.to_caller, "\r\nI havefor you:\r\n\r\n<A> Abort"), 3u);
  EXPECT_NE(out.to_caller.find("Option:  a\r\r\n\r\n\r\nReturning you to the BBS...\r\n"),
            std::string::npos)
      << out.to_caller;
  // No number was chosen yet, so the entry ends at the name, without the "at" and the number that
  // follow once one is picked.
  ASSERT_EQ(Entries(out.log),
            std::vector<std::string>{"* 06-15 12:00 *RV* - USER ABORT    - John Doe"});
  EXPECT_FALSE(bench.door.driver.PortOpen);
}

// Without editing and without a number that may be called, nothing but A can lead anywhere:
// the first other answer ends the run at once as A does, after its refusal's words.
TEST_F(PhoneMenu, AMenuWithNothingToTakeEndsAtTheFirstRefusal) {
  // Each row leaves no callable entry and no way to edit. In the first, 1-217-555-01 is listed but
  // starts with 1; in the second the data phone holds a semicolon and the home phone is empty; in
  // the last two a bare QUICKPHONE leaves the list empty.
  struct Case {
    const char* name;
    std::vector<std::string> config;
    sim::CallerRecord caller;
    const char* answer;
    const char* words;  // between the answer's echo and the abort
  } cases[] = {
      {"the only number begins with 1",
       {"QUICKPHONE DATAPHONE"},
       {.data_phone = "1-217-555-01"},
       "1\r",
       "\r\n\r\nCan't have 1 as a first digit... Edit your number!!"},
      {"both are refused or empty", {}, {.data_phone = "555;ATH", .home_phone = ""}, "2\r", "\r\n"},
      {"no QUICKPHONE, an edit asked for",
       {"QUICKPHONE"},
       {},
       "e\r",
       "\r\nOption Not Available!\a"},
      {"no QUICKPHONE, an answer it does not know", {"QUICKPHONE"}, {}, "x\r", "\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sim::SimBench b;
    scenario::WriteConfig(b, c.config);
    b.WriteExitInfo(sim::MakeExitInfo(c.caller));
    // Only one answer is scripted. The wait ends on "Option: ", which stands before the list of
    // keys and so fits the prompt whatever numbers are listed.
    b.modem.AddCaller().Expect("Option: ").Type(c.answer);
    const sim::Outcome out = b.Run([](Door& door) {
      LoadConfiguration(door);
      ReadExitInfo(door);
      return ChoosePhoneNumber(door);
    });
    ASSERT_EQ(out.errorlevel, 5) << b.Report();
    EXPECT_EQ(Count(out.to_caller, "Select a Phone Number"), 1u);
    const std::string tail =
        std::string(c.answer) + c.words + "\r\n\r\nReturning you to the BBS...\r\n";
    // The end of the transcript is fixed from the echoed answer on, so the refusal's words must
    // stand directly before the goodbye.
    EXPECT_TRUE(out.to_caller.ends_with(tail)) << out.to_caller;
    EXPECT_EQ(Entries(out.log),
              std::vector<std::string>{"* 06-15 12:00 *RV* - USER ABORT    - John Doe"});
    // Far below USERTIMEOUT 120 as well, so the end came from the answer and not from waiting on a
    // silent caller.
    EXPECT_LT(b.clock.now_us(), sim::Us(5));  // no pause, no second asking
  }
}

TEST_F(PhoneMenu, OtherQuickPhoneValueIsOfferedAsWritten) {
  Caller().Expect("<1,2,A,E>: ").Type("2\r");
  // Both lines are given because naming QUICKPHONE drops the base pair. 555-0199 is neither
  // DATAPHONE nor HOMEPHONE, so it is listed as a number itself.
  const sim::Outcome out = Choose({"QUICKPHONE DATAPHONE", "QUICKPHONE 555-0199"});
  ASSERT_EQ(out.errorlevel, std::nullopt) << bench.Report();
  EXPECT_NE(out.to_caller.find("\r\n<2> 555-0199"), std::string::npos);
  EXPECT_EQ(v().ChosenNumber, "555-0199");
}

TEST_F(PhoneMenu, EmptyEntryIsNotTaken) {
  Caller().Expect("<1,2,A,E>: ").Type("2\r").Expect("<1,2,A,E>: ").Type("1\r");
  // An empty home phone still takes its place as entry 2. Picking it brings the menu back without
  // a word, since entry 1 can still be called.
  const sim::Outcome out = Choose({}, {.home_phone = ""});
  ASSERT_EQ(out.errorlevel, std::nullopt) << bench.Report();
  EXPECT_EQ(Count(out.to_caller, "Select a Phone Number"), 2u);
  EXPECT_EQ(Count(out.to_caller, "Edit your number"), 0u);
  EXPECT_EQ(v().ChosenNumber, "217-555-0101");
}

TEST_F(PhoneMenu, EditWithoutEditPhoneIsNotAvailable) {
  Caller().Expect("<1,2,A,E>: ").Type("e\r").Expect("<1,2,A,E>: ").Type("1\r");
  // E is in the prompt though the menu has no <E> line. The data phone can still be called, so the
  // answer costs a refusal and not the run.
  const sim::Outcome out = Choose({});
  ASSERT_EQ(out.errorlevel, std::nullopt) << bench.Report();
  EXPECT_NE(out.to_caller.find("e\r\r\nOption Not Available!\a\r\nI have"), std::string::npos)
      << out.to_caller;
  EXPECT_EQ(Count(out.local, "\a"), 0u);  // the bell goes to the caller only
  EXPECT_EQ(Count(out.to_caller, "Enter New Phone Number"), 0u);
  EXPECT_EQ(v().ChosenNumber, "217-555-0101");
}

// Numbers on the list that must not be called: a first digit 1 (past blanks and punctuation
// too), and characters a modem would take as commands.
TEST_F(PhoneMenu, ListedNumbersThatMayNotBeCalledAreRefusedAtTheMenu) {
  // The listed numbers are data phones, at most 12 characters long. In a modem's dial string a
  // comma is a pause and a semicolon returns it to command mode, so 555;ATH would carry a hang-up
  // command behind the number.
  struct Case {
    const char* listed;
    const char* message;
  } cases[] = {
      {"1-217-555-01", "Can't have 1 as a first digit... Edit your number!!"},
      {"(1900)555123", "Can't have 1 as a first digit... Edit your number!!"},
      {" 1900 555", "Can't have 1 as a first digit... Edit your number!!"},
      {"555;ATH", "Invalid character in phone number... Edit your number!!"},
      {"555,,9", "Invalid character in phone number... Edit your number!!"},
      {"*72 5550101", "Invalid character in phone number... Edit your number!!"},
      {"NONE", "Invalid character in phone number... Edit your number!!"},
  };
  for (const Case& c : cases) {
    sim::SimBench b;
    scenario::WriteConfig(b, {});
    b.WriteExitInfo(sim::MakeExitInfo({.data_phone = c.listed}));
    // Entry 1 is the bad number. Entry 2, the untouched home phone, stays callable, so the refusal
    // leads back to the menu and the run can finish with a number.
    b.modem.AddCaller().Expect("<1,2,A,E>: ").Type("1\r").Expect("<1,2,A,E>: ").Type("2\r");
    const sim::Outcome out = b.Run([](Door& door) {
      LoadConfiguration(door);
      ReadExitInfo(door);
      return ChoosePhoneNumber(door);
    });
    ASSERT_EQ(out.errorlevel, std::nullopt) << c.listed << b.Report();
    // Anchored at the echoed pick and at the next menu's first words, so the message must stand
    // between them.
    EXPECT_NE(out.to_caller.find(std::string("1\r\r\n\r\n") + c.message + "\r\nI have"),
              std::string::npos)
        << c.listed << "\n"
        << out.to_caller;
    EXPECT_EQ(b.door.validation.ChosenNumber, "217-555-0102") << c.listed;
  }
}

// Five rounds of the dialogue. The checks run after the confirmation: 1-900-555-1234 and
// (1900)5551234 fail on the first digit, 555;ATH on its character, 555-0147 is turned down by the
// caller, and 555.0147 is taken with "yes". A refusal asks for a new number directly and does not
// go back to the menu.
TEST_F(PhoneMenu, TypedNumbersAreRefusedAfterTheConfirmationWhateverItSays) {
  Caller()
      .Expect("<1,2,A,E>: ")
      .Type("E\r")
      .Expect("Number: ")
      .Type("1-900-555-1234\r")
      .Expect("correct? ")
      .Type("Y\r")
      .Expect("Number: ")
      .Type("(1900)5551234\r")
      .Expect("correct? ")
      .Type("Y\r")
      .Expect("Number: ")
      .Type("555;ATH\r")
      .Expect("correct? ")
      .Type("Y\r")
      .Expect("Number: ")
      .Type("555-0147\r")
      .Expect("correct? ")
      .Type("N\r")
      .Expect("Number: ")
      .Type("555.0147\r")
      .Expect("correct? ")
      .Type("yes\r");
  const sim::Outcome out = Choose({"EDITPHONE 1"});
  ASSERT_EQ(out.errorlevel, std::nullopt) << bench.Report();
  const std::string one = "\r\nYou can't enter a 1 as your first digit... Try again.";
  const std::string invalid = "\r\nInvalid character in phone number... Edit your number!!";
  EXPECT_NE(out.to_caller.find("\r\nYou entered 1-900-555-1234\r\nIs this correct? Y\r" + one +
                               "\r\nEnter New Phone Number: "),
            std::string::npos)
      << out.to_caller;
  EXPECT_EQ(Count(out.to_caller, one), 2u);
  EXPECT_NE(out.to_caller.find("You entered 555;ATH\r\nIs this correct? Y\r" + invalid),
            std::string::npos);
  // Three refusals, one N and the accepted round make five.
  EXPECT_EQ(Count(out.to_caller, "Enter New Phone Number: "), 5u);
  // Kept as typed, dot included.
  EXPECT_EQ(v().ChosenNumber, "555.0147");
  EXPECT_EQ(bench.door.exit_info.DataPhone(), "217-555-0101");  // EDITPHONE 1: not kept
}

// Sixteen keys end the line; a permanent edit longer than the data phone's 12 characters keeps
// the form that keys as the number (its first 12 digits here), never the text cut short.
TEST_F(PhoneMenu, SixteenKeysEndTheLineAndAPermanentEditKeepsTheKeptForm) {
  // The X is the sixteenth key: it ends the line without an Enter and is not part of the number,
  // which stops at 15 characters. Of its 14 digits, 21255501479999, the first 12 are kept:
  // 212555014799. Cutting the text at 12 would leave 2125550147-9, which has only 11 digits.
  Caller()
      .Expect("<1,2,A,E>: ")
      .Type("e\r")
      .Expect("Number: ")
      .Type("2125550147-9999X")
      .Expect("correct? ")
      .Type("y\r");
  const sim::Outcome out = Choose({"EDITPHONE 2"});
  ASSERT_EQ(out.errorlevel, std::nullopt) << bench.Report();
  EXPECT_NE(out.to_caller.find("\r\nYou entered 2125550147-9999\r\n"), std::string::npos);
  EXPECT_NE(
      out.to_caller.find("\r\nYour DATA Phone number will be changed permanently to 212555014799"),
      std::string::npos);
  // This call still uses the number as typed; only the record gets the short form.
  EXPECT_EQ(v().ChosenNumber, "2125550147-9999");
  EXPECT_EQ(bench.door.exit_info.DataPhone(), "212555014799");
  // The field starts with its length byte, here the full 12.
  EXPECT_EQ(bench.door.exit_info.Bytes[ExitInfo::kDataPhone], 12);
}

// A number the database would keep must have a form of 12 characters that keys as it does:
// 01112175550101 has none without NUMBERREGION (all 14 digits are its key), so it is refused,
// typed or offered, instead of being stored cut. A longer North American number is kept by its
// first 12 digits, which key as it does.
TEST_F(PhoneMenu, ANumberTooLongToKeepOnFileIsRefused) {
  // USERDIR makes the length matter. 01112175550101 starts with 0, so the first-digit rule lets it
  // pass and only its length stops it, once as entry 2 and once typed. 212-555-0147-99 has 15
  // characters but just 12 digits, so its digits fit.
  Caller()
      .Expect("<1,2,A,E>: ")
      .Type("2\r")
      .Expect("<1,2,A,E>: ")
      .Type("E\r")
      .Expect("Number: ")
      .Type("01112175550101\r")
      .Expect("correct? ")
      .Type("Y\r")
      .Expect("Number: ")
      .Type("212-555-0147-99\r")
      .Expect("correct? ")
      .Type("Y\r");
  const sim::Outcome out = Choose(
      {"EDITPHONE 1", "USERDIR phones.dat", "QUICKPHONE DATAPHONE", "QUICKPHONE 01112175550101"});
  ASSERT_EQ(out.errorlevel, std::nullopt) << bench.Report();
  const std::string too_long = "That number is too long to keep on file... Edit your number!!";
  EXPECT_NE(out.to_caller.find("<2> 01112175550101"), std::string::npos) << out.to_caller;
  EXPECT_NE(out.to_caller.find(": 2\r\r\n\r\n" + too_long), std::string::npos) << out.to_caller;
  EXPECT_NE(
      out.to_caller.find("Is this correct? Y\r\r\n" + too_long + "\r\nEnter New Phone Number: "),
      std::string::npos)
      << out.to_caller;
  EXPECT_EQ(Count(out.to_caller, too_long), 2u);
  EXPECT_EQ(v().ChosenNumber, "212-555-0147-99");
}

// Without a database nor EDITPHONE 2 nothing keeps the number: it is called as it stands.
TEST_F(PhoneMenu, ALongNumberNothingKeepsIsTaken) {
  Caller().Expect("<1,A,E>: ").Type("1\r");
  const sim::Outcome out = Choose({"QUICKPHONE 01112175550101"});
  ASSERT_EQ(out.errorlevel, std::nullopt) << bench.Report();
  EXPECT_EQ(v().ChosenNumber, "01112175550101");
}

TEST_F(PhoneMenu, ConfirmingAnEmptyNumberReturnsToTheMenu) {
  // An empty line is confirmed with Y. That is not reported as an invalid character, nor is a
  // number asked for again: the dialogue gives up and shows the menu, where entry 1 is still open.
  Caller()
      .Expect("<1,2,A,E>: ")
      .Type("E\r")
      .Expect("Number: ")
      .Type("\r")
      .Expect("correct? ")
      .Type("Y\r")
      .Expect("<1,2,A,E>: ")
      .Type("1\r");
  const sim::Outcome out = Choose({"EDITPHONE 1"});
  ASSERT_EQ(out.errorlevel, std::nullopt) << bench.Report();
  EXPECT_EQ(Count(out.to_caller, "Select a Phone Number"), 2u);
  EXPECT_EQ(Count(out.to_caller, "Invalid character"), 0u);
  EXPECT_EQ(v().ChosenNumber, "217-555-0101");
}

TEST_F(PhoneMenu, DirectDisplayShowsThePhoneOnTheBottomRow) {
  Caller().Expect("<1,2,A,E>: ").Type("1\r");
  // The steps are written out here because Choose does not draw the screen. The drawing follows
  // LoadConfiguration, which reads the display mode and colours, and comes before the menu, so
  // that the phone is written onto a drawn screen.
  scenario::WriteConfig(bench, {"DISPLAY DIRECT", "FOREGROUND 14", "BACKGROUND 1"});
  bench.WriteExitInfo(sim::MakeExitInfo({}));
  const sim::Outcome out = bench.Run([](Door& door) {
    LoadConfiguration(door);
    DrawLocalScreen(door);
    ReadExitInfo(door);
    return ChoosePhoneNumber(door);
  });
  ASSERT_EQ(out.errorlevel, std::nullopt) << bench.Report();
  const Screen& screen = bench.door.console.Screen;
  const std::string want = "Phone: 217-555-0101";
  // The 19 characters stand in columns 36 to 54 of row 25, each in the configured colours.
  for (size_t i = 0; i < want.size(); ++i) {
    const Cell& cell = screen.At(0, 25, 36 + static_cast<int>(i));
    EXPECT_EQ(cell.Char, static_cast<uint8_t>(want[i])) << i;
    EXPECT_EQ(cell.Attribute, ColourAttribute(14, 1)) << i;
  }
}

}  // namespace
}  // namespace rv
